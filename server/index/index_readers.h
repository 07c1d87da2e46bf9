// server/index/index_readers.h
//
// All readers of one opened index, loaded in the server's start-up order:
// word list, lemma tables (table −1 first, then 0, 1, ...), type table,
// dictionary, occurrence files, thread files, acceleration table; then the
// cross-checks that need several files. Each failure is one start-up
// message through the server context. Indexes of either byte order load;
// the word list's signature decides.
// Not thread-safe; the server serialises every call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server/index/accel_reader.h"
#include "server/index/dictionary_reader.h"
#include "server/index/lemma_table_reader.h"
#include "server/index/occurrence_reader.h"
#include "server/index/type_table_reader.h"
#include "server/index/word_list_reader.h"

namespace server {
class ServerContext;
}

namespace server::index {

class IndexReaders {
 public:
  // Loads every file from the directory that the context's `indexpath`
  // parameter names. False after the failing step's message.
  bool Load(ServerContext& context, const CacheOptions& options = {});
  // The same from an explicit directory (tools and tests).
  bool LoadFrom(std::u16string_view directory, ServerContext& context,
                const CacheOptions& options = {});

  CWordListReader words;
  CTypeTableReader types;
  CDictionaryReader dictionary;
  COccurrenceReader occurrences;
  CThreadReader threads;
  CAccelReader accelerators;

  // Key table t (−1 for the base table, then one per additional key and
  // per lemma scheme); null outside −1 .. LemmaTableCount() − 2.
  CLemmaTableReader* LemmaTable(int t) {
    std::size_t i = static_cast<std::size_t>(t + 1);
    return t >= -1 && i < lemmaTables_.size() ? lemmaTables_[i].get() : nullptr;
  }
  int LemmaTableCount() const { return static_cast<int>(lemmaTables_.size()); }

 private:
  std::vector<std::unique_ptr<CLemmaTableReader>> lemmaTables_;
};

}  // namespace server::index
