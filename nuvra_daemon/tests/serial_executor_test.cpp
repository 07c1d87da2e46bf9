/*
 * Tests that jobs handed to SerialExecutor::run by many threads never overlap, and on which thread
 * they run: the caller's own when the executor is idle, the executor's when the job has to wait.
 * The jobs capture locals of their callers by reference, so run must not return before its job is
 * done.
 */
#include "nuvra_daemon/serial_executor.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace nuvra_daemon {
namespace {

TEST(SerialExecutorTest, JobsOfManyThreadsRunOneAtATimeAndAllRun) {
  SerialExecutor executor;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  long long total = 0;  // not atomic: only jobs touch it, one at a time
  std::vector<std::thread> callers;
  for (int t = 0; t < 16; ++t)
    callers.emplace_back([&] {
      for (int i = 0; i < 300; ++i)
        executor.run([&] {
          // fetch_add returns the value before the addition; anything but 0 means another job is
          // still inside.
          if (inside.fetch_add(1) != 0) ++overlaps;
          ++total;
          // Gives way in the middle of a job, which invites an overlap if the executor allowed
          // one.
          if (i % 50 == 0) std::this_thread::yield();
          inside.fetch_sub(1);
        });
    });
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(total, 16 * 300);
}

TEST(SerialExecutorTest, AJobThatWaitsRunsOnTheExecutorsThread) {
  SerialExecutor executor;
  std::atomic<bool> running{false}, release{false};
  std::thread::id holderId, holderRan, waiterId, waiterRan;
  std::thread holder([&] {
    holderId = std::this_thread::get_id();
    executor.run([&] {
      holderRan = std::this_thread::get_id();
      running = true;
      while (!release) std::this_thread::yield();
    });
  });
  while (!running) std::this_thread::yield();
  std::thread waiter([&] {
    waiterId = std::this_thread::get_id();
    executor.run([&] { waiterRan = std::this_thread::get_id(); });
  });
  while (executor.waiting() == 0) std::this_thread::yield();
  // Only after waiting() has shown the second job queued. Released earlier, the waiter might find
  // the executor idle and run the job itself.
  release = true;
  holder.join();
  waiter.join();
  EXPECT_EQ(holderRan, holderId) << "nothing ran: the first job ran on its caller";
  EXPECT_NE(waiterRan, waiterId) << "the job that had to wait ran on the executor's own thread";
  // Rules out that the holder's thread ran the queued job after its own.
  EXPECT_NE(waiterRan, holderId);
}

}  // namespace
}  // namespace nuvra_daemon
