// server/entry_tables.cpp
#include "server/entry_tables.h"

#include <algorithm>

#include "server/nuvro_grammar.h"
#include "server/nuvro_server.h"

namespace server {

std::size_t EntryTables::entryCount() const {
  // A negative count becomes 0 here, since the cast would turn it into a huge size.
  return static_cast<std::size_t>(std::max(server_.readers().dictionary.Count(), 0));
}

std::int32_t EntryTables::kindOf(std::int32_t e) const {
  const std::int32_t kind = server_.readers().dictionary.Entry(e).kind;
  // Kinds lie in 0 .. 12 (the dictionary checks them when it reads them).
  return kind >= 0 && kind < 127 ? kind : 127;
}

std::int32_t EntryTables::TableEntry(int t, std::int32_t e) {
  // Slots are shifted by one, so table −1 uses slot 0 and table 2 uses slot 3.
  const std::size_t slot = static_cast<std::size_t>(t + 1);
  index::CLemmaTableReader* table = server_.readers().LemmaTable(t);
  if (table == nullptr) return -1;
  if (entries_.size() <= slot) {
    entries_.resize(slot + 1);
    firsts_.resize(slot + 1);
  }
  // Taken only after the resize above, which may move the inner vectors.
  std::vector<std::int32_t>& of = entries_[slot];
  // The first lookup in a table sizes its row; each entry is then resolved when first asked for
  // and kept.
  if (of.empty()) {
    firsts_[slot] = table->FirstLemmaOfHeadwords();
    of.assign(entryCount(), kUnknown);
  }
  std::int32_t& v = of[static_cast<std::size_t>(e)];
  if (v == kUnknown)
    v = table->LemmaOfEntry(server_.readers().dictionary, e, server_.grammar().ColumnKeys(t), firsts_[slot]);
  return v;
}

}  // namespace server
