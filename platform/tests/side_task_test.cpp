#include "platform/side_task.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "platform/workers.h"

namespace platform {
namespace {

// A latch a piece waits on, so that a test decides when the thread moves on.
struct Gate {
  std::atomic<bool> open{false};
  void wait() const {
    while (!open.load()) std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
};

TEST(SideTaskTest, PiecesRunOnTheirThreadOrWhereTheyAreNeeded) {
  if (workerCount() < 2) GTEST_SKIP() << "one core: no thread is started";
  const std::thread::id caller = std::this_thread::get_id();
  Gate gate;
  std::atomic<bool> entered{false};
  std::thread::id ranOn[3];
  int cancelledRuns = 0;
  {
    SideTask task({[&] {
                     ranOn[0] = std::this_thread::get_id();
                     entered = true;
                     gate.wait();
                   },
                   [&] { ranOn[1] = std::this_thread::get_id(); }, [&] { ++cancelledRuns; },
                   [&] { ranOn[2] = std::this_thread::get_id(); }});
    while (!entered) std::this_thread::sleep_for(std::chrono::microseconds(50));
    // The thread is held in piece 0: piece 1 is the caller's to run, piece
    // 2 is dropped before anyone runs it.
    task.Finish(1);
    EXPECT_EQ(ranOn[1], caller);
    EXPECT_FALSE(task.Cancel(2));
    task.Finish(2);  // does nothing for a dropped piece
    gate.open = true;
    EXPECT_TRUE(task.Cancel(0)) << "a running piece is waited for";
    task.Finish(3);
  }
  EXPECT_NE(ranOn[0], caller);
  EXPECT_EQ(cancelledRuns, 0);
  EXPECT_NE(ranOn[2], std::thread::id());
}

TEST(SideTaskTest, FinishRethrowsAndTheEndCancelsWhatIsLeft) {
  std::atomic<int> lateRuns{0};
  {
    SideTask task({[] { throw std::runtime_error("piece 0"); }, [&] { ++lateRuns; }});
    for (int twice = 0; twice < 2; ++twice) EXPECT_THROW(task.Finish(0), std::runtime_error);
    // Piece 1 is left to the thread or to the end, which cancels or waits.
  }
  EXPECT_LE(lateRuns.load(), 1);
  setWorkerCountForTesting(1);
  bool ran = false;
  {
    SideTask alone({[&] { ran = true; }});
    EXPECT_FALSE(ran) << "on one core the piece waits for Finish";
    alone.Finish(0);
    EXPECT_TRUE(ran);
  }
  bool dropped = true;
  { SideTask alone({[&] { dropped = false; }}); }
  EXPECT_TRUE(dropped) << "a piece nobody finished is dropped at the end";
  setWorkerCountForTesting(0);
}

// A forked process (a PHP worker) has none of the thread: a piece that ran
// there at the fork is not waited for, one that had not started runs, and
// the task goes without joining anything.
TEST(SideTaskTest, AForkedProcessWaitsForNothing) {
  if (workerCount() < 2) GTEST_SKIP() << "one core: no thread is started";
  Gate gate;
  std::atomic<bool> entered{false};
  auto* task = new SideTask({[&] {
                               entered = true;
                               gate.wait();
                             },
                             [] {}});
  while (!entered) std::this_thread::sleep_for(std::chrono::microseconds(50));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ran = false;
    SideTask* t = task;
    t->Finish(0);
    const bool cancelled = !t->Cancel(0);
    delete t;  // must not join the parent's thread
    SideTask fresh({[&] { ran = true; }});
    fresh.Finish(0);
    _exit(cancelled && ran ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  gate.open = true;
  delete task;
}

}  // namespace
}  // namespace platform
