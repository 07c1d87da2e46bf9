// indexer/grammar/unicode_block_lookup.h
//
// The block of a UTF-16 unit in one table look-up: the Unicode 4.0 block
// table expanded over the 65536 unit values, built once per process. The
// grammar notes the block of every unit of every indexed word, so this is on
// the indexer's hottest path. Immutable after construction; thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "index_core/unicode_blocks.h"

namespace indexer {

class UnicodeBlockLookup {
 public:
  static const UnicodeBlockLookup& instance();

  int count() const { return blocks_.count(); }
  // The index of the block holding the unit value, -1 for none. A surrogate
  // unit lies in a surrogate block.
  int blockOfUnit(char16_t unit) const { return table_[unit]; }
  std::u16string_view name(int block) const { return blocks_.name(block); }

 private:
  UnicodeBlockLookup();

  UnicodeBlocks blocks_;
  std::array<std::int16_t, 0x10000> table_;
};

}  // namespace indexer
