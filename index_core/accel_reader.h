// index_core/accel_reader.h
//
// CAccelReader: the acceleration rows of nvdbaccel (layout in
// index_core/accel_format.h), each tied to the dictionary entry whose
// accelerator field names it. Loading checks every row against its entry
// (elements inside the entry's range, ascending, −1 only as a tail) and
// resolves each row's end slot, so RangeStart/RangeEnd always bound a
// sub-range of the entry's occurrences.
// Not thread-safe; read-only after Load.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "index_core/boot_report.h"
#include "index_core/index_codec.h"

namespace server::index {

class CDictionaryReader;

class CAccelReader {
 public:
  // Reports "The file nvdbaccel is missing\n" or a damaged-file message.
  bool Load(std::u16string_view path, const CDictionaryReader& dictionary,
            indexer::ByteOrder order, BootReport& report);

  std::int32_t Width() const { return width_; }  // W: documents when indexed
  std::int32_t Rows() const { return rows_; }

  // The occurrences of the row's entry in text t: [RangeStart, RangeEnd).
  // An element of −1 (nothing in that text or later) stands for the entry's
  // end. A text outside 0 .. W − 1 gives the entry's full range.
  // Precondition: 0 <= row < Rows().
  std::int32_t RangeStart(std::int32_t row, std::int64_t t) const;
  std::int32_t RangeEnd(std::int32_t row, std::int64_t t) const;

 private:
  std::int32_t element(std::int32_t row, std::int64_t t) const;

  std::int32_t width_ = 0;
  std::int32_t rows_ = 0;
  std::vector<std::int32_t> cells_;  // rows × (W + 1): W elements, then the end slot
  std::vector<std::int32_t> first_;  // per row: the entry's first occurrence
};

}  // namespace server::index
