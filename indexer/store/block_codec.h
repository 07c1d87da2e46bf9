// indexer/store/block_codec.h
//
// The compressed blocks of the split files: each block is one zlib stream
// (RFC 1950). Writers compress with libdeflate at the level that stands for
// the file's level (0 to 9, zlib's scale), so equal input gives equal bytes
// on every run and thread; readers inflate with zlib. Thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/status.h"

namespace indexer {

// out becomes the zlib stream of src[0 .. size) at level (0 .. 9; other
// values are 5). Throws CMemoryErr when no compressor can be made.
void compressBlock(const unsigned char* src, std::size_t size, int level,
                   std::vector<unsigned char>& out);

// The libdeflate level that compressBlock uses for level.
int deflateLevel(int level);

// Inflates a zlib stream that must hold exactly expectedSize bytes; a
// damaged stream or a different size is Corruption naming where.
platform::Status inflateBlock(const unsigned char* src, std::size_t size, std::size_t expectedSize,
                              std::vector<unsigned char>& out, const std::string& where);

}  // namespace indexer
