// server/text_entities.cpp
#include "server/text_entities.h"

#include <charconv>

#include "platform/namespaces.h"
#include "platform/text.h"
#include "server/cql/entry_lookup.h"
#include "index_core/index_readers.h"
#include "server/server_context.h"

namespace server {

namespace {

// The value texts of the marker's occurrences, in position order.
bool markerValues(index::IndexReaders& readers, std::u16string_view marker,
                  std::vector<std::u16string>& out) {
  cql::EntryLookup lookup(readers.words, readers.dictionary);
  const std::int32_t n = lookup.Element(marker, platform::kCorpusNamespace, cql::kKindAttributeByName);
  out.clear();
  if (n < 0) return false;
  const index::DictEntry& e = readers.dictionary.Entry(n);
  out.reserve(static_cast<std::size_t>(e.frequency));
  for (std::int32_t i = 0; i < e.frequency; ++i) {
    const std::int32_t value = readers.occurrences.Occurrence(e.first + i).value;
    out.emplace_back(readers.words.Text(value));
  }
  return true;
}

// "%d-%d-%d"; false when the text is not of that form.
bool parseAttach(std::string_view text, std::int32_t (&out)[3]) {
  const char* p = text.data();
  const char* end = p + text.size();
  for (int i = 0; i < 3; ++i) {
    auto [next, ec] = std::from_chars(p, end, out[i]);
    if (ec != std::errc()) return false;
    p = next;
    if (i < 2) {
      if (p == end || *p != '-') return false;
      ++p;
    }
  }
  return true;
}

}  // namespace

bool CTextEntities::Load(index::IndexReaders& readers, ServerContext& context) {
  std::vector<std::u16string> names, encodings, paths, attach;
  if (!markerValues(readers, u"ename", names)) {
    context.reportBoot(u"No text entities found");
    return false;
  }
  const struct {
    const char16_t* marker;
    std::vector<std::u16string>* values;
  } others[] = {{u"encoding", &encodings}, {u"path", &paths}, {u"attach", &attach}};
  for (const auto& o : others) {
    // The indexer records the four together; a table whose columns differ
    // in length would give entities another file's path or encoding.
    if (!markerValues(readers, o.marker, *o.values) || o.values->size() != names.size()) {
      context.reportBoot(u"Text entity table damaged: %d entity names, %d %s values\n",
                         static_cast<int>(names.size()), static_cast<int>(o.values->size()),
                         o.marker);
      return false;
    }
  }
  entities_.assign(names.size(), {});
  for (std::size_t i = 0; i < names.size(); ++i) {
    Entity& e = entities_[i];
    e.name = std::move(names[i]);
    e.encoding = std::move(encodings[i]);
    e.path = std::move(paths[i]);
    if (attach[i] == u"/") continue;
    std::int32_t fields[3] = {-1, 0, 0};
    if (!parseAttach(platform::utf16ToUtf8(attach[i]), fields) || fields[0] < -1 ||
        fields[0] >= static_cast<std::int32_t>(names.size())) {
      context.reportBoot(u"Text entity table damaged: entity %d attach value %s\n",
                         static_cast<int>(i), attach[i]);
      return false;
    }
    e.parent = fields[0];
    e.attachOffset = fields[1];
    e.attachWordCount = fields[2];
  }
  return true;
}

std::int32_t CTextEntities::RootOf(std::int32_t e) const {
  if (e < 0 || e >= Count()) return -1;
  // A damaged chain must not loop: no chain is longer than the table.
  for (std::int32_t steps = 0; steps < Count(); ++steps) {
    const std::int32_t parent = Get(e).parent;
    if (parent < 0) return e;
    e = parent;
  }
  return e;
}

std::u16string CTextEntities::FilePath(std::int32_t e, const ServerContext& context) const {
  const CServerParameters& p = context.parameters();
  auto fromRoot = [&](int index) {
    const std::u16string* value = p.Value(index);
    return p.MakePath(CServerParameters::kRootPath, value != nullptr ? *value : u"");
  };
  if (e == 0) return fromRoot(CServerParameters::kHeaderPath);
  if (e == 1) return fromRoot(CServerParameters::kBibPath);
  if (e < 0 || e >= Count()) return {};
  return p.MakePath(CServerParameters::kTextPath, Get(e).path);
}

}  // namespace server
