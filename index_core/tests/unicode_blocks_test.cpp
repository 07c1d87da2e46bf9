// index_core/tests/unicode_blocks_test.cpp
#include "index_core/unicode_blocks.h"

#include <gtest/gtest.h>

namespace indexer {
namespace {

// Checks a table of named code point ranges from three sides: its contents and order, the lookup
// from a code point to a block index, and the parser for one line of the form first..last; name.
// Block indexes run from 0 in code point order, and -1 stands for a code point in no block.
TEST(UnicodeBlocksTest, HoldsTheUnicode40Blocks) {
  UnicodeBlocks blocks;
  // Fatal, because index 124 below is valid only if there are 125 blocks.
  ASSERT_EQ(blocks.count(), 125);
  EXPECT_EQ(blocks.name(0), u"Basic Latin");
  EXPECT_EQ(blocks.name(124), u"Supplementary Private Use Area-B");
  // Each block must start after the end of the one before, so the table is sorted and no code
  // point lies in two blocks.
  for (int i = 1; i < blocks.count(); ++i)
    EXPECT_GT(blocks.block(i).first, blocks.block(i - 1).last) << "block " << i;
}

TEST(UnicodeBlocksTest, FindsTheBlockOfACodePoint) {
  struct Case {
    const char* why;
    char32_t cp;
    std::u16string name;  // empty: in no block
  };
  const Case cases[] = {
      {"first code point", 0x0041, u"Basic Latin"},
      {"renamed since 4.0: keeps the 4.0 name", 0x0500, u"Cyrillic Supplementary"},
      {"unassigned in 4.0 (Syriac Supplement came later)", 0x0860, u""},
      {"gap between Thaana and Devanagari", 0x07C0, u""},
      {"Devanagari", 0x0915, u"Devanagari"},
      {"last block of the BMP", 0xFFFD, u"Specials"},
      {"supplementary plane", 0x1D11E, u"Musical Symbols"},
      {"a block added after 4.0 is absent", 0x1F600, u""},
      {"last private use code point", 0x10FFFD, u"Supplementary Private Use Area-B"},
  };
  UnicodeBlocks blocks;
  for (const Case& c : cases) {
    int b = blocks.blockOf(c.cp);
    // An empty name expects -1. Otherwise the index is tested first, so that name is not called
    // with -1.
    if (c.name.empty())
      EXPECT_EQ(b, -1) << c.why;
    else
      EXPECT_TRUE(b >= 0 && blocks.name(b) == c.name) << c.why;
  }
  EXPECT_EQ(blocks.blockOf(0x0041), 0);
  EXPECT_EQ(blocks.blockOf(0x10FFFD), 124);
}

TEST(UnicodeBlocksTest, ParsesOnlyWellFormedLines) {
  UnicodeBlocks::Block b;
  ASSERT_TRUE(UnicodeBlocks::parseLine(u"10000..1007F; Linear B Syllabary", b));
  EXPECT_EQ(b.first, 0x10000u);
  EXPECT_EQ(b.last, 0x1007Fu);
  EXPECT_EQ(b.name, u"Linear B Syllabary");
  // In turn: an empty line, a hyphen in place of the two dots, a first value above the last, a
  // missing name, and an end above 10FFFF, the highest code point.
  for (const char16_t* bad : {u"", u"0000-007F; X", u"0080..007F; Backwards", u"0000..007F;",
                              u"0000..110000; Too high"})
    EXPECT_FALSE(UnicodeBlocks::parseLine(bad, b));
}

}  // namespace
}  // namespace indexer
