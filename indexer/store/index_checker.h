// indexer/store/index_checker.h
//
// Reads a whole index as its readers do and checks what the files promise
// each other. Load reads nvdbwl first; when its signature reads
// byte-swapped the whole index is decoded big-endian. It follows the split
// files through their parts and block directory and inflates every block,
// so every record of the index is in memory afterwards: meant for tests,
// the benchmark's spot checks and index inspection, not for large corpora.
//
// Check then verifies the invariants: every text looks up to its own id
// through the file's hash chains; dictionary entries ascend in key order
// and their ranges tile nvdblocs; each entry's occurrences ascend by
// location; location numbers are a permutation of 0..N-1; nvdbthread at a
// location names that location's entry; type chains and nvdbtype agree;
// lemma forms cover the kind-0 entries; accelerator rows equal a
// brute-force scan (texts start at the occurrences of the corpus-namespace
// "document" marker).
//
// Not thread-safe while loading; the const accessors may be shared after.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "index_core/accel_format.h"
#include "index_core/dict_format.h"
#include "index_core/index_codec.h"
#include "index_core/lemma_format.h"
#include "index_core/locs_format.h"
#include "index_core/split_file_format.h"
#include "index_core/type_format.h"
#include "index_core/wordlist_format.h"
#include "platform/file.h"
#include "platform/status.h"

namespace indexer {

// One split file opened for reading: header, directory and parts.
class SplitFileReader {
 public:
  // Opens base and its parts base1 .. and checks the header and directory
  // against the part sizes. recordSize: 28 (nvdblocs) or 4 (nvdbthread).
  platform::Status Open(const std::filesystem::path& base, ByteOrder order, std::size_t recordSize);
  const SplitFileHeader& Header() const { return header_; }
  const std::vector<BlockDirEntry>& Directory() const { return dir_; }
  // Inflates block b, which must hold records records; out gets the raw
  // bytes (in the index's byte order).
  platform::Status ReadBlock(std::int32_t b, std::int64_t records, std::vector<unsigned char>& out) const;

 private:
  std::filesystem::path base_;
  std::size_t recordSize_ = 0;
  SplitFileHeader header_;
  std::vector<BlockDirEntry> dir_;
  std::vector<platform::InputFile> parts_;
};

struct LemmaImage {
  LemmaRecordHead head;
  std::vector<std::int32_t> columns;
  std::vector<LemmaForm> forms;
};
struct LemmaTableImage {
  LemmaTableHeader header;
  std::vector<LemmaImage> lemmas;
};

// The texts of one dictionary entry's key.
struct EntryTexts {
  std::int32_t kind = 0;
  std::u16string texts[6];  // key texts 1 to 6 (qualifiers 1-4, key, form)
  std::vector<std::u16string> values;

  bool operator==(const EntryTexts&) const = default;
};

class IndexChecker {
 public:
  // Reads every index file of dir. Corruption names the file and what is
  // wrong with it (sizes, counts, directory, a block that does not inflate).
  platform::Status Load(const std::filesystem::path& dir);
  // The broken invariants, one text each; empty for a sound index.
  std::vector<std::string> Check() const;

  ByteOrder Order() const { return order_; }
  const WordListHeader& WordListHead() const { return wl_; }
  const std::vector<AddkeyRecord>& Addkeys() const { return addkeys_; }
  const std::vector<TaxonomyRecord>& Taxonomies() const { return taxonomies_; }
  const std::vector<WordRecord>& WordRecords() const { return wordRecords_; }
  const std::vector<std::int32_t>& Buckets() const { return buckets_; }
  std::int32_t WordCount() const { return static_cast<std::int32_t>(texts_.size()); }
  std::u16string_view Text(std::int32_t id) const { return texts_[static_cast<std::size_t>(id)]; }
  // Through the file's hash chains; -1 when absent.
  std::int32_t Lookup(std::u16string_view text) const;

  std::int32_t EntryCount() const { return static_cast<std::int32_t>(dict_.size()); }
  const DictEntryRecord& Entry(std::int32_t e) const { return dict_[static_cast<std::size_t>(e)]; }
  EntryTexts EntryKeyTexts(std::int32_t e) const;
  const std::vector<TypeRecord>& Types() const { return types_; }
  const std::vector<LemmaTableImage>& LemmaTables() const { return lemmaTables_; }

  const SplitFileHeader& LocsHeader() const { return locsHeader_; }
  const std::vector<BlockDirEntry>& LocsDirectory() const { return locsDir_; }
  const SplitFileHeader& ThreadHeader() const { return threadHeader_; }
  // nvdblocs in position order.
  const std::vector<LocRecord>& Occurrences() const { return locs_; }
  // The token sequence: the dictionary entry of every location, in
  // location order (nvdbthread).
  const std::vector<std::int32_t>& TokenSequence() const { return threads_; }

  const AccelHeader& AccelHead() const { return accel_; }
  // Row r, element t.
  std::int32_t AccelElement(std::int32_t r, std::int32_t t) const {
    return accelRows_[static_cast<std::size_t>(r) * static_cast<std::size_t>(accel_.width) +
                      static_cast<std::size_t>(t)];
  }

 private:
  platform::Status loadWordList(const std::filesystem::path& dir);
  platform::Status loadDictionary(const std::filesystem::path& dir);
  platform::Status loadTypes(const std::filesystem::path& dir);
  platform::Status loadLemmaTable(const std::filesystem::path& dir, int number);
  platform::Status loadSplit(const std::filesystem::path& dir, const char* name, std::size_t recordSize,
                             SplitFileHeader& header, std::vector<BlockDirEntry>& directory,
                             std::vector<unsigned char>& raw);
  platform::Status loadAccel(const std::filesystem::path& dir);

  void checkWords(std::vector<std::string>& problems) const;
  void checkDictionary(std::vector<std::string>& problems) const;
  void checkOccurrences(std::vector<std::string>& problems) const;
  void checkLemmaTables(std::vector<std::string>& problems) const;
  void checkAccelerators(std::vector<std::string>& problems) const;

  ByteOrder order_ = ByteOrder::kLittle;
  WordListHeader wl_;
  std::vector<AddkeyRecord> addkeys_;
  std::vector<TaxonomyRecord> taxonomies_;
  std::vector<std::int32_t> buckets_;
  std::vector<WordRecord> wordRecords_;
  std::vector<std::u16string> texts_;
  std::vector<DictEntryRecord> dict_;
  std::vector<TypeRecord> types_;
  std::vector<LemmaTableImage> lemmaTables_;
  SplitFileHeader locsHeader_;
  std::vector<BlockDirEntry> locsDir_;
  std::vector<LocRecord> locs_;
  SplitFileHeader threadHeader_;
  std::vector<BlockDirEntry> threadDir_;
  std::vector<std::int32_t> threads_;
  AccelHeader accel_;
  std::vector<std::int32_t> accelRows_;
};

// Writes a copy of the index in dir to copyDir in the other byte order
// (every 32-bit integer and every 16-bit text unit reversed, blocks inflated,
// swapped and compressed again), as an index written on a machine of the
// other byte order would be. Frequency lists are not index files and are
// not copied.
platform::Status WriteOtherEndianCopy(const std::filesystem::path& dir,
                                      const std::filesystem::path& copyDir);

}  // namespace indexer
