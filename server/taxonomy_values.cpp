// server/taxonomy_values.cpp
#include "server/taxonomy_values.h"

#include <algorithm>
#include <map>

#include "index_core/dict_format.h"
#include "server/nuvro_server.h"
#include "server/text_selection.h"

namespace server {

// Each row's position in this vector is part of its public number, so the order in which rows are
// pushed must stay the same from one build to the next.
const std::vector<TaxonomyValues::Row>& TaxonomyValues::rows() {
  if (rows_) return *rows_;
  index::IndexReaders& readers = server_.readers();
  const index::CWordListReader& words = readers.words;
  const index::CDictionaryReader& dictionary = readers.dictionary;
  std::vector<Row> out;
  for (const indexer::TaxonomyRecord& t : words.Taxonomies()) {
    if (!words.IsStringId(t.id)) continue;
    // Relies on entries with one key being adjacent: the walk starts at the key's first entry and
    // stops at the first entry with another key. A negative start skips the taxonomy.
    for (std::int32_t n = words.FirstEntry(t.id); n >= 0 && n < dictionary.Count(); ++n) {
      const index::DictEntry e = dictionary.Entry(n);
      if (e.key != t.id) break;
      if (e.kind != indexer::kLattv) continue;
      std::map<std::int32_t, std::int32_t> counts;
      for (std::int64_t p = e.first; p < static_cast<std::int64_t>(e.first) + e.frequency; ++p) {
        const std::int32_t v = readers.occurrences.Occurrence(p).value;
        if (words.IsStringId(v)) ++counts[v];
      }
      // The map iterates by ascending string id, which fixes the numbering within an entry; an
      // unordered container would lose that.
      for (const auto& [value, count] : counts) out.push_back({n, value, count});
    }
  }
  // Stored only once complete, so an exception while building leaves the cache unset and the next
  // call starts over.
  rows_ = std::move(out);
  return *rows_;
}

std::optional<TaxonomyValues::Row> TaxonomyValues::Value(std::int64_t n) {
  // With 1000 dictionary entries, n = 1002 gives i = 2, the third row, while n = 999 gives -1 and
  // no row.
  const std::int64_t i = n - server_.readers().dictionary.Count();
  const std::vector<Row>& r = rows();
  if (i < 0 || i >= static_cast<std::int64_t>(r.size())) return std::nullopt;
  return r[static_cast<std::size_t>(i)];
}

std::vector<std::int64_t> TaxonomyValues::ValuesOf(std::int32_t entry) {
  std::vector<std::int64_t> out;
  const std::vector<Row>& r = rows();
  const std::int64_t base = server_.readers().dictionary.Count();
  for (std::size_t i = 0; i < r.size(); ++i)
    if (r[i].entry == entry) out.push_back(base + static_cast<std::int64_t>(i));
  return out;
}

// Rows keep only totals over the whole index, so this rescans all of the entry's occurrences,
// including those with other values.
std::int64_t TaxonomyValues::CountIn(const Row& row, const TextSelection& selection) {
  index::IndexReaders& readers = server_.readers();
  const index::DictEntry e = readers.dictionary.Entry(row.entry);
  std::int64_t n = 0;
  for (std::int64_t p = e.first; p < static_cast<std::int64_t>(e.first) + e.frequency; ++p) {
    const indexer::LocRecord r = readers.occurrences.Occurrence(p);
    // The value is compared first, so the text lookup runs only for matching occurrences.
    if (r.value == row.value && selection.Selects(server_.context().textOfPosition(r.location))) ++n;
  }
  return n;
}

}  // namespace server
