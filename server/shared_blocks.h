// server/shared_blocks.h
//
// The occurrence blocks that the threads of one query solved in pieces
// share (the direct solves of words and phrases, and the scopes over words
// walked in pieces): each block is inflated once, by the first thread that
// needs it, into one of a bounded number of buffers; a block no piece
// holds gives its buffer up to another block when the buffers run out (and
// is inflated again should a piece come back to it). Blocks the occurrence
// cache holds are read there. Once the pieces are done, the cache takes the
// blocks that are left, as reading them through it would have left it.
//
// SharedBlocks is thread-safe: every piece's thread acquires and releases
// blocks at once. A PieceHolder serves one piece on one thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "index_core/occurrence_reader.h"
#include "platform/block_pool.h"
#include "server/streams/stream_context.h"

namespace server {

class SharedBlocks {
 public:
  // Thrown by Acquire for a block that cannot be read (damage, no memory):
  // the piece fails, and the walk through the cache that follows meets the
  // failure again and reports it.
  struct Failed {};

  // buffers: how many buffers the blocks are inflated into before one of
  // a block no piece holds is given up (more are made while every block
  // is held). For tests, setSharedBlockBuffersForTesting overrides it.
  SharedBlocks(const index::COccurrenceReader& occurrences, std::size_t buffers);

  // The blocks the pieces are expected to read, each with the first piece
  // that reads it, in that order: a thread that would wait for a block
  // another is inflating inflates the next of these instead, once a piece
  // that reads it has been claimed.
  // lastUse: per block of the file, the last piece expected to read it
  // (SIZE_MAX: any).
  void Plan(std::vector<std::pair<std::int32_t, std::size_t>> order, std::vector<std::size_t> lastUse);
  // Pieces before this one have been claimed.
  void Claimed(std::size_t next) { claimed_.store(next, std::memory_order_relaxed); }
  // Pieces before this one have been made: a block whose last expected
  // reader is among them gives its buffer up first.
  void Made(std::size_t made);

  // Block b for a piece, held until Release; throws Failed when it cannot
  // be read. inflater: the calling thread's (made here when null).
  const unsigned char* Acquire(std::int32_t b, std::unique_ptr<index::BlockInflater>& inflater);
  void Release(std::int32_t b);

  // Once no piece runs, on the reader's thread: the cache takes the blocks
  // that are left, as reading them through it would have left it, the
  // blocks read last the most recent.
  void GiveToCache(index::COccurrenceReader& occurrences);

 private:
  enum class State : unsigned char { kNone, kWorking, kReady, kFailed, kCached };
  struct Block {
    State state = State::kNone;
    int holders = 0;             // pieces that hold it
    std::uint64_t released = 0;  // when its last holder let it go
    bool inflated = false;       // once already, its buffer since given up or not
    const unsigned char* data = nullptr;
    platform::BlockBytes bytes;
  };

  // Inflates block b, in state kNone, with mutex_ held through lock (let go
  // meanwhile); false when it cannot be read. A block the cache holds is
  // read there.
  bool inflate(std::int32_t b, std::unique_lock<std::mutex>& lock, std::unique_ptr<index::BlockInflater>& inflater);
  // Inflates the next planned block that a claimed piece reads, unheld
  // until that piece asks for it (so that its buffer may go to another
  // block first, should the buffers run out); false when there is none.
  bool help(std::unique_lock<std::mutex>& lock, std::unique_ptr<index::BlockInflater>& inflater);
  // A buffer for a block about to be inflated: a new one while the budget
  // allows, else that of the block let go longest ago (a new one when
  // every block is held); with mutex_ held.
  platform::BlockBytes buffer();

  const index::COccurrenceReader& occurrences_;
  std::mutex mutex_;  // guards everything below but claimed_
  std::condition_variable inflated_;
  std::vector<Block> blocks_;
  const std::size_t budget_;
  std::size_t buffers_ = 0;  // made so far
  std::size_t made_ = 0;     // pieces made one after the other from the first
  std::vector<std::size_t> lastUse_;
  std::uint64_t releases_ = 0;
  std::deque<std::pair<std::int32_t, std::uint64_t>> idle_;  // blocks let go, with when
  std::vector<std::pair<std::int32_t, std::size_t>> plan_;
  std::size_t ahead_ = 0;  // planned blocks before it are inflated or taken
  std::atomic<std::size_t> claimed_{0};
};

// The blocks one piece reads, held while it runs: each is acquired once
// from the shared ones (a piece comes back to its blocks often, every
// search through a pin of its own) and released when the holder goes.
// One thread.
class PieceHolder final : public streams::PieceBlocks {
 public:
  PieceHolder(SharedBlocks& shared, std::unique_ptr<index::BlockInflater>& inflater)
      : shared_(shared), inflater_(inflater) {}
  ~PieceHolder();
  PieceHolder(const PieceHolder&) = delete;
  PieceHolder& operator=(const PieceHolder&) = delete;

  // Throws SharedBlocks::Failed when block b cannot be read.
  const unsigned char* Block(std::int32_t b) override;

 private:
  SharedBlocks& shared_;
  std::unique_ptr<index::BlockInflater>& inflater_;
  std::vector<std::pair<std::int32_t, const unsigned char*>> held_;
};

// The plan of SharedBlocks::Plan from the pieces expected to read each
// block of the file (firstUse[b]: the first, SIZE_MAX when none is;
// lastUse[b]: the last): the blocks some piece reads that the occurrence
// cache does not hold, in the order of their first use. A block no piece
// is expected to read gets SIZE_MAX as its last use in lastUse (it is
// kept like any other).
std::vector<std::pair<std::int32_t, std::size_t>> plannedBlocks(const index::COccurrenceReader& occurrences,
                                                                const std::vector<std::size_t>& firstUse,
                                                                std::vector<std::size_t>& lastUse);

// For tests: the buffers every query's shared blocks get (0: what the
// solver asks for), so that blocks give their buffers up and are inflated
// again. Not meant to change while a query runs.
void setSharedBlockBuffersForTesting(std::size_t buffers);
// For tests: how many times the pieces of a query inflated a block they
// had inflated before (its buffer given up meanwhile).
std::uint64_t sharedBlocksReadAgainForTesting();

}  // namespace server
