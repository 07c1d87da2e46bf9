// platform/workers.h
//
// Threads for work that divides into independent pieces: how many the
// process may use at once, and running one body per piece on them. The
// count follows the machine's cores, capped because the server shares its
// machine; it is 1 on a single-core machine, where everything runs on the
// caller's thread. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

namespace platform {

// At most this many threads work on one piece of work.
constexpr unsigned kMaxWorkers = 16;

// The processors the calling thread may run on (its affinity mask), or
// the machine's hardware threads where the mask cannot be read; at least 1.
unsigned processorsAllowed();

// Threads one piece of work may use, the caller's included: the
// processors the process was allowed when first asked, between 1 and
// kMaxWorkers, unless a test forced it.
unsigned workerCount();

// For tests: makes workerCount() return n, and piecesFor() split even
// small work into that many pieces (0 gives the machine's count and the
// usual pieces back). Not meant to change while work runs.
void setWorkerCountForTesting(unsigned n);

// Into how many pieces to split `items` items of work of which a piece
// should hold at least `perPiece`: between 1 and workerCount(), and never
// more than the items.
std::size_t piecesFor(std::size_t items, std::size_t perPiece);

// Runs body(0) .. body(n − 1), each on a thread of its own, body(0) on the
// caller's, and returns once all have returned. A body whose thread has not
// begun it when the caller is done with the bodies before it (a thread
// started late, or one the system refused) runs on the caller's thread
// instead, so a body must not wait for another body of a higher index to
// start. When bodies throw, the exception of the lowest index is rethrown
// after all have finished.
void runParallel(std::size_t n, const std::function<void(std::size_t)>& body);

// How many slices to cut `items` into for `threads` threads taking them
// in turn, `perThread` slices a thread: one for a single thread, never
// more than the items.
std::size_t slicesFor(std::size_t items, std::size_t threads, std::size_t perThread);

// Runs slice(0) .. slice(slices − 1) on `threads` bodies of runParallel,
// each body taking the next slice not yet taken until none is left. Work
// cut into more slices than threads ends at about the same time on every
// thread however unevenly its slices cost, or however the system shares
// the cores out, where one piece per thread waits for the slowest. Slices
// are begun in increasing order; exceptions as runParallel's.
void runSlices(std::size_t slices, std::size_t threads, const std::function<void(std::size_t)>& slice);

// Narrows the attributes of a thread about to be created to the processors
// the calling thread may run on, less the one it runs on now: a new thread
// tends to be started on its creator's core and to take it over until the
// scheduler moves one of them (on this kind of virtual machine often
// longer than the work offered). `allowed` gets the caller's whole mask,
// which the thread should take back once it runs, so that it may go
// anywhere. False, the attributes untouched, when there is no other
// processor to start on or the mask cannot be read.
bool startAwayFromThisCore(pthread_attr_t& attributes, cpu_set_t& allowed);

// Threads that each run a copy of one body, which waits on `changed` under
// `mutex` for work and returns once `stop` is set. Stop, or the end of
// this object on any path (an exception's too), sets `stop` under the
// mutex, wakes the bodies and joins every thread; the three must outlive
// this object, as must everything the bodies use.
class HelperThreads {
 public:
  HelperThreads(std::mutex& mutex, std::condition_variable& changed, bool& stop)
      : mutex_(mutex), changed_(changed), stop_(stop) {}
  ~HelperThreads() { Stop(); }
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;

  // Starts n threads running body; fewer when the system refuses one, so
  // that the caller must be able to do all the work itself.
  template <class Body>
  void Start(std::size_t n, const Body& body) {
    for (std::size_t t = 0; t < n; ++t) {
      try {
        threads_.emplace_back(body);
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  std::mutex& mutex_;
  std::condition_variable& changed_;
  bool& stop_;
  std::vector<std::thread> threads_;
};

}  // namespace platform
