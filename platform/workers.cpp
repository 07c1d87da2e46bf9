// platform/workers.cpp
#include "platform/workers.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

std::atomic<unsigned> g_forced{0};

}  // namespace

unsigned processorsAllowed() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  return std::max(std::thread::hardware_concurrency(), 1u);
}

unsigned workerCount() {
  if (const unsigned forced = g_forced.load(std::memory_order_relaxed); forced != 0) return forced;
  // A query asks several times: once per process is enough.
  static const unsigned allowed = std::clamp(processorsAllowed(), 1u, kMaxWorkers);
  return allowed;
}

void setWorkerCountForTesting(unsigned n) { g_forced.store(n, std::memory_order_relaxed); }

std::size_t piecesFor(std::size_t items, std::size_t perPiece) {
  const std::size_t most = workerCount();
  const std::size_t wanted =
      g_forced.load(std::memory_order_relaxed) != 0 ? items : items / std::max<std::size_t>(perPiece, 1);
  return std::clamp<std::size_t>(wanted, 1, most);
}

bool startAwayFromThisCore(pthread_attr_t& attributes, cpu_set_t& allowed) {
  const int here = sched_getcpu();
  if (here < 0 || here >= CPU_SETSIZE || sched_getaffinity(0, sizeof allowed, &allowed) != 0 ||
      CPU_COUNT(&allowed) <= 1 || !CPU_ISSET(here, &allowed))
    return false;
  cpu_set_t elsewhere = allowed;
  CPU_CLR(here, &elsewhere);
  return pthread_attr_setaffinity_np(&attributes, sizeof elsewhere, &elsewhere) == 0;
}

namespace {

// One call's bodies and who has taken each: a thread takes its body when
// it starts, unless the caller took it first.
struct Bodies {
  explicit Bodies(std::size_t n) : taken(n, 0), errors(n) {}
  const std::function<void(std::size_t)>* body = nullptr;
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<char> taken;  // under mutex
  std::size_t running = 0;  // bodies threads took that have not returned, under mutex
  std::vector<std::exception_ptr> errors;

  void run(std::size_t i) {
    try {
      (*body)(i);
    } catch (...) {
      errors[i] = std::current_exception();
    }
  }
  // Whether body i was still there to take.
  bool take(std::size_t i) {
    std::lock_guard<std::mutex> lock(mutex);
    if (taken[i]) return false;
    taken[i] = 1;
    return true;
  }
  // Body i on a thread of the pool, unless the caller ran it already.
  void runTaken(std::size_t i) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (taken[i]) return;
      taken[i] = 1;
      ++running;
    }
    run(i);
    std::lock_guard<std::mutex> lock(mutex);
    if (--running == 0) finished.notify_one();
  }
};

// Threads that stay for the next call: creating fourteen threads cost a
// call 0.6-1.5 ms before its last body began (a pattern makes four such
// calls one after the other), and a fresh thread's stack and memory arena
// are fresh pages again. A thread waits for bodies offered to it; one the
// system refuses, or one still busy with another call's bodies, leaves
// its body to the caller, so a call never waits for a thread to be free.
// The pool is never destroyed: its threads wait until the process ends.
// A forked process, which has none of its threads (and may have inherited
// its lock held), gets a pool of its own.
class Pool {
 public:
  // Most threads kept: enough for a few calls at once (a server's
  // queries), each of at most kMaxWorkers bodies.
  static constexpr std::size_t kMostThreads = 4 * kMaxWorkers;

  explicit Pool(int owner, Pool* before) : owner_(owner), before_(before) {}
  int Owner() const { return owner_; }

  // Offers bodies [1, n) of a call to the threads: wakes as many waiting
  // threads and starts new ones for the rest, as far as the pool may grow.
  void Offer(const std::shared_ptr<Bodies>& bodies, std::size_t n) {
    std::size_t start = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (std::size_t i = 1; i < n; ++i) items_.push_back({bodies, i});
      const std::size_t wanted = n - 1;
      const std::size_t woken = std::min(wanted, idle_);
      idle_ -= woken;
      wakes_ += woken;
      for (std::size_t w = 0; w < woken; ++w) work_.notify_one();
      start = std::min(wanted - woken, kMostThreads - std::min(kMostThreads, threads_));
      threads_ += start;
    }
    startThreads(start);
  }

 private:
  struct Item {
    std::shared_ptr<Bodies> bodies;
    std::size_t index;
  };
  struct Start {
    Pool* pool;
    std::size_t threads;  // this one and those it starts in turn
    bool narrowed;
    cpu_set_t affinity;
  };

  // Starts `count` threads without making the caller start them all: it
  // starts one, which starts two of the rest before it serves, and so on,
  // so that the caller is back to its own body after one thread's start
  // and the last thread runs after a few starts, not `count` (fourteen
  // starts in a row took the caller 0.6-1.5 ms, and 4 ms on a busy
  // machine). Those the system refuses are taken off the count.
  void startThreads(std::size_t count) {
    if (count > 0) startTree(count);
  }

  // Starts a thread that is to start threads − 1 more; false when it
  // could not (the count is then taken off).
  bool startTree(std::size_t threads) {
    // A thread started on its creator's core held up the creator's start
    // of the next threads: each starts on another core than the
    // creator's, and takes the creator's whole mask back once it runs.
    pthread_attr_t attributes;
    bool started = false;
    if (pthread_attr_init(&attributes) == 0) {
      pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
      Start* start = nullptr;
      try {
        start = new Start{this, threads, false, {}};
      } catch (...) {
      }
      if (start != nullptr) {
        CPU_ZERO(&start->affinity);
        start->narrowed = startAwayFromThisCore(attributes, start->affinity);
        pthread_t thread;
        started = pthread_create(&thread, &attributes, &threadBody, start) == 0;
        if (!started) delete start;
      }
      pthread_attr_destroy(&attributes);
    }
    if (!started) {
      std::lock_guard<std::mutex> lock(mutex_);
      threads_ -= threads;
    }
    return started;
  }

  static void* threadBody(void* argument) {
    Pool* pool = nullptr;
    std::size_t more = 0;
    {
      const std::unique_ptr<Start> start(static_cast<Start*>(argument));
      if (start->narrowed) sched_setaffinity(0, sizeof start->affinity, &start->affinity);
      pool = start->pool;
      more = start->threads - 1;
    }
    if (more > 0) {
      // Once the system refuses a thread, the rest are not tried.
      const std::size_t first = (more + 1) / 2;
      const bool going = pool->startTree(first);
      if (more > first) {
        if (going) {
          (void)pool->startTree(more - first);
        } else {
          std::lock_guard<std::mutex> lock(pool->mutex_);
          pool->threads_ -= more - first;
        }
      }
    }
    pool->serve();
    return nullptr;
  }

  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (items_.empty()) {
        ++idle_;
        work_.wait(lock, [this] { return wakes_ > 0; });
        --wakes_;
        continue;
      }
      Item item = std::move(items_.front());
      items_.pop_front();
      lock.unlock();
      item.bodies->runTaken(item.index);
      item.bodies.reset();
      lock.lock();
    }
  }

  const int owner_;
  Pool* const before_;  // a forked parent's pool, kept reachable
  std::mutex mutex_;
  std::condition_variable work_;
  std::deque<Item> items_;      // under mutex_
  std::size_t threads_ = 0;     // started or being started, under mutex_
  std::size_t idle_ = 0;        // waiting and not yet woken, under mutex_
  std::size_t wakes_ = 0;       // wake-ups given and not yet taken, under mutex_
};

std::atomic<Pool*> g_pool{nullptr};

// This process's pool.
Pool* pool() {
  const int self = static_cast<int>(::getpid());
  Pool* current = g_pool.load(std::memory_order_acquire);
  while (current == nullptr || current->Owner() != self) {
    Pool* fresh = nullptr;
    try {
      fresh = new Pool(self, current);
    } catch (...) {
      return nullptr;
    }
    if (g_pool.compare_exchange_strong(current, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;  // another thread of this process made one first
  }
  return current;
}

}  // namespace

void runParallel(std::size_t n, const std::function<void(std::size_t)>& body) {
  if (n == 0) return;
  std::shared_ptr<Bodies> bodies;
  Pool* threads = n > 1 ? pool() : nullptr;
  try {
    bodies = std::make_shared<Bodies>(n);
    bodies->body = &body;
    bodies->taken[0] = 1;
    if (threads != nullptr) threads->Offer(bodies, n);
  } catch (...) {
    if (bodies == nullptr) {
      // No room even for the bookkeeping: everything on this thread, the
      // first failure rethrown.
      std::exception_ptr first;
      for (std::size_t i = 0; i < n; ++i) {
        try {
          body(i);
        } catch (...) {
          if (!first) first = std::current_exception();
        }
      }
      if (first) std::rethrow_exception(first);
      return;
    }
    // Not offered (no room in the queue): the caller runs them all below.
  }
  // A body no thread has begun when the caller is done with the bodies
  // before it is not waited for: the caller runs it.
  Bodies& b = *bodies;
  b.run(0);
  for (std::size_t i = 1; i < n; ++i)
    if (b.take(i)) b.run(i);
  {
    std::unique_lock<std::mutex> lock(b.mutex);
    b.finished.wait(lock, [&] { return b.running == 0; });
  }
  for (auto& e : b.errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace platform
