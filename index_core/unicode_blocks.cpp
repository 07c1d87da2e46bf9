// index_core/unicode_blocks.cpp
#include "index_core/unicode_blocks.h"

#include <algorithm>
#include <cassert>

namespace indexer {

namespace {

// The table is parsed once at construction into blocks_, which blockOf then binary searches.
// Nothing sorts the entries, so the included lines must already ascend without overlap.
const char16_t* const kBlockLines[] = {
#include "index_core/unicode_blocks_table.inc"
};

int hexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Reads hex digits from text[pos]; false when there are none or the value
// leaves the code space.
bool readHex(std::u16string_view text, std::size_t& pos, char32_t& out) {
  std::size_t start = pos;
  char32_t v = 0;
  while (pos < text.size() && hexDigit(text[pos]) >= 0) {
    v = v * 16 + static_cast<char32_t>(hexDigit(text[pos]));
    // Checked after each digit, so v is at most 0x10FFFF before the next multiplication and cannot
    // overflow 32 bits.
    if (v > 0x10FFFF) return false;
    ++pos;
  }
  out = v;
  return pos > start;
}

}  // namespace

bool UnicodeBlocks::parseLine(std::u16string_view line, Block& out) {
  std::size_t pos = 0;
  if (!readHex(line, pos, out.first)) return false;
  // pos never exceeds the line's length, so substr cannot throw; a line that ends early gives a
  // shorter view and fails the comparison.
  if (line.substr(pos, 2) != u"..") return false;
  pos += 2;
  if (!readHex(line, pos, out.last) || out.last < out.first) return false;
  if (line.substr(pos, 2) != u"; ") return false;
  out.name = std::u16string(line.substr(pos + 2));
  return !out.name.empty();
}

UnicodeBlocks::UnicodeBlocks() {
  blocks_.reserve(std::size(kBlockLines));
  for (const char16_t* line : kBlockLines) {
    Block b;
    bool ok = parseLine(line, b);
    assert(ok && "the generated block table is malformed");
    // A block's index matches its table line only while every line parses.
    if (ok) blocks_.push_back(std::move(b));
  }
}

int UnicodeBlocks::blockOf(char32_t cp) const {
  // Finds the first block starting after cp, so only its predecessor can hold cp. With blocks
  // 0..7F and 80..FF, 0x80 gives the end, and stepping back gives index 1.
  auto it = std::upper_bound(blocks_.begin(), blocks_.end(), cp,
                             [](char32_t c, const Block& b) { return c < b.first; });
  if (it == blocks_.begin()) return -1;
  --it;
  // cp falls in a gap after this block.
  if (cp > it->last) return -1;
  return static_cast<int>(it - blocks_.begin());
}

}  // namespace indexer
