// index_core/occurrence_reader.h
//
// COccurrenceReader (nvdblocs) and CThreadReader (nvdbthread): the two
// large files, read block by block on demand through a cache of inflated
// blocks. Every inflated block is checked before use: an occurrence record
// must belong to the entry whose range holds its position, and every entry
// number must exist; damage fails through the options' ReadFailure,
// naming the file.
// Not thread-safe: records are decoded from the cache, whose blocks a later
// miss may replace; the object-API server uses its readers under its call
// lock. (A bulk read inflates on threads of its own, but
// returns only when they are done.)
#pragma once

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index_core/locs_format.h"
#include "index_core/split_file_reader.h"

namespace server::index {

class CDictionaryReader;

struct CacheOptions {
  // Bytes of inflated occurrence blocks to keep; 0 picks a size from the
  // machine's memory.
  std::size_t occurrenceBytes = 0;
  // Bytes of inflated thread blocks to keep (a few blocks).
  std::size_t threadBytes = 4 * 120000;
  BlockInflater::Engine engine = BlockInflater::defaultEngine();
  // How a read after loading fails (damage, a position outside the file);
  // null: IndexReadError is thrown.
  const ReadFailure* failure = nullptr;
  // Threads that inflate occurrence blocks ahead of a reader walking them
  // in order; −1: one fewer than platform::workerCount(), at most seven.
  int readAheadThreads = -1;
};

// For a program that opens a corpus, runs one query and exits (a command
// line with one query), called before the corpus opens: occurrence
// readers loaded afterwards without a budget of their own start with room
// for few blocks (BlockCache::StartSmall), since nothing they keep would
// be read again, and growing only when the query comes back to blocks.
// Servers that answer many queries (the daemon, the PHP module, other
// hosts of the object API) never call it and keep the whole budget.
// firstSlots: the blocks kept at first (tests give fewer).
void setOneQueryProcess(bool oneQuery, std::size_t firstSlots = 48);
// The blocks that occurrence readers loaded now start with; 0 when the
// process is not a one-query process (they keep the whole budget).
std::size_t oneQueryProcessSlots();

class COccurrenceReader {
 public:
  // What a reader keeps of the block it read last, so that reading on in
  // that block costs neither a division nor a cache look-up.
  // A reader that moves on to the next block has the blocks after it
  // inflated ahead, more the longer it keeps going, but never beyond
  // `limit` (set it to the end of the records it will read, when known).
  struct Pin {
    std::int64_t first = 0;  // records [first, end) are pinned
    std::int64_t end = 0;
    std::uint64_t generation = 0;
    const unsigned char* data = nullptr;  // record `first`
    std::int64_t limit = INT64_MAX;  // records at and after it are not read ahead
    std::int32_t block = -1;         // the block pinned last
    std::int32_t streak = 0;         // blocks pinned one after the other
  };

  // Reports "Locs file %d missing\n" or a damaged-file message.
  bool Load(std::u16string_view path, const CDictionaryReader& dictionary,
            indexer::ByteOrder order, const CacheOptions& options, BootReport& report);

  // The occurrence record at index p of nvdblocs (0 <= p < Count()).
  // Fails for a position outside the file or a damaged block.
  indexer::LocRecord Occurrence(std::int64_t p) {
    if (p < 0 || p >= count_) outOfRange(p);
    const std::int32_t b = static_cast<std::int32_t>(p / perBlock_);
    const unsigned char* block = cache_.Fetch(b);
    return indexer::decodeLocRecord(
        block + static_cast<std::size_t>(p - static_cast<std::int64_t>(b) * perBlock_) * indexer::kLocRecordSize,
        order_);
  }
  // The same through a pin that the caller keeps between reads.
  indexer::LocRecord Occurrence(std::int64_t p, Pin& pin) {
    return indexer::decodeLocRecord(recordBytes(p, pin), order_);
  }
  // The location (corpus position) of record p alone.
  std::int32_t LocationAt(std::int64_t p, Pin& pin) {
    return indexer::getI32(recordBytes(p, pin) + 20, order_);
  }
  // The value (a word's ordinal) of record p alone.
  std::int32_t ValueAt(std::int64_t p, Pin& pin) { return indexer::getI32(recordBytes(p, pin) + 4, order_); }
  // Appends records [first, first + count) to out (the caller reserves),
  // a block at a time, each block read once (BlockCache::FetchOnce): a bulk
  // read does not flush the cache.
  void AppendRecords(std::int64_t first, std::int64_t count, std::vector<indexer::LocRecord>& out);

  // The same past the cache: each block inflated with an inflater of the
  // call's own and not kept, the cache neither read nor changed. Safe on
  // several threads at once, and beside reads through the cache on
  // another.
  void AppendRecordsPastCache(std::int64_t first, std::int64_t count,
                              std::vector<indexer::LocRecord>& out) const;

  // Records [first, first + count) of nvdblocs.
  struct Range {
    std::int64_t first = 0;
    std::int64_t count = 0;
  };
  // Appends the records of each range in turn to out (the caller
  // reserves), as AppendRecords on each range would. Cached blocks are
  // read from the cache. When several blocks are not cached, those are
  // inflated on up to platform::workerCount() threads, each block once
  // however many ranges touch it; as many as the cache has free slots for
  // go to them (none while the cache is small: BlockCache::Small), the
  // others are inflated into buffers the threads reuse and not kept. With
  // one such block the cache ends as AppendRecords
  // would leave it.
  // Fails as AppendRecords would (a range outside the file before
  // anything is appended; a damaged block as the first read of it in
  // range order).
  void AppendRanges(std::span<const Range> ranges, std::vector<indexer::LocRecord>& out);
  // The same past the cache, for a thread beside the one that reads
  // through it: every block the ranges need is inflated and checked on up
  // to platform::workerCount() threads as AppendRanges inflates those it
  // does not find cached, and none is kept; the cache is neither read nor
  // changed. False, out as it was and nothing failed through the options'
  // ReadFailure, when a range lies outside the file, a block is damaged or
  // memory runs out, or once *stop is raised (checked before each block).
  // A thread takes at least blocksPerThread blocks.
  bool AppendRangesPastCache(std::span<const Range> ranges, std::vector<indexer::LocRecord>& out,
                             const std::atomic<bool>* stop = nullptr, std::size_t blocksPerThread = 2) const;

  // Asks the read-ahead threads to inflate the blocks that hold records
  // [first, first + count) and are not held (as many as they can hold),
  // for a reader that will read them all soon: it then finds them ready,
  // or inflated at once side by side, instead of inflating one after the
  // other. Nothing without read-ahead threads; reading fails as usual.
  void ReadAhead(std::int64_t first, std::int64_t count) {
    first = std::max<std::int64_t>(first, 0);
    count = std::min(count, count_ - first);
    if (count <= 0) return;
    cache_.ReadAhead(BlockOf(first), BlockOf(first + count - 1) + 1);
  }

  // Starts a query: the blocks it uses again count as reused.
  void NewEpoch() { cache_.NewEpoch(); }

  // For readers that inflate blocks on threads of their own: records per
  // block, the block that holds record p, and block b inflated and checked
  // into out (room for RecordsIn(b) records) with the caller's inflater,
  // past the cache, safe on several threads at once; false, failing
  // nothing, when the block is damaged (reading a record of it through
  // Occurrence then fails as usual).
  std::int32_t RecordsPerBlock() const { return perBlock_; }
  std::int32_t RecordsIn(std::int32_t b) const { return file_.RecordsIn(b); }
  std::int32_t BlockOf(std::int64_t p) const { return static_cast<std::int32_t>(p / perBlock_); }
  bool ReadBlock(std::int32_t b, std::span<unsigned char> out, BlockInflater& inflater) const {
    return fill(b, out, inflater);
  }
  BlockInflater::Engine InflaterEngine() const { return file_.InflaterEngine(); }
  indexer::ByteOrder Order() const { return order_; }
  // Afterwards, on the reader's thread: the cache as reading block b
  // through it would leave it; ready holds the block's bytes from
  // ReadBlock, or nothing when it was read from the cache.
  void AdoptBlock(std::int32_t b, platform::BlockBytes& ready) {
    if (!cache_.Holds(b) && ready.empty()) return;
    if (ready.size() != cache_.BlockBytes()) ready.resize(cache_.BlockBytes());
    cache_.Adopt(b, ready);
  }

  // A position after every corpus position, for "no occurrence".
  static constexpr std::int32_t MaxPosition() { return 2147483647; }
  std::int64_t Count() const { return count_; }

  const SplitFileReader& File() const { return file_; }
  const BlockCache& Cache() const { return cache_; }

  // Empty when every record of inflated block b is sound, else what is
  // wrong with it (for readers that inflate blocks of their own). With
  // from and to, only the block's records [from, to).
  std::string checkBlock(std::int32_t b, std::span<const unsigned char> out, std::int32_t from = 0,
                         std::int32_t to = -1) const;

 private:
  const unsigned char* recordBytes(std::int64_t p, Pin& pin) {
    if (p >= pin.first && p < pin.end && pin.generation == cache_.Generation())
      return pin.data + static_cast<std::size_t>(p - pin.first) * indexer::kLocRecordSize;
    return repin(p, pin);
  }
  const unsigned char* repin(std::int64_t p, Pin& pin);
  [[noreturn]] void outOfRange(std::int64_t p) const;
  void fill(std::int32_t b, std::span<unsigned char> out);
  // The same with an inflater of the caller's (safe on several threads);
  // false, failing nothing, when the block is damaged.
  bool fill(std::int32_t b, std::span<unsigned char> out, BlockInflater& inflater) const;

  // A bulk read of ranges: the blocks to visit in order, each once for a
  // run of ranges in it, and each range's place in the result, so that
  // blocks can be copied from in any order.
  struct Visit {
    std::int32_t block;
    std::size_t firstRange;  // ranges [firstRange, endRange) touch the block
    std::size_t endRange;
  };
  struct RangePlan {
    std::span<const Range> ranges;
    std::vector<Visit> visits;
    std::vector<std::size_t> at;  // where each range's records go in out
    std::size_t end = 0;          // out's size once every record is in
    // The blocks to inflate, each with every visit to it, in the order of
    // their first visit.
    std::vector<std::vector<std::size_t>> jobs;
  };
  // The plan for appending the ranges' records to out; with the cache,
  // the blocks it holds are no jobs.
  RangePlan planRanges(std::span<const Range> ranges, std::size_t base, bool throughCache) const;
  // How many of its block's first records a job's visits read.
  std::int32_t recordsNeeded(const RangePlan& plan, std::span<const std::size_t> visits) const;
  // fill for the first `records` records alone of the block of a
  // job's visits, for a read that copies theirs out and keeps nothing:
  // only those are checked.
  bool fillStart(const RangePlan& plan, std::span<const std::size_t> visits, std::int32_t records,
                 std::span<unsigned char> out, BlockInflater& inflater) const;
  // Copies the records of visit v from its inflated block.
  void copyVisit(const RangePlan& plan, const Visit& v, const unsigned char* data,
                 std::vector<indexer::LocRecord>& out) const;
  // Inflates and checks the block of each job on `threads` threads, the
  // caller's among them, and copies its records to their places: jobs
  // below kept.size() into those buffers, the others into one buffer per
  // thread. out is sized to plan.end first, on the caller's thread while
  // the others inflate, unless `sized`. Which jobs were done; the others
  // (damage, no memory, *stop raised) were not copied.
  std::vector<char> inflateJobs(const RangePlan& plan, std::size_t threads, std::span<platform::BlockBytes> kept,
                                bool sized, std::vector<indexer::LocRecord>& out,
                                const std::atomic<bool>* stop) const;

  const CDictionaryReader* dictionary_ = nullptr;
  SplitFileReader file_;
  BlockCache cache_;
  std::int64_t count_ = 0;
  std::int32_t perBlock_ = 1;
  indexer::ByteOrder order_ = indexer::ByteOrder::kLittle;
};

class CThreadReader {
 public:
  // Reports "Thread file %d missing\n" or a damaged-file message.
  bool Load(std::u16string_view path, const CDictionaryReader& dictionary,
            indexer::ByteOrder order, const CacheOptions& options, BootReport& report);

  // The dictionary entry of location n (0 <= n < Count()). Fails for a
  // location outside the file or a damaged block.
  std::int32_t EntryOfLocation(std::int64_t n) {
    if (n < 0 || n >= count_) outOfRange(n);
    const std::int32_t b = static_cast<std::int32_t>(n / perBlock_);
    const unsigned char* block = cache_.Fetch(b);
    return indexer::getI32(block + static_cast<std::size_t>(n - static_cast<std::int64_t>(b) * perBlock_) * 4, order_);
  }
  std::int64_t Count() const { return count_; }
  // The block that holds location n.
  std::int32_t BlockOf(std::int64_t n) const { return static_cast<std::int32_t>(n / perBlock_); }
  // Asks the helper threads (options.readAheadThreads) to inflate block b
  // ahead of a reader that will want it soon; nothing when it is held or
  // there are no helpers. A reader that knows the locations it will read
  // (the windows around a solution's hits) asks for their blocks this way.
  void ReadAhead(std::int32_t b) { cache_.ReadAhead(b, b + 1); }
  // How many blocks the helpers can hold ahead of the reader.
  unsigned ReadAheadThreads() const { return cache_.ReadAheadThreads(); }
  // Inflates and checks block b into out (room for RecordsPerBlock()
  // entries) with an inflater of the caller's, past the cache: safe on
  // several threads at once. False, failing nothing, when the block is
  // damaged (EntryOfLocation of one of its locations then fails as usual).
  bool ReadBlock(std::int32_t b, std::span<unsigned char> out, BlockInflater& inflater) const {
    return fill(b, out, inflater);
  }
  std::int32_t RecordsPerBlock() const { return perBlock_; }
  BlockInflater::Engine InflaterEngine() const { return file_.InflaterEngine(); }
  indexer::ByteOrder Order() const { return order_; }
  // Afterwards, on the reader's thread: the cache as reading block b
  // through it would leave it; ready holds the block's bytes from
  // ReadBlock, or nothing when it was read from the cache.
  void AdoptBlock(std::int32_t b, platform::BlockBytes& ready) {
    if (!cache_.Holds(b) && ready.empty()) return;
    if (ready.size() != cache_.BlockBytes()) ready.resize(cache_.BlockBytes());
    cache_.Adopt(b, ready);
  }

  const SplitFileReader& File() const { return file_; }
  const BlockCache& Cache() const { return cache_; }

  // Empty when every entry of inflated block b names an existing
  // dictionary entry, else what is wrong with it.
  std::string checkBlock(std::int32_t b, std::span<const unsigned char> out) const;

 private:
  [[noreturn]] void outOfRange(std::int64_t n) const;
  void fill(std::int32_t b, std::span<unsigned char> out);
  // The same with an inflater of the caller's (safe on several threads);
  // false, failing nothing, when the block is damaged.
  bool fill(std::int32_t b, std::span<unsigned char> out, BlockInflater& inflater) const;

  std::int32_t entries_ = 0;
  SplitFileReader file_;
  BlockCache cache_;
  std::int64_t count_ = 0;
  std::int32_t perBlock_ = 1;
  indexer::ByteOrder order_ = indexer::ByteOrder::kLittle;
};

}  // namespace server::index
