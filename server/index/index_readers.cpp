// server/index/index_readers.cpp
#include "server/index/index_readers.h"

#include "indexer/store/accel_format.h"
#include "indexer/store/dict_format.h"
#include "indexer/store/lemma_format.h"
#include "indexer/store/locs_format.h"
#include "indexer/store/thread_format.h"
#include "indexer/store/type_format.h"
#include "indexer/store/wordlist_format.h"
#include "platform/path.h"
#include "platform/text.h"
#include "server/index/index_file_reader.h"
#include "server/server_context.h"

namespace server::index {

// Brings up the readers of one index and then checks the files against each other. The word list
// goes first because its counts fix how many lemma tables to read and its byte order is passed on
// to the later readers; the dictionary precedes the occurrence, thread and acceleration files,
// which load against it. The first failure ends the load with false, leaving the readers already
// loaded as they are, so the object is fit for use only after true.
bool IndexReaders::Load(ServerContext& context, const CacheOptions& options) {
  const CServerParameters& p = context.parameters();
  if (p.IsDrivePath(CServerParameters::kIndexPath)) {
    context.reportBoot(u"The index path %s is a drive-letter path, which cannot be used here\n",
                       *p.Value(CServerParameters::kIndexPath));
    return false;
  }
  return LoadFrom(p.MakePath(CServerParameters::kIndexPath, u""), context, options);
}

bool IndexReaders::LoadFrom(std::u16string_view directory, ServerContext& context,
                            const CacheOptions& options) {
  auto file = [&](std::string_view name) {
    return platform::joinPath(directory, platform::ascii(name));
  };
  if (!words.Load(file(indexer::kWordListFileName), context)) return false;
  // Counted wide: a damaged header's counts must not overflow; the first
  // table file that does not exist stops the loop.
  const std::int64_t tables = std::int64_t{1} + words.AddkeyCount() + words.SchemeCount();
  // Tables of an earlier load go first; otherwise LemmaTable(t), which finds table t at position t
  // + 1, would return an old one.
  lemmaTables_.clear();
  // With two additional keys and one scheme, tables is 4: t runs from −1 to 2 and reads the files
  // numbered 0 to 3.
  for (int t = -1; t < tables - 1; ++t) {
    auto table = std::make_unique<CLemmaTableReader>();
    if (!table->Load(file(indexer::lemmaTableFileName(t + 1)), t, words, context)) return false;
    lemmaTables_.push_back(std::move(table));
  }
  if (!types.Load(file(indexer::kTypeFileName), words, context)) return false;
  if (!dictionary.Load(file(indexer::kDictFileName), words, context)) return false;
  // The occurrence reader keeps a pointer to the dictionary member, so this object must stay where
  // it is while occurrences are read.
  if (!occurrences.Load(file(indexer::kLocsFileName), dictionary, words.Order(), options, context))
    return false;
  if (!threads.Load(file(indexer::kThreadFileName), dictionary, words.Order(), options, context))
    return false;
  if (!accelerators.Load(file(indexer::kAccelFileName), dictionary, words.Order(), context))
    return false;

  // What one file says about another.
  for (const auto& table : lemmaTables_)
    if (!table->CheckAgainst(dictionary, context)) return false;
  if (!types.CheckAgainst(dictionary, context)) return false;
  // Entries are numbered from 0, so with 100 dictionary entries a word may name entry 99 but not
  // 100.
  for (std::int32_t id = 0; id < words.WordCount(); ++id)
    if (words.FirstEntry(id) >= dictionary.Count()) {
      reportDamaged(context, file(indexer::kWordListFileName),
                    "word " + num(id) + " names dictionary entry " + num(words.FirstEntry(id)));
      return false;
    }
  return true;
}

}  // namespace server::index
