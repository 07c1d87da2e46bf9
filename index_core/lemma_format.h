// index_core/lemma_format.h
//
// nvdblemma%d, the lemma tables. Table file 0 has one column, the entry key
// (word 0 of nvdbdict); files 1 .. K have one column each, the value of
// additional key k - 1; files K + 1 .. K + S have one column per key of
// lemma scheme s - K - 1, in the scheme's order. (The server numbers these
// tables from -1: its table t is file t + 1.)
//
// Header, 16 bytes:
//   0   4   number of the most frequent lemma (head of the frequency
//           chain); -1 for an empty table
//   4   4   L   number of lemmas
//   8   4   total frequency of all lemmas
//   12  4   n   number of key columns
// Then L lemma records in lemma order, each:
//   4        frequency: the sum of the frequencies of its forms
//   4        F  number of forms
//   4        next: the next lemma in descending frequency order, -1 after
//            the least frequent (lemmas of equal frequency follow each other
//            in an order readers must not rely on)
//   4 x n    key columns: string ids
//   12 x F   forms {first nvdbdict entry, number of entries, frequency}
//
// A form is a run of adjacent kind-0 dictionary entries with the same key
// and the same key values. Lemmas are ordered by their column texts, column
// by column, in UTF-16 code-unit order; a column of an additional key holds
// the case-folded value unless that key keeps its case. So the lemmas whose
// first column is one word are adjacent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "index_core/index_codec.h"

namespace indexer {

inline constexpr std::size_t kLemmaHeaderSize = 16;
inline constexpr std::size_t kLemmaRecordFixedSize = 12;
inline constexpr std::size_t kLemmaFormSize = 12;

// "nvdblemma%d"
inline std::string lemmaTableFileName(int number) { return "nvdblemma" + std::to_string(number); }

struct LemmaTableHeader {
  std::int32_t head = -1;
  std::int32_t lemmas = 0;
  std::int32_t totalFrequency = 0;
  std::int32_t columns = 0;
};

struct LemmaRecordHead {
  std::int32_t frequency = 0;
  std::int32_t forms = 0;
  std::int32_t next = -1;
};

struct LemmaForm {
  std::int32_t firstEntry = 0;
  std::int32_t entryCount = 0;
  std::int32_t frequency = 0;
};

inline void encodeLemmaTableHeader(const LemmaTableHeader& h, unsigned char* out) {
  putI32(out, h.head);
  putI32(out + 4, h.lemmas);
  putI32(out + 8, h.totalFrequency);
  putI32(out + 12, h.columns);
}
inline LemmaTableHeader decodeLemmaTableHeader(const unsigned char* in, ByteOrder order) {
  return {getI32(in, order), getI32(in + 4, order), getI32(in + 8, order), getI32(in + 12, order)};
}

inline void encodeLemmaRecordHead(const LemmaRecordHead& r, unsigned char* out) {
  putI32(out, r.frequency);
  putI32(out + 4, r.forms);
  putI32(out + 8, r.next);
}
inline LemmaRecordHead decodeLemmaRecordHead(const unsigned char* in, ByteOrder order) {
  return {getI32(in, order), getI32(in + 4, order), getI32(in + 8, order)};
}

inline void encodeLemmaForm(const LemmaForm& f, unsigned char* out) {
  putI32(out, f.firstEntry);
  putI32(out + 4, f.entryCount);
  putI32(out + 8, f.frequency);
}
inline LemmaForm decodeLemmaForm(const unsigned char* in, ByteOrder order) {
  return {getI32(in, order), getI32(in + 4, order), getI32(in + 8, order)};
}

}  // namespace indexer
