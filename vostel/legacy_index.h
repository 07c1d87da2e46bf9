// vostel/legacy_index.h
//
// The index as the legacy server opens it (OpenIndex): the corpus
// parameters, the index files through the shared checked readers
// (index_core), the page cache through which occurrence, thread and hit
// pages are read, the locale, the text entities and the document table.
// Opening follows the legacy order and reports each failure once with the
// legacy server's own message in the start-up log; a damaged file is
// refused at start-up with the shared readers' message naming it.
//
// Read-only after OpenIndex, apart from the page cache, which is
// thread-safe: sessions on several threads share one index.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/coll.h>

#include "index_core/index_readers.h"
#include "vostel/page_cache.h"
#include "vostel/parameters.h"
#include "vostel/records.h"
#include "vostel/thread_tree.h"

namespace vostel {

class ServerLog;
class StartupLog;

using server::index::DictEntry;
using server::index::IndexReaders;

// One row of the document table: where a text (document) starts.
struct DocumentRow {
  std::int32_t position = 0;
  std::int32_t thread = 0;
  std::int32_t label = 0;  // the item of the document label: its value
  std::int32_t token = 0;  // the label's token number: texts in token order
};

struct OpenOptions {
  // Page-cache slots; 0: the legacy rule (the pages of the occurrence file,
  // at least 400 and at most 20000).
  std::size_t pageSlots = 0;
};

class LegacyIndex {
 public:
  static constexpr int kVersion[4] = {1, 22, 12, 24};
  static constexpr std::size_t kMinPageSlots = 400;
  static constexpr std::size_t kMaxPageSlots = 20000;

  LegacyIndex() = default;
  LegacyIndex(const LegacyIndex&) = delete;
  LegacyIndex& operator=(const LegacyIndex&) = delete;

  // Opens the index of the parameter file (an absolute path). The server
  // log (syslog.txt in tempDir) is opened when logFlag is set or the
  // parameters switch logging on. False after the failing step's message.
  bool OpenIndex(std::u16string_view parameterFile, bool logFlag,
                 const std::filesystem::path& tempDir, const OpenOptions& options,
                 StartupLog& startup, ServerLog& log);

  const LegacyParameters& parameters() const { return parameters_; }
  const IndexReaders& readers() const { return readers_; }
  PageCache& pageCache() const { return *cache_; }
  // Records per page (the index's block size).
  std::int32_t PageRecords() const { return pageRecords_; }

  // The word index of a text (hash look-up), −1 for none.
  std::int32_t FindWord(std::u16string_view text) const;
  // The first dictionary entry of key with that kind whose first qualifier
  // is the namespace ns; −1 for none.
  std::int32_t FindEntry(std::u16string_view key, std::int32_t kind, std::u16string_view ns) const;

  // Inflates page `page` of the occurrence (thread) file into buffer and
  // checks its records; false with why set when it is damaged.
  bool ReadLocsPage(std::int32_t page, std::span<unsigned char> buffer, std::size_t& bytes,
                    std::string& why) const;
  bool ReadThreadPage(std::int32_t page, std::span<unsigned char> buffer, std::size_t& bytes,
                      std::string& why) const;
  // Record `index` of the occurrence sequence, through the page cache.
  bool ReadLocationRecord(std::int64_t index, LocationRecord& out, std::string& why) const;
  // The page of the occurrence file through the cache.
  PageCache::Page ReadLocationPage(std::int32_t page, std::string& why) const;

  // The path of a text file: text 0 the header, 1 the bibliography, any
  // other its "path" value by the path rule from the text directory; empty
  // outside the entity table.
  std::u16string TextPath(std::int32_t textNumber) const;

  // The classifications of the corpus header (word-list partitions).
  int PartitionCount() const;
  std::u16string PartitionName(int k) const;

  const ThreadTree& threads() const { return threads_; }
  const std::vector<DocumentRow>& documents() const { return documents_; }
  // The last document row at or before the point in thread order; −1
  // before the first row (and without rows).
  std::int32_t TextOfPosition(std::int32_t thread, std::int32_t position) const;
  // The same by (thread, label value) (rows compared on thread and label).
  std::int32_t TextOfLabel(std::int32_t thread, std::int32_t label) const;

  const std::string& localeName() const { return localeName_; }
  const std::u16string& breakRules() const { return breakRules_; }
  // A collator of the corpus locale for one caller.
  std::unique_ptr<icu::Collator> NewCollator() const;

 private:
  bool checkFiles(StartupLog& startup) const;
  bool allocatePageBuffers(const OpenOptions& options, StartupLog& startup, ServerLog& log);
  bool openLocale(StartupLog& startup, ServerLog& log);
  bool buildEntityTable(StartupLog& startup);
  bool buildDocumentTable(StartupLog& startup, ServerLog& log);
  // The value texts of a label's occurrences in order; false when the
  // label is missing; damage reported.
  bool labelValues(std::u16string_view label, std::vector<std::u16string>& out, bool& damaged,
                   std::string& why) const;
  std::filesystem::path indexFile(std::string_view name) const;

  LegacyParameters parameters_;
  IndexReaders readers_;
  std::unique_ptr<PageCache> cache_;
  std::int32_t pageRecords_ = 1;
  ThreadTree threads_;
  std::vector<DocumentRow> documents_;
  std::string localeName_ = "#def";
  std::u16string breakRules_;
  std::unique_ptr<icu::Collator> collator_;
};

}  // namespace vostel
