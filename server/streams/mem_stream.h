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
#include <memory>
#include <span>
#include <vector>

#include "index_core/locs_format.h"
#include "server/streams/stream.h"

namespace server::streams {

class CMemStream final : public CStream {
 public:
  // The records are sorted by position here if they are not already.
  CMemStream(StreamContext& context, std::shared_ptr<IdTable> ids,
             std::vector<indexer::LocRecord> records);

  // The text argument is ignored: the nearest record in any text.
  bool find(std::int64_t position, bool forward, int text) override;

  std::size_t Count() const { return records_.size(); }
  // The records, in ascending position.
  std::span<const indexer::LocRecord> Records() const { return records_; }

  // Memory that no code has touched yet, for records copied in on
  // several threads (a vector would have it zeroed on one first).
  struct Freer {
    void operator()(indexer::LocRecord* p) const;
  };
  using RecordBuffer = std::unique_ptr<indexer::LocRecord[], Freer>;

 private:
  // The first record at or after position a (or Count()).
  std::size_t lowerBound(std::int64_t a);

  std::vector<indexer::LocRecord> given_;  // as given, when they came sorted
  RecordBuffer sorted_;                    // else sorted into memory of their own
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
