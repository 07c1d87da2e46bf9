// index_core/tests/block_read_ahead_test.cpp
#include "index_core/block_read_ahead.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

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
