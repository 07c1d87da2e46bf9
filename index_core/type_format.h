// index_core/type_format.h
//
// nvdbtype, the type table: one 16-byte record per type, in the order in
// which the types are first met in nvdbdict; the count is the file size / 16.
//
//   offset  width  field
//   0       4      kind
//   4       4      qualifier 4 (element name) of the type's entries
//   8       4      qualifier 2 (attribute name) of the type's entries
//   12      4      number of the type's first entry in nvdbdict
//
// A type groups dictionary entries: the kind-4 entries with one qualifier 2
// form one type; the kind-5 entries with one qualifier 2 and qualifier 4
// form one type; all entries of any other kind form one type. The entries
// of a type are chained in nvdbdict order through the chain field of each
// nvdbdict record (dict_format.h), -1 ending the chain.
#pragma once

#include <cstddef>
#include <cstdint>

#include "index_core/index_codec.h"

namespace indexer {

inline constexpr char kTypeFileName[] = "nvdbtype";
inline constexpr std::size_t kTypeRecordSize = 16;

struct TypeRecord {
  std::int32_t kind = 0;
  std::int32_t qualifier4 = 0;
  std::int32_t qualifier2 = 0;
  std::int32_t firstEntry = 0;
};

inline void encodeTypeRecord(const TypeRecord& r, unsigned char* out) {
  putI32(out, r.kind);
  putI32(out + 4, r.qualifier4);
  putI32(out + 8, r.qualifier2);
  putI32(out + 12, r.firstEntry);
}
inline TypeRecord decodeTypeRecord(const unsigned char* in, ByteOrder order) {
  return {getI32(in, order), getI32(in + 4, order), getI32(in + 8, order), getI32(in + 12, order)};
}

}  // namespace indexer
