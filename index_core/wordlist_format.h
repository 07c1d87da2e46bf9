// index_core/wordlist_format.h
//
// nvdbwl, the word list: every text of the index stored once. Its index is
// the text's string id, by which every other index file refers to texts.
// It is the first file a reader opens: its signature fixes the byte order
// of the whole index (index_codec.h) and its header carries the counts that
// size the other files (K sizes the nvdbdict records).
//
//   offset  width    field
//   0       4        signature 27000 (0x00006978); read as 0x78690000 the
//                    index is big-endian
//   4       4        index version 26
//   8       4        N   number of words, string ids 0 .. N-1
//   12      4        M   number of hash buckets
//   16      4        characters hashed (6)
//   20      4        shift per character (5)
//   24      4        K   number of additional keys (the form key not counted)
//   28      4        reserved; written 0, readers ignore it
//   32      4        T   number of taxonomies
//   36      4        S   number of lemma schemes
//   40      12 x K   additional keys in header order:
//                      {string id of the ident, lemma-key flag 0/1,
//                       string id of the default value}
//   ...     8 x T    taxonomies in header order:
//                      {string id of the taxonomy id, number of categories}
//   ...     4 x M    bucket heads: id of the first word of the chain, -1 empty
//   ...     12 x N   words in id order:
//                      {length in UTF-16 units, id of the next word of the
//                       same bucket or -1, number of the first nvdbdict entry
//                       whose key (word 0) is this word or -1}
//   ...     2 x sum  the texts in id order, UTF-16, without terminators
//
// Chains list their words in increasing id order. A reader finds a text by
// wordListHash(text, chars hashed, shift, M) and walks the chain from the
// bucket head comparing whole texts code unit by code unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "index_core/index_codec.h"

namespace indexer {

inline constexpr char kWordListFileName[] = "nvdbwl";
inline constexpr std::uint32_t kIndexSignature = 27000;            // 0x00006978
inline constexpr std::uint32_t kIndexSignatureSwapped = 0x78690000;  // the same, big-endian
inline constexpr std::int32_t kIndexVersion = 26;
// The index identification file: exactly <nuvro_index ver="26"/>.
inline constexpr char kIndexIdFileName[] = "nvid.xml";

inline constexpr std::size_t kWordListHeaderSize = 40;
inline constexpr std::size_t kAddkeyRecordSize = 12;
inline constexpr std::size_t kTaxonomyRecordSize = 8;
inline constexpr std::size_t kWordRecordSize = 12;

inline constexpr std::int32_t kHashedChars = 6;
inline constexpr std::int32_t kHashShift = 5;
// The word table starts with this many entries and buckets and grows both
// by the same step whenever it is full (so M is always a multiple of it).
inline constexpr std::int32_t kWordTableStep = 100000;

struct WordListHeader {
  std::int32_t signature = static_cast<std::int32_t>(kIndexSignature);
  std::int32_t version = kIndexVersion;
  std::int32_t words = 0;
  std::int32_t buckets = 0;
  std::int32_t hashedChars = kHashedChars;
  std::int32_t shift = kHashShift;
  std::int32_t addkeys = 0;
  std::int32_t reserved = 0;
  std::int32_t taxonomies = 0;
  std::int32_t lemmaSchemes = 0;
};

struct AddkeyRecord {
  std::int32_t ident = 0;         // string id
  std::int32_t lemmaKey = 0;      // 1 when the key heads a lemma scheme or is a region's key
  std::int32_t defaultValue = 0;  // string id
};

struct TaxonomyRecord {
  std::int32_t id = 0;  // string id
  std::int32_t categories = 0;
};

struct WordRecord {
  std::int32_t length = 0;  // UTF-16 units
  std::int32_t next = -1;
  std::int32_t firstEntry = -1;
};

// Hash of a text for the bucket chains: the sum of the first hashedChars
// units, unit i shifted left by (shift * i) mod 32 bits, in unsigned 32-bit
// arithmetic, modulo the bucket count. Hashing stops at a NUL unit.
inline std::uint32_t wordListHash(std::u16string_view text, std::uint32_t hashedChars,
                                  std::uint32_t shift, std::uint32_t buckets) {
  std::uint32_t h = 0;
  for (std::size_t i = 0; i < text.size() && i < hashedChars; ++i) {
    if (text[i] == 0) break;
    h += static_cast<std::uint32_t>(text[i]) << ((shift * i) % 32);
  }
  return buckets == 0 ? 0 : h % buckets;
}

// The byte order of an index from the first four bytes of its nvdbwl;
// false when they hold neither form of the signature.
inline bool detectIndexByteOrder(const unsigned char* first4, ByteOrder& order) {
  std::uint32_t v = getU32(first4, ByteOrder::kLittle);
  if (v == kIndexSignature) {
    order = ByteOrder::kLittle;
    return true;
  }
  if (v == kIndexSignatureSwapped) {
    order = ByteOrder::kBig;
    return true;
  }
  return false;
}

inline void encodeWordListHeader(const WordListHeader& h, unsigned char* out) {
  const std::int32_t f[10] = {h.signature, h.version,  h.words,    h.buckets,    h.hashedChars,
                              h.shift,     h.addkeys,  h.reserved, h.taxonomies, h.lemmaSchemes};
  for (int i = 0; i < 10; ++i) putI32(out + 4 * i, f[i]);
}

inline WordListHeader decodeWordListHeader(const unsigned char* in, ByteOrder order) {
  WordListHeader h;
  std::int32_t* f[10] = {&h.signature, &h.version,  &h.words,    &h.buckets,    &h.hashedChars,
                         &h.shift,     &h.addkeys,  &h.reserved, &h.taxonomies, &h.lemmaSchemes};
  for (int i = 0; i < 10; ++i) *f[i] = getI32(in + 4 * i, order);
  return h;
}

inline void encodeAddkeyRecord(const AddkeyRecord& r, unsigned char* out) {
  putI32(out, r.ident);
  putI32(out + 4, r.lemmaKey);
  putI32(out + 8, r.defaultValue);
}
inline AddkeyRecord decodeAddkeyRecord(const unsigned char* in, ByteOrder order) {
  return {getI32(in, order), getI32(in + 4, order), getI32(in + 8, order)};
}

inline void encodeTaxonomyRecord(const TaxonomyRecord& r, unsigned char* out) {
  putI32(out, r.id);
  putI32(out + 4, r.categories);
}
inline TaxonomyRecord decodeTaxonomyRecord(const unsigned char* in, ByteOrder order) {
  return {getI32(in, order), getI32(in + 4, order)};
}

inline void encodeWordRecord(const WordRecord& r, unsigned char* out) {
  putI32(out, r.length);
  putI32(out + 4, r.next);
  putI32(out + 8, r.firstEntry);
}
inline WordRecord decodeWordRecord(const unsigned char* in, ByteOrder order) {
  return {getI32(in, order), getI32(in + 4, order), getI32(in + 8, order)};
}

// Byte offsets of the variable sections, from the header's counts (64-bit:
// the counts come from a file and are not trusted to be small).
inline std::uint64_t wordListAddkeysOffset() { return kWordListHeaderSize; }
inline std::uint64_t wordListTaxonomiesOffset(const WordListHeader& h) {
  return kWordListHeaderSize + kAddkeyRecordSize * static_cast<std::uint64_t>(h.addkeys);
}
inline std::uint64_t wordListBucketsOffset(const WordListHeader& h) {
  return wordListTaxonomiesOffset(h) + kTaxonomyRecordSize * static_cast<std::uint64_t>(h.taxonomies);
}
inline std::uint64_t wordListWordsOffset(const WordListHeader& h) {
  return wordListBucketsOffset(h) + 4 * static_cast<std::uint64_t>(h.buckets);
}
inline std::uint64_t wordListTextsOffset(const WordListHeader& h) {
  return wordListWordsOffset(h) + kWordRecordSize * static_cast<std::uint64_t>(h.words);
}

}  // namespace indexer
