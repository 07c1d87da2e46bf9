// index_core/block_read_ahead.h
//
// BlockReadAhead inflates the blocks that a reader walking a split file in
// order will want next, on threads of its own, so that the walk finds them
// ready instead of inflating each one when it gets there. Requests beyond
// what it holds are refused; a block it inflated that nobody took while
// many later requests came gives way to a newer one. A block that cannot be read ahead
// (damage, no memory) is left to the reader, who reads it as without
// read-ahead and so fails as it would.
// Thread-safe: the reader's thread requests and takes, the helper threads
// inflate; the helpers are stopped and joined on destruction (in a forked
// child, which has none of them, they are left alone).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/block_pool.h"

namespace server::index {

class BlockReadAhead {
 public:
  // Inflates and checks block into out (blockBytes long); false when it
  // cannot. Each helper thread makes its own through the factory, so that
  // none shares an inflater.
  using ThreadFiller = std::function<bool(std::int32_t block, std::span<unsigned char> out)>;

  // threads: helper threads, started on the first request (0: nothing is
  // ever read ahead); at most 4 × threads + 4 blocks are held or in work.
  BlockReadAhead(std::size_t blockBytes, unsigned threads, std::function<ThreadFiller()> makeFiller);
  ~BlockReadAhead();
  BlockReadAhead(const BlockReadAhead&) = delete;
  BlockReadAhead& operator=(const BlockReadAhead&) = delete;

  // Asks for the blocks, in order; blocks asked for already are skipped.
  void Request(std::span<const std::int32_t> blocks);
  // Whether block b was asked for and not yet taken.
  bool Has(std::int32_t b) const;
  // When block b was read ahead: swaps its bytes into `into` (which is
  // blockBytes long afterwards) and returns true, waiting while a helper
  // still inflates it. False when b was not asked for, had not been
  // started (the request is dropped: the caller inflates it at once), or
  // could not be read.
  bool Take(std::int32_t b, platform::BlockBytes& into);

  unsigned Threads() const { return threads_; }
  std::size_t Capacity() const { return capacity_; }
  // Blocks inflated by the helpers so far (for tests and statistics).
  std::uint64_t Inflated() const;

 private:
  enum class State { kQueued, kWorking, kReady, kFailed };
  struct Job {
    State state = State::kQueued;
    std::uint64_t order = 0;  // request order, for giving way oldest first
    platform::BlockBytes bytes;
  };

  void work(ThreadFiller fill);
  // Makes room for one more job by dropping the oldest ready one that many
  // requests have passed; false when there is none. Called with mutex_
  // held.
  bool makeRoom();
  void start();

  const std::size_t blockBytes_;
  const unsigned threads_;
  const std::size_t capacity_;
  std::function<ThreadFiller()> makeFiller_;

  // The lock and the helpers' condition, apart from the object: a forked
  // child leaves them undestroyed (the parent's helpers may have held the
  // one and waited on the other at the fork, and neither can be destroyed
  // then).
  struct Sync {
    std::mutex mutex;
    std::condition_variable changed;
  };
  std::unique_ptr<Sync> sync_;
  // Everything below is guarded by mutex_.
  std::mutex& mutex_;
  std::condition_variable& changed_;
  std::unordered_map<std::int32_t, Job> jobs_;
  std::deque<std::int32_t> queue_;  // jobs in kQueued, in request order
  std::vector<platform::BlockBytes> spare_;
  std::uint64_t requests_ = 0;
  std::uint64_t inflated_ = 0;
  bool started_ = false;
  int startedBy_ = 0;  // the process whose helpers these are
  bool stopping_ = false;
  std::vector<std::thread> helpers_;
};

}  // namespace server::index
