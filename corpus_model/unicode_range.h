// corpus_model/unicode_range.h
//
// CUnicodeRange: the set-up tool's table of 110 built-in Unicode blocks
// (first code point, last code point, name, in ascending order), the one
// that the header's code ranges name. The table is parsed once per process
// from its text lines ("0000..007F; Basic Latin") and shared by every
// object, so constructing one costs nothing. Thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corpus_model {

class CUnicodeRange {
 public:
  static constexpr int kBlockCount = 110;

  struct Block {
    char32_t first = 0;
    char32_t last = 0;  // inclusive
    std::u16string name;
  };

  CUnicodeRange() = default;
  virtual ~CUnicodeRange() = default;

  int GetBlockCount() const { return kBlockCount; }
  // The index of the first block holding the code point (both ends
  // included); 0 when no block does. Index 0 is also Basic Latin, so
  // callers that look for the blocks a text uses ignore it.
  int FindBlock(char32_t codePoint) const;
  // The block's name; empty outside 0..109.
  std::u16string_view GetBlockName(int index) const;

  // The parsed table.
  static const std::vector<Block>& Blocks();
  // Parses one text line "%X..%X; name"; false when it does not have that
  // form.
  static bool ParseBlockLine(std::string_view line, Block& block);
};

}  // namespace corpus_model
