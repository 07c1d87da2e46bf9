// index_core/index_readers.cpp
#include "index_core/index_readers.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "index_core/accel_format.h"
#include "index_core/dict_format.h"
#include "index_core/lemma_format.h"
#include "index_core/locs_format.h"
#include "index_core/thread_format.h"
#include "index_core/type_format.h"
#include "index_core/wordlist_format.h"
#include "index_core/index_file_reader.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"

namespace server::index {

namespace {

// nvid.xml says what the directory holds: an index of this version. A
// directory without one, or with another version's, is not read as one.
bool checkIndexId(const std::u16string& path, BootReport& report) {
  std::string bytes;
  platform::InputFile in;
  if (!in.open(platform::fsPath(path))) {
    report.reportBoot(u"The file nvid.xml is missing\n");
    return false;
  }
  constexpr std::uint64_t kMaxIdBytes = 4096;
  // At most 4096 bytes are read, which bounds the memory used however large the file is.
  bytes.resize(static_cast<std::size_t>(std::min(in.size(), kMaxIdBytes)));
  // A failed read empties the buffer, so it ends in the same message as unrecognised content.
  if (!bytes.empty() && !in.readAt(0, bytes.data(), bytes.size())) bytes.clear();
  constexpr std::string_view kStart = "<nuvro_index ver=\"";
  constexpr std::string_view kEnd = "\"/>";
  std::int64_t version = -1;
  // The strict comparison leaves at least one character between the two parts and keeps them from
  // overlapping. The whole file must match: even a line break at the end is refused.
  if (bytes.size() > kStart.size() + kEnd.size() && bytes.starts_with(kStart) && bytes.ends_with(kEnd)) {
    const std::string_view digits(bytes.data() + kStart.size(), bytes.size() - kStart.size() - kEnd.size());
    // Nine digits at most keep the conversion within range, so stoll cannot throw.
    if (!digits.empty() && digits.size() <= 9 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      version = std::stoll(std::string(digits));
  }
  // Digits alone cannot give a negative number, so -1 still means that nothing matched.
  if (version < 0) {
    report.reportBoot(u"The file nvid.xml does not identify an index\n");
    return false;
  }
  if (version != indexer::kIndexVersion) {
    report.reportBoot(u"Bad index version %d in nvid.xml\n", version);
    return false;
  }
  return true;
}

}  // namespace

// Each step stops the load at its first failure, leaving the readers loaded before it as they are.
// The order matters: the word list supplies the byte order and the key counts, and the occurrence,
// thread and accelerator files are loaded against the dictionary.
bool IndexReaders::LoadFrom(std::u16string_view directory, BootReport& report,
                            const CacheOptions& options,
                            const std::function<void(const CWordListReader&)>& wordListLoaded) {
  auto file = [&](std::string_view name) {
    return platform::joinPath(directory, platform::ascii(name));
  };
  loadTimes.clear();
  double last = platform::steadySeconds();
  auto mark = [&](std::string step) {
    // Each step is timed from the previous mark, so "word list" includes the nvid.xml check and
    // "lemma tables" includes the time spent in the wordListLoaded callback.
    const double now = platform::steadySeconds();
    loadTimes.emplace_back(std::move(step), (now - last) * 1000);
    last = now;
  };
  if (!checkIndexId(file(indexer::kIndexIdFileName), report)) return false;
  if (!words.Load(file(indexer::kWordListFileName), report, options.failure)) return false;
  mark("word list");
  if (wordListLoaded) {
    std::uint64_t size = 0;
    // The dictionary is not open yet, so its entry count comes from the file size: with 1
    // additional key, 5600 / 56 = 100 entries. If the size does not fit, the count is not set here
    // and the callback still runs; the dictionary's own load then reports the problem.
    const std::uint64_t record = indexer::dictRecordSize(words.AddkeyCount());
    if (platform::fileSize(platform::fsPath(file(indexer::kDictFileName)), size) && size % record == 0 &&
        size / record <= INT32_MAX)
      words.SetEntryCount(static_cast<std::int32_t>(size / record));
    wordListLoaded(words);
  }
  // Counted wide: a damaged header's counts must not overflow; the first
  // table file that does not exist stops the loop.
  const std::int64_t tables = std::int64_t{1} + words.AddkeyCount() + words.SchemeCount();
  lemmaTables_.clear();
  // With 2 additional keys and 1 scheme there are 4 tables: t runs from -1 to 2 and the file names
  // take 0 to 3. Table t lands in slot t + 1, which LemmaTable relies on.
  for (int t = -1; t < tables - 1; ++t) {
    auto table = std::make_unique<CLemmaTableReader>();
    if (!table->Load(file(indexer::lemmaTableFileName(t + 1)), t, words, report, options.failure))
      return false;
    lemmaTables_.push_back(std::move(table));
  }
  mark("lemma tables");
  if (!types.Load(file(indexer::kTypeFileName), words, report)) return false;
  mark("type table");
  if (!dictionary.Load(file(indexer::kDictFileName), words, report, options.failure)) return false;
  mark("dictionary");
  if (!occurrences.Load(file(indexer::kLocsFileName), dictionary, words.Order(), options, report))
    return false;
  mark("occurrence files");
  if (!threads.Load(file(indexer::kThreadFileName), dictionary, words.Order(), options, report))
    return false;
  mark("thread files");
  if (!accelerators.Load(file(indexer::kAccelFileName), dictionary, words.Order(), report, options.failure))
    return false;
  mark("accelerators");

  // What one file says about another: the entry numbers that the word
  // list and the lemma tables name are checked against the dictionary as
  // they are read.
  words.SetEntryCount(dictionary.Count());
  for (const auto& table : lemmaTables_) table->SetDictionary(dictionary);
  // Needs both files, so it can run only after the dictionary has loaded.
  if (!types.CheckAgainst(dictionary, report)) return false;
  mark("cross-checks");
  return true;
}

}  // namespace server::index
