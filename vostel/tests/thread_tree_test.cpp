// vostel/tests/thread_tree_test.cpp
#include "vostel/thread_tree.h"

#include <gtest/gtest.h>

namespace vostel {
namespace {

// Texts 0, 1 and 2; entity 3 is included in text 2 at offset 50 (word 5),
// entity 4 in entity 3 at offset 7 (word 2), entity 5 in text 2 at 80.
ThreadTree sample() {
  std::vector<TextEntity> e(6);
  e[3].parent = 2;
  e[3].attachOffset = 50;
  e[3].attachWord = 5;
  e[4].parent = 3;
  e[4].attachOffset = 7;
  e[4].attachWord = 2;
  e[5].parent = 2;
  e[5].attachOffset = 80;
  e[5].attachWord = 9;
  ThreadTree t;
  t.assign(std::move(e));
  return t;
}

TEST(ThreadTreeTest, PointsOrderByTheThreadTree) {
  const ThreadTree t = sample();
  const struct {
    std::int32_t ta, a, tb, b;
    int order;
  } cases[] = {
      {2, 10, 2, 20, -1},  // one thread: by offset
      {2, 20, 2, 20, 0},
      {0, 999, 1, 0, -1},  // two texts: the lower thread first
      {1, 0, 0, 999, 1},
      {3, 0, 2, 40, 1},    // entity 3 sits at 50 in text 2
      {3, 999, 2, 60, -1},
      {3, 5, 2, 50, 0},    // at its attachment point
      {4, 0, 3, 6, 1},     // 4 at 7 in 3
      {4, 0, 2, 49, 1},    // 4 in 3 in 2: at 50
      {4, 0, 2, 51, -1},
      {5, 0, 4, 0, 1},     // 5 at 80 in 2, 4 at 50 in 2
      {4, 100, 5, 0, -1},
      {3, 0, 1, 0, 1},     // inside text 2, after text 1
      {4, 0, 0, 0, 1},
      {9, 0, 2, 0, 1},     // outside the table: a text of its own
  };
  for (const auto& c : cases) {
    const int got = t.compareOffsets(c.ta, c.a, c.tb, c.b);
    EXPECT_EQ(got < 0 ? -1 : (got > 0 ? 1 : 0), c.order)
        << "(" << c.ta << "," << c.a << ") vs (" << c.tb << "," << c.b << ")";
    const int back = t.compareOffsets(c.tb, c.b, c.ta, c.a);
    EXPECT_EQ(back < 0 ? -1 : (back > 0 ? 1 : 0), -c.order);
  }
  // Word numbers order over the words at the attachment points.
  EXPECT_LT(t.compareWords(4, 0, 2, 6), 0);
  EXPECT_GT(t.compareWords(4, 0, 2, 4), 0);
}

// A damaged table whose parent chain loops (3 in 2, 2 in 1, 1 in 3) still
// orders every pair, and each answer comes: the chain is followed while it
// descends, so 3 sits at 7 in 2 and 2 at 10 in 1, and 1, whose parent is
// numbered above it, counts as a text of its own.
TEST(ThreadTreeTest, ALoopingParentChainEnds) {
  std::vector<TextEntity> e(4);
  e[1].parent = 3;
  e[1].attachOffset = 40;
  e[2].parent = 1;
  e[2].attachOffset = 10;
  e[2].attachWord = 3;
  e[3].parent = 2;
  e[3].attachOffset = 7;
  e[3].attachWord = 2;
  ThreadTree t;
  t.assign(std::move(e));
  const struct {
    std::int32_t ta, a, tb, b;
    int order;
  } cases[] = {
      {3, 0, 1, 0, 1},    // 3 in 2 in 1: at 10
      {3, 0, 1, 10, 0},
      {3, 99, 1, 11, -1},
      {3, 0, 2, 8, -1},   // 3 at 7 in 2
      {3, 0, 2, 7, 0},
      {2, 0, 1, 5, 1},    // 2 at 10 in 1
      {1, 0, 0, 999, 1},  // 1 a text of its own, after text 0
      {3, 0, 0, 999, 1},  // and all below it
  };
  for (const auto& c : cases) {
    const int got = t.compareOffsets(c.ta, c.a, c.tb, c.b);
    EXPECT_EQ(got < 0 ? -1 : (got > 0 ? 1 : 0), c.order)
        << "(" << c.ta << "," << c.a << ") vs (" << c.tb << "," << c.b << ")";
    const int back = t.compareOffsets(c.tb, c.b, c.ta, c.a);
    EXPECT_EQ(back < 0 ? -1 : (back > 0 ? 1 : 0), -c.order);
  }
  EXPECT_EQ(t.compareWords(3, 0, 1, 3), 0) << "3 in 2 at word 2, 2 in 1 at word 3";
  EXPECT_LT(t.compareWords(3, 5, 1, 4), 0);
}

}  // namespace
}  // namespace vostel
