// indexer/store/dict_feed.h
//
// CDictFeed hands the structural indexer's entries to CDict on two threads
// of their own, so that parsing and tokenising the texts go on while the
// dictionary works on the entries before them: one thread gives the texts
// their string ids (the word table), the next counts the entries in the
// tree and stores their locations. Each step takes the entries in the order
// they were added, so every id, tree and file is what adding them one by
// one gives. Add returns the location number at once: it is the count of
// entries added before.
//
// A failure of the dictionary (CMemoryErr, CDiskWriteErr, CInternalErr) is
// raised by a later Add or by Finish; Add waits for the entries that make
// the location buffer spill, so that a failed spill write ends the run at
// the entry that caused it, as without the feed. One thread (the
// indexer's) calls the feed; the dictionary must not be used otherwise
// until Finish has returned.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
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
  // Stops the dictionary's threads; entries not yet added are dropped.
  ~CDictFeed();
  CDictFeed(const CDictFeed&) = delete;
  CDictFeed& operator=(const CDictFeed&) = delete;

  // As CDict::AddItem (text null) or CDict::AddItemWithText.
  std::int32_t Add(std::int32_t kind, const KeyTexts& keys, std::span<const std::u16string> values,
                   const LocationWords& location, const std::u16string_view* text);
  void SetDocumentCount(std::int32_t count);
  // Waits until every entry is in the dictionary.
  void Finish();

  struct Span {
    std::uint32_t offset;
    std::uint32_t length;
  };
  struct Entry {
    std::int32_t kind;
    std::int32_t documentCount;
    LocationWords location;
    std::uint32_t firstSpan;  // six key texts, the values, then the text
    std::uint32_t valueCount;
    bool hasText;
  };
  // Entries as added, their texts copied. With distinct set, each text is
  // copied once, where an entry first has it in the order CDict::InternEntry
  // interns an entry's texts (values, text6 to text1, location text), and
  // an entry's texts are refs from firstSpan on, each the number of its
  // span.
  struct TextBatch {
    std::vector<Entry> entries;
    std::vector<Span> spans;
    std::u16string units;
    bool distinct = false;
    std::vector<std::uint32_t> refs;
    // With distinct set: CWordTable::HashOf of each span's text, or none.
    std::vector<std::uint64_t> hashes;
    void clear() {
      entries.clear();
      spans.clear();
      units.clear();
      distinct = false;
      refs.clear();
      hashes.clear();
    }
    // Appends one entry as Add takes it.
    void Append(std::int32_t kind, std::int32_t documentCount, const KeyTexts& keys,
                std::span<const std::u16string> values, const LocationWords& location,
                const std::u16string_view* text);
    std::u16string_view View(std::uint32_t span) const {
      return std::u16string_view(units.data() + spans[span].offset, spans[span].length);
    }
    // Text k of entry e (0 to 5 the key texts, then the values, then the
    // location text).
    std::u16string_view EntryText(const Entry& e, std::uint32_t k) const {
      return View(distinct ? refs[e.firstSpan + k] : e.firstSpan + k);
    }
  };

  // Location number of the next entry added.
  std::int64_t NextLocation() const { return next_; }
  // Whether adding count entries with AddBatch is the same as adding them
  // one by one with Add: none of them makes the location buffer spill
  // (Add waits for those) and their numbers stay in range.
  bool CanTakeBatch(std::int64_t count);
  // Adds the batch's entries (their document counts set) after those added
  // before, as Add would one by one; the batch is left empty. Only when
  // CanTakeBatch said so for its size.
  void AddBatch(TextBatch& batch);

  // One step of the pipeline: a thread working through the batches handed
  // to it, one at a time, while the next is filled.
  template <typename Batch>
  class Stage;

 private:
  // Entries with their string ids.
  struct IdBatch {
    std::vector<CDict::InternedEntry> entries;
    std::vector<std::int32_t> values;  // valueCount of them per entry, in order
    void clear() {
      entries.clear();
      values.clear();
    }
  };

  void internBatch(TextBatch& batch, bool wait);
  bool spills(std::int64_t number);
  // Hands an interned entry (its values in ids_) to the adding stage.
  void passOn(CDict::InternedEntry& interned, std::int32_t documentCount);
  void addBatch(IdBatch& batch);

  // Each thread's own fields start a cache line of their own, so that one
  // thread's writes do not evict what another reads.
  CDict& dict_;
  // The indexer's thread.
  std::int64_t next_ = 0;  // location number of the next entry
  std::int32_t documentCount_ = 0;
  std::int64_t bufferSize_ = 0;  // the dictionary's, once set up
  // The interning thread.
  alignas(64) std::vector<std::u16string_view> values_;  // scratch of internBatch
  std::vector<std::int32_t> ids_;                        // scratch of internBatch
  std::vector<std::int32_t> textIds_;                    // scratch of internBatch
  std::vector<std::u16string_view> texts_;               // scratch of internBatch
  // The adding thread.
  alignas(64) std::vector<std::size_t> valueOffsets_;  // scratch of addBatch
  // Declared in this order so that the interning stage, which hands on to
  // the adding stage, stops first.
  alignas(64) std::unique_ptr<Stage<IdBatch>> adding_;
  std::unique_ptr<Stage<TextBatch>> interning_;
};

template <typename Batch>
class CDictFeed::Stage {
 public:
  // work(batch, wait) runs on the stage's thread for each batch handed
  // over; wait is what HandOver was given.
  explicit Stage(std::function<void(Batch&, bool)> work) : work_(std::move(work)) {
    thread_ = std::thread([this] { run(); });
  }
  ~Stage() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  // The batch being filled: only the thread that hands over touches it.
  Batch& Filling() { return filling_; }
  // Hands the filled batch to the stage's thread once it is done with the
  // one before; with wait set, also waits until this one is done. Raises
  // the stage's failure.
  void HandOver(bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_ || failure_; });
    raiseFailure();
    std::swap(handed_, filling_);
    filling_.clear();
    busy_ = true;
    wait_ = wait;
    changed_.notify_all();
    if (!wait) return;
    changed_.wait(lock, [this] { return !busy_ || failure_; });
    raiseFailure();
  }

 private:
  void raiseFailure() {
    if (failure_) std::rethrow_exception(failure_);
  }
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      changed_.wait(lock, [this] { return stopping_ || busy_; });
      if (stopping_) return;
      const bool wait = wait_;
      lock.unlock();
      std::exception_ptr failure;
      try {
        work_(handed_, wait);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      busy_ = false;
      failure_ = failure;
      changed_.notify_all();
      if (failure_) {
        // Nothing more is done; the failure is raised at the next hand-over.
        changed_.wait(lock, [this] { return stopping_; });
        return;
      }
    }
  }

  std::function<void(Batch&, bool)> work_;
  // The handing thread's; apart from what the stage's thread touches.
  alignas(64) Batch filling_;
  // Shared with the stage's thread, guarded by mutex_.
  alignas(64) std::mutex mutex_;
  std::condition_variable changed_;
  Batch handed_;
  bool busy_ = false;  // handed_ is being worked on
  bool wait_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace indexer
