// index_core/split_file_format.h
//
// The split, block-compressed container of nvdblocs and nvdbthread. One
// logical file is stored as up to 100 part files: part 0 is the file with
// the base name itself, part k >= 1 the base name followed by k in decimal
// ("nvdblocs1", ...). Part 0 starts with a header and the block directory.
//
//   offset in part 0  width   field
//   0                 4       records per block: 30000
//   4                 4       compression level of the blocks (nvdblocs: the
//                             indexer's -s level, 0 .. 9; nvdbthread: 0).
//                             Readers ignore it
//   8                 4       N  number of blocks = ceil(records / 30000)
//   12                4       number of part files (last part used + 1)
//   16                4       length in bytes of the longest compressed block
//   20                12 x N  block directory, one entry per block in order:
//                             {part number, byte offset of the block in that
//                              part, compressed length in bytes}
//   20 + 12 x N       ...     the compressed blocks in order, continuing in
//                             part 1, 2, ... at offset 0
//
// Each block is one zlib stream (RFC 1950, as zlib's compress2 makes it) of
// up to 30000 records; only the last block of a file is shorter. A block
// never spans two parts: it goes into the current part only when the part
// then stays below 2,000,000,000 bytes, else it starts the next part at
// offset 0. Records are little-endian like the rest of the index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "index_core/index_codec.h"

namespace indexer {

inline constexpr std::int32_t kBlockRecords = 30000;
inline constexpr std::size_t kSplitHeaderSize = 20;
inline constexpr std::size_t kBlockDirEntrySize = 12;
// A part holds fewer bytes than this (at most 1,999,999,999).
inline constexpr std::uint64_t kPartLimit = 2000000000;
inline constexpr int kMaxParts = 100;

// Part k of a split file: the base name itself for 0, else base + k.
inline std::string splitPartFileName(const std::string& base, int part) {
  return part == 0 ? base : base + std::to_string(part);
}

inline std::int64_t splitBlockCount(std::int64_t records) {
  return (records + kBlockRecords - 1) / kBlockRecords;
}

struct SplitFileHeader {
  std::int32_t recordsPerBlock = kBlockRecords;
  std::int32_t level = 0;
  std::int32_t blocks = 0;
  std::int32_t parts = 0;
  std::int32_t longestBlock = 0;
};

struct BlockDirEntry {
  std::int32_t part = 0;
  std::int32_t offset = 0;
  std::int32_t length = 0;
};

inline void encodeSplitFileHeader(const SplitFileHeader& h, unsigned char* out) {
  putI32(out, h.recordsPerBlock);
  putI32(out + 4, h.level);
  putI32(out + 8, h.blocks);
  putI32(out + 12, h.parts);
  putI32(out + 16, h.longestBlock);
}
inline SplitFileHeader decodeSplitFileHeader(const unsigned char* in, ByteOrder order) {
  return {getI32(in, order), getI32(in + 4, order), getI32(in + 8, order), getI32(in + 12, order),
          getI32(in + 16, order)};
}

inline void encodeBlockDirEntry(const BlockDirEntry& e, unsigned char* out) {
  putI32(out, e.part);
  putI32(out + 4, e.offset);
  putI32(out + 8, e.length);
}
inline BlockDirEntry decodeBlockDirEntry(const unsigned char* in, ByteOrder order) {
  return {getI32(in, order), getI32(in + 4, order), getI32(in + 8, order)};
}

}  // namespace indexer
