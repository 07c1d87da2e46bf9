// The collocation scores both servers rank their tables by: figures worked
// out by hand, and the cases each server turns into a score of its own
// because they are no number.
#include <cmath>

#include <gtest/gtest.h>

#include "index_core/collocation_score.h"

namespace server::index {
namespace {

TEST(CollocationScoreTest, ScoresWorkedOutByHand) {
  struct Case {
    const char* why;
    double O, F, N, W, H;
    double z, mi;
  };
  const Case cases[] = {
      // p = 0.01, 1 expected in 100 window words: (3 - 1) / sqrt(0.99);
      // log2(1000 * 3 / (10 * 5)) = log2(60).
      {"above expectation", 3, 10, 1000, 100, 5, 2.010075630518424, 5.906890595608519},
      // Never in a window: one standard deviation below; no co-occurrence
      // has a logarithm of minus infinity.
      {"never beside a hit", 0, 10, 1000, 100, 5, -1.005037815259212, -INFINITY},
      // Twice the hits and twice the co-occurrences: mutual information
      // stays; the z-score grows with the evidence.
      {"twice as many hits", 6, 10, 1000, 200, 10, 2.842676218074806, 5.906890595608519},
      // Eight window words over four hits, as a legacy table of one word
      // on each side counts them.
      {"a small window", 2, 5, 1000, 8, 4, 9.824592259494874, 6.643856189774724},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(collocationZScore(c.O, c.F, c.N, c.W), c.z, 1e-12) << c.why;
    if (std::isinf(c.mi)) EXPECT_EQ(collocationMutualInformation(c.O, c.F, c.N, c.H), c.mi) << c.why;
    else EXPECT_NEAR(collocationMutualInformation(c.O, c.F, c.N, c.H), c.mi, 1e-12) << c.why;
  }
}

TEST(CollocationScoreTest, WhatIsNoNumberIsLeftToTheCaller) {
  struct Case {
    const char* why;
    double O, F, N, W, H;
    bool zFinite, miFinite;
  };
  const Case cases[] = {
      {"no words in the class", 3, 10, 0, 8, 4, false, false},
      {"a collocate that is every word", 3, 10, 10, 8, 4, false, true},
      {"a collocate of no frequency", 3, 0, 1000, 8, 4, false, false},
      {"an empty window", 3, 10, 1000, 0, 4, false, true},
      {"no hits", 3, 10, 1000, 8, 0, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::isfinite(collocationZScore(c.O, c.F, c.N, c.W)), c.zFinite) << c.why;
    EXPECT_EQ(std::isfinite(collocationMutualInformation(c.O, c.F, c.N, c.H)), c.miFinite) << c.why;
  }
}

}  // namespace
}  // namespace server::index
