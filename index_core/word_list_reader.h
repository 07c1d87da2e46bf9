// index_core/word_list_reader.h
//
// CWordListReader: the string table of an index (nvdbwl, layout in
// index_core/wordlist_format.h), held in memory. Its signature decides
// the byte order of the whole index. Look-ups hash the text with the
// file's own parameters and walk one chain.
// Not thread-safe; read-only after Load.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index_core/boot_report.h"
#include "index_core/wordlist_format.h"

namespace server::index {

class CWordListReader {
 public:
  // Loads the file at path. Reports "The file nvdbwl is missing\n", "Bad
  // index signature %08X\n", "Bad index version %d\n" or a damaged-file
  // message and returns false on failure.
  bool Load(std::u16string_view path, BootReport& report);

  // The string id of text, or −1 when the index does not hold it.
  std::int32_t Lookup(std::u16string_view text) const;
  // The text of a string id (0 <= id < WordCount()); empty for other ids.
  std::u16string_view Text(std::int32_t id) const;
  // The text as UTF-8.
  std::string NarrowText(std::int32_t id) const;
  // The first dictionary entry whose key is this word, or −1.
  std::int32_t FirstEntry(std::int32_t id) const;

  // The index i < K of the first additional key whose ident is name, or −1.
  int AddkeyIndex(std::u16string_view name) const;
  // The key-table number of a lemma scheme: K + i for the first scheme
  // named name; −1 for the empty name and for unknown names.
  int SchemeIndex(std::u16string_view name) const;
  // The lemma-scheme names, supplied by the grammar loader (S of them).
  void SetSchemeNames(std::vector<std::u16string> names) { schemeNames_ = std::move(names); }

  std::int32_t WordCount() const { return header_.words; }     // N
  std::int32_t AddkeyCount() const { return header_.addkeys; }  // K
  std::int32_t TaxonomyCount() const { return header_.taxonomies; }  // T
  std::int32_t SchemeCount() const { return header_.lemmaSchemes; }  // S
  const std::vector<indexer::AddkeyRecord>& Addkeys() const { return addkeys_; }
  const std::vector<indexer::TaxonomyRecord>& Taxonomies() const { return taxonomies_; }
  // The byte order of this index, for every other file of it.
  indexer::ByteOrder Order() const { return order_; }
  bool IsStringId(std::int64_t id) const { return id >= 0 && id < header_.words; }

 private:
  indexer::WordListHeader header_;
  indexer::ByteOrder order_ = indexer::ByteOrder::kLittle;
  std::vector<indexer::AddkeyRecord> addkeys_;
  std::vector<indexer::TaxonomyRecord> taxonomies_;
  std::vector<std::int32_t> buckets_;
  std::vector<std::int32_t> next_;
  std::vector<std::int32_t> firstEntry_;
  std::vector<std::uint32_t> textStart_;  // N + 1 offsets into texts_
  std::u16string texts_;                  // every text, each followed by a NUL
  std::vector<std::u16string> schemeNames_;
};

}  // namespace server::index
