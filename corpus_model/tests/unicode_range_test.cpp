// corpus_model/tests/unicode_range_test.cpp
#include "corpus_model/unicode_range.h"

#include <gtest/gtest.h>

namespace corpus_model {
namespace {

// Comparing each block's end with the next one's start proves both properties in one pass,
// provided no block runs backwards. Gaps are allowed.
TEST(UnicodeRangeTest, TableIsAscendingAndDisjoint) {
  const auto& blocks = CUnicodeRange::Blocks();
  ASSERT_EQ(blocks.size(), 110u);
  EXPECT_EQ(CUnicodeRange().GetBlockCount(), 110);
  for (std::size_t i = 1; i < blocks.size(); ++i)
    EXPECT_LT(blocks[i - 1].last, blocks[i].first) << "block " << i;
  EXPECT_EQ(blocks.front().name, u"Basic Latin");
  EXPECT_EQ(blocks.back().name, u"Supplementary Private Use Area-B");
  EXPECT_EQ(blocks.back().last, 0x10FFFFu);
}

TEST(UnicodeRangeTest, FindBlock) {
  struct Case {
    const char* why;
    char32_t c;
    std::u16string_view name;
  };
  // Index 0 serves both as the first block and as the answer for "no block", so a caller cannot
  // tell U+0860 or U+110000 from a Basic Latin character by the result alone.
  const Case cases[] = {
      {"first block, first code point", 0x0000, u"Basic Latin"},
      {"both ends are inside", 0x00FF, u"Latin-1 Supplement"},
      {"the next block begins", 0x0100, u"Latin Extended-A"},
      {"Greek", 0x03B1, u"Greek and Coptic"},
      {"Devanagari", 0x0915, u"Devanagari"},
      {"a gap between blocks reads as block 0", 0x0860, u"Basic Latin"},
      {"beyond the basic plane", 0x10330, u"Gothic"},
      {"the last code point", 0x10FFFD, u"Supplementary Private Use Area-B"},
      {"beyond Unicode", 0x110000, u"Basic Latin"},
  };
  CUnicodeRange table;
  for (const Case& c : cases) EXPECT_EQ(table.GetBlockName(table.FindBlock(c.c)), c.name) << c.why;
  EXPECT_EQ(table.FindBlock(0x0860), 0);
  // With 110 blocks the last index is 109. An index outside the table on either side gives an
  // empty name.
  EXPECT_EQ(table.GetBlockName(110), u"");
  EXPECT_EQ(table.GetBlockName(-1), u"");
}

TEST(UnicodeRangeTest, ParseBlockLine) {
  CUnicodeRange::Block b;
  ASSERT_TRUE(CUnicodeRange::ParseBlockLine("0370..03FF; Greek and Coptic", b));
  EXPECT_EQ(b.first, 0x370u);
  EXPECT_EQ(b.last, 0x3FFu);
  EXPECT_EQ(b.name, u"Greek and Coptic");
  // In order: an empty line, no ".." between the limits, no semicolon, limits in reverse, and a
  // name made up of blanks only.
  for (const char* bad : {"", "0370 03FF; x", "0370..03FF Greek", "03FF..0370; backwards",
                          "0370..03FF;   "})
    EXPECT_FALSE(CUnicodeRange::ParseBlockLine(bad, b)) << bad;
}

}  // namespace
}  // namespace corpus_model
