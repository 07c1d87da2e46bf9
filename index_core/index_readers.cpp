// index_core/index_readers.cpp
#include "index_core/index_readers.h"

#include "index_core/accel_format.h"
#include "index_core/dict_format.h"
#include "index_core/lemma_format.h"
#include "index_core/locs_format.h"
#include "index_core/thread_format.h"
#include "index_core/type_format.h"
#include "index_core/wordlist_format.h"
#include "index_core/index_file_reader.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"

namespace server::index {

bool IndexReaders::LoadFrom(std::u16string_view directory, BootReport& report,
                            const CacheOptions& options) {
  auto file = [&](std::string_view name) {
    return platform::joinPath(directory, platform::ascii(name));
  };
  loadTimes.clear();
  double last = platform::steadySeconds();
  auto mark = [&](std::string step) {
    const double now = platform::steadySeconds();
    loadTimes.emplace_back(std::move(step), (now - last) * 1000);
    last = now;
  };
  if (!words.Load(file(indexer::kWordListFileName), report, options.failure)) return false;
  mark("word list");
  // Counted wide: a damaged header's counts must not overflow; the first
  // table file that does not exist stops the loop.
  const std::int64_t tables = std::int64_t{1} + words.AddkeyCount() + words.SchemeCount();
  lemmaTables_.clear();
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
  for (const auto& table : lemmaTables_) table->SetEntryCount(dictionary.Count());
  if (!types.CheckAgainst(dictionary, report)) return false;
  mark("cross-checks");
  return true;
}

}  // namespace server::index
