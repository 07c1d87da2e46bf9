// vostel/tests/collocation_test.cpp
//
// The collocation table over a token sequence of our own: windows that
// stop at document boundaries, a collocate counted once per hit, scores
// computed by hand, the cuts, the scores that are no numbers, and the
// table's life (a failed build leaves none).
#include "vostel/collocation.h"

#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "platform/format.h"
#include "vostel/server_log.h"
#include "vostel/tests/vostel_fixture.h"

namespace vostel {
namespace {

using testing::Hit;
using testing::ScratchDir;
using testing::u16;
using testing::u8;

// Tokens: a word, "" (markup: no word) or "|" (the end of a document).
class TokenSource : public CollocationSource {
 public:
  std::vector<std::u16string> tokens;
  std::map<std::u16string, std::int64_t> frequencies;
  std::int64_t words = 1000;
  int abortAfter = -1;  // polls before the host asks to stop
  int frequencyLookups = 0;

  std::optional<std::u16string> CollocateOf(std::int64_t token, bool& boundary) override {
    const std::u16string& t = tokens.at(static_cast<std::size_t>(token));
    boundary = t == u"|";
    if (t.empty() || boundary) return std::nullopt;
    return t;
  }
  std::int64_t TokenCount() override { return static_cast<std::int64_t>(tokens.size()); }
  std::int64_t Frequency(std::u16string_view w) override {
    ++frequencyLookups;
    auto it = frequencies.find(std::u16string(w));
    return it == frequencies.end() ? 0 : it->second;
  }
  std::int64_t WordCount() override { return words; }
  bool Aborted() override { return abortAfter >= 0 && abortAfter-- == 0; }
};

class CollocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 0 a, 1 x, 2 b, 3 x, 4 c, 5 x, 6 b, 7 |, 8 x, 9 b
    source_.tokens = {u"a", u"x", u"b", u"x", u"c", u"x", u"b", u"|", u"x", u"b"};
    source_.frequencies = {{u"a", 10}, {u"b", 20}, {u"c", 5}, {u"x", 40}};
    // The hits of x, each of one word: the following token is the next.
    std::vector<Hit> hits;
    for (int t : {1, 3, 5, 8}) hits.push_back({2, t, 10 * t, 1, 0, 1, 0, t + 1});
    testing::writeHits(file(), hits);
    table_.options.maximum = 100;
    table_.options.threshold = 4.5;
  }
  std::filesystem::path file() const { return scratch_ / "hits.tvq"; }
  std::int64_t build(int method, std::int32_t left = 1, std::int32_t right = 1,
                     std::u16string_view except = u"x") {
    return table_.Build(
        source_, file(),
        [=](const HitRecord&, std::int32_t& l, std::int32_t& r) {
          l = left;
          r = right;
          return true;
        },
        [=](std::u16string_view w) { return w != except; }, method, log_);
  }
  std::string entries() const {
    std::string s;
    for (std::int64_t i = 0; i < table_.size(); ++i) {
      const CollocateRecord* r = table_.Entry(i);
      s += platform::format8("{%s} %d %f;", u8(r->word), r->count, r->score);
    }
    return s;
  }

  ScratchDir scratch_;
  TokenSource source_;
  ServerLog log_;
  CollocationTable table_;
};

TEST_F(CollocationTest, ScoresComputedByHand) {
  // Windows of one word either side; the last hit's left window ends at
  // the boundary before it, yet T counts it: T = 4 × 2, H = 4, N = 1000.
  // b: 4 hits, c: 2, a: 1.
  EXPECT_EQ(build(0), 3);
  EXPECT_EQ(entries(), "{c} 2 9.824592;{b} 4 9.697464;{a} 1 3.269078;");
  table_.Free();
  EXPECT_EQ(build(1), 3);
  EXPECT_EQ(entries(), "{c} 2 6.643856;{b} 4 5.643856;{a} 1 4.643856;");
  table_.Free();
  EXPECT_EQ(build(7), 3);  // any other method: the frequency
  EXPECT_EQ(entries(), "{b} 4 20.000000;{a} 1 10.000000;{c} 2 5.000000;");
}

TEST_F(CollocationTest, ACollocateCountsOncePerHit) {
  // Two words either side, x counted too: the hit at token 3 sees x at 1
  // and at 5, and counts it once.
  EXPECT_EQ(build(7, 2, 2, u"nothing"), 4);
  std::map<std::string, std::int64_t> counts;
  for (std::int64_t i = 0; i < table_.size(); ++i)
    counts[u8(table_.Entry(i)->word)] = table_.Entry(i)->count;
  // x: hits 1 (x at 3), 3 (x at 1 and 5: once), 5 (x at 3), 8 (none
  // across the boundary, none after the end).
  EXPECT_EQ(counts["x"], 3);
  EXPECT_EQ(counts["b"], 4);
  EXPECT_EQ(counts["c"], 2);
  EXPECT_EQ(counts["a"], 1);
}

TEST_F(CollocationTest, CutsAndTheMinimumCount) {
  // By score: 9.82 and 9.70 pass 4.5, 3.27 does not.
  table_.options.cutKind = 1;
  EXPECT_EQ(build(0), 2);
  table_.Free();
  table_.options.threshold = 9.7;
  EXPECT_EQ(build(0), 1);
  table_.Free();
  // By number.
  table_.options.cutKind = 0;
  table_.options.maximum = 2;
  EXPECT_EQ(build(0), 2);
  table_.Free();
  // Collocates at or below the minimum count are dropped, and their
  // frequencies never looked up.
  table_.options.maximum = 100;
  table_.options.minimumCount = 1;
  source_.frequencyLookups = 0;
  EXPECT_EQ(build(0), 2);
  EXPECT_EQ(source_.frequencyLookups, 2);
  EXPECT_EQ(entries(), "{c} 2 9.824592;{b} 4 9.697464;");
}

TEST_F(CollocationTest, ScoresThatAreNoNumbers) {
  // Each would be inf or NaN: no words in the class (N = 0), p of 1 or
  // more, a collocate of frequency 0, an empty window total.
  EXPECT_EQ(CollocationTable::Score(0, 3, 10, 0, 8, 4), -1000);
  EXPECT_EQ(CollocationTable::Score(0, 3, 10, 10, 8, 4), -1000);
  EXPECT_EQ(CollocationTable::Score(0, 3, 20, 10, 8, 4), -1000);
  EXPECT_EQ(CollocationTable::Score(1, 3, 0, 1000, 8, 4), -1000);
  EXPECT_EQ(CollocationTable::Score(0, 3, 10, 1000, 0, 4), -1000);
  EXPECT_EQ(CollocationTable::Score(1, 3, 10, 0, 8, 4), -1000);
  EXPECT_EQ(CollocationTable::Score(1, 0, 10, 1000, 8, 4), -1000);
  // In a table they sort last, in the order they were met.
  source_.words = 0;
  source_.frequencies[u"a"] = 0;
  EXPECT_EQ(build(0), 3);
  EXPECT_EQ(entries(), "{a} 1 -1000.000000;{b} 4 -1000.000000;{c} 2 -1000.000000;");
}

TEST_F(CollocationTest, OneTableAtATime) {
  EXPECT_EQ(build(0), 3);
  EXPECT_EQ(build(0), -1);  // a table exists: it is kept
  EXPECT_EQ(table_.size(), 3);
  table_.Free();
  EXPECT_FALSE(table_.exists());
  // A missing solution or an abort leaves no table behind.
  std::filesystem::remove(file());
  EXPECT_EQ(build(0), -1);
  EXPECT_FALSE(table_.exists());
  SetUp();
  source_.abortAfter = 1;
  EXPECT_EQ(build(0), -1);
  EXPECT_FALSE(table_.exists());
  EXPECT_EQ(build(0), 3);
  EXPECT_EQ(table_.Entry(3), nullptr);
  EXPECT_EQ(table_.Entry(-1), nullptr);
}

TEST_F(CollocationTest, BucketsOfTheFirstTwoUnits) {
  EXPECT_EQ(CollocationTable::Bucket(u""), 0);
  EXPECT_EQ(CollocationTable::Bucket(u"a"), 1);
  EXPECT_EQ(CollocationTable::Bucket(u"ab"), 1 + 32 * 2);
  // Long words and words that share a bucket stay apart.
  source_.tokens = {std::u16string(250, u'q'), u"x", std::u16string(201, u'q'), u"|", u"ab", u"x", u"Ab"};
  std::vector<Hit> hits = {{2, 1, 10, 1, 0, 1, 0, 2}, {2, 5, 50, 1, 0, 1, 0, 6}};
  testing::writeHits(file(), hits);
  source_.frequencies[u"ab"] = 3;
  source_.frequencies[u"Ab"] = 2;
  EXPECT_EQ(build(7), 3);
  EXPECT_EQ(entries().substr(0, 22), "{ab} 1 3.000000;{Ab} 1");
  // Both long words are the same 200 units.
  std::int64_t longCount = 0;
  for (std::int64_t i = 0; i < table_.size(); ++i)
    if (table_.Entry(i)->word.size() == CollocationTable::kMaxWord) longCount = table_.Entry(i)->count;
  EXPECT_EQ(longCount, 1);
}

}  // namespace
}  // namespace vostel
