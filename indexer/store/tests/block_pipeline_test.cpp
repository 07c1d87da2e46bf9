// indexer/store/tests/block_pipeline_test.cpp
#include "indexer/store/block_pipeline.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "indexer/store/block_codec.h"

namespace indexer {
namespace {

// Blocks of different sizes and compressibility, so that workers finish
// them out of order.
std::vector<std::vector<unsigned char>> makeBlocks() {
  std::vector<std::vector<unsigned char>> blocks;
  std::uint32_t x = 12345;
  for (int b = 0; b < 40; ++b) {
    // Sizes jump about: block 7 has 56433 bytes and block 8 only 4352, so a later block can be
    // ready first.
    std::vector<unsigned char> block(static_cast<std::size_t>(1000 + (b * 7919) % 60000));
    for (unsigned char& c : block) {
      x = x * 1103515245u + 12345u;
      // Every third block uses all 256 byte values and hardly shrinks. The others hold only 0 to
      // 15, four bits of information per byte, and pack to roughly half.
      c = static_cast<unsigned char>(b % 3 == 0 ? (x >> 16) : (x >> 28));
    }
    blocks.push_back(std::move(block));
  }
  return blocks;
}

// Every level writes a zlib stream that zlib inflates back; a level out of
// range packs as 5 does; level 0 stores, the others compress.
TEST(BlockCodecTest, EveryLevelWritesAZlibStreamOfTheBlock) {
  const auto blocks = makeBlocks();
  const std::vector<unsigned char>& b = blocks[1];  // compressible
  std::vector<unsigned char> five;
  compressBlock(b.data(), b.size(), 5, five);
  for (int level : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12}) {
    // The three inputs are a block that compresses, one that hardly does, and an empty one, which
    // must still give a full stream.
    for (const auto& block : {b, blocks[0], std::vector<unsigned char>{}}) {
      std::vector<unsigned char> packed, back;
      compressBlock(block.data(), block.size(), level, packed);
      ASSERT_GE(packed.size(), 2u) << level;
      EXPECT_EQ(packed[0] & 0x0F, 8) << "deflate, level " << level;
      // The first two bytes, read as one big-endian number, must divide by 31: 0x78 0x9C is 30876,
      // or 31 times 996.
      EXPECT_EQ(((packed[0] << 8) | packed[1]) % 31, 0) << "header check, level " << level;
      ASSERT_TRUE(inflateBlock(packed.data(), packed.size(), block.size(), back, "test")) << level;
      EXPECT_TRUE(back == block) << level;
    }
    std::vector<unsigned char> packed;
    compressBlock(b.data(), b.size(), level, packed);
    if (level < 0 || level > 9) EXPECT_TRUE(packed == five) << level;
    if (level == 0) EXPECT_GT(packed.size(), b.size()) << "stored";
    // Four-bit data should come to about half, so three quarters leaves room for the weaker
    // levels.
    if (level >= 1 && level <= 9) EXPECT_LT(packed.size(), b.size() * 3 / 4) << level;
  }
}

TEST(BlockPipelineTest, HandsBlocksToTheSinkInOrderWithTheBytesOfOneByOne) {
  const auto blocks = makeBlocks();
  std::vector<std::vector<unsigned char>> expected;
  for (const auto& b : blocks) {
    std::vector<unsigned char> packed;
    compressBlock(b.data(), b.size(), 6, packed);
    expected.push_back(packed);
  }
  for (std::size_t workers : {0, 1, 3, 8}) {
    std::vector<std::vector<unsigned char>> got;
    std::vector<std::size_t> rawSizes;
    // The sink appends to plain vectors without a lock, so the test relies on the pipeline never
    // making two sink calls at once.
    BlockPipeline pipe(6, workers, [&](const std::vector<unsigned char>& packed, std::size_t rawSize) {
      got.push_back(packed);
      rawSizes.push_back(rawSize);
    });
    for (const auto& b : blocks) {
      std::vector<unsigned char>& raw = pipe.Next();
      // Only the first rawSize bytes count, whatever the buffer held before.
      raw.assign(b.begin(), b.end());
      // The 17 extra bytes would change the packed result, and so fail the comparison with
      // expected, if more than the submitted size were compressed.
      raw.resize(b.size() + 17, 0xAB);
      pipe.Submit(b.size());
    }
    // Has to come before got is read, as blocks may still be in work after the last Submit.
    pipe.Finish();
    ASSERT_EQ(got.size(), blocks.size()) << workers << " workers";
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(rawSizes[i], blocks[i].size()) << workers << " workers, block " << i;
      EXPECT_TRUE(got[i] == expected[i]) << workers << " workers, block " << i;
    }
  }
}

TEST(BlockPipelineTest, AFailingSinkStopsTheRunAndLeavesNoThreadBehind) {
  const auto blocks = makeBlocks();
  int delivered = 0;
  try {
    // Built inside the try, so the pipeline is destroyed before the handler runs. The error may
    // surface from Next, Submit or Finish; the test accepts each.
    BlockPipeline pipe(1, 4, [&](const std::vector<unsigned char>&, std::size_t) {
      if (++delivered == 3) throw std::runtime_error("disk full");
    });
    for (const auto& b : blocks) {
      pipe.Next() = b;
      pipe.Submit(b.size());
    }
    pipe.Finish();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "disk full");
  }
  // A count above 3 would mean that the sink was called again after it had thrown.
  EXPECT_EQ(delivered, 3);
}

}  // namespace
}  // namespace indexer
