// The distribution rule both servers count by: hits in the class of their
// text, each run of a text's hits one text of its class.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "index_core/class_counts.h"

namespace server::index {
namespace {

TEST(ClassCountsTest, HitsAndTextsPerClass) {
  struct Case {
    const char* why;
    std::vector<std::int32_t> hitTexts;  // the text of each hit, in position order
    std::vector<int> hitClasses;         // what Hit answers for each
    std::vector<std::int64_t> texts;     // per class of two
    int asked;                           // how often a text's class was asked
  };
  // Texts 0-2 in class 0, 3-4 in class 1, 5 in class 7 (none counted),
  // −1 (a hit outside every text) in none.
  const auto classOf = [](std::int32_t t) { return t < 0 ? -1 : t <= 2 ? 0 : t <= 4 ? 1 : 7; };
  const Case cases[] = {
      {"no hits", {}, {}, {0, 0}, 0},
      {"one text's hits count it once", {1, 1, 1}, {0, 0, 0}, {1, 0}, 1},
      {"texts of both classes", {0, 2, 2, 3, 4, 4}, {0, 0, 0, 1, 1, 1}, {2, 2}, 4},
      {"a class not counted, and no text", {5, 5, -1, 3}, {-1, -1, -1, 1}, {0, 1}, 3},
      {"the first hit's text 0 is asked too", {0}, {0}, {1, 0}, 1},
  };
  for (const Case& c : cases) {
    ClassCounts counts(2);
    int asked = 0;
    std::vector<int> got;
    for (std::int32_t t : c.hitTexts)
      got.push_back(counts.Hit(t, [&](std::int32_t text) {
        ++asked;
        return classOf(text);
      }));
    EXPECT_EQ(got, c.hitClasses) << c.why;
    EXPECT_EQ(counts.Texts(0), c.texts[0]) << c.why;
    EXPECT_EQ(counts.Texts(1), c.texts[1]) << c.why;
    EXPECT_EQ(asked, c.asked) << c.why;
  }
}

}  // namespace
}  // namespace server::index
