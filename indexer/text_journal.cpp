// indexer/text_journal.cpp
#include "indexer/text_journal.h"

#include <algorithm>
#include <functional>

#include "indexer/store/store_limits.h"
#include "indexer/store/word_table.h"

namespace indexer {

// Clear also gives the slot table its first size. lookUp needs that, as it derives its mask from
// the size.
CTextJournal::CTextJournal() { Clear(); }

// Brings a used journal back to its starting state. The slot table, shortTexts_ and recent_ hold
// numbers of texts in batch, so they must be reset together with it.
void CTextJournal::Clear() {
  batch.clear();
  batch.distinct = true;
  // The number of slots must be a power of two, because lookUp wraps with a mask; growTextSlots
  // keeps this by doubling.
  textSlots_.assign(1 << 12, 0);
  std::fill(std::begin(shortTexts_), std::end(shortTexts_), 0);
  recent_[0] = recent_[1] = kNoText;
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
  // The entry keeps the index of its first ref, so it must be added before its refs are. With two
  // values and a text, entry 0 takes refs 0 to 8 and entry 1 starts at 9.
  batch.entries.push_back({kind, documentCount, location,
                           static_cast<std::uint32_t>(batch.refs.size()),
                           static_cast<std::uint32_t>(values.size()), text != nullptr});
  // Numbered in the order the dictionary interns an entry's texts.
  valueTexts_.resize(values.size());
  for (std::size_t v = 0; v < values.size(); ++v) valueTexts_[v] = textNumber(values[v]);
  std::uint32_t key[6];
  key[5] = textNumber(keys.text6);
  key[4] = textNumber(keys.text5);
  key[3] = textNumber(keys.text4);
  key[2] = textNumber(keys.text3);
  key[1] = textNumber(keys.text2);
  key[0] = textNumber(keys.text1);
  const std::uint32_t locationText = text != nullptr ? textNumber(*text) : 0;
  // Stored in another order than numbered: keys 1 to 6, then the values, then the location's text
  // if there is one.
  batch.refs.insert(batch.refs.end(), std::begin(key), std::end(key));
  batch.refs.insert(batch.refs.end(), valueTexts_.begin(), valueTexts_.end());
  if (text != nullptr) batch.refs.push_back(locationText);
  wordValued.push_back(valueIsWordCount ? 1 : 0);
  // Entry 0 gets -2 and entry 5 gets -7, from which LocalIndex returns 5 again.
  return static_cast<std::int32_t>(kLocalBase - number);
}

void CTextJournal::Note(Op op, std::int32_t a, std::int32_t b, std::int64_t n,
                        std::initializer_list<std::u16string_view> texts) {
  // The entry count places the record among the entries: one noted after three entries carries 3
  // and comes before the fourth.
  records.push_back({op, a, b, n, static_cast<std::uint32_t>(batch.entries.size()),
                     static_cast<std::uint32_t>(texts_.size()),
                     static_cast<std::uint32_t>(texts.size())});
  for (std::u16string_view t : texts) {
    texts_.push_back(
        {static_cast<std::uint32_t>(units_.size()), static_cast<std::uint32_t>(t.size())});
    units_.append(t);
  }
}

std::uint32_t CTextJournal::textNumber(std::u16string_view text) {
  // Slot 128 stands for the empty text and slots 0 to 127 for one ASCII unit. They hold the number
  // plus one, so 0 means not yet seen.
  std::uint32_t* shortText = nullptr;
  if (text.empty())
    shortText = &shortTexts_[128];
  else if (text.size() == 1 && text[0] < 128)
    shortText = &shortTexts_[text[0]];
  if (shortText != nullptr && *shortText != 0) return *shortText - 1;
  // A word entry's lemma, key and form are mostly one text, asked for in
  // a row.
  for (const std::uint32_t n : recent_)
    if (n != kNoText && batch.View(n) == text) return n;
  const std::uint32_t number = lookUp(text);
  recent_[1] = recent_[0];
  recent_[0] = number;
  if (shortText != nullptr) *shortText = number + 1;
  return number;
}

std::uint32_t CTextJournal::lookUp(std::u16string_view text) {
  // The word table's own hash: the dictionary's interning thread takes it
  // from the batch instead of hashing every text again.
  const std::uint64_t hash = CWordTable::HashOf(text);
  const std::size_t mask = textSlots_.size() - 1;
  std::size_t i = hash & mask;
  // Linear probing ends at an empty slot, and there is always one, since the table is kept at most
  // half full.
  for (; textSlots_[i] != 0; i = (i + 1) & mask) {
    const std::uint32_t n = textSlots_[i] - 1;
    if (batch.hashes[n] == hash && batch.View(n) == text) return n;
  }
  const auto number = static_cast<std::uint32_t>(batch.spans.size());
  batch.hashes.push_back(hash);
  batch.spans.push_back({static_cast<std::uint32_t>(batch.units.size()),
                         static_cast<std::uint32_t>(text.size())});
  batch.units.append(text);
  textSlots_[i] = number + 1;
  // With 4096 slots, the 2049th distinct text doubles the table.
  if (2 * batch.spans.size() > textSlots_.size()) growTextSlots();
  return number;
}

void CTextJournal::growTextSlots() {
  std::vector<std::uint32_t> fresh(textSlots_.size() * 2, 0);
  const std::size_t mask = fresh.size() - 1;
  // The stored hashes are enough here, and no texts are compared, because those in batch are
  // already distinct.
  for (std::uint32_t n = 0; n < batch.spans.size(); ++n) {
    std::size_t i = batch.hashes[n] & mask;
    while (fresh[i] != 0) i = (i + 1) & mask;
    fresh[i] = n + 1;
  }
  textSlots_.swap(fresh);
}

}  // namespace indexer
