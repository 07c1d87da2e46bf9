// server/streams/mem_stream.h
//
// CMemStream: matches held in memory, an array of occurrence records in
// ascending position (patterns and attribute patterns, whose occurrences
// span many entries). OccurrenceCollector gathers the occurrences of
// several entries within a bound on their number, so that a pattern that
// would materialise most of the corpus is refused rather than exhausting
// memory. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "index_core/locs_format.h"
#include "server/streams/stream.h"

namespace server::streams {

class CMemStream final : public CStream {
 public:
  // The records are sorted by position here if they are not already, or,
  // when they come in few runs of ascending position (one per entry, as
  // gathered), on several threads when first needed.
  CMemStream(StreamContext& context, std::shared_ptr<IdTable> ids,
             std::vector<indexer::LocRecord> records);

  // The text argument is ignored: the nearest record in any text.
  bool find(std::int64_t position, bool forward, int text) override;

  std::size_t Count() const { return count_; }
  // The records, in ascending position.
  std::span<const indexer::LocRecord> Records();

  // The records wait to be sorted in ranges of positions on threads:
  // their number of ranges, and the lowest and highest position of any
  // record; 0 ranges once sorted.
  std::size_t RangesToSort() const { return plan_ ? plan_->ranges : 0; }
  std::int32_t LowestPosition() const { return plan_ ? plan_->lowest : 0; }
  std::int32_t HighestPosition() const { return plan_ ? plan_->highest : 0; }
  // Sorts them so, calling each(k, records) on the thread that sorted
  // range k as soon as it has (the range's records in ascending position;
  // the ranges, in order, partition the records and no position lies in
  // two). each must not throw. Nothing when they are sorted already.
  // Throws std::bad_alloc when out of memory.
  void SortInRanges(const std::function<void(std::size_t, std::span<const indexer::LocRecord>)>& each);

  // Memory that no code has touched yet, for records copied in on
  // several threads (a vector would have it zeroed on one first).
  struct Freer {
    void operator()(indexer::LocRecord* p) const;
  };
  using RecordBuffer = std::unique_ptr<indexer::LocRecord[], Freer>;

 private:
  // The first record at or after position a (or Count()).
  std::size_t lowerBound(std::int64_t a);

  // How records in runs are to be sorted.
  struct RunPlan {
    std::vector<std::size_t> runs;     // where each run begins, then the end
    std::vector<std::int64_t> splits;  // range k: positions at or above splits[k], below splits[k + 1]
    std::size_t threads = 0;
    std::size_t ranges = 0;
    std::int32_t lowest = 0, highest = 0;
  };
  static std::optional<RunPlan> planRuns(const std::vector<indexer::LocRecord>& records);

  std::size_t count_ = 0;
  std::vector<indexer::LocRecord> given_;  // as given, while unsorted or when they came sorted
  std::optional<RunPlan> plan_;            // while they wait to be sorted by their runs
  RecordBuffer sorted_;                    // sorted by their runs
  std::span<const indexer::LocRecord> records_;
  std::size_t cursor_ = 0;  // the last answer of lowerBound
};

class OccurrenceCollector {
 public:
  // limit: the most records to collect.
  OccurrenceCollector(StreamContext& context, std::size_t limit);

  // Adds every occurrence of dictionary entry `entry`. False, adding
  // nothing, when that would pass the limit; the caller reports it.
  bool AddEntry(std::int32_t entry);
  std::size_t Count() const { return records_.size(); }
  // The collected records, for a CMemStream.
  std::vector<indexer::LocRecord> Take() { return std::move(records_); }

 private:
  StreamContext& context_;
  std::size_t limit_;
  std::vector<indexer::LocRecord> records_;
};

}  // namespace server::streams
