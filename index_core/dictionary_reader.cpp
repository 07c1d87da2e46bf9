// index_core/dictionary_reader.cpp
#include "index_core/dictionary_reader.h"

#include <new>

#include "index_core/dict_format.h"
#include "index_core/index_file_reader.h"
#include "index_core/word_list_reader.h"

namespace server::index {

bool CDictionaryReader::Load(std::u16string_view path, const CWordListReader& words,
                             BootReport& report) {
  CIndexFileReader f;
  if (!f.open(path, words.Order())) {
    report.reportBoot(u"The dictionary is missing\n");
    return false;
  }
  auto damaged = [&](const std::string& what) {
    reportDamaged(report, path, what);
    return false;
  };
  const std::int32_t k = words.AddkeyCount();
  const std::uint64_t recordSize = indexer::dictRecordSize(k);
  if (f.size() % recordSize != 0)
    return damaged("its size " + num(static_cast<std::int64_t>(f.size())) +
                   " is not a whole number of " + num(static_cast<std::int64_t>(recordSize)) +
                   "-byte entries");
  const std::uint64_t count = f.size() / recordSize;
  if (count > INT32_MAX) return damaged("too many entries");
  try {
    entries_.resize(static_cast<std::size_t>(count));
    values_.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(k));
  } catch (const std::bad_alloc&) {
    report.reportBoot(u"Insufficient memory for dictionary (%d needed)\n",
                       static_cast<std::int64_t>(f.size()));
    return false;
  }
  addkeys_ = static_cast<std::size_t>(k);
  std::int64_t running = 0;
  for (std::uint64_t n = 0; n < count; ++n) {
    const std::uint64_t at = n * recordSize;
    auto field = [&](int word) { return f.i32(at + 4 * static_cast<std::uint64_t>(word)); };
    DictEntry& e = entries_[static_cast<std::size_t>(n)];
    e.key = field(0);
    e.kind = field(1);
    e.qualifier1 = field(2);
    e.qualifier2 = field(3);
    e.qualifier3 = field(4);
    e.qualifier4 = field(5);
    e.form = field(6);
    e.valueCount = field(7);
    e.first = field(9);
    e.frequency = field(10);
    e.chain = field(11);
    e.accelerator = field(12);
    std::int32_t* v = values_.data() + static_cast<std::size_t>(n) * addkeys_;
    for (std::int32_t i = 0; i < k; ++i) v[i] = f.i32(at + indexer::kDictFixedSize + 4 * static_cast<std::uint64_t>(i));

    // The entry's name is spelled only for a message.
    auto which = [n] { return "entry " + num(static_cast<std::int64_t>(n)); };
    if (e.kind < 0 || e.kind >= indexer::kStreamKindCount)
      return damaged(which() + " has kind " + num(e.kind));
    for (std::int32_t id : {e.key, e.qualifier1, e.qualifier2, e.qualifier3, e.qualifier4, e.form})
      if (!words.IsStringId(id)) return damaged(which() + " names string id " + num(id));
    if (e.valueCount < 0 || e.valueCount > k)
      return damaged(which() + " has " + num(e.valueCount) + " key values");
    for (std::int32_t i = 0; i < e.valueCount; ++i)
      if (!words.IsStringId(v[i])) return damaged(which() + " names string id " + num(v[i]));
    // Entry ranges follow each other without gap or overlap.
    if (e.frequency < 0 || e.first != running)
      return damaged(which() + " claims occurrences " + num(e.first) + " to " +
                     num(static_cast<std::int64_t>(e.first) + e.frequency) + ", expected from " +
                     num(running));
    running += e.frequency;
    if (running > INT32_MAX) return damaged("more occurrences than positions");
    if (e.chain != -1 && (e.chain <= static_cast<std::int64_t>(n) || static_cast<std::uint64_t>(e.chain) >= count))
      return damaged(which() + " chains to entry " + num(e.chain));
    if (e.accelerator < 0) return damaged(which() + " has accelerator field " + num(e.accelerator));
  }
  total_ = running;
  return true;
}

}  // namespace server::index
