// index_core/accel_format.h
//
// nvdbaccel, the acceleration table: for frequent entries, where their
// occurrences in each text begin. Plain file, signed 32-bit integers.
//
//   offset  width      field
//   0       4          W  row width: the number of documents of the corpus
//   4       4          R  number of rows
//   8       4 x W x R  R rows of W integers
//
// Row r belongs to the nvdbdict entry whose accelerator field is r + 1.
// Element t of a row is the position in nvdblocs of the entry's first
// occurrence whose text (document) number is t or higher, -1 where there is
// none. Rows exist for entries with more than 10000 occurrences and for the
// kind-6 entries of the corpus pseudo-attributes "unit" and "scope".
#pragma once

#include <cstddef>
#include <cstdint>

#include "index_core/index_codec.h"

namespace indexer {

inline constexpr char kAccelFileName[] = "nvdbaccel";
inline constexpr std::size_t kAccelHeaderSize = 8;
// Entries with more occurrences than this get a row.
inline constexpr std::int32_t kAccelThreshold = 10000;

struct AccelHeader {
  std::int32_t width = 0;
  std::int32_t rows = 0;
};

inline void encodeAccelHeader(const AccelHeader& h, unsigned char* out) {
  putI32(out, h.width);
  putI32(out + 4, h.rows);
}
inline AccelHeader decodeAccelHeader(const unsigned char* in, ByteOrder order) {
  return {getI32(in, order), getI32(in + 4, order)};
}

}  // namespace indexer
