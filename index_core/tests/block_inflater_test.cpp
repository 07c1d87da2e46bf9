// index_core/tests/block_inflater_test.cpp
#include "index_core/block_inflater.h"

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace server::index {
namespace {

using Bytes = std::vector<unsigned char>;

// Occurrence-like records: a counter and some noise, so that the stream
// holds both matches and literals over several deflate blocks.
Bytes records(std::size_t n) {
  // Each 28-byte record starts with its number, written twice as four bytes, lowest first,
  // followed by 20 noise bytes from 0 to 15. For i = 8400 the record number is 300, so the bytes
  // start 0x2c, 0x01, 0, 0.
  Bytes out(n);
  // The fixed seed and the wrapping unsigned arithmetic give the same bytes on every run.
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    out[i] = static_cast<unsigned char>(i % 28 < 8 ? (i / 28) >> (8 * (i % 4)) : (seed >> 24) & 0x0f);
  }
  return out;
}

Bytes compressed(const Bytes& plain) {
  // compressBound gives the largest size the result can need; compress2 then sets size to the real
  // length, to which the buffer is cut.
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()), 5), Z_OK);
  out.resize(size);
  return out;
}

// The loops expect the same results and the same messages from zlib and from the default engine.
const BlockInflater::Engine kEngines[] = {BlockInflater::Engine::kZlib, BlockInflater::defaultEngine()};

TEST(BlockInflaterTest, AStreamsStartIsItsFirstBytesWithEitherEngine) {
  const Bytes plain = records(300000);
  const Bytes stream = compressed(plain);
  for (BlockInflater::Engine engine : kEngines) {
    BlockInflater inflater(engine);
    // The lengths cover a single byte, one byte less than a record, a point beyond deflate's 32
    // KiB window, one byte less than the whole, and the whole. One inflater serves them all, so a
    // call must not disturb the next.
    for (std::size_t need : {std::size_t{1}, std::size_t{27}, std::size_t{70001}, std::size_t{299999}, plain.size()}) {
      Bytes out(plain.size(), 0xee);
      std::string why;
      ASSERT_TRUE(inflater.inflatePrefix(stream, std::span(out).first(need), why)) << need << ": " << why;
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(need), plain.begin())) << need;
      // Nothing is written past the start asked for.
      EXPECT_EQ(need < out.size() ? out[need] : 0xee, 0xee) << need;
    }
  }
}

TEST(BlockInflaterTest, AStartCutShortOrDamagedFailsWithWhy) {
  const Bytes plain = records(100000);
  const Bytes stream = compressed(plain);
  Bytes badHeader = stream;
  // Flipping this bit changes the 16-bit header by 16384, which is no multiple of 31, so the
  // header's check fails.
  badHeader[0] ^= 0x40;
  const Bytes truncated(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() / 2));
  Bytes presetDictionary = stream;  // a sound header that asks for a dictionary
  // 0x78bb is 31 * 997, so the header check passes, while bit 0x20 of the second byte announces a
  // preset dictionary.
  presetDictionary[0] = 0x78;
  presetDictionary[1] = 0xbb;
  struct Case {
    const char* what;
    const Bytes& in;
    std::size_t need;
    std::string why;
  };
  const Case cases[] = {
      {"more than the stream holds", stream, plain.size() + 1, "inflates to 100000 bytes, expected at least 100001"},
      {"a damaged zlib header", badHeader, 10, "is not a sound zlib stream"},
      {"a stream cut in half", truncated, plain.size(), "is not a sound zlib stream"},
      {"a preset dictionary", presetDictionary, 10, "is not a sound zlib stream"},
  };
  for (BlockInflater::Engine engine : kEngines) {
    BlockInflater inflater(engine);
    for (const Case& c : cases) {
      Bytes out(c.need);
      std::string why;
      EXPECT_FALSE(inflater.inflatePrefix(c.in, out, why)) << c.what;
      EXPECT_EQ(why, c.why) << c.what;
    }
  }
}

// The start of a block is not checked against the whole stream's
// checksum: a stream whose checksum alone is wrong gives its start, and
// fails inflated whole.
TEST(BlockInflaterTest, OnlyAWholeStreamIsCheckedAgainstItsChecksum) {
  const Bytes plain = records(50000);
  Bytes stream = compressed(plain);
  // A zlib stream ends with its Adler-32 checksum, so this leaves the deflated data intact.
  stream.back() ^= 0x01;
  for (BlockInflater::Engine engine : kEngines) {
    BlockInflater inflater(engine);
    Bytes out(plain.size());
    std::string why;
    // One byte less than the whole keeps this a prefix read, for which the checksum does not
    // count.
    EXPECT_TRUE(inflater.inflatePrefix(stream, std::span(out).first(plain.size() - 1), why)) << why;
    EXPECT_FALSE(inflater.inflateExactly(stream, out, why));
  }
}

TEST(BlockInflaterTest, AStartIsReadAloneOnlyWhenThatCostsLess) {
  BlockInflater zlib(BlockInflater::Engine::kZlib);
  // With zlib a prefix pays as soon as it is one byte shorter than the block; the default engine
  // must refuse that same case and accept only a clearly smaller share, here 100000 of 840000.
  EXPECT_TRUE(zlib.prefixPays(839999, 840000));
  EXPECT_FALSE(zlib.prefixPays(840000, 840000));
  BlockInflater fastest;
  EXPECT_TRUE(fastest.prefixPays(100000, 840000));
  EXPECT_FALSE(fastest.prefixPays(839999, 840000));
  EXPECT_FALSE(fastest.prefixPays(900000, 840000));
}

}  // namespace
}  // namespace server::index
