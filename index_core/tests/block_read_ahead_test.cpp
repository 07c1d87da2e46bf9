// index_core/tests/block_read_ahead_test.cpp
#include "index_core/block_read_ahead.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "index_core/boot_report.h"

namespace {

using server::index::BlockReadAhead;

// Blocks are filled with their number; block 13 cannot be read; block 1
// waits until released, so a test can hold a helper busy.
class Blocks {
 public:
  BlockReadAhead::ThreadFiller filler() {
    return [this](std::int32_t b, std::span<unsigned char> out) {
      if (b == 1) {
        std::unique_lock<std::mutex> lock(mutex_);
        busy_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
      }
      ++filled_;
      if (b == 13) return false;
      for (auto& byte : out) byte = static_cast<unsigned char>(b);
      return true;
    };
  }
  void waitBusy() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return busy_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  int filled() const { return filled_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false;
  bool released_ = false;
  std::atomic<int> filled_{0};
};

TEST(BlockReadAheadTest, HandsOverWhatItInflatedAndLeavesTheRestToTheReader) {
  Blocks blocks;
  BlockReadAhead ahead(16, 1, [&] { return blocks.filler(); });
  const std::int32_t first[] = {1, 2, 13};
  ahead.Request(first);
  blocks.waitBusy();  // the one helper holds block 1; 2 and 13 wait
  platform::BlockBytes into;
  EXPECT_FALSE(ahead.Take(2, into)) << "not started: the reader inflates it itself";
  EXPECT_FALSE(ahead.Has(2));
  EXPECT_FALSE(ahead.Take(7, into)) << "never asked for";
  blocks.release();
  ASSERT_TRUE(ahead.Take(1, into)) << "waits for the helper";
  EXPECT_EQ(std::vector<unsigned char>(into.begin(), into.end()), std::vector<unsigned char>(16, 1));
  EXPECT_FALSE(ahead.Has(1)) << "taken once";
  // Block 13 cannot be read: the reader is told to read it.
  while (blocks.filled() < 2) std::this_thread::yield();
  EXPECT_FALSE(ahead.Take(13, into));
  EXPECT_EQ(ahead.Inflated(), 1u);
}

TEST(BlockReadAheadTest, HoldsAtMostItsCapacity) {
  Blocks blocks;
  blocks.release();
  BlockReadAhead ahead(8, 1, [&] { return blocks.filler(); });
  ASSERT_EQ(ahead.Capacity(), 8u);
  std::vector<std::int32_t> many;
  for (std::int32_t b = 100; b < 120; ++b) many.push_back(b);
  ahead.Request(many);
  int held = 0;
  for (std::int32_t b : many) held += ahead.Has(b) ? 1 : 0;
  EXPECT_EQ(held, 8) << "the requests beyond the capacity are refused";
  platform::BlockBytes into;
  for (std::int32_t b = 100; b < 108; ++b) {
    ASSERT_TRUE(ahead.Take(b, into) || !ahead.Has(b));
  }
  // Taking made room again.
  const std::int32_t next[] = {108};
  ahead.Request(next);
  EXPECT_TRUE(ahead.Has(108));
}

// A forked child (a PHP worker that closes the server its parent opened)
// has none of the parent's helpers: destroying its copy of a read-ahead
// whose helper was busy at the fork ends at once, also after the child
// started helpers of its own (which get the parent's thread handles
// again), and leaves those to be stopped by their own read-ahead.
TEST(BlockReadAheadTest, AForkedChildDestroysItsCopyWithoutTheHelpers) {
  Blocks blocks;
  auto* ahead = new BlockReadAhead(16, 2, [&] { return blocks.filler(); });
  const std::int32_t first[] = {1, 2};
  ahead->Request(first);
  blocks.waitBusy();  // one helper is inside block 1 ...
  while (ahead->Inflated() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // ... the other back waiting for work
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Blocks mine;
    auto* own = new BlockReadAhead(16, 1, [&] { return mine.filler(); });
    const std::int32_t some[] = {2};
    own->Request(some);
    platform::BlockBytes bytes;
    (void)own->Take(2, bytes);  // from its helper, or inflated here
    delete ahead;
    delete own;
    ::_exit(0);
  }
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 600 && done == 0; ++i) {
    done = ::waitpid(child, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (done == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  EXPECT_EQ(done, child) << "the child still waits for the parent's helper";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  blocks.release();
  platform::BlockBytes into;
  EXPECT_TRUE(ahead->Take(1, into));
  EXPECT_TRUE(ahead->Take(2, into));
  delete ahead;  // the parent's own helpers are stopped and joined
}

TEST(BlockReadAheadTest, WithoutHelpersNothingIsReadAhead) {
  Blocks blocks;
  BlockReadAhead ahead(8, 0, [&] { return blocks.filler(); });
  const std::int32_t some[] = {3, 4};
  ahead.Request(some);
  EXPECT_FALSE(ahead.Has(3));
  platform::BlockBytes into;
  EXPECT_FALSE(ahead.Take(3, into));
  EXPECT_EQ(blocks.filled(), 0);
}

}  // namespace

// Work whose read errors are dropped (a block read ahead, a piece read
// again by the caller) must not throw the program's form of the error: the
// server's is a pointer that only its catcher deletes, and a dropped one
// leaked. Only the guarded thread, and only while guarded, throws the plain
// error.
TEST(PlainReadErrorsTest, OnlyTheGuardedThreadThrowsThePlainError) {
  struct PointerFailure final : server::index::ReadFailure {
   protected:
    void fail(std::u16string_view) const override { throw new int(7); }
  } failure;
  auto thrown = [&]() -> std::string {
    try {
      failure.raise(u"damaged");
    } catch (const server::index::IndexReadError& e) {
      return e.message() == u"damaged" ? "plain" : "plain, wrong message";
    } catch (int* p) {
      delete p;
      return "program";
    }
    return "none";
  };
  EXPECT_EQ(thrown(), "program");
  {
    const server::index::PlainReadErrors outer;
    EXPECT_EQ(thrown(), "plain");
    { const server::index::PlainReadErrors inner; }
    EXPECT_EQ(thrown(), "plain") << "an inner guard leaves the outer in force";
    std::string other;
    std::thread([&] { other = thrown(); }).join();
    EXPECT_EQ(other, "program") << "another thread keeps the program's form";
  }
  EXPECT_EQ(thrown(), "program");
}
