// vostel/lexicon.cpp
#include "vostel/lexicon.h"

#include <algorithm>
#include <charconv>

#include "index_core/lemma_table_reader.h"
#include "index_core/tokeniser.h"
#include "platform/namespaces.h"
#include "platform/text.h"
#include "vostel/server_log.h"

namespace vostel {

namespace {

// How long one match may run, in ICU's steps of the match engine: a
// pattern that backtracks without end stops instead of hanging the server.
constexpr int32_t kMatchTimeLimit = 200;

// Turns the UTF-8 reason of a failed page read into a thrown IndexReadError, whose text is UTF-16.
// Since it never returns, callers go on without a check as if the record had been read.
[[noreturn]] void readFailed(const std::string& why) {
  throw server::index::IndexReadError(platform::utf8ToUtf16(why));
}

}  // namespace

std::u16string PrepareKey(std::u16string_view text) { return indexer::CTokeniser::Key(text); }

std::u16string NormaliseText(std::u16string_view text) { return indexer::CTokeniser::Norm(text); }

// Each UTF-16 unit up to 0xFF becomes one byte and a larger one a decimal reference, so U+0416
// gives "&#1046;". The loop works on units, not code points: a character outside the BMP yields
// two references, one per surrogate.
std::string WordText8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c <= 0xFF) out.push_back(static_cast<char>(c));
    else out += "&#" + std::to_string(static_cast<unsigned>(c)) + ";";
  }
  return out;
}

std::u16string Widen8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  // The cast keeps bytes from 0x80 up in the range 0x80 to 0xFF; where char is signed, a plain
  // conversion would extend the sign and give 0xFFE9 for 0xE9.
  for (char c : text) out.push_back(static_cast<unsigned char>(c));
  return out;
}

bool WordPattern::Compile(std::u16string_view pattern, bool caseSensitive) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  // This flag makes ICU skip white space in the pattern and treat # as the start of a comment, so
  // a pattern that means either literally must escape it.
  uint32_t flags = UREGEX_COMMENTS;
  if (!caseSensitive) flags |= UREGEX_CASE_INSENSITIVE;
  pattern_.reset(icu::RegexPattern::compile(
      icu::UnicodeString(pattern.data(), static_cast<int32_t>(pattern.size())), flags, where, status));
  if (U_FAILURE(status) || pattern_ == nullptr) {
    pattern_.reset();
    return false;
  }
  matcher_.reset(pattern_->matcher(status));
  if (U_FAILURE(status) || matcher_ == nullptr) {
    pattern_.reset();
    matcher_.reset();
    return false;
  }
  matcher_->setTimeLimit(kMatchTimeLimit, status);
  // Lifts the block that an earlier pattern's engine error put on Matches.
  failed_ = false;
  return true;
}

// The pattern must cover the whole text: "ab" does not match "abc". An engine error, such as
// reaching the time limit, sets failed_, and from then on every call answers false at once until
// Compile succeeds again, so a runaway pattern costs its limit only once.
bool WordPattern::Matches(std::u16string_view text) {
  if (matcher_ == nullptr || failed_) return false;
  // The matcher keeps no pointer into the text beyond this call.
  const icu::UnicodeString s(false, text.data(), static_cast<int32_t>(text.size()));
  matcher_->reset(s);
  UErrorCode status = U_ZERO_ERROR;
  const bool matched = matcher_->matches(status);
  if (U_FAILURE(status)) {
    failed_ = true;
    return false;
  }
  return matched;
}

// Keeps a pointer to the index, which must therefore outlive this object. The pointer is set first
// because CatrefValues, called below for the partitions, reads through it. A damaged occurrence
// page surfaces here as the exception from readFailed, not as a false result.
bool Lexicon::Open(const LegacyIndex& index, StartupLog&, ServerLog&) {
  index_ = &index;
  const auto& words = index.readers().words;
  schemes_.clear();
  addkeys_.clear();
  // Scheme 0 is a fixed entry without a column, so schemes from the index are numbered from 1.
  schemes_.push_back({"null", -1});
  const auto& keys = words.Addkeys();
  for (std::size_t j = 0; j < keys.size(); ++j) {
    const std::u16string_view name = words.Text(keys[j].ident);
    // A nonzero lemmaKey makes the key a scheme, otherwise it is an additional key. Both lists
    // store j, as a position in either list is not the column: with lemmaKey values 0, 5, 0 the
    // additional keys have columns 0 and 2, and scheme 1 has column 1.
    if (keys[j].lemmaKey != 0) {
      schemes_.push_back({WordText8(name), static_cast<std::int32_t>(j)});
    } else {
      addkeys_.push_back({WordText8(name), std::u16string(name), static_cast<std::int32_t>(j),
                          words.IsStringId(keys[j].defaultValue) ? keys[j].defaultValue : -1});
    }
  }
  partitions_.clear();
  for (const auto& t : words.Taxonomies()) {
    const std::u16string_view name = words.Text(t.id);
    partitions_.push_back({WordText8(name), CatrefValues(name)});
  }
  return true;
}

std::int32_t Lexicon::columns() const { return index_->readers().words.AddkeyCount(); }

const server::index::CLemmaTableReader* Lexicon::Table(int scheme) const {
  if (scheme < 0 || static_cast<std::size_t>(scheme) >= schemes_.size()) return nullptr;
  return index_->readers().LemmaTable(schemes_[static_cast<std::size_t>(scheme)].column);
}

// Compares bytes exactly, so the name must be in the form WordText8 produces. FindAddkey expects
// the same.
int Lexicon::FindScheme(std::string_view name) const {
  for (std::size_t k = 0; k < schemes_.size(); ++k)
    if (schemes_[k].name == name) return static_cast<int>(k);
  return -1;
}

int Lexicon::FindAddkey(std::string_view name) const {
  for (std::size_t k = 0; k < addkeys_.size(); ++k)
    if (addkeys_[k].name == name) return static_cast<int>(k);
  return -1;
}

// Gives one value per document row: −1 for unclassified, 0 for the first two rows, otherwise the
// referenced number plus 1. The result is empty, not filled with −1, when the classification has
// no matching dictionary entry.
std::vector<std::int32_t> Lexicon::CatrefValues(std::u16string_view classification) const {
  const auto& readers = index_->readers();
  const auto& words = readers.words;
  const auto& dictionary = readers.dictionary;
  const std::int32_t key = words.Lookup(classification);
  const std::int32_t catref = words.Lookup(u"catref");
  const std::int32_t global = words.Lookup(u"0");
  const std::int32_t ns = words.Lookup(platform::kCorpusNamespace);
  std::int32_t entry = -1;
  if (key >= 0 && catref >= 0 && global >= 0 && ns >= 0) {
    // Entries of one key stand together, so the walk may stop at the first entry with another key.
    for (std::int32_t n = words.FirstEntry(key); n >= 0 && n < dictionary.Count(); ++n) {
      const DictEntry e = dictionary.Entry(n);
      if (e.key != key) break;
      if (e.kind == kEntryAttributeOccurrence && e.qualifier2 == catref && e.qualifier4 == global &&
          e.qualifier1 == ns) {
        entry = n;
        break;
      }
    }
  }
  if (entry < 0) return {};
  const std::size_t texts = index_->documents().size();
  std::vector<std::int32_t> values(texts, -1);
  for (std::size_t t = 0; t < texts && t < 2; ++t) values[t] = 0;
  const DictEntry e = dictionary.Entry(entry);
  std::vector<bool> given(texts, false);
  for (std::int32_t i = 0; i < e.frequency; ++i) {
    LocationRecord r;
    std::string why;
    if (!index_->ReadLocationRecord(static_cast<std::int64_t>(e.first) + i, r, why))
      readFailed(why);
    // Each reference goes to the text it lies in (the indexer writes one
    // per text, in text order); a text's first reference counts, and a
    // value that is no number classifies nothing.
    const std::int32_t t = index_->TextOfPosition(r.thread, r.position);
    if (t < 2 || static_cast<std::size_t>(t) >= texts || given[static_cast<std::size_t>(t)]) continue;
    // Marked before the value is parsed, so a first reference that is no number leaves the text at
    // −1 even if a valid one follows.
    given[static_cast<std::size_t>(t)] = true;
    const std::string value = platform::utf16ToUtf8(words.Text(r.item));
    std::int32_t c = -1;
    // The whole string must be a number: "3" is stored as 4 and "0" as 1, while "3a" and "-1"
    // leave −1. INT32_MAX is refused because adding 1 would overflow.
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), c);
    if (ec == std::errc() && end == value.data() + value.size() && c >= 0 && c < INT32_MAX)
      values[static_cast<std::size_t>(t)] = c + 1;
  }
  return values;
}

// key is a position in addkeys_, not a column; value is the id found in the entry's values. The
// first call scans the whole dictionary once for all keys, and call_once makes concurrent callers
// wait for it. Unknown keys and values give 0.
std::int64_t Lexicon::AddkeyValueFrequency(int key, std::int32_t value) const {
  std::call_once(frequenciesMade_, [this] {
    const auto& dictionary = index_->readers().dictionary;
    frequencies_.assign(addkeys_.size(), {});
    for (std::int32_t n = 0; n < dictionary.Count(); ++n) {
      const DictEntry e = dictionary.Entry(n);
      // Other kinds of entry would add tags and attributes to the word totals.
      if (e.kind != kEntryWord) continue;
      const auto values = dictionary.Values(n);
      for (std::size_t k = 0; k < addkeys_.size(); ++k) {
        const std::int32_t c = addkeys_[k].column;
        if (c < e.valueCount && static_cast<std::size_t>(c) < values.size())
          frequencies_[k][values[static_cast<std::size_t>(c)]] += e.frequency;
      }
    }
  });
  if (key < 0 || static_cast<std::size_t>(key) >= frequencies_.size()) return 0;
  const auto& f = frequencies_[static_cast<std::size_t>(key)];
  auto it = f.find(value);
  return it == f.end() ? 0 : it->second;
}

// Derives each text's word count from the running counts at its start tag and closing mark, both
// held in item. If a page read throws, call_once stays unset and the next call tries again.
const std::vector<std::int64_t>& Lexicon::TextWordCounts() const {
  std::call_once(wordCountsMade_, [this] {
    const auto& readers = index_->readers();
    const auto& words = readers.words;
    const auto& dictionary = readers.dictionary;
    const std::int32_t ns = words.Lookup(platform::kCorpusNamespace);
    const std::int32_t empty = words.Lookup(u"");
    // The occurrences (their token numbers and running word counts) of the
    // first entry of a key that passes the test.
    auto records = [&](std::u16string_view keyText, auto test) {
      std::vector<LocationRecord> out;
      const std::int32_t key = words.Lookup(keyText);
      if (key < 0) return out;
      for (std::int32_t n = words.FirstEntry(key); n >= 0 && n < dictionary.Count(); ++n) {
        const DictEntry e = dictionary.Entry(n);
        if (e.key != key) break;
        if (!test(e)) continue;
        out.resize(static_cast<std::size_t>(e.frequency));
        for (std::int32_t i = 0; i < e.frequency; ++i) {
          std::string why;
          if (!index_->ReadLocationRecord(static_cast<std::int64_t>(e.first) + i,
                                          out[static_cast<std::size_t>(i)], why))
            readFailed(why);
        }
        break;
      }
      return out;
    };
    const auto labels = records(u"document", [&](const DictEntry& e) {
      return e.kind == kEntryAttributeOccurrence && e.qualifier1 == ns;
    });
    const auto starts = records(u"document", [&](const DictEntry& e) {
      return e.kind == kEntryStartTag && e.qualifier3 == ns;
    });
    const auto ends = records(u"", [&](const DictEntry& e) {
      return e.kind == kEntryBoundary && e.qualifier1 == empty;
    });
    wordCounts_.assign(labels.size(), 0);
    // Both cursors only move forward, so the three lists must be in token order. With starts at 10
    // and 50, labels at 11 and 51 and ends at 48 and 90, text 0 pairs 10 with 48 and text 1 pairs
    // 50 with 90.
    std::size_t tag = 0, end = 0;
    for (std::size_t t = 0; t < labels.size(); ++t) {
      const std::int64_t at = labels[t].token;
      const std::int64_t previous = t > 0 ? labels[t - 1].token : -1;
      const std::int64_t next = t + 1 < labels.size() ? labels[t + 1].token : INT64_MAX;
      // The document's start tag stands just before its label, the mark
      // that closes it before the next text's label.
      while (tag < starts.size() && starts[tag].token <= at) ++tag;
      // A start at or before the previous label belongs to an earlier text, so this text has none
      // and its count stays 0.
      const LocationRecord* open = tag > 0 && starts[tag - 1].token > previous ? &starts[tag - 1] : nullptr;
      while (end < ends.size() && ends[end].token < at) ++end;
      const LocationRecord* close = end < ends.size() && ends[end].token < next ? &ends[end] : nullptr;
      if (open != nullptr && close != nullptr && close->item >= open->item)
        wordCounts_[t] = static_cast<std::int64_t>(close->item) - open->item;
    }
  });
  return wordCounts_;
}

}  // namespace vostel
