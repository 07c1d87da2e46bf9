// indexer/store/tests/index_checker_test.cpp
#include "indexer/store/index_checker.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "indexer/store/tests/store_fixture.h"

namespace indexer {
namespace {

// Checks that IndexChecker reads an index of either byte order alike and that it notices damage.
// One index is built for the whole suite and shared through built_, while each test gets its own
// empty scratch directory in copy_. Tests write only into copy_, either a converted copy or one
// made by damagedCopy, so the shared index stays intact for the next test. The damage table then
// expects a given phrase in the load error or among the problems found by Check.
class IndexCheckerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    built_ = new BuiltIndex;
    FeederOptions feed;
    feed.seed = 21;
    feed.locations = 40000;
    buildFedIndex(*built_, makeSpec(2, true), feed);
  }
  static void TearDownTestSuite() { delete built_; }
  void SetUp() override { copy_ = makeScratchDirectory("checker-test"); }
  void TearDown() override { std::filesystem::remove_all(copy_); }

  // A copy of the fixture index with file name changed by damage.
  void damagedCopy(const std::string& name, const std::function<void(std::string&)>& damage) {
    // Rewrites all files on each call, so the damage of the previous case is undone before the
    // next one is applied.
    for (const std::string& f : indexFileNames(built_->dir)) {
      std::string bytes = fileBytes(built_->dir / f);
      if (f == name) damage(bytes);
      // A fatal assertion leaves only this helper, not the test that called it.
      ASSERT_TRUE(platform::replaceFileContents(copy_ / f, bytes).isOk());
    }
  }

  // Created once in SetUpTestSuite and deleted in TearDownTestSuite, where the destructor of
  // BuiltIndex also removes its directory.
  static BuiltIndex* built_;
  std::filesystem::path copy_;
};
BuiltIndex* IndexCheckerTest::built_ = nullptr;

// There is no bounds check: four bytes starting at at must lie inside bytes.
void putAt(std::string& bytes, std::size_t at, std::int32_t v) {
  putI32(reinterpret_cast<unsigned char*>(bytes.data()) + at, v);
}
std::int32_t getAt(const std::string& bytes, std::size_t at) {
  return getI32(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}

TEST_F(IndexCheckerTest, AnOtherEndianCopyReadsTheSame) {
  platform::Status s = WriteOtherEndianCopy(built_->dir, copy_);
  ASSERT_TRUE(s.isOk()) << s.message();
  IndexChecker little, big;
  ASSERT_TRUE(little.Load(built_->dir).isOk());
  s = big.Load(copy_);
  ASSERT_TRUE(s.isOk()) << s.message();
  EXPECT_EQ(little.Order(), ByteOrder::kLittle);
  EXPECT_EQ(big.Order(), ByteOrder::kBig);
  // The length is given because the literal starts with NUL bytes. 0x6978 is 27000, the signature
  // of nvdbwl, here with its high byte first.
  EXPECT_EQ(fileBytes(copy_ / "nvdbwl").substr(0, 4), std::string("\0\0\x69\x78", 4));
  for (const std::string& p : big.Check()) ADD_FAILURE() << p;
  // Fatal, because the loop below uses the ids of one index to ask the other.
  ASSERT_EQ(big.WordCount(), little.WordCount());
  for (std::int32_t id = 0; id < little.WordCount(); ++id) ASSERT_EQ(big.Text(id), little.Text(id));
  ASSERT_EQ(big.EntryCount(), little.EntryCount());
  for (std::int32_t e = 0; e < little.EntryCount(); ++e) ASSERT_TRUE(big.EntryKeyTexts(e) == little.EntryKeyTexts(e));
  EXPECT_TRUE(big.Occurrences() == little.Occurrences());
  EXPECT_TRUE(big.TokenSequence() == little.TokenSequence());
  EXPECT_EQ(big.AccelHead().rows, little.AccelHead().rows);
  EXPECT_EQ(big.LemmaTables().size(), little.LemmaTables().size());
}

TEST_F(IndexCheckerTest, FindsDamage) {
  struct Case {
    const char* why;
    std::string file;
    std::function<void(std::string&)> damage;
    std::string found;  // in the load error, or else in a problem
  };
  // A record is 52 fixed bytes and 4 for each of the two additional keys, 60 in all, so dictRecord
  // + 40 is the frequency of the second entry.
  const std::size_t dictRecord = 52 + 4 * 2;
  const Case cases[] = {
      {"signature", "nvdbwl", [](std::string& b) { b[0] ^= 1; }, "bad index signature"},
      {"version", "nvdbwl", [](std::string& b) { putAt(b, 4, 27); }, "index version 27"},
      {"word list cut short", "nvdbwl", [](std::string& b) { b.resize(b.size() - 2); }, "its counts make"},
      {"a bucket head pointing elsewhere", "nvdbwl",
       [](std::string& b) {
         // The bucket heads start after the 40-byte header, two additional keys of 12 bytes and
         // one taxonomy of 8, at offset 72. Testing for more than 0 skips empty buckets, which
         // hold -1, and the head that names word 0.
         for (std::size_t at = 40 + 24 + 8; at < b.size(); at += 4)
           if (getAt(b, at) > 0) {
             // Emptying the bucket cuts its whole chain off, so its words can no longer be found
             // by hashing.
             putAt(b, at, -1);
             return;
           }
       },
       "does not look up to itself"},
      {"dictionary record cut", "nvdbdict", [](std::string& b) { b.resize(b.size() - 4); }, "no multiple of the record size"},
      {"a broken type chain", "nvdbdict", [&](std::string& b) { putAt(b, 44, getAt(b, 44) + 1); }, "chain"},
      {"a frequency moved between entries", "nvdbdict",
       [&](std::string& b) {
         // One frequency goes up and the other down, so their sum is unchanged and a total over
         // the entries would not reveal it.
         putAt(b, 40, getAt(b, 40) + 1);
         putAt(b, dictRecord + 40, getAt(b, dictRecord + 40) - 1);
       },
       "first occurrence"},
      {"occurrence file cut short", "nvdblocs", [](std::string& b) { b.resize(b.size() - 10); }, "past its part"},
      {"a block that does not inflate", "nvdblocs", [](std::string& b) { b[b.size() - 5] ^= 0x55; }, "block"},
      {"a directory naming a missing part", "nvdbthread", [](std::string& b) { putAt(b, 20, 3); }, "part"},
      {"an accelerator element", "nvdbaccel", [](std::string& b) { putAt(b, 8, getAt(b, 8) + 1); }, "accelerator row 0"},
      {"a lemma table cut short", "nvdblemma1", [](std::string& b) { b.resize(b.size() - 4); }, "cut short"},
  };
  for (const Case& c : cases) {
    damagedCopy(c.file, c.damage);
    IndexChecker index;
    platform::Status s = index.Load(copy_);
    std::string all = s.message();
    // Check runs only on an index that loaded; otherwise the load error alone has to contain the
    // phrase.
    if (s)
      for (const std::string& p : index.Check()) all += p + "\n";
    EXPECT_NE(all.find(c.found), std::string::npos) << c.why << ": " << all.substr(0, 400);
  }
}

}  // namespace
}  // namespace indexer
