// index_core/accel_reader.cpp
#include "index_core/accel_reader.h"

#include "index_core/accel_format.h"
#include "index_core/dictionary_reader.h"

namespace server::index {

// Reports a missing or damaged file once and returns false; the width, the row count and the check
// marks are set only after every test has passed.
bool CAccelReader::Load(std::u16string_view path, const CDictionaryReader& dictionary,
                        indexer::ByteOrder order, BootReport& report, const ReadFailure* failure) {
  failure_ = failure != nullptr ? failure : &throwIndexReadError();
  CIndexFileReader& f = file_;
  if (!f.open(path, order)) {
    report.reportBoot(u"The file nvdbaccel is missing\n");
    return false;
  }
  auto damaged = [&](const std::string& what) {
    reportDamaged(report, path, what);
    return false;
  };
  // The cell offset and the header size are separate constants; the build stops if they drift
  // apart.
  static_assert(kCellsAt == indexer::kAccelHeaderSize);
  if (!f.has(0, indexer::kAccelHeaderSize)) return damaged("the header is cut short");
  indexer::AccelHeader h = indexer::decodeAccelHeader(f.bytes(0, indexer::kAccelHeaderSize).data(), order);
  if (h.width < 0 || h.rows < 0) return damaged("the header holds a negative count");
  // Negative counts are already refused, so the casts keep their values, and even two maximal
  // counts fit 64 bits. Width 3 with 2 rows needs 24 bytes, a file of 32.
  const std::uint64_t need = 4 * static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.rows);
  if (f.size() - indexer::kAccelHeaderSize != need)
    return damaged(num(h.rows) + " rows of " + num(h.width) + " do not fill its " +
                   num(static_cast<std::int64_t>(f.size())) + " bytes");
  // Each row belongs to one entry, so an entry count bounds the rows; rows
  // of width 0 fill any file and would otherwise size the tables alone.
  if (h.rows > dictionary.Count())
    return damaged(num(h.rows) + " rows for " + num(dictionary.Count()) + " dictionary entries");
  width_ = h.width;
  rows_ = h.rows;
  // Every mark starts at 0, meaning that the row has not been checked yet.
  checked_ = std::make_unique<std::atomic<std::int64_t>[]>(static_cast<std::size_t>(rows_));
  return true;
}

// Walks a row on its first use and then remembers the entry's first position plus 1, so that
// position 0 differs from unchecked. Later calls for the same entry cost one atomic load.
void CAccelReader::check(std::int32_t row, std::int32_t first, std::int32_t end) const {
  std::atomic<std::int64_t>& state = checked_[static_cast<std::size_t>(row)];
  const std::int64_t mark = static_cast<std::int64_t>(first) + 1;
  const std::int64_t seen = state.load(std::memory_order_acquire);
  if (seen == mark) return;
  auto fail = [&](const std::string& what) {
    failure_->raise(platform::format(u"The file %s is damaged: row %d %s", file_.path(), row, what));
  };
  if (seen != 0) fail("is read for two entries");
  // Positions may repeat but not fall, must stay below end, and -1 may only be followed by -1.
  // With first 100 and end 250, the row 100, 180, -1, -1 passes; 100, -1, 180, -1 fails.
  std::int64_t previous = first;
  bool tail = false;
  for (std::int32_t t = 0; t < width_; ++t) {
    const std::int32_t v = raw(row, t);
    if (v == -1) {
      tail = true;
      continue;
    }
    if (tail || v < previous || v >= end)
      fail("element " + num(t) + " (" + num(v) + ") lies outside its entry's occurrences " + num(first) + " to " +
           num(static_cast<std::int64_t>(end) - 1));
    previous = v;
  }
  std::int64_t expected = 0;
  // Two threads may check one row at once; the loser accepts the winner's mark if it names the
  // same entry.
  if (!state.compare_exchange_strong(expected, mark, std::memory_order_acq_rel) && expected != mark)
    fail("is read for two entries");
}

std::int32_t CAccelReader::element(std::int32_t row, std::int64_t t, std::int32_t first, std::int32_t end) const {
  check(row, first, end);
  // RangeEnd asks for t + 1, which equals the width for the last document; its range runs to end.
  if (t >= width_) return end;
  const std::int32_t v = raw(row, t);
  return v == -1 ? end : v;
}

// With RangeEnd gives the half-open range of document t: in the row 100, 180, -1, -1 with end 250,
// document 1 has 180 to 250 and document 2 the empty 250 to 250.
std::int32_t CAccelReader::RangeStart(std::int32_t row, std::int64_t t, std::int32_t first, std::int32_t end) const {
  if (t < 0 || t >= width_) return first;
  return element(row, t, first, end);
}

std::int32_t CAccelReader::RangeEnd(std::int32_t row, std::int64_t t, std::int32_t first, std::int32_t end) const {
  // A document number outside the row gives end here and first in RangeStart, together the entry's
  // whole range.
  if (t < 0 || t >= width_) return end;
  return element(row, t + 1, first, end);
}

}  // namespace server::index
