// index_core/dict_format.h
//
// nvdbdict, the dictionary: one record per distinct index entry, in key
// order, no header. With K additional keys (nvdbwl header word 6) every
// record is 52 + 4 * K bytes; entry n starts at byte n * (52 + 4 * K) and
// the entry count is the file size / (52 + 4 * K).
//
//   offset  width   field
//   0       4       key: string id of the entry's key text (for words the
//                   search key; for markup the name or value it indexes)
//   4       4       kind: stream kind 0 .. 12 (StreamKind below)
//   8       4       qualifier 1: string id (attribute namespace URI, else empty)
//   12      4       qualifier 2: string id (attribute name, additional-key
//                   ident, processing-instruction target, else "0")
//   16      4       qualifier 3: string id (element namespace URI, else empty)
//   20      4       qualifier 4: string id (element name for kinds 5 and 7, else "0")
//   24      4       form: string id (for words the normalised word)
//   28      4       value count: number of key values in use
//   32      4       reserved, written 0; readers ignore it
//   36      4       first occurrence: index in nvdblocs of the entry's first
//                   occurrence (the sum of the frequencies of all earlier entries)
//   40      4       frequency: number of occurrences
//   44      4       chain: next entry of the same type (type_format.h), -1 last
//   48      4       accelerator: row in nvdbaccel + 1, or 0 for none
//   52      4 x K   key values: value count string ids (one per additional
//                   key, in header order), then zeros up to K
//
// Key order, the order of the records: words 0 to 5 compared as 24 bytes of
// their little-endian encodings, unsigned, byte by byte (the lowest byte of
// word 0 first); then the key values as signed integers; then word 6 as a
// signed integer. Readers may rely on: entries with the same key (word 0)
// are adjacent, and within them the entries of one kind are adjacent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "index_core/index_codec.h"

namespace indexer {

inline constexpr char kDictFileName[] = "nvdbdict";
inline constexpr std::size_t kDictFixedSize = 52;

inline std::uint64_t dictRecordSize(std::int64_t addkeys) {
  return kDictFixedSize + 4 * static_cast<std::uint64_t>(addkeys);
}

// Stream kinds of index entries, with the names of the -d dump.
enum StreamKind : std::int32_t {
  kContent = 0,  // a word
  kStart = 1,    // an element start, or of a pseudo-element
  kEnd = 2,      // an element end
  kPi = 3,       // a processing instruction
  kGatt = 4,     // a global attribute, value in the key
  kLatt = 5,     // a local attribute, value in the key
  kGattv = 6,    // a global attribute, value in the location
  kLattv = 7,    // a local attribute, value in the location
  kCatt = 8,     // never produced
  kEndDoc = 9,   // the mark after a document ends
  kAk = 10,      // an additional-key value
  kSpm = 11,     // start of a namespace prefix mapping
  kEpm = 12,     // end of a namespace prefix mapping
};
inline constexpr int kStreamKindCount = 13;

// "CONTENT" ... "EPM"; "ERR" for a number outside 0 .. 12.
inline const char* streamKindName(std::int32_t kind) {
  static const char* const kNames[kStreamKindCount] = {
      "CONTENT", "START", "END", "PI", "GATT", "LATT", "GATTV",
      "LATTV",   "CATT",  "ENDDOC", "AK", "SPM", "EPM"};
  return kind >= 0 && kind < kStreamKindCount ? kNames[kind] : "ERR";
}

struct DictEntryRecord {
  std::int32_t key = 0;
  std::int32_t kind = 0;
  std::int32_t qualifier1 = 0;
  std::int32_t qualifier2 = 0;
  std::int32_t qualifier3 = 0;
  std::int32_t qualifier4 = 0;
  std::int32_t form = 0;
  std::int32_t valueCount = 0;
  std::int32_t first = 0;
  std::int32_t frequency = 0;
  std::int32_t chain = -1;
  std::int32_t accelerator = 0;
  std::vector<std::int32_t> values;  // the K stored values (valueCount ids, then zeros)
};

// Writes dictRecordSize(addkeys) bytes; values beyond r.values are zeros.
inline void encodeDictEntry(const DictEntryRecord& r, std::int32_t addkeys, unsigned char* out) {
  const std::int32_t f[13] = {r.key,        r.kind,  r.qualifier1, r.qualifier2, r.qualifier3,
                              r.qualifier4, r.form,  r.valueCount, 0,            r.first,
                              r.frequency,  r.chain, r.accelerator};
  for (int i = 0; i < 13; ++i) putI32(out + 4 * i, f[i]);
  for (std::int32_t k = 0; k < addkeys; ++k)
    putI32(out + kDictFixedSize + 4 * k,
           static_cast<std::size_t>(k) < r.values.size() ? r.values[k] : 0);
}

// Reads dictRecordSize(addkeys) bytes.
inline DictEntryRecord decodeDictEntry(const unsigned char* in, std::int32_t addkeys,
                                       ByteOrder order) {
  DictEntryRecord r;
  r.key = getI32(in, order);
  r.kind = getI32(in + 4, order);
  r.qualifier1 = getI32(in + 8, order);
  r.qualifier2 = getI32(in + 12, order);
  r.qualifier3 = getI32(in + 16, order);
  r.qualifier4 = getI32(in + 20, order);
  r.form = getI32(in + 24, order);
  r.valueCount = getI32(in + 28, order);
  r.first = getI32(in + 36, order);
  r.frequency = getI32(in + 40, order);
  r.chain = getI32(in + 44, order);
  r.accelerator = getI32(in + 48, order);
  r.values.resize(addkeys > 0 ? static_cast<std::size_t>(addkeys) : 0);
  for (std::int32_t k = 0; k < addkeys; ++k)
    r.values[k] = getI32(in + kDictFixedSize + 4 * k, order);
  return r;
}

}  // namespace indexer
