// platform/side_task.h
//
// Pieces of work offered to one thread of their own, in order, each
// finished where its result is needed: the caller that needs a piece runs
// it itself if the thread has not taken it up yet, so a busy machine that
// schedules the thread late costs nothing but the thread. Thread-safe. In
// a forked process, which has none of the thread, a piece that was running
// at the fork counts as dropped, and nothing is waited for.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <pthread.h>
#include <sched.h>

namespace platform {

class SideTask {
 public:
  // Offers the pieces to a new thread, which runs them one after another.
  // On a single-core machine, or when the system refuses a thread, they
  // wait for Finish.
  explicit SideTask(std::vector<std::function<void()>> pieces);
  // Cancels every piece (waiting for one that runs), then joins the thread.
  ~SideTask();
  SideTask(const SideTask&) = delete;
  SideTask& operator=(const SideTask&) = delete;

  // Returns once piece i is done: runs it on the caller's thread unless it
  // has started (or finished) elsewhere, else waits for it. Rethrows what
  // it threw, each time. Does nothing for a cancelled piece.
  void Finish(std::size_t i);
  // Returns once piece i can no longer run: it is dropped unless it has
  // started, else waited for. True when it ran (what it threw is dropped).
  bool Cancel(std::size_t i);

 private:
  enum class State { kOffered, kRunning, kDone, kDropped };
  struct Piece {
    std::function<void()> work;
    State state = State::kOffered;
    std::exception_ptr error;
  };
  static void* threadBody(void* task);
  // Runs piece i, which the caller has claimed.
  void run(std::size_t i);
  // Waits, under the lock, until piece i is done or dropped.
  void await(std::unique_lock<std::mutex>& lock, std::size_t i);
  bool forked() const;
  // In a forked process: piece i claimed (true) or dropped (false).
  bool claimInFork(std::size_t i, bool run);

  // The lock and the condition, apart from the object: a forked process
  // leaves them undestroyed (the thread may have held the one at the fork).
  struct Sync {
    std::mutex mutex;
    std::condition_variable settled;
  };
  std::unique_ptr<Sync> sync_;
  std::vector<Piece> pieces_;
  const int owner_;  // the process whose thread this is
  pthread_t thread_{};
  bool started_ = false;
  cpu_set_t affinity_;  // the creator's, which the thread takes once it runs
  bool narrowed_ = false;
};

}  // namespace platform
