// index_core/lemma_table_reader.h
//
// CLemmaTableReader: one lemma table (layout in index_core/lemma_format.h).
// The server numbers its tables from −1: table −1 (file nvdblemma0) is
// keyed by the entry key, table k by file k + 1. Lemmas are ordered by
// their column texts, so the lemmas of one first-column word are adjacent
// and a prefix matches one run; look-ups are binary searches on the texts.
//
// Loading maps the file and checks its header. The first time anything
// beyond the header is asked of the table (most queries never use most
// tables), the lemmas are found and checked in full, on several threads:
// record bounds, string ids, column order, and, against the dictionary,
// that the forms cover every word entry once, with its key and its
// occurrences, and that the lemma and header totals add up. Lemmas are
// then read where the file is mapped. The frequency chain is checked the
// first time it is followed. Damage fails through the reader's
// ReadFailure, naming the file.
// Thread-safe after Load: the first reader checks the table, the others
// wait for it; SetDictionary belongs to start-up.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index_core/boot_report.h"
#include "index_core/index_file_reader.h"
#include "index_core/lemma_format.h"

namespace server::index {

class CWordListReader;
class CDictionaryReader;

// A lemma's forms, decoded as they are read.
using LemmaForms = DecodedValues<indexer::LemmaForm, indexer::kLemmaFormSize, indexer::decodeLemmaForm>;

// One lemma: its frequency chain link, key columns and forms.
struct LemmaRecord {
  std::int32_t frequency = 0;
  std::int32_t next = -1;  // next in descending frequency, −1 last
  Int32Values columns;     // n string ids
  LemmaForms forms;        // F forms
};

class CLemmaTableReader {
 public:
  CLemmaTableReader() = default;
  CLemmaTableReader(const CLemmaTableReader&) = delete;
  CLemmaTableReader& operator=(const CLemmaTableReader&) = delete;

  // Maps table number `table` (file nvdblemma<table + 1> at path) and
  // checks its header. Reports "The file nvdblemma%d is missing\n" or a
  // damaged-file message and returns false. Later reads fail through
  // failure (null: IndexReadError is thrown).
  bool Load(std::u16string_view path, int table, const CWordListReader& words,
            BootReport& report, const ReadFailure* failure = nullptr);
  // The dictionary, once it is loaded (it must outlive the table): the
  // table's forms are checked against it when the lemmas are read. Every
  // table groups the same forms, the runs of word entries of one key and
  // key values: each form must name word entries of one key whose
  // occurrences add up to the form's frequency, the forms must cover every
  // word entry once, lemma frequencies must be the sums of their forms' and
  // the header's total their sum; in table −1 a lemma's word is its forms'
  // key.
  void SetDictionary(const CDictionaryReader& dictionary);

  int Table() const { return table_; }
  std::int32_t Count() const { return header_.lemmas; }
  std::int32_t ColumnCount() const { return columns_; }
  std::int32_t Head() const { return header_.head; }
  std::int32_t TotalFrequency() const { return header_.totalFrequency; }

  // Lemma i (0 <= i < Count()).
  LemmaRecord Lemma(std::int32_t i) const;
  // The lemma after i in descending frequency order; −1 after the last.
  // Checks the chain the first time.
  std::int32_t Next(std::int32_t i) const;

  // The first lemma whose first column is the word; −1 when the word or the
  // lemma is missing.
  std::int32_t LemmaOfWord(std::u16string_view text) const;
  // The first of LemmasOfWords (texts); −1 when none, and for an empty list.
  std::int32_t LemmaOfWords(std::span<const std::u16string_view> texts) const;
  // Every lemma whose leading columns are the string ids of texts (one
  // text per column from column 0, possibly fewer texts than columns), in
  // table order; empty when none and for an empty list. A headword listed
  // under several values of the scheme's other keys gives all of them.
  std::vector<std::int32_t> LemmasOfWords(std::span<const std::u16string_view> texts) const;
  // The lemma whose columns equal the entry's values for this table's
  // columns (the key for column −1, else key value k); −1 when none.
  // `columnKeys` is the table's column list (grammar loader).
  std::int32_t LemmaOfEntry(const CDictionaryReader& dictionary, std::int32_t entry,
                            std::span<const int> columnKeys) const;
  // The first lemma of each headword, by the headword's string id (−1 for
  // a word that heads none): one pass over the table, for callers that
  // look up many entries.
  std::vector<std::int32_t> FirstLemmaOfHeadwords() const;
  // LemmaOfEntry with the lemmas of the entry's headword found from
  // `firsts` (FirstLemmaOfHeadwords) instead of by a binary search on
  // column texts; the same answers.
  std::int32_t LemmaOfEntry(const CDictionaryReader& dictionary, std::int32_t entry, std::span<const int> columnKeys,
                            std::span<const std::int32_t> firsts) const;
  // The lowest and highest lemma whose column-0 text begins with prefix;
  // false when none. An empty prefix matches every lemma (also in a table
  // of no columns, where nothing else matches).
  bool PrefixRange(std::u16string_view prefix, std::int32_t& first, std::int32_t& last) const;

 private:
  // Lemma i, once read() has returned.
  LemmaRecord record(std::int32_t i) const;
  // The text of lemma i's column c.
  std::u16string_view ColumnText(std::int32_t lemma, std::int32_t c = 0) const;
  // The first lemma whose leading columns are at or after ids in column
  // text order (Count() when none).
  std::int32_t lowerBound(std::span<const std::int32_t> ids) const;
  // The string ids an entry has in this table's columns; empty when it has
  // no value for one of them or a value that is no string id.
  std::vector<std::int32_t> entryColumns(const CDictionaryReader& dictionary, std::int32_t entry,
                                         std::span<const int> columnKeys) const;
  // Finds and checks the lemmas the first time (see above); throws on
  // damage, and again on the next call.
  void read() const {
    if (read_.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(readMutex_);
    if (read_.load(std::memory_order_relaxed)) return;
    readLemmas();
    read_.store(true, std::memory_order_release);
  }
  void readLemmas() const;
  // The checks of lemmas [from, to); the first failure's message, empty
  // when none. frequencies adds up the lemmas'; covered marks each entry a
  // form names (1 once, 3 more often).
  std::string checkLemmas(std::int32_t from, std::int32_t to, std::int64_t& frequencies,
                          std::atomic<std::uint8_t>* covered) const;
  void checkChain() const;
  [[noreturn]] void fail(const std::string& what) const;
  std::uint64_t offset(std::int32_t i) const { return offsets_[static_cast<std::size_t>(i)]; }

  CIndexFileReader file_;
  const CWordListReader* words_ = nullptr;
  const ReadFailure* failure_ = nullptr;
  int table_ = -1;
  indexer::LemmaTableHeader header_;
  std::int32_t columns_ = 0;
  std::int64_t entryCount_ = -1;
  const CDictionaryReader* dictionary_ = nullptr;
  // Filled once by readLemmas, under readMutex_; read_ is set after.
  mutable std::mutex readMutex_;
  mutable std::atomic<bool> read_{false};
  mutable std::vector<std::uint32_t> offsets_;  // Count() + 1: where each lemma's record starts
  // The frequency chain, checked once, under readMutex_.
  mutable std::atomic<bool> chainChecked_{false};
};

}  // namespace server::index
