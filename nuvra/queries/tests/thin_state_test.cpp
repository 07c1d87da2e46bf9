// The too-many-hits dialog's rules, and the number checks of the random
// selection and range dialogs.
#include "nuvra/queries/thin_state.h"

#include <gtest/gtest.h>

namespace queries {
namespace {

// Checks the thinning dialog's rules by feeding ThinState user actions in sequence and reading
// back the box, the radios and the accepted result. The order of the steps matters within a test,
// because each action starts from the state the last one left. The number checks are plain
// functions and are run from tables of texts and expected answers.
TEST(ThinStateTest, FiveThousandHitsInFortyTextsWithAMaximumOfAThousand) {
  ThinState s(5000, 40, 1000, 0);
  EXPECT_EQ(s.CountText(), "1000");
  EXPECT_EQ(s.Checked(), ThinState::kFirst);
  EXPECT_TRUE(s.Enabled(ThinState::kFirst));
  EXPECT_TRUE(s.Enabled(ThinState::kRandom));
  EXPECT_TRUE(s.OkEnabled());
  int choice = -1, count = -1;
  ASSERT_TRUE(s.Accept(&choice, &count));
  EXPECT_EQ(choice, 0);
  EXPECT_EQ(count, 1000);

  // One per text: 1000 is not below 40 texts.
  s.OnePerTextClicked(true);
  EXPECT_FALSE(s.Enabled(ThinState::kFirst));
  EXPECT_FALSE(s.Enabled(ThinState::kRandom));
  EXPECT_EQ(s.Checked(), ThinState::kAll);
  EXPECT_EQ(s.WorkingCount(), 40);
  ASSERT_TRUE(s.Accept(&choice, &count));
  EXPECT_EQ(choice, 2);
}

TEST(ThinStateTest, AllWithATypedCountBelowTheAvailableMovesToFirst) {
  ThinState s(5000, 40, 1000, 0);
  s.AllClicked();
  EXPECT_EQ(s.Checked(), ThinState::kAll);
  EXPECT_EQ(s.CountText(), "5000");
  EXPECT_FALSE(s.Enabled(ThinState::kFirst));
  // 300 is below the 5000 available, so the first two radios come back on and the check leaves
  // all. Without this edit the click on random below would be ignored, as that radio was disabled.
  s.CountEdited("300");
  EXPECT_EQ(s.Checked(), ThinState::kFirst);
  EXPECT_TRUE(s.Enabled(ThinState::kRandom));
  s.RadioClicked(ThinState::kRandom);
  int choice = -1, count = -1;
  ASSERT_TRUE(s.Accept(&choice, &count));
  EXPECT_EQ(choice, 1);
  EXPECT_EQ(count, 300);
}

TEST(ThinStateTest, OnePerTextStartsFromTheRememberedChoice) {
  ThinState s(5000, 40, 10, 1);
  EXPECT_EQ(s.Avail(), 40);
  EXPECT_EQ(s.Checked(), ThinState::kFirst);
  // Reasonable with the count it had (10 below 5000 hits); the box keeps 10.
  s.OnePerTextClicked(false);
  // The working count jumps to all 5000 hits, but Accept reads the box, which is why the count
  // below is still 10.
  EXPECT_EQ(s.WorkingCount(), 5000);
  EXPECT_TRUE(s.Enabled(ThinState::kFirst));
  EXPECT_EQ(s.Checked(), ThinState::kFirst);
  int choice = -1, count = -1;
  ASSERT_TRUE(s.Accept(&choice, &count));
  EXPECT_EQ(count, 10);
}

TEST(ThinStateTest, CountsThatDisableOk) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"0", false}, {"200000", false}, {"199999", true}, {"", false}, {"-5", false},
               {"12x", false}, {" 7 ", true}, {"1", true}};
  for (const Case& c : cases) {
    // A new state for each text keeps one case from affecting the next. With 300000 hits, it is
    // the fixed limit and not the hit count that separates 199999 from 200000.
    ThinState s(300000, 10, 100, 0);
    s.CountEdited(c.text);
    EXPECT_EQ(s.OkEnabled(), c.ok) << c.text;
  }
  ThinState s(300000, 10, 100, 0);
  s.CountEdited("250000");
  int choice = 0, count = 0;
  EXPECT_FALSE(s.Accept(&choice, &count));  // ignored, the dialog stays
}

TEST(RandomCountTest, BoundsAndTheMaximum) {
  struct Case {
    const char* text;
    unsigned maximum;
    RandomCountCheck expected;
  } cases[] = {
      {"5", 10, RandomCountCheck::kOk},
      {"1000", 5000, RandomCountCheck::kOk},
      {"1001", 5000, RandomCountCheck::kOutOfRange},  // at most 1000 whatever the maximum
      {"11", 10, RandomCountCheck::kTooMany},
      {"0", 10, RandomCountCheck::kOutOfRange},
      {"1", 0, RandomCountCheck::kTooMany},          // below 1 every number is refused
      {"-1", 10, RandomCountCheck::kTooMany},        // a very large unsigned number
      {"abc", 10, RandomCountCheck::kOutOfRange},
  };
  for (const Case& c : cases) {
    unsigned v = 0;
    // The maximum is tested before the range. So 1 with a maximum of 0 is too many, while 0 with a
    // maximum of 10 passes the first test and fails the second.
    EXPECT_EQ(CheckRandomCount(c.text, c.maximum, &v), c.expected) << c.text << " of " << c.maximum;
  }
  unsigned v = 0;
  EXPECT_TRUE(CheckWordCount("100", &v));
  EXPECT_EQ(v, 100u);
  // 100 and 101 sit on either side of the upper bound, and 0 lies just under the lower one.
  EXPECT_FALSE(CheckWordCount("101", &v));
  EXPECT_FALSE(CheckWordCount("0", &v));
}

}  // namespace
}  // namespace queries
