// vostel/records.h
//
// The two fixed records of the legacy server. A HitRecord (32 bytes, eight
// little-endian 32-bit integers) is one hit of a solution file or of a
// pattern result file; such files are plain arrays of them, no header, and
// their hit count is the file size / 32:
//
//   offset  field
//   0       thread           thread (text entity) of the hit
//   4       word             word number of the hit's first word
//   8       position         offset of the hit's start in its thread
//   12      extent           from the hit's start to the end of its last part
//   16      last offset      from the hit's start to the start of its last part
//   20      length           length of the hit in words
//   24      reserved         written as 0, never read
//   28      following token  global token number of the token after the hit
//
// A LocationRecord is what this server reads of the index's 28-byte
// occurrence record (index_core/locs_format.h): thread (field 0), item
// (field 4: the word number for words and codes, the value of attribute
// occurrences and labels), position (8), extent (12) and token, the global
// token number (20). Pure functions; thread-safe.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "index_core/index_codec.h"

namespace vostel {

inline constexpr std::size_t kHitRecordSize = 32;
inline constexpr std::size_t kLocationRecordSize = 28;
inline constexpr std::size_t kThreadEntrySize = 4;

struct HitRecord {
  std::int32_t thread = 0;
  std::int32_t word = 0;
  std::int32_t position = 0;
  std::int32_t extent = 0;
  std::int32_t lastOffset = 0;
  std::int32_t length = 0;
  std::int32_t reserved = 0;
  std::int32_t followingToken = 0;

  bool operator==(const HitRecord&) const = default;
};

inline void encodeHitRecord(const HitRecord& h, unsigned char* out) {
  if constexpr (std::endian::native == std::endian::little) {
    // Each field stored as it stands in memory (solutions are written a
    // record at a time, millions of them); field by field, so that no
    // wide load waits on the narrow stores that built the record.
    const std::int32_t zero = 0;
    std::memcpy(out, &h.thread, 4);
    std::memcpy(out + 4, &h.word, 4);
    std::memcpy(out + 8, &h.position, 4);
    std::memcpy(out + 12, &h.extent, 4);
    std::memcpy(out + 16, &h.lastOffset, 4);
    std::memcpy(out + 20, &h.length, 4);
    std::memcpy(out + 24, &zero, 4);
    std::memcpy(out + 28, &h.followingToken, 4);
    return;
  }
  indexer::putI32(out, h.thread);
  indexer::putI32(out + 4, h.word);
  indexer::putI32(out + 8, h.position);
  indexer::putI32(out + 12, h.extent);
  indexer::putI32(out + 16, h.lastOffset);
  indexer::putI32(out + 20, h.length);
  indexer::putI32(out + 24, 0);
  indexer::putI32(out + 28, h.followingToken);
}

inline HitRecord decodeHitRecord(const unsigned char* in) {
  return {indexer::getI32(in),      indexer::getI32(in + 4),  indexer::getI32(in + 8),
          indexer::getI32(in + 12), indexer::getI32(in + 16), indexer::getI32(in + 20),
          indexer::getI32(in + 24), indexer::getI32(in + 28)};
}

struct LocationRecord {
  std::int32_t thread = 0;
  std::int32_t item = 0;
  std::int32_t position = 0;
  std::int32_t extent = 0;
  std::int32_t token = 0;

  bool operator==(const LocationRecord&) const = default;
};

inline LocationRecord decodeLocationRecord(const unsigned char* in, indexer::ByteOrder order) {
  return {indexer::getI32(in, order), indexer::getI32(in + 4, order), indexer::getI32(in + 8, order),
          indexer::getI32(in + 12, order), indexer::getI32(in + 20, order)};
}

}  // namespace vostel
