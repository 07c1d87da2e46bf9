// index_core/unicode_blocks.h
//
// The Unicode 4.0 block table: which block a code point lies in. The corpus
// grammar records the blocks a corpus uses by their index in this table, so
// the table is fixed at Unicode 4.0 whatever Unicode version ICU carries
// (the generated data comes from scripts/gen_unicode_blocks.pl).
// Immutable after construction; threads may share one instance.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace indexer {

class UnicodeBlocks {
 public:
  struct Block {
    char32_t first;
    char32_t last;
    std::u16string name;
  };

  // Parses the built-in table.
  UnicodeBlocks();

  int count() const { return static_cast<int>(blocks_.size()); }
  // Index of the block holding cp, -1 when no Unicode 4.0 block holds it.
  int blockOf(char32_t cp) const;
  // Requires 0 <= i < count().
  const Block& block(int i) const { return blocks_[static_cast<std::size_t>(i)]; }
  std::u16string_view name(int i) const { return block(i).name; }

  // One table line in the form "%X..%X; name"; false when it does not
  // have that form.
  static bool parseLine(std::u16string_view line, Block& out);

 private:
  std::vector<Block> blocks_;  // ascending, disjoint
};

}  // namespace indexer
