// platform/tests/large_array_test.cpp
#include "platform/large_array.h"

#include <cstdint>
#include <new>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(LargeArrayTest, LargeBlocksAreAlignedToHugePagesAndHoldTheirValues) {
  // With four-byte elements these are 40 bytes, 4 MiB, and 12 MiB plus 20 bytes; the last is no
  // multiple of 2 MiB. Alignment is checked only from kLargeBytes up.
  for (std::size_t n : {std::size_t{10}, std::size_t{1} << 20, (std::size_t{3} << 20) + 5}) {
    LargeVector<std::uint32_t> v(n, 7);
    v.back() = 9;
    if (n * sizeof(std::uint32_t) >= LargeArrayAllocator<std::uint32_t>::kLargeBytes) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % (std::size_t{2} << 20), 0u) << n;
    }
    EXPECT_EQ(v.front(), 7u);
    EXPECT_EQ(v.back(), 9u);
    v.resize(2 * n, 1);  // moves to a larger block, values kept
    EXPECT_EQ(v[n - 1], 9u);
    EXPECT_EQ(v[2 * n - 1], 1u);
  }
}

TEST(LargeArrayTest, ASizeThatCannotBeCountedInBytesThrowsBadAlloc) {
  LargeArrayAllocator<std::uint64_t> a;
  // A quarter of the largest size_t, times eight bytes, is about twice what size_t can hold, so an
  // unchecked product would wrap around.
  EXPECT_THROW((void)a.allocate(static_cast<std::size_t>(-1) / 4), std::bad_alloc);
}

}  // namespace
}  // namespace platform
