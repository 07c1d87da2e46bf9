// indexer/store/tests/split_file_test.cpp
#include "indexer/store/split_file.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "indexer/errors.h"
#include "indexer/store/store_limits.h"
#include "indexer/store/tests/store_fixture.h"

namespace indexer {
namespace {

// Writes blocks through SplitFile with part limits small enough to reach in a test, then reads the
// raw parts back. The normal order is Open, Begin with the number of blocks, one WriteBlock per
// block, and Finish with the level; the tests cover both this path and calls that break the
// announced layout. Each test works in a scratch directory of its own. The last test stands apart
// and checks the count limits of the 32-bit file fields.
class SplitFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = makeScratchDirectory("split-test"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::vector<unsigned char> block(std::size_t n, unsigned char fill) { return std::vector<unsigned char>(n, fill); }
  std::filesystem::path dir_;
};

TEST_F(SplitFileTest, ABlockThatWouldReachTheLimitStartsTheNextPart) {
  SplitFile f(1000);
  f.Open(dir_ / "nvdblocs", "nvdblocs");
  f.Begin(5);  // blocks start at 20 + 5 * 12 = 80
  const std::size_t lengths[] = {400, 519, 999, 998, 1};
  for (std::size_t i = 0; i < 5; ++i) {
    // Each block has its own fill letter, so the contents of the parts show which block went
    // where.
    auto b = block(lengths[i], static_cast<unsigned char>('a' + i));
    f.WriteBlock(b.data(), b.size());
  }
  f.Finish(7);
  // 80 + 400 = 480; 480 + 519 = 999 stays below 1000; 999 cannot follow in
  // part 0 or share part 1; 998 fills part 2 to 998; 1 then ends at 999.
  const std::string part0 = fileBytes(dir_ / "nvdblocs");
  // Points into part0, which must stay unchanged while p is in use.
  const auto* p = reinterpret_cast<const unsigned char*>(part0.data());
  const SplitFileHeader h = decodeSplitFileHeader(p, ByteOrder::kLittle);
  EXPECT_EQ(h.recordsPerBlock, 30000);
  // The level is known only at Finish, yet it stands in the header ahead of all blocks.
  EXPECT_EQ(h.level, 7);
  EXPECT_EQ(h.blocks, 5);
  EXPECT_EQ(h.parts, 3);
  EXPECT_EQ(h.longestBlock, 999);
  struct Expect {
    std::int32_t part, offset, length;
  };
  const Expect dir[] = {{0, 80, 400}, {0, 480, 519}, {1, 0, 999}, {2, 0, 998}, {2, 998, 1}};
  for (int i = 0; i < 5; ++i) {
    // Directory entries of 12 bytes follow the 20-byte header, so block 2 is described at offset
    // 44.
    BlockDirEntry e = decodeBlockDirEntry(p + 20 + 12 * i, ByteOrder::kLittle);
    EXPECT_EQ(e.part, dir[i].part) << "block " << i;
    EXPECT_EQ(e.offset, dir[i].offset) << "block " << i;
    EXPECT_EQ(e.length, dir[i].length) << "block " << i;
  }
  // Header and directory count towards the limit too: 80 + 400 + 519 = 999.
  EXPECT_EQ(part0.size(), 999u);
  EXPECT_EQ(fileBytes(dir_ / "nvdblocs1"), std::string(999, 'c'));
  EXPECT_EQ(fileBytes(dir_ / "nvdblocs2"), std::string(998, 'd') + "e");
}

TEST_F(SplitFileTest, BrokenLayoutsAreInternalErrors) {
  struct Case {
    const char* why;
    std::uint64_t limit;
    int announced;
    std::size_t length;
    int blocks;
  };
  // In the first case two blocks of 60 bytes never fit together below 100, so each needs a part
  // and 200 blocks run past the last one allowed. In the second the block itself reaches the limit
  // and would fit in no part.
  const Case cases[] = {
      {"a 101st part", 100, 200, 60, 200},
      {"a block as long as the part limit", 100, 1, 100, 1},
      {"more blocks than announced", 1000, 1, 10, 2},
  };
  for (const Case& c : cases) {
    SplitFile f(c.limit);
    f.Open(dir_ / "nvdbthread", "nvdbthread");
    f.Begin(c.announced);
    auto b = block(c.length, 'x');
    EXPECT_THROW(
        {
          for (int i = 0; i < c.blocks; ++i) f.WriteBlock(b.data(), b.size());
        },
        CInternalErr)
        << c.why;
    // Ends a file that cannot be finished, before the next case opens the same path again.
    f.Abandon();
  }
  SplitFile f;
  f.Open(dir_ / "nvdblocs", "nvdblocs");
  f.Begin(2);
  auto b = block(10, 'x');
  f.WriteBlock(b.data(), b.size());
  // Too few blocks can be noticed only here, whereas one too many already fails in WriteBlock.
  EXPECT_THROW(f.Finish(5), CInternalErr) << "fewer blocks than announced";
}

TEST_F(SplitFileTest, OpeningRemovesPartsOfAnEarlierFile) {
  // Left in place, a higher-numbered part would look as if it belonged to the new, shorter file.
  platform::Status s = platform::replaceFileContents(dir_ / "nvdblocs3", "stale");
  ASSERT_TRUE(s.isOk());
  SplitFile f;
  f.Open(dir_ / "nvdblocs", "nvdblocs");
  f.Begin(0);
  f.Finish(5);
  EXPECT_FALSE(platform::fileExists(dir_ / "nvdblocs3"));
  // With no blocks the file is just the header, without a directory.
  EXPECT_EQ(fileBytes(dir_ / "nvdblocs").size(), 20u);
}

TEST(StoreLimitsTest, CountsThatWouldPassTheFileFieldsFail) {
  EXPECT_EQ(checkedInt32(2147483647, "x"), 2147483647);
  // One more than the largest signed 32-bit value.
  EXPECT_THROW(checkedInt32(2147483648LL, "locations"), CInternalErr);
  EXPECT_THROW(checkedInt32(-1, "locations"), CInternalErr);
  // Takes the count before something is added: 2147483646 can still become 2147483647, but that
  // value has no room for another.
  EXPECT_NO_THROW(checkCanGrow(2147483646, "locations"));
  try {
    checkCanGrow(2147483647, "locations");
    ADD_FAILURE() << "no error";
  } catch (const CInternalErr& e) {
    EXPECT_NE(e.what.find("locations"), std::string::npos) << e.what;
  }
}

}  // namespace
}  // namespace indexer
