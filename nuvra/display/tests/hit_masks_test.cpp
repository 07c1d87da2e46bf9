// The thinning masks: a random set drawn uniformly without replacement
// (every hit reachable however many there are) with its limits, one hit
// per text keeping text 0's first hit, and the view after a mask (sort
// order renumbered, the current hit kept or the next one taken).
#include "nuvra/display/hit_masks.h"

#include <map>
#include <numeric>

#include <gtest/gtest.h>

namespace display {
namespace {

// A mask holds 1 for a kept hit and 0 for a dropped one. The start value 0 makes the sum an int,
// so it does not wrap at 255 as the element type would.
int Kept(const std::vector<std::uint8_t>& mask) { return std::accumulate(mask.begin(), mask.end(), 0); }

TEST(RandomHitMaskTest, EverySetOfTheSizeIsEquallyLikely) {
  // The fixed seed repeats the same draws on each run, so the tolerance below does not fail by
  // chance now and then.
  std::mt19937 random(20261229);
  std::map<std::vector<std::uint8_t>, int> seen;
  const int trials = 60000;
  for (int t = 0; t < trials; ++t) {
    const auto mask = RandomHitMask(4, 2, random);
    ASSERT_EQ(Kept(mask), 2);
    ++seen[mask];
  }
  ASSERT_EQ(seen.size(), 6u) << "all six pairs of four hits";
  // Each pair is expected 10000 times, give or take 1000. The standard deviation is about 91, so
  // only a real bias gets outside the range.
  for (const auto& [mask, n] : seen) EXPECT_NEAR(n, trials / 6, trials / 6 / 10);
}

TEST(RandomHitMaskTest, HitsBeyondAFifteenBitDrawAreReached) {
  std::mt19937 random(7);
  // A 15-bit draw ends at 32767, below hits / 2 = 35000, so with one high would stay 0 instead of
  // coming near 1000.
  const int hits = 70000;
  int high = 0;
  const int trials = 2000;
  for (int t = 0; t < trials; ++t) {
    const auto mask = RandomHitMask(hits, 1, random);
    // If no entry were set, find would return the end and drawn would equal hits, which the next
    // check rejects.
    const int drawn = static_cast<int>(std::find(mask.begin(), mask.end(), 1) - mask.begin());
    ASSERT_LT(drawn, hits);
    if (drawn >= hits / 2) ++high;
  }
  EXPECT_NEAR(high, trials / 2, trials / 10);
}

TEST(RandomHitMaskTest, Limits) {
  struct Case {
    const char* why;
    int hits, count, kept;
  };
  // The number kept is the smaller of hits and count, while the mask has one entry per hit in
  // every case, even when none is kept.
  const Case cases[] = {
      {"a count equal to the hits keeps every hit", 5, 5, 5},
      {"a count above the hits keeps every hit", 5, 9, 5},
      {"a count of 0 keeps none", 5, 0, 0},
      {"no hits", 0, 3, 0},
      {"one of one", 1, 1, 1},
      {"exactly the count", 1000, 999, 999},
  };
  std::mt19937 random(1);
  for (const Case& c : cases) {
    const auto mask = RandomHitMask(c.hits, c.count, random);
    EXPECT_EQ(mask.size(), static_cast<std::size_t>(c.hits)) << c.why;
    EXPECT_EQ(Kept(mask), c.kept) << c.why;
  }
}

TEST(OnePerTextMaskTest, FirstHitOfEachText) {
  struct Case {
    const char* why;
    std::vector<int> texts;
    std::vector<std::uint8_t> mask;
  };
  // A hit is kept when its text differs from that of the hit just before it; earlier texts are not
  // remembered, so 3, 0, 3 keeps all three. The first hit has no predecessor, and a search that
  // started with 0 as the previous text would lose it for text 0.
  const Case cases[] = {
      {"text 0's first hit is kept", {0, 0, 1, 1, 1, 2}, {1, 0, 1, 0, 0, 1}},
      {"a text met again after another is kept again", {3, 0, 3}, {1, 1, 1}},
      {"one text", {4, 4, 4}, {1, 0, 0}},
      {"no hits", {}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OnePerTextMask(static_cast<int>(c.texts.size()), [&](int i) { return c.texts[i]; }), c.mask) << c.why;
}

TEST(ApplyHitMaskTest, OrderAndCurrentLine) {
  struct Case {
    const char* why;
    std::vector<std::uint8_t> mask;
    // When set, the entries with 0 are the ones kept: {1, 0, 1, 0} keeps hits 1 and 3.
    bool invert;
    std::vector<int> order;
    int current;
    int lines;
    std::vector<int> newOrder;
    int newCurrent;
  };
  const Case cases[] = {
      {"unsorted, the current hit kept", {1, 0, 1, 1}, false, {}, 2, 3, {}, 1},
      {"unsorted, the current hit dropped: the next kept", {1, 0, 0, 1}, false, {}, 1, 2, {}, 1},
      {"unsorted, nothing kept after the current: the last", {1, 1, 0, 0}, false, {}, 3, 2, {}, 1},
      {"inverted", {1, 0, 1, 0}, true, {}, 3, 2, {}, 1},
      {"sorted: display order kept, renumbered", {1, 0, 1, 1}, false, {3, 1, 0, 2}, 0, 3, {2, 0, 1}, 0},
      {"sorted: the current hit found in the new order", {1, 0, 1, 1}, false, {3, 1, 0, 2}, 3, 3, {2, 0, 1}, 2},
      {"sorted: a dropped current hit gives the next in solution order", {1, 0, 1, 1}, false, {3, 1, 0, 2}, 1, 3,
       {2, 0, 1}, 2},
      {"nothing kept", {0, 0}, false, {1, 0}, 1, 0, {}, 0},
  };
  for (const Case& c : cases) {
    const MaskedView v = ApplyHitMask(c.mask, c.invert, c.order, c.current);
    EXPECT_EQ(v.lineCount, c.lines) << c.why;
    EXPECT_EQ(v.sortOrder, c.newOrder) << c.why;
    EXPECT_EQ(v.currentLine, c.newCurrent) << c.why;
  }
}

}  // namespace
}  // namespace display
