// index_core/accel_reader.cpp
#include "index_core/accel_reader.h"

#include "index_core/accel_format.h"
#include "index_core/dictionary_reader.h"
#include "index_core/index_file_reader.h"

namespace server::index {

bool CAccelReader::Load(std::u16string_view path, const CDictionaryReader& dictionary,
                        indexer::ByteOrder order, BootReport& report) {
  CIndexFileReader f;
  if (!f.open(path, order)) {
    report.reportBoot(u"The file nvdbaccel is missing\n");
    return false;
  }
  auto damaged = [&](const std::string& what) {
    reportDamaged(report, path, what);
    return false;
  };
  if (!f.has(0, indexer::kAccelHeaderSize)) return damaged("the header is cut short");
  indexer::AccelHeader h = indexer::decodeAccelHeader(f.bytes(0, indexer::kAccelHeaderSize).data(), order);
  if (h.width < 0 || h.rows < 0) return damaged("the header holds a negative count");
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
  const std::size_t stride = static_cast<std::size_t>(width_) + 1;
  cells_.assign(static_cast<std::size_t>(rows_) * stride, -1);
  first_.assign(static_cast<std::size_t>(rows_), -1);
  std::vector<std::int32_t> owner(static_cast<std::size_t>(rows_), -1);
  for (std::int32_t n = 0; n < dictionary.Count(); ++n) {
    std::int32_t a = dictionary.Entry(n).accelerator;
    if (a == 0) continue;
    if (a > rows_ || owner[static_cast<std::size_t>(a - 1)] != -1)
      return damaged("entry " + num(n) + " names row " + num(a - 1) + " of " + num(rows_));
    owner[static_cast<std::size_t>(a - 1)] = n;
  }
  std::uint64_t at = indexer::kAccelHeaderSize;
  for (std::int32_t r = 0; r < rows_; ++r) {
    std::int32_t* row = cells_.data() + static_cast<std::size_t>(r) * stride;
    for (std::int32_t t = 0; t < width_; ++t, at += 4) row[t] = f.i32(at);
    if (owner[static_cast<std::size_t>(r)] == -1) continue;  // no entry reads it
    const DictEntry& e = dictionary.Entry(owner[static_cast<std::size_t>(r)]);
    const std::int64_t end = static_cast<std::int64_t>(e.first) + e.frequency;
    std::int64_t previous = e.first;
    bool tail = false;
    for (std::int32_t t = 0; t < width_; ++t) {
      if (row[t] == -1) {
        tail = true;
        continue;
      }
      if (tail || row[t] < previous || row[t] >= end)
        return damaged("row " + num(r) + " element " + num(t) + " (" + num(row[t]) +
                       ") lies outside its entry's occurrences " + num(e.first) + " to " +
                       num(end - 1));
      previous = row[t];
    }
    row[width_] = static_cast<std::int32_t>(end);
    first_[static_cast<std::size_t>(r)] = e.first;
  }
  return true;
}

std::int32_t CAccelReader::element(std::int32_t row, std::int64_t t) const {
  const std::int32_t* cells = cells_.data() + static_cast<std::size_t>(row) * (static_cast<std::size_t>(width_) + 1);
  std::int32_t v = cells[t];
  return v == -1 ? cells[width_] : v;
}

std::int32_t CAccelReader::RangeStart(std::int32_t row, std::int64_t t) const {
  if (t < 0 || t >= width_) return first_[static_cast<std::size_t>(row)];
  return element(row, t);
}

std::int32_t CAccelReader::RangeEnd(std::int32_t row, std::int64_t t) const {
  if (t < 0 || t >= width_) return element(row, width_);
  return element(row, t + 1);
}

}  // namespace server::index
