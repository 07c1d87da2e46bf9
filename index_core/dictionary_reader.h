// index_core/dictionary_reader.h
//
// CDictionaryReader: every nvdbdict entry in memory (layout in
// index_core/dict_format.h). Loading checks each entry against the word
// list and checks that the entries' occurrence ranges tile nvdblocs from 0,
// so that every later range read stays inside the occurrence file.
// Not thread-safe; read-only after Load.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index_core/boot_report.h"

namespace server::index {

class CWordListReader;

// One dictionary entry; the K key values are in CDictionaryReader::Values.
struct DictEntry {
  std::int32_t key = 0;         // string id
  std::int32_t kind = 0;        // stream kind 0 .. 12
  std::int32_t qualifier1 = 0;  // string ids
  std::int32_t qualifier2 = 0;
  std::int32_t qualifier3 = 0;
  std::int32_t qualifier4 = 0;
  std::int32_t form = 0;        // string id
  std::int32_t valueCount = 0;  // key values in use, 0 .. K
  std::int32_t first = 0;       // first occurrence in nvdblocs
  std::int32_t frequency = 0;   // occurrences: [first, first + frequency)
  std::int32_t chain = -1;      // next entry of the same type, −1 last
  std::int32_t accelerator = 0; // accelerator row + 1, or 0
};

class CDictionaryReader {
 public:
  // Reports "The dictionary is missing\n", "Insufficient memory for
  // dictionary (%d needed)\n" or a damaged-file message and returns false.
  bool Load(std::u16string_view path, const CWordListReader& words, BootReport& report);

  std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
  // Precondition: 0 <= n < Count().
  const DictEntry& Entry(std::int32_t n) const { return entries_[static_cast<std::size_t>(n)]; }
  // The K stored key values of entry n (valueCount ids, then zeros).
  std::span<const std::int32_t> Values(std::int32_t n) const {
    return {values_.data() + static_cast<std::size_t>(n) * addkeys_, addkeys_};
  }
  // Number of occurrences of all entries: the record count of nvdblocs and
  // of nvdbthread.
  std::int64_t TotalOccurrences() const { return total_; }

 private:
  std::vector<DictEntry> entries_;
  std::vector<std::int32_t> values_;
  std::size_t addkeys_ = 0;
  std::int64_t total_ = 0;
};

}  // namespace server::index
