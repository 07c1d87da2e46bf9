// server/streams/mem_stream.cpp
#include "server/streams/mem_stream.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/workers.h"
#include "server/streams/stream_context.h"

namespace server::streams {

namespace {

// Fewer records than this per thread are not worth one to sortRecords.
constexpr std::size_t kRecordsPerSortThread = 1 << 16;

struct ByPosition {
  bool operator()(const indexer::LocRecord& x, const indexer::LocRecord& y) const { return x.location < y.location; }
};

// Position first, then the entry: records gathered entry by entry in
// nvdblocs order come out as a stable sort by position would leave them,
// without the stable sort's second array as large as the records. (Only
// the records of one entry at one position, which a sound index never
// holds, could come out in another order.)
struct ByPositionThenEntry {
  bool operator()(const indexer::LocRecord& x, const indexer::LocRecord& y) const {
    if (x.location != y.location) return x.location < y.location;
    if (x.entry != y.entry) return x.entry < y.entry;
    return std::tie(x.entity, x.value, x.offset, x.length, x.scope) <
           std::tie(y.entity, y.value, y.offset, y.length, y.scope);
  }
};

// Sorts by ByPositionThenEntry on one thread: a stable radix sort by
// position, 11 bits a pass (as many passes as the largest position needs),
// then each run of records at one position by the whole comparison. For
// the 27,000 records of a pattern it takes a third less time than a
// comparison sort, half of it for the fresh pages of the second array as
// large as the records that it needs beside them.
void radixSortRecords(std::vector<indexer::LocRecord>& records) {
  if (records.size() < 1024) {
    std::sort(records.begin(), records.end(), ByPositionThenEntry());
    return;
  }
  std::int32_t most = 0;
  for (const indexer::LocRecord& r : records) {
    if (r.location < 0) {
      std::sort(records.begin(), records.end(), ByPositionThenEntry());
      return;
    }
    most = std::max(most, r.location);
  }
  constexpr unsigned kBits = 11;
  constexpr std::uint32_t kMask = (1u << kBits) - 1;
  std::vector<indexer::LocRecord> other(records.size());
  std::vector<std::size_t> at(std::size_t{1} << kBits);
  for (unsigned shift = 0; shift < 32 && (static_cast<std::uint32_t>(most) >> shift) != 0; shift += kBits) {
    std::fill(at.begin(), at.end(), 0);
    for (const indexer::LocRecord& r : records) ++at[(static_cast<std::uint32_t>(r.location) >> shift) & kMask];
    std::size_t sum = 0;
    for (std::size_t& a : at) sum += std::exchange(a, sum);
    for (const indexer::LocRecord& r : records) other[at[(static_cast<std::uint32_t>(r.location) >> shift) & kMask]++] = r;
    records.swap(other);
  }
  for (auto run = records.begin(); run != records.end();) {
    auto end = run + 1;
    while (end != records.end() && end->location == run->location) ++end;
    if (end - run > 1) std::sort(run, end, ByPositionThenEntry());
    run = end;
  }
}

// Sorts by ByPositionThenEntry on several threads: the records are
// dealt in place into buckets of position ranges (split at positions
// sampled from the records; several buckets per thread, so that each sort
// runs in cache and the threads share the work evenly), and the buckets
// are sorted on the threads. The comparison orders every record that
// differs, so the result is the one a single sort gives. Beside the
// records it needs a byte per record.
void sortRecords(std::vector<indexer::LocRecord>& records) {
  constexpr std::size_t kBucketsPerThread = 8;
  const std::size_t n = records.size();
  const std::size_t threads = platform::piecesFor(n, kRecordsPerSortThread);
  if (threads <= 1) {
    radixSortRecords(records);
    return;
  }
  const std::size_t buckets = std::min<std::size_t>(threads * kBucketsPerThread, 256);
  const std::size_t samples = 32 * buckets;
  std::vector<std::int32_t> sampled(samples);
  for (std::size_t i = 0; i < samples; ++i) sampled[i] = records[i * n / samples].location;
  std::sort(sampled.begin(), sampled.end());
  // Bucket k holds the positions below splits[k] and at or above
  // splits[k − 1]: one position never spans two buckets.
  std::vector<std::int32_t> splits;
  for (std::size_t k = 1; k < buckets; ++k) splits.push_back(sampled[k * samples / buckets]);
  // Each thread finds the buckets of a slice of the records and counts them.
  std::vector<std::uint8_t> bucketOf(n);
  std::vector<std::size_t> counts(threads * buckets, 0);
  platform::runParallel(threads, [&](std::size_t t) {
    std::size_t* count = counts.data() + t * buckets;
    for (std::size_t i = n * t / threads, end = n * (t + 1) / threads; i < end; ++i) {
      const auto k = static_cast<std::uint8_t>(
          std::upper_bound(splits.begin(), splits.end(), records[i].location) - splits.begin());
      bucketOf[i] = k;
      ++count[k];
    }
  });
  std::vector<std::size_t> start(buckets + 1, 0);
  for (std::size_t k = 0; k < buckets; ++k) {
    start[k + 1] = start[k];
    for (std::size_t t = 0; t < threads; ++t) start[k + 1] += counts[t * buckets + k];
  }
  // Each record is swapped straight into the bucket it belongs to.
  std::vector<std::size_t> head(start.begin(), start.end() - 1);
  for (std::size_t k = 0; k < buckets; ++k) {
    while (head[k] < start[k + 1]) {
      const std::size_t i = head[k];
      const std::size_t t = bucketOf[i];
      if (t == k) {
        ++head[k];
        continue;
      }
      const std::size_t j = head[t]++;
      std::swap(records[i], records[j]);
      std::swap(bucketOf[i], bucketOf[j]);
    }
  }
  std::atomic<std::size_t> next{0};
  platform::runParallel(threads, [&](std::size_t) {
    for (std::size_t k = next++; k < buckets; k = next++)
      std::sort(records.begin() + static_cast<std::ptrdiff_t>(start[k]),
                records.begin() + static_cast<std::ptrdiff_t>(start[k + 1]), ByPositionThenEntry());
  });
}

}  // namespace

// Records gathered entry by entry come as one run per entry, each in
// ascending position. Such records are sorted on several threads into
// memory of their own, which the threads fill: the positions are cut into
// ranges (at positions sampled from the records, several ranges a thread,
// taken in turn), and each range's part of every run, found by halving,
// is copied to the range's place and sorted there by ByPositionThenEntry,
// which orders every record that differs, so the result is a single
// sort's. Nothing when one thread would do, when sortRecords would use
// its threads, or when the runs are too many for their parts to be found
// cheaply.
std::optional<CMemStream::RunPlan> CMemStream::planRuns(const std::vector<indexer::LocRecord>& records) {
  constexpr std::size_t kRecordsPerThread = 2048;
  constexpr std::size_t kRangesPerThread = 4;
  const std::size_t n = records.size();
  if (n >= 2 * kRecordsPerSortThread) return std::nullopt;
  RunPlan plan;
  plan.threads = platform::piecesFor(n, kRecordsPerThread);
  if (plan.threads <= 1) return std::nullopt;
  plan.ranges = plan.threads * kRangesPerThread;
  plan.runs.push_back(0);
  plan.lowest = plan.highest = records[0].location;
  for (std::size_t i = 1; i < n; ++i) {
    plan.lowest = std::min(plan.lowest, records[i].location);
    plan.highest = std::max(plan.highest, records[i].location);
    if (records[i].location >= records[i - 1].location) continue;
    // Each range halves every run twice.
    if (plan.runs.size() * plan.ranges > n) return std::nullopt;
    plan.runs.push_back(i);
  }
  plan.runs.push_back(n);
  const std::size_t samples = 16 * plan.ranges;
  std::vector<std::int32_t> sampled(samples);
  for (std::size_t i = 0; i < samples; ++i) sampled[i] = records[i * n / samples].location;
  std::sort(sampled.begin(), sampled.end());
  plan.splits.push_back(std::numeric_limits<std::int64_t>::min());
  for (std::size_t k = 1; k < plan.ranges; ++k) plan.splits.push_back(sampled[k * samples / plan.ranges]);
  plan.splits.push_back(std::numeric_limits<std::int64_t>::max());
  return plan;
}

void CMemStream::SortInRanges(
    const std::function<void(std::size_t, std::span<const indexer::LocRecord>)>& each) {
  if (!plan_) return;
  const RunPlan& plan = *plan_;
  const std::vector<indexer::LocRecord>& records = given_;
  const std::size_t n = records.size();
  RecordBuffer out(static_cast<indexer::LocRecord*>(std::malloc(n * sizeof(indexer::LocRecord))));
  if (!out) throw std::bad_alloc();
  std::atomic<std::size_t> next{0};
  platform::runParallel(plan.threads, [&](std::size_t) {
    std::vector<std::pair<std::size_t, std::size_t>> parts(plan.runs.size() - 1);
    for (std::size_t k = next++; k < plan.ranges; k = next++) {
      std::size_t at = 0;  // the records below the range
      for (std::size_t j = 0; j + 1 < plan.runs.size(); ++j) {
        const auto begin = records.begin() + static_cast<std::ptrdiff_t>(plan.runs[j]);
        const auto end = records.begin() + static_cast<std::ptrdiff_t>(plan.runs[j + 1]);
        const auto below = [](std::int64_t p) { return [p](const indexer::LocRecord& r) { return r.location < p; }; };
        const auto a = std::partition_point(begin, end, below(plan.splits[k]));
        const auto b = std::partition_point(a, end, below(plan.splits[k + 1]));
        parts[j] = {static_cast<std::size_t>(a - records.begin()), static_cast<std::size_t>(b - records.begin())};
        at += static_cast<std::size_t>(a - begin);
      }
      indexer::LocRecord* const first = out.get() + at;
      indexer::LocRecord* last = first;
      for (const auto& [a, b] : parts) {
        if (a == b) continue;
        std::memcpy(static_cast<void*>(last), &records[a], (b - a) * sizeof(indexer::LocRecord));
        last += b - a;
      }
      std::sort(first, last, ByPositionThenEntry());
      if (each) each(k, std::span<const indexer::LocRecord>(first, last));
    }
  });
  sorted_ = std::move(out);
  records_ = {sorted_.get(), n};
  plan_.reset();
  std::vector<indexer::LocRecord>().swap(given_);
}

void CMemStream::Freer::operator()(indexer::LocRecord* p) const { std::free(p); }

CMemStream::CMemStream(StreamContext& context, std::shared_ptr<IdTable> ids,
                       std::vector<indexer::LocRecord> records)
    : CStream(context, std::move(ids)), count_(records.size()), given_(std::move(records)) {
  if (!std::is_sorted(given_.begin(), given_.end(), ByPosition())) {
    plan_ = planRuns(given_);
    if (plan_) return;
    sortRecords(given_);
  }
  records_ = given_;
}

std::span<const indexer::LocRecord> CMemStream::Records() {
  SortInRanges(nullptr);
  return records_;
}

std::size_t CMemStream::lowerBound(std::int64_t a) {
  const std::size_t n = records_.size();
  auto startsAt = [&](std::size_t c) {
    return (c == n || records_[c].location >= a) && (c == 0 || records_[c - 1].location < a);
  };
  // A walk asks for the last answer or the one after it.
  std::size_t c = cursor_;
  if (c <= n && startsAt(c)) return c;
  if (c < n && startsAt(c + 1)) return cursor_ = c + 1;
  auto it = std::partition_point(records_.begin(), records_.end(),
                                 [&](const indexer::LocRecord& r) { return r.location < a; });
  return cursor_ = static_cast<std::size_t>(it - records_.begin());
}

bool CMemStream::find(std::int64_t position, bool forward, int) {
  SortInRanges(nullptr);
  const indexer::LocRecord* r = nullptr;
  if (forward) {
    const std::size_t i = lowerBound(position);
    if (i < records_.size()) r = &records_[i];
  } else {
    // The last record at or before the position.
    const std::size_t i = lowerBound(position + 1);
    if (i > 0) r = &records_[i - 1];
  }
  if (r == nullptr) return false;
  match_ = {r->location, 1, r->value, 1, r->entity, r->offset, r->length};
  return true;
}

OccurrenceCollector::OccurrenceCollector(StreamContext& context, std::size_t limit)
    : context_(context), limit_(limit) {}

bool OccurrenceCollector::AddEntry(std::int32_t entry) {
  const index::DictEntry& e = context_.dictionary().Entry(entry);
  const std::size_t n = static_cast<std::size_t>(std::max(e.frequency, 0));
  if (n > limit_ || records_.size() > limit_ - n) return false;
  // Grow geometrically: reserving exactly per entry would copy the whole
  // array on every entry.
  if (records_.capacity() - records_.size() < n)
    records_.reserve(std::min(limit_, std::max(records_.size() + n, 2 * records_.capacity())));
  context_.occurrences().AppendRecords(e.first, e.frequency, records_);
  return true;
}

}  // namespace server::streams
