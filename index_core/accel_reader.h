// index_core/accel_reader.h
//
// CAccelReader: the acceleration rows of nvdbaccel (layout in
// index_core/accel_format.h), each tied to the dictionary entry whose
// accelerator field names it. The file stays mapped; loading checks its
// header and size only. A row is checked against its entry the first time
// it is read (elements inside the entry's occurrences, ascending, −1 only
// as a tail; no row read for two different entries); damage fails through
// the reader's ReadFailure, naming the file. So RangeStart/RangeEnd always
// bound a sub-range of the entry's occurrences.
// Thread-safe after Load (a row's check may run on two threads at once,
// with the same outcome).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "index_core/boot_report.h"
#include "index_core/index_codec.h"
#include "index_core/index_file_reader.h"

namespace server::index {

class CDictionaryReader;

class CAccelReader {
 public:
  // Reports "The file nvdbaccel is missing\n" or a damaged-file message.
  // Later reads fail through failure (null: IndexReadError is thrown).
  bool Load(std::u16string_view path, const CDictionaryReader& dictionary,
            indexer::ByteOrder order, BootReport& report, const ReadFailure* failure = nullptr);

  std::int32_t Width() const { return width_; }  // W: documents when indexed
  std::int32_t Rows() const { return rows_; }

  // The occurrences in text t of the entry whose occurrences are
  // [first, end) and whose accelerator field names the row:
  // [RangeStart, RangeEnd). An element of −1 (nothing in that text or
  // later) stands for the entry's end. A text outside 0 .. W − 1 gives the
  // entry's full range. Precondition: 0 <= row < Rows().
  std::int32_t RangeStart(std::int32_t row, std::int64_t t, std::int32_t first, std::int32_t end) const;
  std::int32_t RangeEnd(std::int32_t row, std::int64_t t, std::int32_t first, std::int32_t end) const;

 private:
  // Element t of the row, −1 mapped to end; checks the row first.
  std::int32_t element(std::int32_t row, std::int64_t t, std::int32_t first, std::int32_t end) const;
  void check(std::int32_t row, std::int32_t first, std::int32_t end) const;
  std::int32_t raw(std::int32_t row, std::int64_t t) const {
    return file_.i32(kCellsAt + 4 * (static_cast<std::uint64_t>(row) * static_cast<std::uint64_t>(width_) +
                                     static_cast<std::uint64_t>(t)));
  }

  static constexpr std::uint64_t kCellsAt = 8;
  CIndexFileReader file_;
  const ReadFailure* failure_ = nullptr;
  std::int32_t width_ = 0;
  std::int32_t rows_ = 0;
  // Per row: the first occurrence + 1 of the entry it was checked for; 0
  // while unchecked.
  std::unique_ptr<std::atomic<std::int64_t>[]> checked_;
};

}  // namespace server::index
