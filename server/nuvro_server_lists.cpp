// server/nuvro_server_lists.cpp
//
// The list operations of CNuvroServer: word and frequency lists (plain and
// filtered by texts and by additional-key values), attribute and
// additional-key value lists, and additional-key filters. Every list is
// written to a record file of the temporary store and read back on demand
// by its list object (server/nuvro_lists.h).
#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <vector>

#include "index_core/index_codec.h"
#include "index_core/taxonomy_coding.h"
#include "platform/text.h"
#include "server/cql/query_normaliser.h"
#include "server/cql/regexp.h"
#include "server/nuvro_error.h"
#include "server/nuvro_grammar.h"
#include "server/nuvro_lists.h"
#include "server/nuvro_server.h"
#include "server/record_io.h"
#include "server/taxonomy_values.h"
#include "server/text_selection.h"

namespace server {

namespace api = NUVRO_NAMESPACE;

namespace {

// The most entries a filtered frequency list may hold.
constexpr std::size_t kMaxFilteredEntries = 1000;

// The patterns of one list, compiled: pattern i is matched against key
// column i of an entry, the whole text.
class Patterns {
 public:
  Patterns(int n, const char16_t* const* patterns) {
    if (n < 0) n = 0;
    for (int i = 0; i < n; ++i) {
      const char16_t* p = patterns != nullptr ? patterns[i] : nullptr;
      auto r = std::make_unique<cql::CRegexp>();
      if (p == nullptr || !r->Compile(cql::CQueryNormaliser::Normalise(platform::view(p)), false))
        throwNuvroError(CNuvroIError::regexp, u"Badly formed regexp");
      regexps_.push_back(std::move(r));
    }
  }

  // The literal letters every key that the first pattern matches begins
  // with ("" when there are no patterns or it has none).
  std::u16string Prefix() const { return regexps_.empty() ? std::u16string() : regexps_[0]->LiteralPrefix(10); }

  // Whether every pattern matches its column; a pattern beyond the entry's
  // columns matches nothing.
  bool Match(const index::LemmaRecord& lemma, const index::CWordListReader& words) {
    if (regexps_.size() > lemma.columns.size()) return false;
    for (std::size_t i = 0; i < regexps_.size(); ++i)
      if (!regexps_[i]->Matches(words.Text(lemma.columns[i]))) return false;
    return true;
  }

 private:
  std::vector<std::unique_ptr<cql::CRegexp>> regexps_;
};

// The entries whose first column begins with the first pattern's literal
// letters as written: a capital letter finds only keys that begin with it
// (none in a folded table), though the patterns themselves match without
// regard to case.
std::vector<std::pair<std::int32_t, std::int32_t>> prefixRuns(const index::CLemmaTableReader& table,
                                                              const std::u16string& prefix) {
  std::vector<std::pair<std::int32_t, std::int32_t>> runs;
  std::int32_t first = 0, last = -1;
  if (table.PrefixRange(prefix, first, last)) runs.emplace_back(first, last);
  return runs;
}

// What a list writes: {entry, frequency}.
void addEntry(RecordWriter& out, std::int32_t entry, std::int64_t frequency) {
  unsigned char r[kWordListRecordSize];
  indexer::putI32(r, entry);
  indexer::putI32(r + 4, static_cast<std::int32_t>(std::clamp<std::int64_t>(frequency, 0, INT32_MAX)));
  out.Add(r);
}

}  // namespace

api::CNuvroIWordList* CNuvroServer::getWordList(int n, const char16_t* const* patterns,
                                                const char16_t* schemeName) {
  Patterns p(n, patterns);
  const int t = readers_->words.SchemeIndex(platform::view(schemeName));
  index::CLemmaTableReader* table = readers_->LemmaTable(t);
  if (table == nullptr) return nullptr;
  const auto runs = prefixRuns(*table, p.Prefix());
  if (runs.empty()) return nullptr;
  std::unique_ptr<CTempFile> file = tempStore_.Create(kWordListRecordSize);
  RecordWriter out(tempStore_, *file, kWordListRecordSize);
  try {
    for (const auto& [first, last] : runs) {
      for (std::int32_t i = first; i <= last; ++i) {
        const index::LemmaRecord lemma = table->Lemma(i);
        if (!p.Match(lemma, readers_->words)) continue;
        addEntry(out, i, lemma.frequency);
        context_.checkInterrupt();
      }
    }
  } catch (...) {
    // What was found before an interrupt stays in the file.
    cleanUpAfterFailure([&] { out.Finish(); });
    throw;
  }
  out.Finish();
  if (out.Written() == 0) return nullptr;
  return new CNuvroWordList(*this, std::move(file), t);
}

api::CNuvroIWordList* CNuvroServer::getFrequencyList(int n, const char16_t* const* patterns, int maxEntries,
                                                     int minFrequency, int maxFrequency,
                                                     const char16_t* schemeName) {
  Patterns p(n, patterns);
  const int t = readers_->words.SchemeIndex(platform::view(schemeName));
  index::CLemmaTableReader* table = readers_->LemmaTable(t);
  if (table == nullptr) return nullptr;
  std::unique_ptr<CTempFile> file = tempStore_.Create(kWordListRecordSize);
  RecordWriter out(tempStore_, *file, kWordListRecordSize);
  try {
    // The chain visits each entry once; a damaged one cannot run longer.
    std::int64_t steps = table->Count();
    for (std::int32_t i = table->Head(); i >= 0 && i < table->Count() && steps-- > 0; i = table->Next(i)) {
      const index::LemmaRecord lemma = table->Lemma(i);
      if (maxFrequency >= 0 && lemma.frequency > maxFrequency) continue;
      if (lemma.frequency < minFrequency) break;
      if (!p.Match(lemma, readers_->words)) continue;
      addEntry(out, i, lemma.frequency);
      if (maxEntries > 0 && out.Written() >= maxEntries) break;
      context_.checkInterrupt();
    }
  } catch (...) {
    cleanUpAfterFailure([&] { out.Finish(); });
    throw;
  }
  out.Finish();
  if (out.Written() == 0) return nullptr;
  return new CNuvroWordList(*this, std::move(file), t);
}

api::CNuvroIWordList* CNuvroServer::getFilteredFrequencyList(int n, const char16_t* const* patterns, int maxEntries,
                                                             int minFrequency, int maxFrequency,
                                                             const char16_t* schemeName,
                                                             const api::CNuvroICorpusTextFilter* textFilter,
                                                             const api::CNuvroIAddkeyFilter* addkeyFilter) {
  Patterns p(n, patterns);
  const int t = readers_->words.SchemeIndex(platform::view(schemeName));
  index::CLemmaTableReader* table = readers_->LemmaTable(t);
  if (table == nullptr) return nullptr;
  const auto runs = prefixRuns(*table, p.Prefix());
  if (runs.empty()) return nullptr;
  // Both filters are read once for the whole list.
  std::optional<TextSelection> selection = selectionOf(*this, textFilter);
  std::optional<CNuvroAddkeyFilter::Values> values;
  if (addkeyFilter != nullptr) values = ownAddkeyFilter(*this, addkeyFilter).Load();
  struct Found {
    std::int32_t entry;
    std::int64_t frequency;
  };
  std::vector<Found> found;
  // The candidates are counted a group at a time: the occurrences the
  // text filter needs are read together for a whole group.
  constexpr std::size_t kGroup = 4096;
  std::vector<Found> group;              // candidate entries, their frequency so far
  std::vector<std::int32_t> counted;     // dictionary entries to count in the texts
  std::vector<std::size_t> countedFor;   // the candidate each belongs to
  auto flush = [&] {
    if (selection && !counted.empty()) {
      const std::vector<std::int64_t> counts = selection->CountAll(*this, counted);
      for (std::size_t k = 0; k < counts.size(); ++k) group[countedFor[k]].frequency += counts[k];
    }
    for (const Found& f : group) {
      if ((maxFrequency >= 0 && f.frequency > maxFrequency) || f.frequency < minFrequency) continue;
      found.push_back(f);
      if (found.size() > kMaxFilteredEntries) throwNuvroError(CNuvroIError::tooMany, u"Too many forms found");
    }
    group.clear();
    counted.clear();
    countedFor.clear();
    context_.checkInterrupt();
  };
  const index::CDictionaryReader& dictionary = readers_->dictionary;
  for (const auto& [first, last] : runs) {
    for (std::int32_t i = first; i <= last; ++i) {
      const index::LemmaRecord lemma = table->Lemma(i);
      // No filter counts more than the entry's own frequency: an entry
      // below the minimum needs no counting.
      if (lemma.frequency < minFrequency) continue;
      if (!p.Match(lemma, readers_->words)) continue;
      Found candidate{i, 0};
      for (const indexer::LemmaForm& form : lemma.forms) {
        if (values && !values->Admits(*this, form.firstEntry)) continue;
        if (!selection) {
          candidate.frequency += form.frequency;
          continue;
        }
        const std::int64_t end = std::min<std::int64_t>(std::int64_t{form.firstEntry} + form.entryCount, dictionary.Count());
        for (std::int64_t d = std::max(form.firstEntry, 0); d < end; ++d) {
          counted.push_back(static_cast<std::int32_t>(d));
          countedFor.push_back(group.size());
        }
      }
      group.push_back(candidate);
      if (group.size() >= kGroup) flush();
    }
  }
  flush();
  if (found.empty()) return nullptr;
  // Highest first; equal frequencies keep table order.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.frequency > b.frequency; });
  const std::size_t keep = maxEntries > 0 ? std::min(found.size(), static_cast<std::size_t>(maxEntries)) : found.size();
  std::unique_ptr<CTempFile> file = tempStore_.Create(kWordListRecordSize);
  RecordWriter out(tempStore_, *file, kWordListRecordSize);
  for (std::size_t k = 0; k < keep; ++k) addEntry(out, found[k].entry, found[k].frequency);
  out.Finish();
  return new CNuvroWordList(*this, std::move(file), t);
}

api::CNuvroIAttributeValueList* CNuvroServer::getAttributeValueList(const CNuvroIGrammar::Attribute* attribute) {
  if (attribute == nullptr) return nullptr;
  const std::u16string_view name = platform::view(attribute->getName());
  const std::u16string owner(platform::view(attribute->getOwnerElement()));
  const bool global = owner == u"0";
  // The namespace that tells apart values of attributes of one name: a
  // global attribute's own; for a local one its element's, which the
  // grammar records on the element (an attribute from elsewhere is taken
  // by name and element alone).
  std::u16string ns;
  bool filterNamespace = global;
  if (global) {
    if (const CNuvroIGrammar::Namespace* n = attribute->getNamespace()) ns = platform::view(n->getUrl());
  } else if (const auto* own = dynamic_cast<const CNuvroGrammar::Attribute*>(attribute);
             own != nullptr && &own->Grammar() == grammar_.get()) {
    if (const CNuvroIGrammar::Namespace* n = own->OwnerNamespace()) {
      ns = platform::view(n->getUrl());
      filterNamespace = true;
    }
  }
  // One taxonomy of a taxonomy-coded attribute (a MULTIDREFS item): the
  // class codes its class references hold, which have no dictionary
  // entries of their own.
  if (const auto* own = dynamic_cast<const CNuvroGrammar::Attribute*>(attribute);
      !global && own != nullptr && &own->Grammar() == grammar_.get() &&
      attribute->getIP() == CNuvroIGrammar::Attribute::IP_MULTIDREFS)
    return taxonomyValueList(name, owner, filterNamespace ? &ns : nullptr, own->Taxonomy(), attribute->getCodebook());
  const std::int32_t first = readers_->types.FirstOfType(name, owner);
  if (first < 0) return nullptr;
  const std::int32_t nsId = readers_->words.Lookup(ns);
  const index::CDictionaryReader& dictionary = readers_->dictionary;
  struct Value {
    std::int32_t entry;
    std::int32_t frequency;
  };
  std::vector<Value> values;
  try {
    // The chain of a type visits each entry once; a damaged one cannot run
    // longer than the dictionary.
    std::int64_t steps = dictionary.Count();
    for (std::int32_t d = first; d >= 0 && d < dictionary.Count() && steps-- > 0;) {
      const index::DictEntry e = dictionary.Entry(d);
      const bool sameKind = e.kind == (global ? 4 : 5);
      const bool sameNamespace = !filterNamespace || (global ? e.qualifier1 : e.qualifier3) == nsId;
      if (sameKind && sameNamespace) values.push_back({d, e.frequency});
      d = e.chain;
    }
    std::stable_sort(values.begin(), values.end(),
                     [](const Value& a, const Value& b) { return a.frequency > b.frequency; });
  } catch (const std::bad_alloc&) {
    throwNuvroError(CNuvroIError::memory, u"Out of memory sorting values");
  }
  if (values.empty()) return nullptr;
  std::unique_ptr<CTempFile> file = tempStore_.Create(kValueListRecordSize);
  RecordWriter out(tempStore_, *file, kValueListRecordSize);
  for (const Value& v : values) {
    unsigned char r[kValueListRecordSize];
    indexer::putI32(r, v.entry);
    out.Add(r);
  }
  out.Finish();
  return new CNuvroAttributeValueList(*this, std::move(file), attribute->getCodebook());
}

api::CNuvroIAttributeValueList* CNuvroServer::taxonomyValueList(std::u16string_view attribute, std::u16string_view owner,
                                                                const std::u16string* ownerNs,
                                                                std::u16string_view taxonomy,
                                                                const CNuvroIGrammar::Codebook* codebook) {
  const std::u16string_view nsView = ownerNs != nullptr ? std::u16string_view(*ownerNs) : std::u16string_view();
  std::int32_t entry = -1;
  for (const index::TaxonomyCoding& c :
       index::TaxonomyCodings(readers_->words, readers_->dictionary, attribute, owner, ownerNs != nullptr ? &nsView : nullptr))
    if (c.taxonomy == taxonomy) entry = c.entry;
  if (entry < 0) return nullptr;
  TaxonomyValues& values = taxonomyValues();
  std::vector<std::pair<std::int64_t, std::int32_t>> found;  // number, count
  for (std::int64_t n : values.ValuesOf(entry)) found.emplace_back(n, values.Value(n)->count);
  if (found.empty()) return nullptr;
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::unique_ptr<CTempFile> file = tempStore_.Create(kValueListRecordSize);
  RecordWriter out(tempStore_, *file, kValueListRecordSize);
  for (const auto& [n, count] : found) {
    unsigned char r[kValueListRecordSize];
    indexer::putI32(r, static_cast<std::int32_t>(n));
    out.Add(r);
  }
  out.Finish();
  return new CNuvroAttributeValueList(*this, std::move(file), codebook);
}

api::CNuvroIAddkeyValueList* CNuvroServer::getAddkeyValueList(const CNuvroIGrammar::Addkey* key) {
  if (key == nullptr) return nullptr;
  int k = -1;
  if (const auto* own = dynamic_cast<const CNuvroGrammar::Addkey*>(key); own != nullptr && &own->Grammar() == grammar_.get())
    k = own->Index();
  else
    k = readers_->words.AddkeyIndex(platform::view(key->getName()));
  if (k < 0 || k >= readers_->words.AddkeyCount()) return nullptr;
  index::CLemmaTableReader* table = readers_->LemmaTable(k);
  if (table == nullptr || table->Count() == 0) return nullptr;
  return new CNuvroAddkeyValueList(*this, k);
}

api::CNuvroIAddkeyFilter* CNuvroServer::getAddkeyFilter(const char16_t* keyName, int n,
                                                        const char16_t* const* values) {
  if (n < 0 || values == nullptr) n = 0;
  std::unique_ptr<CTempFile> file = tempStore_.Create(kAddkeyFilterRecordSize);
  RecordWriter out(tempStore_, *file, kAddkeyFilterRecordSize);
  auto add = [&](const char16_t* text) {
    unsigned char r[kAddkeyFilterRecordSize];
    indexer::putI32(r, text != nullptr ? readers_->words.Lookup(platform::view(text)) : -1);
    out.Add(r);
  };
  add(keyName);
  for (int i = 0; i < n; ++i) add(values[i]);
  out.Finish();
  return new CNuvroAddkeyFilter(*this, std::move(file));
}

}  // namespace server
