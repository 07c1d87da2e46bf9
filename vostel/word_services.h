// vostel/word_services.h
//
// The word services of one conversation: look-ups in the lemma table of
// the selected lemma scheme (entries in key order, a prefix selects a
// range; a second order by frequency), forms and their values, the
// frequency table, the additional-key filters, and the stream nodes that
// the lexical terms of a query and the word commands are made of.
//
// A lemma entry's forms are runs of dictionary entries of one word with
// the same key values; a form's text is the text of its first entry as
// written. An entry of a word passes the additional-key filters unless
// one of the keys has its value in that key's filter; entries that do not
// pass make no stream and count nowhere.
//
// Counts "in scope" are counts in the selected subcorpus class (through
// the evaluator, or the accelerator rows of frequent entries, which give
// the same numbers); while no class is selected and no filter is set they
// are the stored frequencies.
// Not thread-safe: one session owns its services.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vostel/lexicon.h"
#include "vostel/streams.h"

namespace indexer {
class CTokeniser;
}

namespace vostel {

class Session;

struct FrequencyRow {
  std::u16string text;
  std::int64_t frequency = 0;
  std::int32_t forms = 0;
};

struct AddkeyEntry {
  std::int32_t word = 0;  // string id
  std::int64_t count = 0;
};

class WordServices {
 public:
  explicit WordServices(Session& session);
  ~WordServices();
  WordServices(const WordServices&) = delete;
  WordServices& operator=(const WordServices&) = delete;

  const Lexicon& lexicon() const;

  // --- lemma schemes
  int scheme() const { return scheme_; }
  // The lemma table of the selected scheme (never null for a sound index).
  const server::index::CLemmaTableReader* table() const;
  // Selects scheme k; false (nothing changed) for a number outside the
  // list. The look-up base is forgotten: it numbered another table.
  bool SelectLemmaScheme(int k);

  // --- texts
  // The words of a text as the corpus's word breaker cuts it (segments
  // that are not all white space).
  std::vector<std::u16string> SplitWords(std::u16string_view text);

  // --- look-ups in the selected scheme's table
  bool FindPrefixRange(std::u16string_view key, std::int32_t& first, std::int32_t& last) const;
  // Entry i: its word, stored frequency and number of forms; false outside
  // the table.
  bool GetDictEntry(std::int32_t entry, std::u16string& text, std::int64_t& frequency,
                    std::int32_t& forms) const;
  // The lemma entry of a word, −1 for none.
  std::int32_t EntryOfWord(std::u16string_view text) const;
  std::int64_t WordFrequency(std::u16string_view text) const;
  // The hits of the word's lemma in the selected class within the
  // filters (the stored frequency while neither restricts).
  std::int64_t WordFrequencyInScope(std::u16string_view text);
  bool WordOccursInSubcorpus(std::u16string_view text);
  // The same for lemma entry i.
  std::int64_t EntryFrequencyInScope(std::int32_t entry);
  bool EntryOccursInScope(std::int32_t entry);

  // --- forms (n counts from 0)
  // FORM over the whole corpus: form n's text, and its frequency when it
  // passes the filters (else 0).
  bool FormOf(std::u16string_view text, std::int32_t n, std::u16string& out, std::int64_t& frequency) const;
  // SUBFORM over the whole corpus: form n's value in a word-list column.
  bool FormValue(std::u16string_view text, std::int32_t n, std::int32_t column, std::u16string& out) const;
  // Forms with a hit in the selected class (within the filters).
  std::int32_t CountFormsWithHits(std::u16string_view word);
  // The form of the n-th of them; −1 for none.
  std::int32_t NthFormWithHits(std::u16string_view word, std::int32_t n);
  bool GetSubForm(std::u16string_view word, std::int32_t n, std::int32_t column, std::u16string& out);
  bool GetFormWithCount(std::u16string_view word, std::int32_t n, std::u16string& out, std::int64_t& count);
  // GETPOS: the distinct values of a column over the word's entries that
  // pass the filters, in entry order, at most max.
  std::vector<std::u16string> PosValues(std::u16string_view word, std::int32_t column, std::size_t max) const;

  // --- frequency table (the selected scheme's entries by frequency)
  // −1 for count or highest: 100,000,000; −1 for lowest: 0. The entries
  // from the highest frequency down to the lowest whose word matches the
  // pattern (case-insensitive), at most count; 0 for a bad pattern.
  std::int64_t MakeFrequencyTable(std::int32_t count, std::int32_t lowest, std::int32_t highest,
                                  std::u16string_view pattern);
  const FrequencyRow* FrequencyEntry(std::int64_t i) const;
  void FreeFrequencyTable() { frequencyTable_.clear(); }

  // --- additional keys and their filters (keys by name)
  bool PassesAddkeyFilters(std::int32_t entry) const;
  bool AnyAddkeyFilter() const;
  // AKSTAT: 1 and frequency 0 for an unknown key or value; else the
  // value's frequency, and 0 when it is switched off, 1 when not.
  int AddkeyStatus(std::u16string_view key, std::u16string_view value, std::int64_t& frequency) const;
  // AKFILTER, AKCLEAR: unknown keys and values change nothing.
  void AddToFilter(std::u16string_view key, std::u16string_view value);
  void ClearFilter(std::u16string_view key);
  // LOOKUPA: the values of an attribute (element "0": a global one) that
  // pass the filters, with their occurrence counts.
  std::int64_t LookupAddkey(std::u16string_view element, std::u16string_view attribute);
  const AddkeyEntry* LookupAddkeyEntry(std::int64_t i) const;
  // The name of the additional key of a column (at most 100 units).
  std::u16string AddkeyName(std::int32_t column) const;

  // --- labels and collocates
  // The label (kind 6, corpus namespace) of that name that passes the
  // filters: its first occurrence and occurrence count.
  bool FindLabelRun(std::u16string_view name, std::int32_t& first, std::int32_t& count) const;
  // The collocate text of a token: its entry's value in a column (0: the
  // selected scheme's, the word itself under "null"; c > 0: column
  // c − 1), none for other kinds and for a key's default value; kind 9
  // sets excluded.
  std::optional<std::u16string> CollocateOf(std::int64_t token, std::int32_t column, bool& excluded);

  // --- stream nodes (null when nothing matches or the pool is exhausted)
  StreamNode* TypeStream(std::int32_t entry);
  // The first entry of word (its key) with that kind, element ("0" for
  // global) and attribute name that passes the filters.
  StreamNode* ValueStream(std::u16string_view element, std::u16string_view name,
                          std::u16string_view word, std::int32_t kind);
  // ValueStream(element, name, name, kind) in a variable node holding the
  // number; null for a number outside 0 .. 19.
  StreamNode* VariableStream(std::u16string_view element, std::u16string_view name,
                             std::u16string_view number, std::int32_t kind);
  StreamNode* MakeWordStream(std::u16string_view word, bool caseSensitive);
  StreamNode* MakeLemmaStream(std::u16string_view text);
  StreamNode* MakeFormStream(std::u16string_view text, std::int32_t n);
  StreamNode* MakeEntryGroupStream(std::int32_t first, std::int32_t count);
  StreamNode* MakeCodeStream(std::u16string_view code, std::u16string_view key);
  // The word's entries whose value in the column named `scheme` (a lemma
  // scheme or an additional key) is the code.
  StreamNode* MakeWordCodeStream(std::u16string_view word, std::u16string_view code,
                                 std::string_view scheme);

  // --- pattern look-ups into hit files
  // One hit per occurrence of every word entry in the key's prefix range
  // whose form matches the pattern, in text order (each with the token
  // after it); −1 when the file cannot be written or the pattern does not
  // compile, kAborted when the host asked to stop (the file is left
  // incomplete).
  static constexpr std::int64_t kAborted = -3;
  std::int64_t PatternToHits(std::u16string_view pattern, std::u16string_view key,
                             const std::filesystem::path& path, bool caseSensitive = false);
  std::int64_t AddkeyPatternToHits(std::u16string_view pattern, const std::filesystem::path& path,
                                   std::u16string_view key, std::u16string_view value, bool exact,
                                   bool caseSensitive = false);
  // Every word of the corpus (every occurrence of every word entry that
  // the additional-key filters pass), in text order, as PatternToHits
  // writes them.
  std::int64_t AllWordsToHits(const std::filesystem::path& path);

  // LOOKUP's first matching entry (−1 before the first LOOKUP).
  std::int32_t lookupBase = -1;

 private:
  // Hits of one entry in the selected class; whether it has one.
  std::int64_t entryHits(std::int32_t entry);
  bool entryHasHit(std::int32_t entry);
  // The entries of form group g of a lemma entry that pass the filters.
  std::vector<std::int32_t> groupEntries(std::int32_t lemma, std::int32_t group) const;
  std::int64_t groupHits(std::int32_t lemma, std::int32_t group);
  bool groupHasHit(std::int32_t lemma, std::int32_t group);
  std::int32_t nthGroupWithHits(std::int32_t lemma, std::int32_t n);
  StreamNode* anyOf(const std::vector<std::int32_t>& entries, std::u16string_view given);
  StreamNode* newNode(StreamKind kind);
  bool addChild(StreamNode* parent, StreamNode* child);
  std::u16string formText(std::int32_t entry) const;
  std::int64_t writeEntryHits(const std::vector<std::int32_t>& entries, const std::filesystem::path& path);
  int findAddkey(std::u16string_view name) const;

  Session& session_;
  int scheme_ = 0;
  std::vector<FrequencyRow> frequencyTable_;
  std::vector<AddkeyEntry> addkeyEntries_;
  // Per additional key, the value ids switched off (in the order given).
  std::vector<std::vector<std::int32_t>> filters_;
  std::unique_ptr<indexer::CTokeniser> tokeniser_;
  std::vector<unsigned char> threadPage_;
  std::int64_t threadPageNumber_ = -1;
};

}  // namespace vostel
