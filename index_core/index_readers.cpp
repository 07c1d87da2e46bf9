// index_core/index_readers.cpp
#include "index_core/index_readers.h"

#include "index_core/accel_format.h"
#include "index_core/dict_format.h"
#include "index_core/lemma_format.h"
#include "index_core/locs_format.h"
#include "index_core/thread_format.h"
#include "index_core/type_format.h"
#include "index_core/wordlist_format.h"
#include "platform/path.h"
#include "platform/text.h"
#include "index_core/index_file_reader.h"

namespace server::index {

bool IndexReaders::LoadFrom(std::u16string_view directory, BootReport& report,
                            const CacheOptions& options) {
  auto file = [&](std::string_view name) {
    return platform::joinPath(directory, platform::ascii(name));
  };
  if (!words.Load(file(indexer::kWordListFileName), report)) return false;
  // Counted wide: a damaged header's counts must not overflow; the first
  // table file that does not exist stops the loop.
  const std::int64_t tables = std::int64_t{1} + words.AddkeyCount() + words.SchemeCount();
  lemmaTables_.clear();
  for (int t = -1; t < tables - 1; ++t) {
    auto table = std::make_unique<CLemmaTableReader>();
    if (!table->Load(file(indexer::lemmaTableFileName(t + 1)), t, words, report)) return false;
    lemmaTables_.push_back(std::move(table));
  }
  if (!types.Load(file(indexer::kTypeFileName), words, report)) return false;
  if (!dictionary.Load(file(indexer::kDictFileName), words, report)) return false;
  if (!occurrences.Load(file(indexer::kLocsFileName), dictionary, words.Order(), options, report))
    return false;
  if (!threads.Load(file(indexer::kThreadFileName), dictionary, words.Order(), options, report))
    return false;
  if (!accelerators.Load(file(indexer::kAccelFileName), dictionary, words.Order(), report))
    return false;

  // What one file says about another.
  for (const auto& table : lemmaTables_)
    if (!table->CheckAgainst(dictionary, report)) return false;
  if (!types.CheckAgainst(dictionary, report)) return false;
  for (std::int32_t id = 0; id < words.WordCount(); ++id)
    if (words.FirstEntry(id) >= dictionary.Count()) {
      reportDamaged(report, file(indexer::kWordListFileName),
                    "word " + num(id) + " names dictionary entry " + num(words.FirstEntry(id)));
      return false;
    }
  return true;
}

}  // namespace server::index
