// index_core/type_table_reader.h
//
// CTypeTableReader: the nvdbtype records (layout in
// index_core/type_format.h), which lead to the first dictionary entry of
// each attribute type; the others follow through the entries' chain field.
// Not thread-safe; read-only after Load.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index_core/boot_report.h"
#include "index_core/type_format.h"

namespace server::index {

class CWordListReader;
class CDictionaryReader;

class CTypeTableReader {
 public:
  // Reports "The file nvdbtype is missing\n" or a damaged-file message.
  bool Load(std::u16string_view path, const CWordListReader& words, BootReport& report);
  // Checks that every type's first entry exists and has the type's kind.
  bool CheckAgainst(const CDictionaryReader& dictionary, BootReport& report) const;

  // The first dictionary entry of an attribute type: for element "0" the
  // first kind-4 record of the name, else the first kind-5 record of the
  // name on that element; −1 when none.
  std::int32_t FirstOfType(std::u16string_view name, std::u16string_view element) const;

  const std::vector<indexer::TypeRecord>& Records() const { return records_; }

 private:
  const CWordListReader* words_ = nullptr;
  std::u16string path_;
  std::vector<indexer::TypeRecord> records_;
};

}  // namespace server::index
