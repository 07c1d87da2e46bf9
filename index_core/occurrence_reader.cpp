// index_core/occurrence_reader.cpp
#include "index_core/occurrence_reader.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <unordered_map>

#include "index_core/thread_format.h"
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
// element inflated half again as much (CPU 1,716 against 1,108 ms) and
// took 983 ms against 666.
unsigned defaultReadAheadThreads() {
  return std::min(platform::workerCount(), 8u) - 1;
}

// Blocks a one-query process keeps at first (0: the whole budget). The
// default, 48, holds the walks of a query's streams at once, each with its
// block and the one before, beside the blocks read ahead of them.
std::atomic<std::size_t> oneQuerySlots{0};

}  // namespace

void setOneQueryProcess(bool oneQuery, std::size_t firstSlots) {
  oneQuerySlots.store(oneQuery ? std::max<std::size_t>(firstSlots, 2) : 0, std::memory_order_relaxed);
}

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

std::string COccurrenceReader::checkBlock(std::int32_t b, std::span<const unsigned char> out) const {
  // Each record must lie in the range of the entry it names, so that a
  // damaged block that still inflates cannot send a caller elsewhere.
  // Records come in entry order, so the entry's range is read once per
  // run of its records.
  const std::int64_t base = static_cast<std::int64_t>(b) * perBlock_;
  const std::int32_t n = file_.RecordsIn(b);
  std::int32_t known = -1;
  std::int64_t lo = 0, hi = 0;
  for (std::int32_t i = 0; i < n; ++i) {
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

void COccurrenceReader::AppendRanges(std::span<const Range> ranges,
                                     std::vector<indexer::LocRecord>& out) {
  for (const Range& r : ranges)
    if (r.count > 0 && (r.first < 0 || r.first > count_ - r.count))
      outOfRange(r.first < 0 ? r.first : r.first + r.count - 1);
  // The blocks to visit in order, each once for a run of ranges in it.
  struct Visit {
    std::int32_t block;
    std::size_t firstRange;  // ranges [firstRange, endRange) touch the block
    std::size_t endRange;
  };
  std::vector<Visit> visits;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const Range& r = ranges[i];
    for (std::int64_t p = r.first; p < r.first + r.count;) {
      const std::int32_t b = static_cast<std::int32_t>(p / perBlock_);
      if (!visits.empty() && visits.back().block == b && visits.back().endRange >= i) {
        visits.back().endRange = i + 1;
      } else {
        visits.push_back({b, i, i + 1});
      }
      p = static_cast<std::int64_t>(b) * perBlock_ + file_.RecordsIn(b);
    }
  }
  // Each range's records have a place of their own in out, so that blocks
  // can be copied from in any order.
  const std::size_t base = out.size();
  std::vector<std::size_t> at(ranges.size());
  std::size_t total = 0;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    at[i] = base + total;
    total += static_cast<std::size_t>(std::max<std::int64_t>(ranges[i].count, 0));
  }
  // Sized where it is first needed: when no block is cached, on the
  // caller's thread while the others inflate their first blocks (the
  // records' fresh pages took 0.6 ms of a pattern of 27,000 records with
  // every thread waiting).
  out.reserve(base + total);
  auto copy = [&](const Visit& v, const unsigned char* data) {
    const std::int64_t blockFirst = static_cast<std::int64_t>(v.block) * perBlock_;
    const std::int64_t blockEnd = blockFirst + file_.RecordsIn(v.block);
    for (std::size_t i = v.firstRange; i < v.endRange; ++i) {
      const std::int64_t start = std::max(ranges[i].first, blockFirst);
      const std::int64_t stop = std::min(ranges[i].first + ranges[i].count, blockEnd);
      indexer::LocRecord* to = out.data() + at[i] + static_cast<std::size_t>(start - ranges[i].first);
      for (std::int64_t p = start; p < stop; ++p)
        *to++ = indexer::decodeLocRecord(
            data + static_cast<std::size_t>(p - blockFirst) * indexer::kLocRecordSize, order_);
    }
  };

  // The blocks not cached now, each once with every visit to it, in the
  // order of their first visit.
  std::vector<std::vector<std::size_t>> jobs;  // per block to inflate: its visits
  {
    std::unordered_map<std::int32_t, std::size_t> jobOf;
    for (std::size_t v = 0; v < visits.size(); ++v) {
      if (cache_.Holds(visits[v].block)) continue;
      auto [it, added] = jobOf.try_emplace(visits[v].block, jobs.size());
      if (added) jobs.emplace_back();
      jobs[it->second].push_back(v);
    }
  }
  // Two blocks or more per thread, or a thread costs more than it saves.
  const std::size_t threads = platform::piecesFor(jobs.size(), 2);
  if (threads <= 1) {
    out.resize(base + total);
    for (const Visit& v : visits) copy(v, cache_.FetchOnce(v.block));
    return;
  }
  // The cached blocks are copied from the cache, as a serial read would
  // use them. The others are inflated on the threads. As many as the
  // cache has free slots for are inflated into buffers of their own and
  // go to those slots afterwards, as a serial read would leave them; the
  // rest into one buffer per thread, reused and not kept (a serial read
  // would have them recycle a single slot). A cache still small, a
  // one-query process's, keeps none: its records are copied out, and the
  // kept blocks' fresh memory cost such a process 1-1.5 ms and 12 ms of
  // CPU for a pattern of 85 blocks that no one read again.
  std::atomic<bool> sized{false};  // raised once out is sized: no body copies before
  if (std::any_of(visits.begin(), visits.end(), [&](const Visit& v) { return cache_.Holds(v.block); })) {
    out.resize(base + total);
    sized.store(true, std::memory_order_relaxed);
    for (std::size_t v = 0; v < visits.size(); ++v)
      if (cache_.Holds(visits[v].block)) copy(visits[v], cache_.FetchOnce(visits[v].block));
  }
  const std::size_t kept = cache_.Small() ? 0 : std::min(jobs.size(), cache_.FreeSlots());
  std::vector<platform::BlockBytes> keptBytes(kept);
  std::vector<char> failed(jobs.size(), 0);
  std::atomic<std::size_t> next{0};
  platform::runParallel(threads, [&](std::size_t body) {
    // Body 0 is the caller's, run first, so no body waits for one not begun.
    if (body == 0 && !sized.load(std::memory_order_relaxed)) {
      out.resize(base + total);  // reserved: nothing to throw
      sized.store(true, std::memory_order_release);
      sized.notify_all();
    }
    std::unique_ptr<BlockInflater> inflater;
    platform::BlockBytes buffer;
    try {
      inflater = std::make_unique<BlockInflater>(file_.InflaterEngine());
    } catch (...) {
      return;  // the other threads, or the serial read below, do its part
    }
    for (std::size_t j = next++; j < jobs.size(); j = next++) {
      const Visit& first = visits[jobs[j].front()];
      platform::BlockBytes& into = j < kept ? keptBytes[j] : buffer;
      bool sound = false;
      try {
        const PlainReadErrors dropped;  // the serial read below meets it again
        if (into.size() != cache_.BlockBytes()) into.resize(cache_.BlockBytes());
        sound = fill(first.block, into, *inflater);
      } catch (...) {
      }
      if (!sound) {
        failed[j] = 1;
        continue;
      }
      sized.wait(false, std::memory_order_acquire);
      for (std::size_t v : jobs[j]) copy(visits[v], into.data());
    }
  });
  // What the threads could not read (damage, no memory, a thread that got
  // nothing done) is read through the cache in visit order, which fails as
  // the serial read would.
  std::uint64_t inflated = 0;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    if (j >= next.load() || failed[j]) continue;
    if (j < kept) {
      (void)cache_.FetchOnce(visits[jobs[j].front()].block, keptBytes[j]);  // counted there
    } else {
      ++inflated;
    }
  }
  cache_.CountInflations(inflated);
  for (std::size_t j = 0; j < jobs.size(); ++j)
    if (j >= next.load() || failed[j])
      for (std::size_t v : jobs[j]) copy(visits[v], cache_.FetchOnce(visits[v].block));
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
