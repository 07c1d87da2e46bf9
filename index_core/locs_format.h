// index_core/locs_format.h
//
// nvdblocs, the occurrence file: a split file (split_file_format.h) of
// 28-byte loc records, every location of the corpus once, grouped by
// dictionary entry in nvdbdict order and, within an entry, in location
// order. Entry e's records are [first, first + frequency) of its nvdbdict
// record. Record p lies in block p / 30000 at record p % 30000; a full
// block inflates to 840000 bytes.
//
// Loc record, seven signed 32-bit integers:
//   0   entity    text-entity number (texts and the external entities
//                 opened inside them, numbered together from 0)
//   4   value     string id of the value text (kinds 6, 7, 11), else the
//                 running word count
//   8   offset    byte offset of the event in its entity's file
//   12  length    byte length of the event in that file
//   16  entry     number of the location's nvdbdict entry
//   20  location  the location's own number (its position in text order)
//   24  scope     location number of the start of the innermost enclosing
//                 indexed element
#pragma once

#include <cstddef>
#include <cstdint>

#include "index_core/index_codec.h"
#include "index_core/split_file_format.h"

namespace indexer {

inline constexpr char kLocsFileName[] = "nvdblocs";
inline constexpr std::size_t kLocRecordSize = 28;
inline constexpr std::size_t kLocBlockBytes = kLocRecordSize * kBlockRecords;  // 840000

struct LocRecord {
  std::int32_t entity = 0;
  std::int32_t value = 0;
  std::int32_t offset = 0;
  std::int32_t length = 0;
  std::int32_t entry = 0;
  std::int32_t location = 0;
  std::int32_t scope = 0;

  bool operator==(const LocRecord&) const = default;
};

inline void encodeLocRecord(const LocRecord& r, unsigned char* out) {
  putI32(out, r.entity);
  putI32(out + 4, r.value);
  putI32(out + 8, r.offset);
  putI32(out + 12, r.length);
  putI32(out + 16, r.entry);
  putI32(out + 20, r.location);
  putI32(out + 24, r.scope);
}
inline LocRecord decodeLocRecord(const unsigned char* in, ByteOrder order) {
  return {getI32(in, order),      getI32(in + 4, order),  getI32(in + 8, order),
          getI32(in + 12, order), getI32(in + 16, order), getI32(in + 20, order),
          getI32(in + 24, order)};
}

}  // namespace indexer
