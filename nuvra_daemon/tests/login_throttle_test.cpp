#include "nuvra_daemon/login_throttle.h"

#include <atomic>
#include <condition_variable>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system.h"

namespace nuvra_daemon {
namespace {

using namespace std::chrono_literals;

LoginThrottle::Settings settings(std::chrono::milliseconds delay, int steady = 3,
                                 std::chrono::milliseconds longest = 10s) {
  LoginThrottle::Settings s;
  s.delay = delay;
  s.steadyFailures = steady;
  s.longest = longest;
  return s;
}

TEST(LoginThrottleTest, ThePauseGrowsWithRecentFailures) {
  const LoginThrottle t(settings(100ms, 3, 1000ms));
  const std::pair<int, long long> table[] = {{0, 0}, {1, 100}, {3, 100}, {4, 200}, {5, 400}, {6, 800}, {7, 1000}, {40, 1000}};
  for (const auto& [failures, ms] : table) EXPECT_EQ(t.delayAfter(failures).count(), ms) << failures;
}

// Failed guesses at one user from many addresses, or at many users from
// one address, take turns: together they last at least their pauses one
// after the other, as they would on one connection.
TEST(LoginThrottleTest, ParallelFailuresAreNoFasterThanSerialOnes) {
  for (bool sameUser : {true, false}) {
    SCOPED_TRACE(sameUser ? "one user, many addresses" : "many users, one address");
    LoginThrottle t(settings(60ms, 100));
    constexpr int kGuesses = 8;
    const double t0 = platform::steadySeconds();
    std::vector<std::thread> guessers;
    std::atomic<int> granted{0};
    for (int i = 0; i < kGuesses; ++i)
      guessers.emplace_back([&, i] {
        const std::string other = std::to_string(i);
        LoginThrottle::Turn turn(t, sameUser ? "anna" : "user" + other, sameUser ? "10.0.0." + other : "10.0.0.1");
        if (!turn.granted()) return;
        ++granted;
        (void)turn.finish(false);
      });
    for (std::thread& g : guessers) g.join();
    EXPECT_EQ(granted.load(), kGuesses);
    EXPECT_GE(platform::steadySeconds() - t0, kGuesses * 0.060 * 0.95);
    if (sameUser) {
      EXPECT_EQ(t.failuresOfUser("anna"), kGuesses);
    } else {
      EXPECT_EQ(t.failuresOfAddress("10.0.0.1"), kGuesses);
    }
  }
}

// Attempts of different users from different addresses hold their turns
// at the same time.
TEST(LoginThrottleTest, UnrelatedAttemptsDoNotWaitForEachOther) {
  LoginThrottle t(settings(1s));
  constexpr int kAttempts = 4;
  std::mutex m;
  std::condition_variable all;
  int holding = 0;
  bool together = true;
  std::vector<std::thread> threads;
  for (int i = 0; i < kAttempts; ++i)
    threads.emplace_back([&, i] {
      LoginThrottle::Turn turn(t, "user" + std::to_string(i), "10.0.1." + std::to_string(i));
      ASSERT_TRUE(turn.granted());
      std::unique_lock<std::mutex> lock(m);
      ++holding;
      all.notify_all();
      if (!all.wait_for(lock, 60s, [&] { return holding == kAttempts; })) together = false;
      lock.unlock();
      (void)turn.finish(true);
    });
  for (std::thread& th : threads) th.join();
  EXPECT_TRUE(together) << "every turn was held at once";
}

TEST(LoginThrottleTest, ASuccessClearsTheUserButNotTheAddress) {
  LoginThrottle t(settings(1ms));
  for (int i = 0; i < 3; ++i) {
    LoginThrottle::Turn turn(t, "anna", "10.0.0.9");
    ASSERT_TRUE(turn.granted());
    const LoginThrottle::Turn::Outcome o = turn.finish(false);
    EXPECT_EQ(o.failures, i + 1);
  }
  EXPECT_EQ(t.failuresOfUser("anna"), 3);
  {
    LoginThrottle::Turn turn(t, "anna", "10.0.0.9");
    ASSERT_TRUE(turn.granted());
    (void)turn.finish(true);
  }
  EXPECT_EQ(t.failuresOfUser("anna"), 0);
  EXPECT_EQ(t.failuresOfAddress("10.0.0.9"), 3) << "a guesser's own account does not wipe the address";
  // A message that named nobody counts against its address only.
  {
    LoginThrottle::Turn turn(t, "", "10.0.0.9");
    ASSERT_TRUE(turn.granted());
    (void)turn.finish(false);
  }
  EXPECT_EQ(t.failuresOfAddress("10.0.0.9"), 4);
  EXPECT_EQ(t.failuresOfUser(""), 0);
}

// An attempt that would wait past the longest wait is not checked, and
// failures are forgotten after a while.
TEST(LoginThrottleTest, LongWaitsGiveUpAndOldFailuresAreForgotten) {
  LoginThrottle::Settings s = settings(2s);
  s.longestWait = 100ms;
  s.memory = 0s;
  LoginThrottle t(s);
  std::atomic<bool> holding{false};
  std::thread first([&] {
    LoginThrottle::Turn turn(t, "anna", "10.0.0.1");
    ASSERT_TRUE(turn.granted());
    holding = true;
    (void)turn.finish(false);  // holds the turn through a 2 s pause
  });
  while (!holding) std::this_thread::sleep_for(1ms);
  {
    LoginThrottle::Turn second(t, "anna", "10.0.0.2");
    EXPECT_FALSE(second.granted());
  }
  first.join();
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(t.failuresOfUser("anna"), 0) << "forgotten";
}

}  // namespace
}  // namespace nuvra_daemon
