// indexer/store/block_pipeline.h
//
// BlockPipeline compresses the blocks of one split file on worker threads
// while its caller goes on producing the next ones, and hands the packed
// blocks to the caller's sink in the order they were submitted. zlib's
// compress2 at a given level is deterministic, so the bytes are those of
// compressing the blocks one by one.
//
// Only the thread that owns the pipeline calls its methods; the sink runs on
// that thread, inside Next, Submit or Finish. A failed compression
// (CMemoryErr, CInternalErr) is raised there, when its block's turn comes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace indexer {

class BlockPipeline {
 public:
  // Called with each packed block and the size of its raw bytes.
  using Sink = std::function<void(const std::vector<unsigned char>& packed, std::size_t rawSize)>;

  // workers 0 compresses in Submit, on the caller's thread. At most slots
  // blocks are queued or packed at once (0: twice the workers); a caller
  // that submits in bursts keeps going through a burst of that many.
  BlockPipeline(int level, std::size_t workers, Sink sink, std::size_t slots = 0);
  // Drops blocks not yet handed to the sink.
  ~BlockPipeline();
  BlockPipeline(const BlockPipeline&) = delete;
  BlockPipeline& operator=(const BlockPipeline&) = delete;

  // The buffer for the next block (its size is whatever the caller left in
  // it last time); may first hand the oldest block to the sink to make room.
  std::vector<unsigned char>& Next();
  // Queues the first rawSize bytes of the buffer Next returned.
  void Submit(std::size_t rawSize);
  // Hands every queued block to the sink, in order.
  void Finish();

  // A worker count for the machine (0 on a single core).
  static std::size_t DefaultWorkers();
  // A worker count for a caller that does little but feed the pipeline and
  // has the machine to itself: every hardware thread but the caller's, at
  // least DefaultWorkers() and at most 16 (0 on a single core).
  static std::size_t FeedingWorkers();

 private:
  enum class State { kFree, kQueued, kDone };
  struct Slot {
    std::vector<unsigned char> raw;
    std::vector<unsigned char> packed;
    std::size_t rawSize = 0;
    State state = State::kFree;
    std::exception_ptr failure;
  };

  void work();
  void compress(Slot& slot);
  // Hands the oldest block to the sink, waiting for it when wait is set;
  // false when it is not done (and wait is not set) or nothing is queued.
  bool deliverOldest(bool wait);

  int level_;
  Sink sink_;
  std::vector<Slot> slots_;
  std::size_t oldest_ = 0;  // next slot to hand to the sink
  std::size_t next_ = 0;    // next slot to fill
  std::size_t inFlight_ = 0;
  std::mutex mutex_;
  std::condition_variable work_;  // a slot was queued, or stopping_
  std::condition_variable done_;  // a slot became kDone
  std::deque<std::size_t> queue_;  // guarded by mutex_, as are the slots' states
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace indexer
