// index_core/index_readers.h
//
// All readers of one opened index, loaded in the server's start-up order:
// word list, lemma tables (table −1 first, then 0, 1, ...), type table,
// dictionary, occurrence files, thread files, acceleration table; then the
// cross-checks that need several files. Each failure found while loading
// is one start-up message through the caller's BootReport; loading maps
// the files and checks their headers and sizes, and each record is checked
// when it is first read (a failure then goes through the options'
// ReadFailure). Indexes of either byte order load;
// the word list's signature decides.
// Not thread-safe; the server serialises every call. (The object-API
// server finds the directory through its corpus parameters.)
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "index_core/accel_reader.h"
#include "index_core/dictionary_reader.h"
#include "index_core/lemma_table_reader.h"
#include "index_core/occurrence_reader.h"
#include "index_core/type_table_reader.h"
#include "index_core/word_list_reader.h"

namespace server::index {

class IndexReaders {
 public:
  // Loads every file from the index directory. False after the failing
  // step's message.
  // wordListLoaded, when given, is called once the word list has loaded,
  // before the other files load, for work that needs only the word list to
  // begin beside the rest of the load; the word list then checks its
  // records against the dictionary's entry count already (from the
  // dictionary file's size, which the dictionary's load finds the same,
  // or the load fails).
  bool LoadFrom(std::u16string_view directory, BootReport& report,
                const CacheOptions& options = {},
                const std::function<void(const CWordListReader&)>& wordListLoaded = {});

  CWordListReader words;
  CTypeTableReader types;
  CDictionaryReader dictionary;
  COccurrenceReader occurrences;
  CThreadReader threads;
  CAccelReader accelerators;

  // Key table t (−1 for the base table, then one per additional key and
  // per lemma scheme); null outside −1 .. LemmaTableCount() − 2.
  CLemmaTableReader* LemmaTable(int t) {
    // In unsigned arithmetic: −1 gives 0, and the largest t does not overflow.
    const std::size_t i = static_cast<std::size_t>(t) + 1;
    return t >= -1 && i < lemmaTables_.size() ? lemmaTables_[i].get() : nullptr;
  }
  const CLemmaTableReader* LemmaTable(int t) const {
    const std::size_t i = static_cast<std::size_t>(t) + 1;
    return t >= -1 && i < lemmaTables_.size() ? lemmaTables_[i].get() : nullptr;
  }
  int LemmaTableCount() const { return static_cast<int>(lemmaTables_.size()); }

  // What each step of the last LoadFrom took, in milliseconds, in order
  // (for the benchmarks' split of the open).
  std::vector<std::pair<std::string, double>> loadTimes;

 private:
  std::vector<std::unique_ptr<CLemmaTableReader>> lemmaTables_;
};

}  // namespace server::index
