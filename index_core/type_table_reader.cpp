// index_core/type_table_reader.cpp
#include "index_core/type_table_reader.h"

#include "index_core/dictionary_reader.h"
#include "index_core/index_file_reader.h"
#include "index_core/word_list_reader.h"

namespace server::index {

// Loads the type table into memory, checks it, and finds a type's first dictionary entry by name.
// Load decodes and checks each record by itself and keeps a pointer to words, which FirstOfType
// uses later, so the word list must outlive those lookups. CheckAgainst compares the loaded
// records with the dictionary, so it needs Load to have run.
bool CTypeTableReader::Load(std::u16string_view path, const CWordListReader& words,
                            BootReport& report) {
  words_ = &words;
  path_ = std::u16string(path);
  CIndexFileReader f;
  if (!f.open(path, words.Order())) {
    report.reportBoot(u"The file nvdbtype is missing\n");
    return false;
  }
  // A 40-byte file leaves 8 bytes over and is refused; 48 bytes give three records.
  if (f.size() % indexer::kTypeRecordSize != 0) {
    reportDamaged(report, path, "its size is not a whole number of 16-byte records");
    return false;
  }
  records_.resize(static_cast<std::size_t>(f.size() / indexer::kTypeRecordSize));
  for (std::size_t i = 0; i < records_.size(); ++i) {
    records_[i] = indexer::decodeTypeRecord(f.bytes(i * indexer::kTypeRecordSize, indexer::kTypeRecordSize).data(), f.order());
    const auto& r = records_[i];
    // Refusing negative entry numbers here lets CheckAgainst test only the upper bound.
    if (!words.IsStringId(r.qualifier2) || !words.IsStringId(r.qualifier4) || r.firstEntry < 0) {
      reportDamaged(report, path, "type record " + num(static_cast<std::int64_t>(i)) + " is not sound");
      return false;
    }
  }
  return true;
}

bool CTypeTableReader::CheckAgainst(const CDictionaryReader& dictionary,
                                    BootReport& report) const {
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const auto& r = records_[i];
    // The bound comes first, so Entry is not called with a number past the end.
    if (r.firstEntry >= dictionary.Count() || dictionary.Entry(r.firstEntry).kind != r.kind) {
      reportDamaged(report, path_, "type record " + num(static_cast<std::int64_t>(i)) +
                                        " names entry " + num(r.firstEntry) + " of another kind");
      return false;
    }
  }
  return true;
}

std::int32_t CTypeTableReader::FirstOfType(std::u16string_view name,
                                           std::u16string_view element) const {
  std::int32_t nameId = words_->Lookup(name);
  if (nameId < 0) return -1;
  // Element "0" selects kind 4, matched by name alone; other text must be in the word list and
  // selects kind 5, matched by both.
  const bool global = element == u"0";
  std::int32_t elementId = global ? -1 : words_->Lookup(element);
  if (!global && elementId < 0) return -1;
  for (const auto& r : records_) {
    if (global && r.kind == 4 && r.qualifier2 == nameId) return r.firstEntry;
    if (!global && r.kind == 5 && r.qualifier2 == nameId && r.qualifier4 == elementId)
      return r.firstEntry;
  }
  return -1;
}

}  // namespace server::index
