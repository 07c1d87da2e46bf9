#include "nuvra_daemon/server_pool.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace nuvra_daemon {
namespace {

using namespace std::chrono_literals;

// A server that notices being held by two at once.
struct FakeServer {
  std::atomic<int> holders{0};
  int id = 0;
};

struct Opens {
  std::atomic<int> calls{0};
  std::atomic<bool> fail{false};
  ServerPool<FakeServer>::Opener opener() {
    return [this]() -> std::unique_ptr<FakeServer> {
      const int n = ++calls;
      std::this_thread::sleep_for(5ms);  // an open takes a while
      if (fail) return nullptr;
      auto s = std::make_unique<FakeServer>();
      s->id = n;
      return s;
    };
  }
};

TEST(ServerPoolTest, ALoneCallerKeepsTheFirstServerAndOpensNoOther) {
  Opens opens;
  ServerPool<FakeServer> pool(std::make_unique<FakeServer>(), opens.opener(), 8);
  for (int i = 0; i < 100; ++i) {
    const auto lease = pool.acquire(static_cast<std::size_t>(i % 3));
    EXPECT_EQ(lease.number, 0u);
    EXPECT_EQ(lease.server->id, 0);
    pool.release(lease);
  }
  EXPECT_EQ(pool.size(), 1u);
  EXPECT_EQ(opens.calls, 0);
}

// Callers that hold their servers for a while, more of them than the
// limit: the pool grows to the limit and no further, and no server is ever
// held by two at once.
TEST(ServerPoolTest, BusyServersMakeThePoolGrowToItsLimitAndNeverShareAServer) {
  Opens opens;
  ServerPool<FakeServer> pool(std::make_unique<FakeServer>(), opens.opener(), 4);
  std::atomic<int> shared{0}, served{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 12; ++t)
    callers.emplace_back([&, t] {
      std::size_t last = 0;
      for (int i = 0; i < 40; ++i) {
        const auto lease = pool.acquire(last);
        last = lease.number;
        if (++lease.server->holders != 1) ++shared;
        std::this_thread::sleep_for(std::chrono::microseconds(200 + 50 * t));
        --lease.server->holders;
        pool.release(lease);
        ++served;
      }
    });
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(shared, 0);
  EXPECT_EQ(served, 12 * 40);
  EXPECT_EQ(pool.size(), 4u);
  EXPECT_EQ(opens.calls, 3);
}

TEST(ServerPoolTest, AFailedOpenEndsTheGrowthAndTheWaitersShareTheOpenServer) {
  Opens opens;
  opens.fail = true;
  ServerPool<FakeServer> pool(std::make_unique<FakeServer>(), opens.opener(), 8);
  const auto held = pool.acquire(0);
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    const auto lease = pool.acquire(0);
    got = true;
    EXPECT_EQ(lease.number, 0u);
    pool.release(lease);
  });
  // The open fails; the waiter waits on for the held server.
  while (opens.calls == 0) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(got);
  pool.release(held);
  waiter.join();
  EXPECT_TRUE(got);
  // Never tried again.
  const auto a = pool.acquire(0);
  std::thread second([&] { pool.release(pool.acquire(0)); });
  std::this_thread::sleep_for(30ms);
  pool.release(a);
  second.join();
  EXPECT_EQ(opens.calls, 1);
  EXPECT_EQ(pool.size(), 1u);
}

TEST(ServerPoolTest, ACallerGetsTheServerItUsedLastWhenThatIsIdle) {
  Opens opens;
  ServerPool<FakeServer> pool(std::make_unique<FakeServer>(), opens.opener(), 8);
  // Two held at once: a second server opens for the second caller.
  const auto first = pool.acquire(0);
  ServerPool<FakeServer>::Lease second;
  std::thread t([&] { second = pool.acquire(0); });
  t.join();
  ASSERT_EQ(second.number, 1u);
  pool.release(first);
  pool.release(second);
  EXPECT_EQ(pool.acquire(1).number, 1u) << "the preferred one, though 0 is idle too";
  EXPECT_EQ(pool.acquire(1).number, 0u) << "another when the preferred one is busy";
}

}  // namespace
}  // namespace nuvra_daemon
