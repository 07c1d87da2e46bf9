// indexer/store/dict_feed.h
//
// CDictFeed hands the structural indexer's entries to CDict on a thread of
// its own, so that parsing and tokenising the texts go on while the
// dictionary interns, looks up and stores the entries before them. Entries
// reach the dictionary in the order they were added, so every id, tree and
// file is what adding them one by one gives. Add returns the location
// number at once: it is the count of entries added before.
//
// A failure of the dictionary (CMemoryErr, CDiskWriteErr, CInternalErr) is
// raised by a later Add, SetDocumentCount or Finish; Add waits for the
// entries that make the location buffer spill, so that a failed spill
// write ends the run at the entry that caused it, as without the feed.
// One thread (the indexer's) calls the feed; the dictionary must not be
// used otherwise until Finish has returned.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "indexer/store/dictionary.h"

namespace indexer {

class CDictFeed {
 public:
  // threaded false adds every entry at once, on the caller's thread.
  CDictFeed(CDict& dict, bool threaded);
  // Stops the dictionary's thread; entries not yet added are dropped.
  ~CDictFeed();
  CDictFeed(const CDictFeed&) = delete;
  CDictFeed& operator=(const CDictFeed&) = delete;

  // As CDict::AddItem (text null) or CDict::AddItemWithText.
  std::int32_t Add(std::int32_t kind, const KeyTexts& keys, std::span<const std::u16string> values,
                   const LocationWords& location, const std::u16string_view* text);
  void SetDocumentCount(std::int32_t count);
  // Waits until every entry is in the dictionary.
  void Finish();

 private:
  struct Span {
    std::uint32_t offset;
    std::uint32_t length;
  };
  struct Entry {
    std::int32_t kind;
    std::int32_t documentCount;
    LocationWords location;
    std::uint32_t firstSpan;   // six key texts, the values, then the text
    std::uint32_t valueCount;
    bool hasText;
  };
  struct Batch {
    std::vector<Entry> entries;
    std::vector<Span> spans;
    std::u16string units;
    void clear() {
      entries.clear();
      spans.clear();
      units.clear();
    }
  };

  void put(std::u16string_view text);
  // Gives the batch being filled to the dictionary's thread (after the one
  // before is done); with wait set also waits for it. Raises a failure.
  void handOver(bool wait);
  void addBatch(const Batch& batch);
  void run();
  void raiseFailure();

  CDict& dict_;
  std::int64_t next_ = 0;           // location number of the next entry
  std::int32_t documentCount_ = 0;
  std::int32_t applied_ = -1;       // the count the dictionary last took
  Batch filling_;
  std::vector<std::u16string_view> values_;  // scratch of addBatch

  // Shared with the dictionary's thread, guarded by mutex_.
  std::mutex mutex_;
  std::condition_variable changed_;
  Batch handed_;
  bool busy_ = false;     // handed_ holds entries not yet added
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace indexer
