// indexer/store/block_codec.h
//
// The compressed blocks of the split files: each block is one zlib stream
// (RFC 1950). Writers compress with zlib's compress2 at the file's level, so
// equal input gives equal bytes on every run; readers inflate with zlib.
// Thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/status.h"

namespace indexer {

// out becomes the zlib stream of src[0 .. size) at level (0 .. 9).
// Throws CMemoryErr when zlib runs out of memory.
void compressBlock(const unsigned char* src, std::size_t size, int level,
                   std::vector<unsigned char>& out);

// Inflates a zlib stream that must hold exactly expectedSize bytes; a
// damaged stream or a different size is Corruption naming where.
platform::Status inflateBlock(const unsigned char* src, std::size_t size, std::size_t expectedSize,
                              std::vector<unsigned char>& out, const std::string& where);

}  // namespace indexer
