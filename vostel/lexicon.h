// vostel/lexicon.h
//
// What the legacy server's word services read from the index once it is
// open, shared by every session: the lemma schemes (the scheme "null",
// whose table is keyed by the word itself, then every word-list column
// marked as a lemma key, each with the lemma table of that column), the
// additional keys (the other columns, whose values the add-key filters
// switch off), the classifications of the corpus header with the class of
// every text, and, computed on first use, the frequency of every value of
// an additional key and the word count of every text. Also the text
// helpers of the word services: search keys, 8-bit word texts and
// patterns.
//
// Text numbers are document-table rows: 0 the header, 1 the
// bibliography, then the corpus texts.
// Thread-safe after Open (the tables computed on first use are made once,
// under a flag).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <unicode/regex.h>

#include "vostel/legacy_index.h"

namespace server::index {
class CLemmaTableReader;
}

namespace vostel {

class StartupLog;
class ServerLog;

// Dictionary entry kinds as the legacy server names them.
enum EntryKind : std::int32_t {
  kEntryWord = 0,
  kEntryStartTag = 1,
  kEntryEndTag = 2,
  kEntryAttributeValue = 4,         // global attribute, value in the key
  kEntryElementAttributeValue = 5,  // attribute of an element, value in the key
  kEntryAttributeOccurrence = 6,    // global attribute or label, value in the occurrence
  kEntryElementAttributeOccurrence = 7,
  kEntryCountedValue = 8,
  kEntryBoundary = 9,  // the mark after a document: collocation skips it
  kEntryCode = 10,     // an additional-key value
};

// A search key: the Unicode default case folding, then NFKC.
std::u16string PrepareKey(std::u16string_view text);
// NFKC alone: a word as written, for case-sensitive matches.
std::u16string NormaliseText(std::u16string_view text);
// 8-bit text of a word: units up to 255 as bytes, every other unit as
// "&#%d;" with its decimal value.
std::string WordText8(std::u16string_view text);
// The 8-bit form of a protocol text (units above 255 as "&#%d;"), and
// back: each byte as the unit of the same value.
std::u16string Widen8(std::string_view text);

// A regular expression of the word services: white space and "#"
// comments in the pattern are ignored; the whole text must match. A
// pattern that takes too long on one text stops matching (Matches false,
// failed() true) rather than hanging the server.
class WordPattern {
 public:
  // False when the pattern does not compile.
  bool Compile(std::u16string_view pattern, bool caseSensitive);
  bool Matches(std::u16string_view text);
  bool failed() const { return failed_; }

 private:
  std::unique_ptr<icu::RegexPattern> pattern_;
  std::unique_ptr<icu::RegexMatcher> matcher_;
  bool failed_ = false;
};

struct LemmaScheme {
  std::string name;          // 8-bit; "null" for the first
  std::int32_t column = -1;  // word-list column; −1 for "null"
};

struct AddkeyInfo {
  std::string name;       // 8-bit
  std::u16string wide;    // the same name as the index holds it
  std::int32_t column = 0;
  std::int32_t gloss = -1;  // string id of the key's default value
};

// A classification of the corpus header with the class value of every
// text (the header and the bibliography first, both 0; a text without a
// class reference −1).
struct Partition {
  std::string name;  // 8-bit, whole
  std::vector<std::int32_t> values;
};

class Lexicon {
 public:
  // Reads the schemes, keys and classifications. False after a start-up
  // message when the index is damaged.
  bool Open(const LegacyIndex& index, StartupLog& startup, ServerLog& log);

  const LegacyIndex& index() const { return *index_; }
  const std::vector<LemmaScheme>& schemes() const { return schemes_; }
  const std::vector<AddkeyInfo>& addkeys() const { return addkeys_; }
  const std::vector<Partition>& partitions() const { return partitions_; }
  // The number of word-list columns (lemma keys and additional keys).
  std::int32_t columns() const;

  // The lemma table of scheme k (null outside the list).
  const server::index::CLemmaTableReader* Table(int scheme) const;
  // The scheme, or the additional key, whose 8-bit name it is; −1 for none.
  int FindScheme(std::string_view name) const;
  int FindAddkey(std::string_view name) const;

  // The value class of every text in a classification of the header
  // (CatrefValues): the header and the bibliography get 0, each corpus
  // text its class reference plus 1; an index without the reference
  // stream gives nothing.
  std::vector<std::int32_t> CatrefValues(std::u16string_view classification) const;

  // The summed occurrences of the word entries whose value in the
  // additional key's column is value (made for all values of the key on
  // first use).
  std::int64_t AddkeyValueFrequency(int key, std::int32_t value) const;
  // Words of every text (document-table row): its end-of-document mark's
  // running word count less that of its start tag; 0 when either is
  // missing.
  const std::vector<std::int64_t>& TextWordCounts() const;

 private:
  const LegacyIndex* index_ = nullptr;
  std::vector<LemmaScheme> schemes_;
  std::vector<AddkeyInfo> addkeys_;
  std::vector<Partition> partitions_;

  mutable std::once_flag frequenciesMade_;
  mutable std::vector<std::unordered_map<std::int32_t, std::int64_t>> frequencies_;
  mutable std::once_flag wordCountsMade_;
  mutable std::vector<std::int64_t> wordCounts_;
};

}  // namespace vostel
