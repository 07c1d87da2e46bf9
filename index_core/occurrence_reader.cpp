// index_core/occurrence_reader.cpp
#include "index_core/occurrence_reader.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <unordered_map>

#include "index_core/thread_format.h"
#include "platform/ahead.h"
#include "platform/system.h"
#include "platform/workers.h"
#include "index_core/dictionary_reader.h"
#include "index_core/index_file_reader.h"

namespace server::index {

namespace {

// Without a budget from the host, keep about 1/64 of the machine's memory
// in inflated blocks, between the 40 blocks of old and 256 MiB.
std::size_t defaultOccurrenceBudget() {
  const std::size_t floor = 40 * indexer::kLocBlockBytes;
  const std::size_t ceiling = std::size_t{256} << 20;
  std::uint64_t total = platform::totalPhysicalMemory();
  return std::clamp<std::size_t>(static_cast<std::size_t>(total / 64), floor, ceiling);
}

// Helpers that read ahead: one fewer than the workers, but no more than
// seven. More reach further ahead of a walk, into blocks it may not get to
// (a scope's tag lists stop and start): with fourteen, a scope outside an
// element inflated half again as much and took longer.
unsigned defaultReadAheadThreads() {
  return std::min(platform::workerCount(), 8u) - 1;
}

// Blocks a one-query process keeps at first (0: the whole budget). The
// default, 48, holds the walks of a query's streams at once, each with its
// block and the one before, beside the blocks read ahead of them.
// Process-wide and atomic: set before the corpus opens, read by each
// occurrence reader's Load.
std::atomic<std::size_t> oneQuerySlots{0};

}  // namespace

void setOneQueryProcess(bool oneQuery, std::size_t firstSlots) {
  oneQuerySlots.store(oneQuery ? std::max<std::size_t>(firstSlots, 2) : 0, std::memory_order_relaxed);
}

std::size_t oneQueryProcessSlots() { return oneQuerySlots.load(std::memory_order_relaxed); }

bool COccurrenceReader::Load(std::u16string_view path, const CDictionaryReader& dictionary,
                             indexer::ByteOrder order, const CacheOptions& options,
                             BootReport& report) {
  dictionary_ = &dictionary;
  order_ = order;
  count_ = dictionary.TotalOccurrences();
  if (!file_.Load(path, order, count_, indexer::kLocRecordSize, u"Locs file %d missing\n", report,
                  options.engine, options.failure))
    return false;
  perBlock_ = file_.RecordsPerBlock();
  const std::size_t blockBytes = static_cast<std::size_t>(perBlock_) * indexer::kLocRecordSize;
  std::size_t budget = options.occurrenceBytes != 0 ? options.occurrenceBytes : defaultOccurrenceBudget();
  cache_.Init(budget, blockBytes, file_.BlockCount(),
              [this](std::int32_t b, std::span<unsigned char> out) { fill(b, out); });
  if (const std::size_t first = oneQuerySlots.load(std::memory_order_relaxed); first > 0 && options.occurrenceBytes == 0)
    cache_.StartSmall(first);
  const unsigned helpers =
      options.readAheadThreads >= 0 ? static_cast<unsigned>(options.readAheadThreads) : defaultReadAheadThreads();
  const BlockInflater::Engine engine = file_.InflaterEngine();
  cache_.EnableReadAhead(helpers, [this, engine]() -> BlockReadAhead::ThreadFiller {
    auto inflater = std::make_shared<BlockInflater>(engine);
    return [this, inflater](std::int32_t b, std::span<unsigned char> out) { return fill(b, out, *inflater); };
  });
  return true;
}

void COccurrenceReader::fill(std::int32_t b, std::span<unsigned char> out) {
  file_.ReadBlock(b, out);
  std::string why = checkBlock(b, out);
  if (!why.empty()) file_.FailDamaged(b, why);
}

bool COccurrenceReader::fill(std::int32_t b, std::span<unsigned char> out,
                             BlockInflater& inflater) const {
  std::string why;
  return file_.TryReadBlock(b, out, inflater, why) && checkBlock(b, out).empty();
}

bool COccurrenceReader::fillStart(const RangePlan& plan, std::span<const std::size_t> visits, std::int32_t records,
                                  std::span<unsigned char> out, BlockInflater& inflater) const {
  const std::int32_t b = plan.visits[visits.front()].block;
  std::string why;
  if (!file_.TryReadStart(b, records, out, inflater, why)) return false;
  // Only the records copied out are checked: those before them in the
  // block are other entries' (checking them took a pattern 5% of its CPU,
  // in dictionary look-ups, for records it never used).
  const std::int64_t blockFirst = static_cast<std::int64_t>(b) * perBlock_;
  for (std::size_t v : visits)
    for (std::size_t i = plan.visits[v].firstRange; i < plan.visits[v].endRange; ++i) {
      const Range& r = plan.ranges[i];
      const std::int64_t start = std::max(r.first, blockFirst) - blockFirst;
      const std::int64_t stop = std::min<std::int64_t>(r.first + r.count - blockFirst, records);
      if (start < stop &&
          !checkBlock(b, out, static_cast<std::int32_t>(start), static_cast<std::int32_t>(stop)).empty())
        return false;
    }
  return true;
}

std::string COccurrenceReader::checkBlock(std::int32_t b, std::span<const unsigned char> out, std::int32_t from,
                                          std::int32_t to) const {
  // Each record must lie in the range of the entry it names, so that a
  // damaged block that still inflates cannot send a caller elsewhere.
  // Records come in entry order, so the entry's range is read once per
  // run of its records.
  const std::int64_t base = static_cast<std::int64_t>(b) * perBlock_;
  const std::int32_t n = to < 0 ? file_.RecordsIn(b) : std::min(to, file_.RecordsIn(b));
  std::int32_t known = -1;
  std::int64_t lo = 0, hi = 0;
  for (std::int32_t i = std::max(from, 0); i < n; ++i) {
    const unsigned char* r = out.data() + static_cast<std::size_t>(i) * indexer::kLocRecordSize;
    std::int32_t entry = indexer::getI32(r + 16, order_);
    std::int32_t location = indexer::getI32(r + 20, order_);
    std::int64_t p = base + i;
    bool sound = entry >= 0 && entry < dictionary_->Count() && location >= 0 && location < count_;
    if (sound) {
      if (entry != known) {
        const DictEntry e = dictionary_->Entry(entry);
        known = entry;
        lo = e.first;
        hi = static_cast<std::int64_t>(e.first) + e.frequency;
      }
      sound = p >= lo && p < hi;
    }
    if (!sound)
      return "holds record " + num(p) + " of entry " + num(entry) + " at location " + num(location);
  }
  return {};
}

const unsigned char* COccurrenceReader::repin(std::int64_t p, Pin& pin) {
  if (p < 0 || p >= count_) outOfRange(p);
  const std::int32_t b = static_cast<std::int32_t>(p / perBlock_);
  if (b != pin.block) {
    // A walk forward through the blocks has the next ones read ahead, two
    // at first, then one per helper.
    pin.streak = b == pin.block + 1 ? pin.streak + 1 : 0;
    pin.block = b;
    if (pin.streak > 0 && cache_.ReadsAhead()) {
      const std::int64_t depth =
          std::min<std::int64_t>(std::int64_t{1} << std::min(pin.streak, 5), cache_.ReadAheadThreads() + 1);
      const std::int64_t limitBlock = (std::min(pin.limit, count_) + perBlock_ - 1) / perBlock_;
      cache_.ReadAhead(b + 1, static_cast<std::int32_t>(std::min<std::int64_t>(b + 1 + depth, limitBlock)));
    }
  }
  const unsigned char* data = cache_.Fetch(b);
  pin.first = static_cast<std::int64_t>(b) * perBlock_;
  pin.end = pin.first + file_.RecordsIn(b);
  pin.generation = cache_.Generation();
  pin.data = data;
  return data + static_cast<std::size_t>(p - pin.first) * indexer::kLocRecordSize;
}

void COccurrenceReader::AppendRecords(std::int64_t first, std::int64_t count,
                                      std::vector<indexer::LocRecord>& out) {
  if (count <= 0) return;
  if (first < 0 || first > count_ - count) outOfRange(first < 0 ? first : first + count - 1);
  const std::int64_t end = first + count;
  for (std::int64_t p = first; p < end;) {
    const std::int32_t b = static_cast<std::int32_t>(p / perBlock_);
    const std::int64_t blockFirst = static_cast<std::int64_t>(b) * perBlock_;
    const std::int64_t stop = std::min<std::int64_t>(end, blockFirst + file_.RecordsIn(b));
    const unsigned char* data = cache_.FetchOnce(b);
    for (; p < stop; ++p)
      out.push_back(indexer::decodeLocRecord(
          data + static_cast<std::size_t>(p - blockFirst) * indexer::kLocRecordSize, order_));
  }
}

void COccurrenceReader::AppendRecordsPastCache(std::int64_t first, std::int64_t count,
                                               std::vector<indexer::LocRecord>& out) const {
  if (count <= 0) return;
  if (first < 0 || first > count_ - count) outOfRange(first < 0 ? first : first + count - 1);
  BlockInflater inflater(file_.InflaterEngine());
  platform::BlockBytes buffer(cache_.BlockBytes());
  const std::int64_t end = first + count;
  for (std::int64_t p = first; p < end;) {
    const std::int32_t b = static_cast<std::int32_t>(p / perBlock_);
    const std::int64_t blockFirst = static_cast<std::int64_t>(b) * perBlock_;
    const std::int64_t stop = std::min<std::int64_t>(end, blockFirst + file_.RecordsIn(b));
    // As the cache's own fill would fail.
    file_.ReadBlock(b, buffer, inflater);
    const std::string why = checkBlock(b, buffer);
    if (!why.empty()) file_.FailDamaged(b, why);
    for (; p < stop; ++p)
      out.push_back(indexer::decodeLocRecord(
          buffer.data() + static_cast<std::size_t>(p - blockFirst) * indexer::kLocRecordSize, order_));
  }
}

COccurrenceReader::RangePlan COccurrenceReader::planRanges(std::span<const Range> ranges, std::size_t base,
                                                          bool throughCache) const {
  RangePlan plan;
  plan.ranges = ranges;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const Range& r = ranges[i];
    for (std::int64_t p = r.first; p < r.first + r.count;) {
      const std::int32_t b = static_cast<std::int32_t>(p / perBlock_);
      if (!plan.visits.empty() && plan.visits.back().block == b && plan.visits.back().endRange >= i) {
        plan.visits.back().endRange = i + 1;
      } else {
        plan.visits.push_back({b, i, i + 1});
      }
      p = static_cast<std::int64_t>(b) * perBlock_ + file_.RecordsIn(b);
    }
  }
  plan.at.resize(ranges.size());
  plan.end = base;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    plan.at[i] = plan.end;
    plan.end += static_cast<std::size_t>(std::max<std::int64_t>(ranges[i].count, 0));
  }
  std::unordered_map<std::int32_t, std::size_t> jobOf;
  for (std::size_t v = 0; v < plan.visits.size(); ++v) {
    if (throughCache && cache_.Holds(plan.visits[v].block)) continue;
    auto [it, added] = jobOf.try_emplace(plan.visits[v].block, plan.jobs.size());
    if (added) plan.jobs.emplace_back();
    plan.jobs[it->second].push_back(v);
  }
  return plan;
}

std::int32_t COccurrenceReader::recordsNeeded(const RangePlan& plan, std::span<const std::size_t> visits) const {
  std::int64_t most = 0;
  for (std::size_t v : visits) {
    const Visit& visit = plan.visits[v];
    const std::int64_t blockFirst = static_cast<std::int64_t>(visit.block) * perBlock_;
    for (std::size_t i = visit.firstRange; i < visit.endRange; ++i)
      most = std::max(most, plan.ranges[i].first + plan.ranges[i].count - blockFirst);
  }
  return static_cast<std::int32_t>(std::min<std::int64_t>(most, file_.RecordsIn(plan.visits[visits.front()].block)));
}

void COccurrenceReader::copyVisit(const RangePlan& plan, const Visit& v, const unsigned char* data,
                                  std::vector<indexer::LocRecord>& out) const {
  const std::int64_t blockFirst = static_cast<std::int64_t>(v.block) * perBlock_;
  const std::int64_t blockEnd = blockFirst + file_.RecordsIn(v.block);
  for (std::size_t i = v.firstRange; i < v.endRange; ++i) {
    const Range& r = plan.ranges[i];
    const std::int64_t start = std::max(r.first, blockFirst);
    const std::int64_t stop = std::min(r.first + r.count, blockEnd);
    indexer::LocRecord* to = out.data() + plan.at[i] + static_cast<std::size_t>(start - r.first);
    for (std::int64_t p = start; p < stop; ++p)
      *to++ = indexer::decodeLocRecord(data + static_cast<std::size_t>(p - blockFirst) * indexer::kLocRecordSize,
                                       order_);
  }
}

std::vector<char> COccurrenceReader::inflateJobs(const RangePlan& plan, std::size_t threads,
                                                 std::span<platform::BlockBytes> kept, bool sized,
                                                 std::vector<indexer::LocRecord>& out,
                                                 const std::atomic<bool>* stop) const {
  std::atomic<bool> ready{sized};  // raised once out is sized: no body copies before
  std::vector<char> done(plan.jobs.size(), 0);
  // A block that goes to the cache is inflated whole; one whose records
  // are only copied out, as far as the last of them: a pattern's ranges
  // end half way into their blocks on average. The costliest blocks are
  // taken first, so that the threads end together: such reads cost from a
  // twentieth of a block to a whole one.
  std::vector<std::int32_t> need(plan.jobs.size());
  std::vector<std::size_t> order(plan.jobs.size());
  std::vector<double> cost(plan.jobs.size());
  for (std::size_t j = 0; j < plan.jobs.size(); ++j) {
    const std::int32_t b = plan.visits[plan.jobs[j].front()].block;
    need[j] = j < kept.size() ? file_.RecordsIn(b) : recordsNeeded(plan, plan.jobs[j]);
    cost[j] = static_cast<double>(file_.CompressedBlock(b).size()) * need[j] / std::max(file_.RecordsIn(b), 1);
    order[j] = j;
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return cost[a] > cost[b]; });
  std::atomic<std::size_t> next{0};
  platform::runParallel(threads, [&](std::size_t body) {
    // Body 0 is the caller's, run first, so no body waits for one not begun.
    // Sized where it is first needed: on the caller's thread while the
    // others inflate their first blocks (sized first, the records' fresh
    // pages kept every thread waiting).
    if (body == 0 && !ready.load(std::memory_order_relaxed)) {
      out.resize(plan.end);  // reserved: nothing to throw
      ready.store(true, std::memory_order_release);
      ready.notify_all();
    }
    std::unique_ptr<BlockInflater> inflater;
    platform::BlockBytes buffer;
    try {
      inflater = std::make_unique<BlockInflater>(file_.InflaterEngine());
    } catch (...) {
      return;  // the other threads, or the caller's fallback, do its part
    }
    for (std::size_t k = next++; k < plan.jobs.size(); k = next++) {
      if (stop != nullptr && stop->load(std::memory_order_relaxed)) continue;
      const std::size_t j = order[k];
      const Visit& first = plan.visits[plan.jobs[j].front()];
      platform::BlockBytes& into = j < kept.size() ? kept[j] : buffer;
      bool sound = false;
      // A job not done is done by the caller's fallback, which meets its
      // failure again.
      (void)platform::runAhead([&] {
        const PlainReadErrors dropped;
        if (into.size() != cache_.BlockBytes()) into.resize(cache_.BlockBytes());
        sound = j < kept.size() ? fill(first.block, into, *inflater)
                                : fillStart(plan, plan.jobs[j], need[j], into, *inflater);
      });
      if (!sound) continue;
      ready.wait(false, std::memory_order_acquire);
      for (std::size_t v : plan.jobs[j]) copyVisit(plan, plan.visits[v], into.data(), out);
      done[j] = 1;
    }
  });
  return done;
}

void COccurrenceReader::AppendRanges(std::span<const Range> ranges,
                                     std::vector<indexer::LocRecord>& out) {
  for (const Range& r : ranges)
    if (r.count > 0 && (r.first < 0 || r.first > count_ - r.count))
      outOfRange(r.first < 0 ? r.first : r.first + r.count - 1);
  const RangePlan plan = planRanges(ranges, out.size(), true);
  out.reserve(plan.end);
  // Two blocks or more per thread, or a thread costs more than it saves.
  const std::size_t threads = platform::piecesFor(plan.jobs.size(), 2);
  if (threads <= 1) {
    out.resize(plan.end);
    for (const Visit& v : plan.visits) copyVisit(plan, v, cache_.FetchOnce(v.block), out);
    return;
  }
  // The cached blocks are copied from the cache, as a serial read would
  // use them. The others are inflated on the threads. As many as the
  // cache has free slots for are inflated into buffers of their own and
  // go to those slots afterwards, as a serial read would leave them; the
  // rest into one buffer per thread, reused and not kept (a serial read
  // would have them recycle a single slot). A cache still small, a
  // one-query process's, keeps none: its records are copied out, and the
  // kept blocks' fresh memory cost such a process time and CPU for blocks
  // that no one read again.
  bool sized = false;
  if (std::any_of(plan.visits.begin(), plan.visits.end(), [&](const Visit& v) { return cache_.Holds(v.block); })) {
    out.resize(plan.end);
    sized = true;
    for (const Visit& v : plan.visits)
      if (cache_.Holds(v.block)) copyVisit(plan, v, cache_.FetchOnce(v.block), out);
  }
  const std::size_t kept = cache_.Small() ? 0 : std::min(plan.jobs.size(), cache_.FreeSlots());
  std::vector<platform::BlockBytes> keptBytes(kept);
  const std::vector<char> done = inflateJobs(plan, threads, keptBytes, sized, out, nullptr);
  // What the threads could not read (damage, no memory, a thread that got
  // nothing done) is read through the cache in visit order, which fails as
  // the serial read would.
  std::uint64_t inflated = 0;
  for (std::size_t j = 0; j < plan.jobs.size(); ++j) {
    if (!done[j]) continue;
    if (j < kept) {
      (void)cache_.FetchOnce(plan.visits[plan.jobs[j].front()].block, keptBytes[j]);  // counted there
    } else {
      ++inflated;
    }
  }
  cache_.CountInflations(inflated);
  for (std::size_t j = 0; j < plan.jobs.size(); ++j)
    if (!done[j])
      for (std::size_t v : plan.jobs[j]) copyVisit(plan, plan.visits[v], cache_.FetchOnce(plan.visits[v].block), out);
}

bool COccurrenceReader::AppendRangesPastCache(std::span<const Range> ranges, std::vector<indexer::LocRecord>& out,
                                              const std::atomic<bool>* stop, std::size_t blocksPerThread) const {
  for (const Range& r : ranges)
    if (r.count > 0 && (r.first < 0 || r.first > count_ - r.count)) return false;
  const std::size_t base = out.size();
  bool whole = false;
  // Read beside the caller's own reads, for a caller that reads the
  // ranges through the cache when this fails (and meets its failure there).
  (void)platform::runAhead([&] {
    const RangePlan plan = planRanges(ranges, base, false);
    out.reserve(plan.end);
    const std::vector<char> done =
        inflateJobs(plan, platform::piecesFor(plan.jobs.size(), blocksPerThread), {}, false, out, stop);
    whole = std::all_of(done.begin(), done.end(), [](char d) { return d != 0; });
  });
  if (whole) return true;
  out.resize(base);
  return false;
}

void COccurrenceReader::outOfRange(std::int64_t p) const {
  file_.Fail(platform::format(u"Occurrence %d read outside the file %s of %d records", p,
                              file_.Path(), count_));
}

bool CThreadReader::Load(std::u16string_view path, const CDictionaryReader& dictionary,
                         indexer::ByteOrder order, const CacheOptions& options,
                         BootReport& report) {
  entries_ = dictionary.Count();
  order_ = order;
  count_ = dictionary.TotalOccurrences();
  if (!file_.Load(path, order, count_, indexer::kThreadEntrySize, u"Thread file %d missing\n",
                  report, options.engine, options.failure))
    return false;
  perBlock_ = file_.RecordsPerBlock();
  cache_.Init(options.threadBytes, static_cast<std::size_t>(perBlock_) * indexer::kThreadEntrySize,
              file_.BlockCount(), [this](std::int32_t b, std::span<unsigned char> out) { fill(b, out); });
  const unsigned helpers =
      options.readAheadThreads >= 0 ? static_cast<unsigned>(options.readAheadThreads) : defaultReadAheadThreads();
  const BlockInflater::Engine engine = file_.InflaterEngine();
  cache_.EnableReadAhead(helpers, [this, engine]() -> BlockReadAhead::ThreadFiller {
    auto inflater = std::make_shared<BlockInflater>(engine);
    return [this, inflater](std::int32_t b, std::span<unsigned char> out) { return fill(b, out, *inflater); };
  });
  return true;
}

void CThreadReader::fill(std::int32_t b, std::span<unsigned char> out) {
  file_.ReadBlock(b, out);
  std::string why = checkBlock(b, out);
  if (!why.empty()) file_.FailDamaged(b, why);
}

bool CThreadReader::fill(std::int32_t b, std::span<unsigned char> out, BlockInflater& inflater) const {
  std::string why;
  return file_.TryReadBlock(b, out, inflater, why) && checkBlock(b, out).empty();
}

std::string CThreadReader::checkBlock(std::int32_t b, std::span<const unsigned char> out) const {
  const std::int32_t n = file_.RecordsIn(b);
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t entry = indexer::getI32(out.data() + 4 * static_cast<std::size_t>(i), order_);
    if (entry < 0 || entry >= entries_) return "names entry " + num(entry) + " of " + num(entries_);
  }
  return {};
}

void CThreadReader::outOfRange(std::int64_t n) const {
  file_.Fail(platform::format(u"Location %d read outside the file %s of %d records", n,
                              file_.Path(), count_));
}

}  // namespace server::index
