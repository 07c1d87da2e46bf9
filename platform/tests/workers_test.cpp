/*
 * Checks how work is divided among threads: the number of workers and pieces, and the two ways to
 * run bodies, runParallel and runSlices. Bodies count their runs in atomics or write to an element
 * of their own, and the test reads the results after the call returns. Failures are provoked by
 * throwing from chosen bodies, to see which exception reaches the caller and that the other bodies
 * still ran.
 */
#include "platform/workers.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(WorkersTest, CountStaysWithinBoundsAndCanBeForced) {
  EXPECT_GE(workerCount(), 1u);
  EXPECT_LE(workerCount(), kMaxWorkers);
  EXPECT_EQ(piecesFor(0, 10), 1u);
  EXPECT_EQ(piecesFor(5, 10), 1u) << "too little work for a second thread";
  // Ample work is held to the number of workers.
  EXPECT_EQ(piecesFor(1000000, 10), workerCount());
  setWorkerCountForTesting(3);
  EXPECT_EQ(workerCount(), 3u);
  EXPECT_EQ(piecesFor(5, 10), 3u) << "forced: small work splits too";
  // Even when forced, there are no more pieces than items: 2 items make 2 pieces, not 3.
  EXPECT_EQ(piecesFor(2, 10), 2u);
  // Keeps the forced count of 3 from staying in place for the tests that follow.
  setWorkerCountForTesting(0);
  EXPECT_LE(workerCount(), kMaxWorkers);
}

TEST(WorkersTest, TheProcessorsAllowedFollowTheAffinityMask) {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  EXPECT_EQ(processorsAllowed(), static_cast<unsigned>(CPU_COUNT(&mine)));
  // Up to two processors taken from the present mask; with only one allowed, the loop below runs
  // once.
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c)
    if (CPU_ISSET(c, &mine)) cpus.push_back(c);
  // On a thread of its own, as taskset or a container would limit it.
  for (std::size_t keep = 1; keep <= cpus.size(); ++keep) {
    unsigned seen = 0;
    // With 0 as its first argument sched_setaffinity changes the calling thread alone, so the
    // narrowed mask ends with this thread and the test's own stays as it was. The join makes it
    // correct to read the result afterwards.
    std::thread([&] {
      cpu_set_t some;
      CPU_ZERO(&some);
      for (std::size_t i = 0; i < keep; ++i) CPU_SET(cpus[i], &some);
      if (sched_setaffinity(0, sizeof some, &some) == 0) seen = processorsAllowed();
    }).join();
    // If the mask could not be set, the value is still 0 and this fails, since at least one
    // processor is kept.
    EXPECT_EQ(seen, keep);
  }
}

TEST(WorkersTest, EveryBodyRunsOnceAndTheLowestFailureIsRethrown) {
  // Many calls, so that threads that start late, whose bodies the caller
  // takes, are among them.
  for (int call = 0; call < 50; ++call) {
    for (std::size_t n : {1u, 2u, 7u, 16u}) {
      std::vector<std::atomic<int>> runs(n);
      runParallel(n, [&](std::size_t i) { ++runs[i]; });
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(runs[i].load(), 1) << n << " bodies, body " << i;
    }
  }
  std::atomic<int> finished{0};
  try {
    // Bodies 2 and 4 throw, so 0, 1 and 3 finish. The exception of body 2 must arrive whichever of
    // the two threw first.
    runParallel(5, [&](std::size_t i) {
      if (i == 2 || i == 4) throw std::runtime_error("body " + std::to_string(i));
      ++finished;
    });
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "body 2");
  }
  EXPECT_EQ(finished.load(), 3) << "the other bodies still ran to the end";
}

TEST(WorkersTest, EverySliceRunsOnceOnAtMostItsThreadsAndAFailureStillLeavesTheRestDone) {
  struct Case {
    std::size_t slices, threads;
  };
  // The edges: no slices, no threads (counted as one below), a single thread, and more threads
  // than slices.
  for (const Case c : {Case{0, 4}, Case{1, 4}, Case{5, 0}, Case{7, 1}, Case{40, 3}, Case{3, 16}}) {
    std::vector<std::atomic<int>> runs(c.slices);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    runSlices(c.slices, c.threads, [&](std::size_t k) {
      ++runs[k];
      // The counters are atomic, but the set is shared and needs the lock.
      std::lock_guard<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
    });
    for (std::size_t k = 0; k < c.slices; ++k) ASSERT_EQ(runs[k].load(), 1) << c.slices << " slices, slice " << k;
    // Only an upper bound, as one quick thread may take several slices.
    EXPECT_LE(threads.size(), std::max<std::size_t>(c.threads, 1)) << c.slices << " slices";
  }
  std::vector<std::atomic<int>> runs(30);
  try {
    runSlices(30, 4, [&](std::size_t k) {
      // Throws before counting, so slice 3 stays at 0 while the others reach 1.
      if (k == 3) throw std::runtime_error("slice 3");
      ++runs[k];
    });
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "slice 3");
  }
  for (std::size_t k = 0; k < runs.size(); ++k) EXPECT_EQ(runs[k].load(), k == 3 ? 0 : 1) << "slice " << k;
}

// Some stack a body may use: a quarter of a MiB through frames that the
// compiler cannot fold away.
std::size_t deepSum(std::size_t depth) {
  // Depth 64 makes 65 frames of 4096 bytes, about 260 KiB. The writes to a volatile array must be
  // carried out, and the addition after the inner call keeps it from being a plain tail call.
  volatile unsigned char frame[4096];
  for (std::size_t i = 0; i < sizeof frame; i += 512) frame[i] = static_cast<unsigned char>(depth);
  return depth == 0 ? frame[0] : frame[512] + deepSum(depth - 1);
}

TEST(WorkersTest, ABodyHasRoomOnItsStack) {
  std::vector<std::size_t> sums(8, 0);
  // Each body writes only its own element, so no lock is needed. The expected sum is 64+63+...+0 =
  // 2080.
  runParallel(sums.size(), [&](std::size_t i) { sums[i] = deepSum(64); });
  for (std::size_t v : sums) EXPECT_EQ(v, deepSum(64));
}

}  // namespace
}  // namespace platform
