// platform/workers.cpp
#include "platform/workers.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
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

void runParallel(std::size_t n, const std::function<void(std::size_t)>& body) {
  if (n == 0) return;
  std::vector<std::exception_ptr> errors(n);
  auto run = [&](std::size_t i) {
    try {
      body(i);
    } catch (...) {
      errors[i] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  std::vector<std::size_t> unstarted;  // bodies that got no thread
  try {
    threads.reserve(n - 1);
    unstarted.reserve(n - 1);
  } catch (...) {
    // No room even for the bookkeeping: everything on this thread.
    for (std::size_t i = 0; i < n; ++i) run(i);
    for (auto& e : errors)
      if (e) std::rethrow_exception(e);
    return;
  }
  for (std::size_t i = 1; i < n; ++i) {
    try {
      threads.emplace_back(run, i);
    } catch (...) {
      unstarted.push_back(i);
    }
  }
  run(0);
  for (std::size_t i : unstarted) run(i);
  for (auto& t : threads) t.join();
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace platform
