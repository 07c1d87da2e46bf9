// indexer/grammar/unicode_block_lookup.cpp
#include "indexer/grammar/unicode_block_lookup.h"

#include <cassert>

namespace indexer {

const UnicodeBlockLookup& UnicodeBlockLookup::instance() {
  static const UnicodeBlockLookup lookup;
  return lookup;
}

UnicodeBlockLookup::UnicodeBlockLookup() {
  // Block indices must fit the table's signed 16-bit entries, where -1 means no block.
  assert(blocks_.count() < 0x7FFF);
  table_.fill(-1);
  for (int b = 0; b < blocks_.count(); ++b) {
    const UnicodeBlocks::Block& block = blocks_.block(b);
    if (block.first > 0xFFFF) break;  // ascending: the rest lie above the BMP
    char32_t last = block.last > 0xFFFF ? 0xFFFF : block.last;
    // The 32-bit u can pass 0xFFFF and end the loop; a 16-bit one would wrap to 0.
    for (char32_t u = block.first; u <= last; ++u) table_[u] = static_cast<std::int16_t>(b);
  }
}

}  // namespace indexer
