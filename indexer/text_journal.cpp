// indexer/text_journal.cpp
#include "indexer/text_journal.h"

#include "indexer/store/store_limits.h"

namespace indexer {

void CTextJournal::Clear() {
  batch.clear();
  wordValued.clear();
  records.clear();
  counters.clear();
  blocksUsed.clear();
  words = 0;
  documents = 0;
  text = -1;
  sequential = false;
  parseErrors = 0;
  unitCount = 0;
  seconds = 0;
  failure = nullptr;
  texts_.clear();
  units_.clear();
}

std::int32_t CTextJournal::Add(std::int32_t kind, std::int32_t documentCount,
                               const KeyTexts& keys, std::span<const std::u16string> values,
                               const LocationWords& location, const std::u16string_view* text,
                               bool valueIsWordCount) {
  const std::int64_t number = static_cast<std::int64_t>(batch.entries.size());
  // The run's own count of locations is at least as large.
  checkCanGrow(number - kLocalBase, "locations");
  batch.Append(kind, documentCount, keys, values, location, text);
  wordValued.push_back(valueIsWordCount ? 1 : 0);
  return static_cast<std::int32_t>(kLocalBase - number);
}

void CTextJournal::Note(Op op, std::int32_t a, std::int32_t b, std::int64_t n,
                        std::initializer_list<std::u16string_view> texts) {
  records.push_back({op, a, b, n, static_cast<std::uint32_t>(batch.entries.size()),
                     static_cast<std::uint32_t>(texts_.size()),
                     static_cast<std::uint32_t>(texts.size())});
  for (std::u16string_view t : texts) {
    texts_.push_back({static_cast<std::uint32_t>(units_.size()), static_cast<std::uint32_t>(t.size())});
    units_.append(t);
  }
}

}  // namespace indexer
