// platform/workers.cpp
#include "platform/workers.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

std::atomic<unsigned> g_forced{0};

// The stack of a body's thread. The C library keeps the stacks of threads
// that ended, 40 MiB of them, for the next threads: at the default of
// 8 MiB a call's fourteen threads each mapped a stack afresh and unmapped
// it at the end, which a pattern of several calls paid for in each. No
// body recurses deeper than a sort's few dozen levels.
constexpr std::size_t kBodyStackBytes = std::size_t{1} << 20;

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
};

struct Started {
  std::shared_ptr<Bodies> bodies;
  std::size_t index;
  bool narrowed;
  cpu_set_t affinity;
};

void* startedBody(void* argument) {
  const std::unique_ptr<Started> started(static_cast<Started*>(argument));
  if (started->narrowed) sched_setaffinity(0, sizeof started->affinity, &started->affinity);
  Bodies& b = *started->bodies;
  {
    std::lock_guard<std::mutex> lock(b.mutex);
    if (b.taken[started->index]) return nullptr;  // the caller ran it: this thread came too late
    b.taken[started->index] = 1;
    ++b.running;
  }
  b.run(started->index);
  std::lock_guard<std::mutex> lock(b.mutex);
  if (--b.running == 0) b.finished.notify_one();
  return nullptr;
}

}  // namespace

void runParallel(std::size_t n, const std::function<void(std::size_t)>& body) {
  if (n == 0) return;
  std::shared_ptr<Bodies> bodies;
  try {
    bodies = std::make_shared<Bodies>(n);
  } catch (...) {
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
  Bodies& b = *bodies;
  b.body = &body;
  b.taken[0] = 1;
  // A thread started on its creator's core held up the creator's start of
  // the next threads: each starts on another core than the creator's. And
  // a thread that starts late anyway is not waited for: the caller, done
  // with its own body, runs every body no thread has begun, and waits only
  // for those that have.
  pthread_attr_t attributes;
  const bool attributed = n > 1 && pthread_attr_init(&attributes) == 0;
  cpu_set_t affinity;
  CPU_ZERO(&affinity);
  bool narrowed = false;
  if (attributed) {
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, kBodyStackBytes);
    narrowed = startAwayFromThisCore(attributes, affinity);
  }
  for (std::size_t i = 1; i < n && attributed; ++i) {
    std::unique_ptr<Started> started;
    try {
      started = std::make_unique<Started>(Started{bodies, i, narrowed, affinity});
    } catch (...) {
      break;  // no memory for it: the caller runs the rest
    }
    pthread_t thread;
    if (pthread_create(&thread, &attributes, &startedBody, started.get()) != 0) break;
    (void)started.release();  // the thread's now
  }
  if (attributed) pthread_attr_destroy(&attributes);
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

std::size_t slicesFor(std::size_t items, std::size_t threads, std::size_t perThread) {
  return threads <= 1 ? 1 : std::min(threads * perThread, items);
}

void runSlices(std::size_t slices, std::size_t threads, const std::function<void(std::size_t)>& slice) {
  if (slices == 0) return;
  std::atomic<std::size_t> next{0};
  runParallel(std::clamp<std::size_t>(threads, 1, slices), [&](std::size_t) {
    for (std::size_t k = next++; k < slices; k = next++) slice(k);
  });
}

}  // namespace platform
