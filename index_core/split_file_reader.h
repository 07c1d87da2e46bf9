// index_core/split_file_reader.h
//
// Reads the split, block-compressed files nvdblocs and nvdbthread (layout
// in index_core/split_file_format.h). Every part is mapped for the
// server's lifetime; the header and the block directory are checked when
// loading (block count against the records the dictionary counts, every
// directory entry inside its part, part numbers inside the part count),
// and every block is checked when it is inflated (a sound zlib stream of
// exactly the block's record bytes).
//
// BlockCache keeps inflated blocks within a byte budget, resistant to long
// scans. Neither is thread-safe.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index_core/block_inflater.h"
#include "index_core/block_read_ahead.h"
#include "platform/block_pool.h"
#include "index_core/boot_report.h"
#include "index_core/split_file_format.h"
#include "platform/mapped_file.h"

namespace server::index {

class SplitFileReader {
 public:
  // Opens part 0 at path and parts 1 .. parts − 1 beside it. A missing part
  // k is reported with missingFormat and k ("Locs file %d missing\n"). The
  // file must hold exactly `records` records of recordSize bytes. Reads
  // after loading fail through failure (null: IndexReadError is thrown).
  bool Load(std::u16string_view path, indexer::ByteOrder order, std::int64_t records,
            std::size_t recordSize, std::u16string_view missingFormat, BootReport& report,
            BlockInflater::Engine engine = BlockInflater::defaultEngine(),
            const ReadFailure* failure = nullptr);

  std::int32_t RecordsPerBlock() const { return header_.recordsPerBlock; }
  std::int32_t BlockCount() const { return header_.blocks; }
  std::int64_t Records() const { return records_; }
  std::size_t RecordSize() const { return recordSize_; }
  // Records in block b (the last one may be shorter).
  std::int32_t RecordsIn(std::int32_t b) const;
  indexer::ByteOrder Order() const { return order_; }
  const std::u16string& Path() const { return path_; }
  const indexer::BlockDirEntry& Directory(std::int32_t b) const {
    return directory_[static_cast<std::size_t>(b)];
  }
  // The compressed bytes of block b (inside its mapped part).
  std::span<const unsigned char> CompressedBlock(std::int32_t b) const;

  // Inflates block b into out, which has room for RecordsIn(b) records.
  // Fails with a message naming the file when the block is damaged.
  void ReadBlock(std::int32_t b, std::span<unsigned char> out);
  // The same with an inflater of the caller's: threads that each bring
  // their own may read blocks at once (the parts are mapped read-only).
  void ReadBlock(std::int32_t b, std::span<unsigned char> out, BlockInflater& inflater) const;
  // The same, failing nothing: false with why set when the block is damaged.
  bool TryReadBlock(std::int32_t b, std::span<unsigned char> out, BlockInflater& inflater,
                    std::string& why) const;
  // Block b's first `records` records inflated into out, and no more when
  // that costs less than the whole block (the block's checksum is then
  // not checked); false with why set when they are damaged.
  bool TryReadStart(std::int32_t b, std::int32_t records, std::span<unsigned char> out, BlockInflater& inflater,
                    std::string& why) const;
  // "The file %s is damaged: block %d %s" through the reader's ReadFailure.
  [[noreturn]] void FailDamaged(std::int32_t b, std::string_view what) const;
  // Fails with message through the reader's ReadFailure.
  [[noreturn]] void Fail(std::u16string_view message) const { failure_->raise(message); }
  // The engine this reader inflates with, for such inflaters.
  BlockInflater::Engine InflaterEngine() const { return inflater_->engine(); }

 private:
  std::u16string path_;
  indexer::ByteOrder order_ = indexer::ByteOrder::kLittle;
  indexer::SplitFileHeader header_;
  std::int64_t records_ = 0;
  std::size_t recordSize_ = 0;
  std::vector<indexer::BlockDirEntry> directory_;
  std::vector<platform::MappedFile> parts_;
  std::unique_ptr<BlockInflater> inflater_;
  const ReadFailure* failure_ = &throwIndexReadError();
};

// Inflated blocks of one split file within a byte budget (at least two
// blocks are always kept).
//
// Replacement is segmented so that one long scan cannot flush the cache: a
// block comes in on probation and is protected once it is used again: hit
// in a later epoch (the server starts an epoch per query, so the many reads
// of one block by one query count as one use), or missed again soon after
// it was evicted (a query whose blocks outgrow the probation slots). A miss
// replaces the least recently used block on probation, and a protected
// block only when no block is on probation; a protected block that the
// last few epochs did not use counts as on probation again. Protected
// blocks hold at most three quarters of the slots; protecting one more
// puts the least recently used protected block back on probation. A scan
// that reads each block in one burst therefore only recycles the slots
// that recent queries do not reuse, and a bulk read (FetchOnce) only one
// slot. Without epochs and with a working set that fits, this is plain
// LRU.
class BlockCache {
 public:
  using Filler = std::function<void(std::int32_t block, std::span<unsigned char> out)>;

  // blockBytes: size of a full inflated block; blocks: the file's block count.
  void Init(std::size_t budgetBytes, std::size_t blockBytes, std::int32_t blocks, Filler fill);

  // The inflated bytes of block b, filled on a miss; valid while
  // Generation() stays the same (until the next call that misses). A
  // filler that throws leaves the cache without the block.
  const unsigned char* Fetch(std::int32_t b) {
    if (b == lastBlock_) return lastData_;
    return fetchSlow(b);
  }
  // For a read that uses each record of the block once, copying it out:
  // like Fetch, but a block that replaces another comes in as the least
  // recently used one, so that a bulk read over many blocks recycles one
  // slot instead of flushing the cache (blocks go to free slots as usual).
  // Valid while Generation() stays the same.
  const unsigned char* FetchOnce(std::int32_t b);
  // The same for a block whose bytes the caller already inflated (and
  // checked) into *ready, blockBytes long: on a miss they are swapped into
  // the slot instead of calling the filler, and *ready is left with the
  // slot's former bytes (possibly none); on a hit *ready is untouched. The
  // cache ends as FetchOnce(b) would leave it.
  const unsigned char* FetchOnce(std::int32_t b, platform::BlockBytes& ready);
  // After a read past the cache (on threads of the caller's): block b as
  // Fetch would leave it, counted as used when it is held, else taken from
  // *ready (its inflated and checked bytes, blockBytes long, which are left
  // with the slot's former bytes).
  void Adopt(std::int32_t b, platform::BlockBytes& ready);
  // Slots that hold no block and may take one without a block going: a
  // cache started small counts only those within its present limit.
  std::size_t FreeSlots() const {
    std::size_t free = 0;
    for (const Slot& s : slots_) free += s.block == -1;
    const std::size_t used = slots_.size() - free;
    return std::min(free, limit_ > used ? limit_ - used : std::size_t{0});
  }
  // Whether block b is held now.
  bool Holds(std::int32_t b) const { return slotOfBlock_[static_cast<std::size_t>(b)] >= 0; }
  // The bytes of block b when it is held, else null; neither counts as a
  // use nor changes the cache. Valid while Generation() stays the same.
  const unsigned char* Peek(std::int32_t b) const {
    const std::int32_t s = slotOfBlock_[static_cast<std::size_t>(b)];
    return s >= 0 ? slots_[static_cast<std::size_t>(s)].bytes.data() : nullptr;
  }

  // Lets `threads` helper threads inflate blocks ahead of a reader walking
  // the file in order (0: none). A miss then takes the block from them when
  // they have it, and fills it as before otherwise; the cache ends as it
  // would without them.
  void EnableReadAhead(unsigned threads, std::function<BlockReadAhead::ThreadFiller()> makeFiller);
  // Asks the helpers for blocks [from, to) that are not held (nothing
  // without helpers).
  void ReadAhead(std::int32_t from, std::int32_t to);
  bool ReadsAhead() const { return readAhead_ != nullptr && readAhead_->Threads() > 0; }
  unsigned ReadAheadThreads() const { return readAhead_ != nullptr ? readAhead_->Threads() : 0; }
  std::size_t BlockBytes() const { return blockBytes_; }

  // Starts a new epoch: blocks used from now on count as used again.
  // Callers that keep a block's bytes see the generation change and fetch
  // again, so that their use is counted.
  void NewEpoch() {
    ++epoch_;
    ++generation_;
    lastBlock_ = -1;
  }
  // Changes whenever a slot is refilled or an epoch begins.
  std::uint64_t Generation() const { return generation_; }

  std::size_t SlotCount() const { return slots_.size(); }
  // Blocks held now, in slot order (for tests and statistics).
  std::vector<std::int32_t> CachedBlocks() const;
  // Blocks held now that are protected.
  std::vector<std::int32_t> ProtectedBlocks() const;
  // Blocks inflated so far, with those a reader of the cache inflated past
  // it and told of.
  std::uint64_t Inflations() const { return inflations_; }
  void CountInflations(std::uint64_t n) { inflations_ += n; }

  // Starts with room for only `slots` blocks (at least two) within the
  // budget, for a process that runs one query and exits: its blocks then
  // go to memory it already touched, slot after slot, instead of to fresh
  // memory that the kernel must clear for each. A miss of a block let go
  // so recently that the whole budget would still hold it doubles the
  // room, up to the budget, so that a query that comes back to its blocks
  // (more lists at once than the room holds) is not starved.
  void StartSmall(std::size_t slots) { limit_ = std::clamp<std::size_t>(slots, 2, slots_.size()); }
  // Blocks the cache holds at most now.
  std::size_t SlotLimit() const { return limit_; }
  // Whether the room is still below the budget, as a cache started small
  // is until its query has come back to blocks often enough.
  bool Small() const { return limit_ < slots_.size(); }

 private:
  struct Slot {
    std::int32_t block = -1;  // −1: not in use
    bool protect = false;
    bool once = false;        // filled by FetchOnce in another block's place
    std::uint64_t stamp = 0;  // last use
    std::uint64_t epoch = 0;  // epoch of the last use
    platform::BlockBytes bytes;
  };
  // A protected block unused for more epochs than this is replaced like a
  // block on probation: what a few queries in a row did not use again is
  // no longer worth keeping from new queries.
  static constexpr std::uint64_t kStaleEpochs = 4;

  const unsigned char* fetchSlow(std::int32_t b);
  // The slot a miss of block b fills (more room first, when b was let go
  // too soon).
  std::size_t victim(std::int32_t b);
  // Fills slot s with block b (left free when the filler throws); `once`:
  // as the least recently used block, never protected.
  // ready: bytes to swap in instead of filling.
  void fillSlot(std::size_t s, std::int32_t b, bool once = false,
                platform::BlockBytes* ready = nullptr);
  void use(Slot& slot);
  void protect(Slot& slot);

  std::vector<Slot> slots_;
  std::vector<std::int32_t> slotOfBlock_;  // per block: its slot, −1 when not cached
  std::vector<std::uint64_t> evictedAt_;   // per block: evictions_ when it was evicted, 0 never
  std::uint64_t evictions_ = 0;
  std::size_t protectedCount_ = 0;
  std::size_t protectedLimit_ = 0;
  std::size_t limit_ = 0;  // slots in use at most
  std::uint64_t stamp_ = 0;
  std::uint64_t epoch_ = 0;
  std::uint64_t generation_ = 0;
  std::uint64_t inflations_ = 0;
  std::size_t blockBytes_ = 0;
  std::int32_t lastBlock_ = -1;
  const unsigned char* lastData_ = nullptr;
  Filler fill_;
  std::unique_ptr<BlockReadAhead> readAhead_;
};

}  // namespace server::index
