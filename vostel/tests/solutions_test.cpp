// vostel/tests/solutions_test.cpp
#include "vostel/solutions.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <set>

#include <gtest/gtest.h>

#include "vostel/server_log.h"
#include "vostel/tests/vostel_fixture.h"

namespace vostel {
namespace {

using testing::Hit;
using testing::numberedHits;
using testing::readHits;
using testing::ScratchDir;
using testing::writeHits;

class SolutionsTest : public ::testing::Test {
 protected:
  SolutionsTest() : table_(dir_.path(), log_) { EXPECT_TRUE(log_.open(dir_ / "syslog.txt")); }
  std::string logText() { return testing::readBytes(dir_ / "syslog.txt"); }

  ScratchDir dir_;
  ServerLog log_;
  SolutionTable table_;
};

TEST_F(SolutionsTest, NamesThatMayBecomeFileNames) {
  for (const char* good : {"q1", "hq000000", "a.b", "A_b-9", "x2345678901"})
    EXPECT_TRUE(isValidSolutionName(good)) << good;
  for (const char* bad : {"", ".", "..", "a..b", "../x", "a/b", "a\\b", "x23456789012", "q 1",
                          "q\x01", "\xE9t\xE9", "a*"})
    EXPECT_FALSE(isValidSolutionName(bad)) << bad;
  EXPECT_FALSE(table_.ReserveSolution("../etc"));
  EXPECT_EQ(table_.EntriesInUse(), 0);
}

TEST_F(SolutionsTest, FortyNamesFitAndTheFortyFirstIsRefused) {
  for (int i = 0; i < SolutionTable::kEntries; ++i)
    ASSERT_TRUE(table_.ReserveSolution("q" + std::to_string(i)));
  EXPECT_TRUE(table_.ReserveSolution("q7"));  // a name already there
  EXPECT_FALSE(table_.ReserveSolution("q40"));
  EXPECT_FALSE(table_.OpenSavedSolution("q40"));
  // REMOVE frees an entry and deletes its file.
  writeHits(table_.FilePath("q3"), numberedHits(2, 1));
  EXPECT_TRUE(table_.RemoveSolution("q3"));
  EXPECT_FALSE(std::filesystem::exists(table_.FilePath("q3")));
  EXPECT_FALSE(table_.SolutionPath("q3"));
  EXPECT_TRUE(table_.ReserveSolution("q40"));
  EXPECT_FALSE(table_.RemoveSolution("nothere"));
}

TEST_F(SolutionsTest, QueryNamesSkipFilesThatExistAndAreCreatedPrivately) {
  std::atomic<std::int64_t> counter{0};
  EXPECT_EQ(table_.NewQueryName(counter), "hq000000");
  writeHits(table_.FilePath("hq000001"), {});  // a leftover file
  EXPECT_EQ(table_.NewQueryName(counter), "hq000002");
  EXPECT_EQ(table_.NewQueryName(counter), "hq000003");
  struct stat st {};
  ASSERT_EQ(::stat(table_.FilePath("hq000000").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_FALSE(table_.SolutionPath("hq000000"));  // not entered in the table
}

TEST_F(SolutionsTest, CountsOpenedAndForgottenSolutions) {
  writeHits(table_.FilePath("s"), numberedHits(10, 4));  // threads 0 0 0 0 1 1 1 1 2 2
  std::int64_t texts = -1;
  EXPECT_EQ(table_.CountSolution("s", texts), 0);  // not in the table
  EXPECT_EQ(texts, 0);
  EXPECT_NE(logText().find("Can't open "), std::string::npos);
  EXPECT_EQ(table_.OpenSavedSolution("s"), 10);
  EXPECT_EQ(table_.CountSolution("s", texts), 10);
  EXPECT_EQ(texts, 3);
  // A thread that comes back counts again.
  writeHits(table_.FilePath("t"), {{1}, {2}, {1}});
  ASSERT_TRUE(table_.ReserveSolution("t"));
  EXPECT_EQ(table_.CountSolution("t", texts), 3);
  EXPECT_EQ(texts, 3);
  // Empty and missing files open nothing.
  writeHits(table_.FilePath("e"), {});
  EXPECT_EQ(table_.OpenSavedSolution("e"), 0);
  EXPECT_EQ(table_.OpenSavedSolution("none"), 0);
  // LOGOUT deletes the files of entries that are not permanent.
  table_.ForgetSolutions();
  EXPECT_TRUE(std::filesystem::exists(table_.FilePath("s")));
  EXPECT_FALSE(std::filesystem::exists(table_.FilePath("t")));
  EXPECT_TRUE(table_.RemoveSolution("s"));
  EXPECT_TRUE(std::filesystem::exists(table_.FilePath("s")));  // permanent: kept
}

TEST_F(SolutionsTest, SelectHitsCopiesTheNumberedRecords) {
  const auto hits = numberedHits(8, 3);
  writeHits(dir_ / "src.tvq", hits);
  const std::int32_t numbers[] = {5, 5, 7, 8, -1, 100, 0};
  const CopyResult r = SelectHits(dir_ / "src.tvq", dir_ / "dst.tvq", numbers, log_);
  EXPECT_EQ(r.written, 4);
  EXPECT_EQ(r.texts, 3);  // threads 1 1 2 0
  EXPECT_EQ(readHits(dir_ / "dst.tvq"), (std::vector<Hit>{hits[5], hits[5], hits[7], hits[0]}));
  const std::int32_t twice[] = {5, 5};
  EXPECT_EQ(SelectHits(dir_ / "src.tvq", dir_ / "dst.tvq", twice, log_).texts, 1);
  // An empty list leaves an empty target; a missing source has no hits,
  // so the target is empty and both counts are 0.
  EXPECT_EQ(SelectHits(dir_ / "src.tvq", dir_ / "dst.tvq", {}, log_).written, 0);
  EXPECT_TRUE(readHits(dir_ / "dst.tvq").empty());
  const CopyResult none = SelectHits(dir_ / "nothing.tvq", dir_ / "x.tvq", twice, log_);
  EXPECT_EQ(none.written, 0);
  EXPECT_EQ(none.texts, 0);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "x.tvq"));
  EXPECT_TRUE(readHits(dir_ / "x.tvq").empty());
  // A target that cannot be written is a failure.
  EXPECT_EQ(SelectHits(dir_ / "src.tvq", dir_ / "no" / "such" / "dir.tvq", twice, log_).written, -1);
  // Copying a solution onto itself reads the old contents.
  const std::int32_t first[] = {0, 1};
  EXPECT_EQ(SelectHits(dir_ / "src.tvq", dir_ / "src.tvq", first, log_).written, 2);
  EXPECT_EQ(readHits(dir_ / "src.tvq"), (std::vector<Hit>{hits[0], hits[1]}));
}

TEST_F(SolutionsTest, ThinFirstAndOnePerText) {
  const auto hits = numberedHits(10, 4);
  writeHits(dir_ / "src.tvq", hits);
  CopyResult r = Thin(dir_ / "src.tvq", dir_ / "a.tvq", 0, 6, 0, log_);
  EXPECT_EQ(r.written, 6);
  EXPECT_EQ(r.texts, 2);
  EXPECT_EQ(readHits(dir_ / "a.tvq"), std::vector<Hit>(hits.begin(), hits.begin() + 6));
  r = Thin(dir_ / "src.tvq", dir_ / "a.tvq", 0, 50, 0, log_);  // more than there are
  EXPECT_EQ(r.written, 10);
  r = Thin(dir_ / "src.tvq", dir_ / "a.tvq", 2, 0, 0, log_);
  EXPECT_EQ(r.written, 3);
  EXPECT_EQ(r.texts, 3);
  EXPECT_EQ(readHits(dir_ / "a.tvq"), (std::vector<Hit>{hits[0], hits[4], hits[8]}));
  r = Thin(dir_ / "src.tvq", dir_ / "b.tvq", 3, 5, 0, log_);  // no such method
  EXPECT_EQ(r.written, 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "b.tvq"));
}

TEST_F(SolutionsTest, ThinRandomFollowsTheLegacyGenerator) {
  // The first draws of seed 1 are r = 41, 18467, 6334, 26500, 19169 (the
  // old C library's rand()); over 100 hits they pick 0, 56, 19, 80 and 58
  // (r * 100 / 32767, truncated).
  const std::vector<std::int64_t> picked = RandomHitNumbers(100, 5, 1);
  EXPECT_EQ(picked, (std::vector<std::int64_t>{0, 19, 56, 58, 80}));
  // The same seed gives the same hits; another seed others.
  EXPECT_EQ(RandomHitNumbers(1000, 50, 7), RandomHitNumbers(1000, 50, 7));
  EXPECT_NE(RandomHitNumbers(1000, 50, 7), RandomHitNumbers(1000, 50, 8));
  // n at or above the count keeps every hit.
  EXPECT_EQ(RandomHitNumbers(5, 5, 3), (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(RandomHitNumbers(5, 99, 3).size(), 5u);
  EXPECT_TRUE(RandomHitNumbers(0, 5, 3).empty());

  const auto hits = numberedHits(300, 7);
  writeHits(dir_ / "src.tvq", hits);
  const CopyResult r = Thin(dir_ / "src.tvq", dir_ / "a.tvq", 1, 40, 12345, log_);
  EXPECT_EQ(r.written, 40);
  std::vector<Hit> expect;
  for (std::int64_t i : RandomHitNumbers(300, 40, 12345)) expect.push_back(hits[static_cast<std::size_t>(i)]);
  EXPECT_EQ(readHits(dir_ / "a.tvq"), expect);  // in file order
}

TEST_F(SolutionsTest, ThinRandomEndsForMoreHitsThanFifteenBitDraws) {
  // 15-bit draws reach at most 32,768 of 200,000 hits: wanting 100,000 of
  // them once never ended.
  // A bound on termination, not a speed test.
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::int64_t> picked = RandomHitNumbers(200000, 100000, 5);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  ASSERT_EQ(picked.size(), 100000u);
  EXPECT_TRUE(std::is_sorted(picked.begin(), picked.end()));
  EXPECT_EQ(std::set<std::int64_t>(picked.begin(), picked.end()).size(), 100000u);
  EXPECT_LT(picked.back(), 200000);
  EXPECT_EQ(picked, RandomHitNumbers(200000, 100000, 5));
  // Every hit a draw can reach is among them (the legacy draws come first).
  for (std::int32_t r : {0, 1, 16383, 32767})
    EXPECT_TRUE(std::binary_search(picked.begin(), picked.end(),
                                   std::min<std::int64_t>(static_cast<std::int64_t>(r * 200000.0 / 32767.0), 199999)));
  // Just below the reachable count the legacy sequence alone finishes.
  EXPECT_EQ(RandomHitNumbers(40000, 32000, 5).size(), 32000u);
}

}  // namespace
}  // namespace vostel
