// index_core/dictionary_reader.h
//
// CDictionaryReader: the nvdbdict entries (layout in
// index_core/dict_format.h), read where the file is mapped: loading checks
// only that the file holds whole entries and that the first and the last
// entry bound the occurrences, so it costs the same for any number of
// entries. Each entry is checked when it is read: its kind, the string ids
// it names, its key values, its chain and accelerator fields, and that its
// occurrence range starts where the previous entry's ends and ends where
// the next one's starts, so that every range read stays inside the
// occurrence file and no two entries claim one occurrence. A damaged entry
// fails through the reader's ReadFailure, naming the file.
// Thread-safe after Load (reading changes nothing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index_core/boot_report.h"
#include "index_core/index_codec.h"
#include "index_core/index_file_reader.h"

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

// The K key values of an entry (valueCount ids, then zeros).
using KeyValues = Int32Values;

class CDictionaryReader {
 public:
  CDictionaryReader() = default;
  CDictionaryReader(const CDictionaryReader&) = delete;
  CDictionaryReader& operator=(const CDictionaryReader&) = delete;

  // Reports "The dictionary is missing\n" or a damaged-file message and
  // returns false. Later reads fail through failure (null: IndexReadError).
  bool Load(std::u16string_view path, const CWordListReader& words, BootReport& report,
            const ReadFailure* failure = nullptr);

  std::int32_t Count() const { return count_; }
  // Entry n, checked. Precondition: 0 <= n < Count().
  DictEntry Entry(std::int32_t n) const;
  // Entry n's key, kind and frequency only, with their own checks (for
  // walks over many entries that need nothing else of them).
  struct Head {
    std::int32_t key = 0;
    std::int32_t kind = 0;
    std::int32_t frequency = 0;
  };
  Head HeadOf(std::int32_t n) const;
  // The K stored key values of entry n (valueCount ids, then zeros);
  // checked with the entry. Precondition: 0 <= n < Count().
  KeyValues Values(std::int32_t n) const;
  // Number of occurrences of all entries: the record count of nvdblocs and
  // of nvdbthread.
  std::int64_t TotalOccurrences() const { return total_; }

 private:
  // The first occurrence and the frequency of entry n, unchecked.
  std::int32_t firstOf(std::int32_t n) const;
  std::int32_t frequencyOf(std::int32_t n) const;
  [[noreturn]] void fail(std::int32_t n, const std::string& what) const;

  CIndexFileReader file_;
  const CWordListReader* words_ = nullptr;
  const ReadFailure* failure_ = nullptr;
  std::uint64_t recordSize_ = 0;
  std::int32_t count_ = 0;
  std::int32_t addkeys_ = 0;
  std::int64_t total_ = 0;
};

}  // namespace server::index
