// index_core/word_list_reader.h
//
// CWordListReader: the string table of an index (nvdbwl, layout in
// index_core/wordlist_format.h). Its signature decides the byte order of
// the whole index. Look-ups hash the text with the file's own parameters
// and walk one chain.
//
// The file stays mapped and nothing is copied at load beyond the header
// and the additional-key and taxonomy records, so opening costs the same
// for any number of words. A text's place follows from the lengths of all
// texts before it: the offsets are summed once, a slice of word records
// at a time, as far as the highest id asked for so far (ids are given in
// order of first occurrence, so frequent words need only the first
// records). Each word record is checked before its fields are used; a
// damaged record, bucket head or text range fails through the reader's
// ReadFailure, naming the file.
// Thread-safe after Load: look-ups may run on several threads at once
// (the offsets are extended under a lock); SetSchemeNames belongs to
// start-up.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "index_core/boot_report.h"
#include "index_core/index_file_reader.h"
#include "index_core/wordlist_format.h"

namespace server::index {

class CWordListReader {
 public:
  CWordListReader() = default;
  CWordListReader(const CWordListReader&) = delete;
  CWordListReader& operator=(const CWordListReader&) = delete;

  // Maps the file at path and checks its header. Reports "The file nvdbwl
  // is missing\n", "Bad index signature %08X\n", "Bad index version %d\n"
  // or a damaged-file message and returns false on failure. Later reads
  // fail through failure (null: IndexReadError is thrown).
  bool Load(std::u16string_view path, BootReport& report, const ReadFailure* failure = nullptr);
  // The number of dictionary entries, once the dictionary is loaded: a
  // word's first entry must lie below it.
  // Work begun on the word list alone may run meanwhile (it reads the
  // count as it checks records).
  void SetEntryCount(std::int32_t count) { entryCount_.store(count, std::memory_order_relaxed); }

  // The string id of text, or −1 when the index does not hold it.
  std::int32_t Lookup(std::u16string_view text) const;
  // The text of a string id (0 <= id < WordCount()); empty for other ids.
  // The view stays valid as long as the reader.
  std::u16string_view Text(std::int32_t id) const;
  // The text as UTF-8.
  std::string NarrowText(std::int32_t id) const;
  // The first dictionary entry whose key is this word, or −1.
  std::int32_t FirstEntry(std::int32_t id) const;
  // Calls found(id), in id order, for each string id in [from, to) whose
  // text begins with prefix (every id for an empty prefix), until found
  // returns false. The ids are walked one after the other, each text's
  // place following from the one before, so a scan of the whole list costs
  // a record and a comparison per id rather than a look-up each (what
  // Text(id).starts_with(prefix) on each id would give). Safe on several
  // threads at once, as the other look-ups.
  void ForEachWithPrefix(std::int32_t from, std::int32_t to, std::u16string_view prefix,
                         const std::function<bool(std::int32_t)>& found) const;
  // The string ids whose text begins with prefix, in id order, found on
  // the worker threads. Offsets not summed yet are summed in the same pass:
  // each thread sums the records of a run of ids, takes the run's start
  // from the run before it and then tests the run's texts, so that the
  // records are read from memory once and there is no second round of
  // threads. Damage fails with the message the offsets' sum gives. Once
  // *stop is raised the search ends early with what it found so far (and
  // leaves the offsets as they were).
  std::vector<std::int32_t> IdsWithPrefix(std::u16string_view prefix, const std::atomic<bool>* stop = nullptr) const;

  // The index i < K of the first additional key whose ident is name, or −1.
  int AddkeyIndex(std::u16string_view name) const;
  // The key-table number of a lemma scheme: K + i for the first scheme
  // named name; −1 for the empty name and for unknown names. Asks for the
  // names first when they are deferred and not set yet (what that throws
  // passes through).
  int SchemeIndex(std::u16string_view name) const;
  // The lemma-scheme names, supplied by the grammar loader (S of them).
  void SetSchemeNames(std::vector<std::u16string> names) {
    schemeNames_ = std::move(names);
    schemeNamesSet_ = true;
  }
  // The grammar is read when first needed: supply is called by the first
  // scheme look-up before SetSchemeNames, and again after it failed.
  void DeferSchemeNames(std::function<void()> supply) { supplySchemeNames_ = std::move(supply); }

  // Whether the offsets are summed to the last text, so that no look-up
  // sums any more.
  bool AllTextsPlaced() const {
    const std::int64_t slices = (static_cast<std::int64_t>(header_.words) + kSlice - 1) / kSlice;
    return done_.load(std::memory_order_acquire) == slices + 1;
  }
  std::int32_t WordCount() const { return header_.words; }     // N
  std::int32_t AddkeyCount() const { return header_.addkeys; }  // K
  std::int32_t TaxonomyCount() const { return header_.taxonomies; }  // T
  std::int32_t SchemeCount() const { return header_.lemmaSchemes; }  // S
  const std::vector<indexer::AddkeyRecord>& Addkeys() const { return addkeys_; }
  const std::vector<indexer::TaxonomyRecord>& Taxonomies() const { return taxonomies_; }
  // The byte order of this index, for every other file of it.
  indexer::ByteOrder Order() const { return order_; }
  bool IsStringId(std::int64_t id) const { return id >= 0 && id < header_.words; }

 private:
  // Ids per slice of the offset table.
  static constexpr std::int32_t kSlice = 16;

  // Word record id, checked. Precondition: IsStringId(id).
  indexer::WordRecord record(std::int32_t id) const;
  // Whether record w of id is sound: chains list their words in increasing
  // id order, so a chain can neither loop nor leave the table.
  bool sound(const indexer::WordRecord& w, std::int64_t id) const {
    return (w.length >= 0) & (w.next == -1 || (w.next > id && w.next < header_.words)) & (w.firstEntry >= -1) &
           belowEntryCount(w.firstEntry);
  }
  // The unit offset of id's text among all texts; sums the offsets up to
  // id's slice first when they do not reach it yet.
  std::uint64_t textOffset(std::int32_t id) const;
  // Sums slices [done, upTo) of the offset table (on several threads for
  // many); called with mutex_ held.
  void extendOffsets(std::int64_t upTo) const;
  // Slice s's text length (its records' lengths summed) and whether every
  // record of it is sound; never throws.
  std::uint64_t sliceLength(std::int64_t s, bool& allSound) const;
  // Calls found(id) for the ids in [from, to) whose text begins with
  // prefix, in id order; offset: the text offset of from. False once found
  // returns false. The texts up to to's must lie in the file.
  template <class Found>
  bool scanWithPrefix(std::int64_t from, std::int64_t to, std::uint64_t offset, std::u16string_view prefix,
                      Found&& found) const;
  bool belowEntryCount(std::int32_t entry) const {
    const std::int64_t count = entryCount_.load(std::memory_order_relaxed);
    return count < 0 || entry < count;
  }
  [[noreturn]] void fail(const std::string& what) const;

  CIndexFileReader file_;
  const ReadFailure* failure_ = nullptr;
  indexer::WordListHeader header_;
  indexer::ByteOrder order_ = indexer::ByteOrder::kLittle;
  std::vector<indexer::AddkeyRecord> addkeys_;
  std::vector<indexer::TaxonomyRecord> taxonomies_;
  std::uint64_t bucketsAt_ = 0;
  std::uint64_t recordsAt_ = 0;
  std::uint64_t textUnits_ = 0;  // UTF-16 units the file holds after the records
  std::atomic<std::int64_t> entryCount_{-1};
  // The texts: in the mapped file when it is in this machine's byte order,
  // else converted once into swapped_.
  const char16_t* texts_ = nullptr;
  std::u16string swapped_;
  // sliceStart_[s]: unit offset of the text of id s × kSlice, for the
  // slices below done_ (written under mutex_ before done_ is raised).
  mutable std::unique_ptr<std::uint32_t[]> sliceStart_;
  mutable std::atomic<std::int64_t> done_{0};
  mutable std::mutex mutex_;
  std::vector<std::u16string> schemeNames_;
  bool schemeNamesSet_ = false;
  std::function<void()> supplySchemeNames_;
};

}  // namespace server::index
