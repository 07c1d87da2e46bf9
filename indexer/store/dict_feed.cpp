// indexer/store/dict_feed.cpp
#include "indexer/store/dict_feed.h"

#include <algorithm>
#include <limits>

#include "indexer/errors.h"
#include "indexer/store/store_limits.h"

namespace indexer {
namespace {

// Entries per batch: enough to keep the threads apart, few enough that a
// batch stays in the caches.
constexpr std::size_t kBatchEntries = 2048;

}  // namespace

// Without threads both stage pointers stay null, and a null interning_ is what Add, CanTakeBatch
// and Finish test for. The adding stage is made first because internBatch, running on the other
// stage's thread, hands its results to it.
CDictFeed::CDictFeed(CDict& dict, bool threaded) : dict_(dict) {
  if (!threaded) return;
  adding_ = std::make_unique<Stage<IdBatch>>([this](IdBatch& batch, bool) { addBatch(batch); });
  interning_ = std::make_unique<Stage<TextBatch>>(
      [this](TextBatch& batch, bool wait) { internBatch(batch, wait); });
}

// The interning thread may be inside a hand-over to adding_ when it is told to stop, so it is
// joined while adding_ still exists.
CDictFeed::~CDictFeed() {
  interning_.reset();
  adding_.reset();
}

// With threads, the texts are copied into the batch being filled, so the caller may reuse its
// buffers on return. The number returned is counted here and not taken from the dictionary, which
// may be many entries behind.
std::int32_t CDictFeed::Add(std::int32_t kind, const KeyTexts& keys,
                            std::span<const std::u16string> values, const LocationWords& location,
                            const std::u16string_view* text) {
  if (!interning_) {
    dict_.SetDocumentCount(documentCount_);
    return text != nullptr ? dict_.AddItemWithText(kind, keys, values, location, *text)
                           : dict_.AddItem(kind, keys, values, location);
  }
  checkCanGrow(next_, "locations");
  TextBatch& b = interning_->Filling();
  b.Append(kind, documentCount_, keys, values, location, text);
  const std::int64_t number = next_++;
  // The entry that fills the location buffer makes it spill (see
  // CLocs::AddLocation): its outcome is waited for.
  const bool spill = spills(number);
  // The limit on units, 2048 * 64 = 131072, hands over a batch of long texts before it has its
  // 2048 entries. For a spilling entry the wait passes through both stages, so Add returns after
  // the location is stored.
  if (spill || b.entries.size() >= kBatchEntries || b.units.size() >= kBatchEntries * 64)
    interning_->HandOver(spill);
  return static_cast<std::int32_t>(number);
}

void CDictFeed::TextBatch::Append(std::int32_t kind, std::int32_t documentCount,
                                  const KeyTexts& keys, std::span<const std::u16string> values,
                                  const LocationWords& location, const std::u16string_view* text) {
  // The entry records where its spans will start, so this must come before spans grows.
  entries.push_back({kind, documentCount, location, static_cast<std::uint32_t>(spans.size()),
                     static_cast<std::uint32_t>(values.size()), text != nullptr});
  // Sized once, then copied: an entry has eight or so short texts.
  const std::u16string_view fixed[6] = {keys.text1, keys.text2, keys.text3,
                                        keys.text4, keys.text5, keys.text6};
  std::size_t count = text != nullptr ? text->size() : 0;
  for (std::u16string_view t : fixed) count += t.size();
  for (const std::u16string& v : values) count += v.size();
  const std::size_t firstSpan = spans.size();
  spans.resize(firstSpan + 6 + values.size() + (text != nullptr ? 1 : 0));
  std::size_t at = units.size();
  units.resize(at + count);
  Span* span = spans.data() + firstSpan;
  char16_t* out = units.data();
  // Spans hold offsets, not pointers, since units may move when a later entry enlarges it. With
  // 100 units present, a first text of 2 units gets {100, 2} and the next one starts at 102.
  auto put = [&](std::u16string_view t) {
    *span++ = {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(t.size())};
    std::char_traits<char16_t>::copy(out + at, t.data(), t.size());
    at += t.size();
  };
  for (std::u16string_view t : fixed) put(t);
  for (const std::u16string& v : values) put(v);
  if (text != nullptr) put(*text);
}

bool CDictFeed::spills(std::int64_t number) {
  // Read once it is set: the dictionary's other fields change all the time.
  if (bufferSize_ <= 0) bufferSize_ = dict_.BufferSize();
  const std::int64_t buffer = bufferSize_;
  // With a buffer of 1000, the numbers 1000, 1500 and 2000 spill, while 999 and 1200 do not.
  return buffer > 0 && number >= buffer && (number - buffer) % (buffer / 2) == 0;
}

bool CDictFeed::CanTakeBatch(std::int64_t count) {
  if (!interning_ || count <= 0) return interning_ != nullptr;
  const std::int64_t last = next_ + count - 1;
  // The last number may be at most 2147483646.
  if (last > std::numeric_limits<std::int32_t>::max() - 1) return false;
  if (bufferSize_ <= 0) bufferSize_ = dict_.BufferSize();
  const std::int64_t buffer = bufferSize_;
  if (buffer <= 0 || last < buffer) return true;
  const std::int64_t half = buffer / 2;
  if (half <= 0) return false;
  // The first spilling number at or after next_.
  const std::int64_t from = std::max(next_, buffer);
  // Rounds up to the next multiple of half past the buffer size. With a buffer of 1000 and next_
  // 1200, first is 1500: a batch of 300 ends at 1499 and is taken, one of 301 is refused.
  const std::int64_t first = buffer + (from - buffer + half - 1) / half * half;
  return first > last;
}

void CDictFeed::AddBatch(TextBatch& batch) {
  if (batch.entries.empty()) return;
  // What was added one by one goes first.
  if (!interning_->Filling().entries.empty()) interning_->HandOver(false);
  next_ += static_cast<std::int64_t>(batch.entries.size());
  // Filling is empty at this point, so the swap leaves the caller with an empty batch and moves
  // the texts without copying them.
  std::swap(interning_->Filling(), batch);
  interning_->HandOver(false);
}

// Only noted here: each threaded entry carries the count that held when it was added, because the
// dictionary works behind the caller.
void CDictFeed::SetDocumentCount(std::int32_t count) { documentCount_ = count; }

void CDictFeed::Finish() {
  // An empty last batch still takes what the adding stage holds.
  if (interning_) interning_->HandOver(true);
  // Both threads are idle once the hand-over has returned, so the caller's thread may touch the
  // dictionary again.
  dict_.SetDocumentCount(documentCount_);
}

void CDictFeed::internBatch(TextBatch& batch, bool wait) {
  // Each distinct text is interned once and entries find their ids through refs. New texts get the
  // same ids as in the loop below because the batch lists them in the order of first use.
  if (batch.distinct) {
    texts_.resize(batch.spans.size());
    for (std::size_t s = 0; s < batch.spans.size(); ++s)
      texts_[s] = batch.View(static_cast<std::uint32_t>(s));
    textIds_.resize(texts_.size());
    dict_.InternTexts(texts_, textIds_.data(), batch.hashes);
    for (const Entry& e : batch.entries) {
      const std::uint32_t* r = batch.refs.data() + e.firstSpan;
      std::int32_t keyIds[6];
      for (int k = 0; k < 6; ++k) keyIds[k] = textIds_[r[k]];
      ids_.resize(e.valueCount);
      for (std::uint32_t v = 0; v < e.valueCount; ++v) ids_[v] = textIds_[r[6 + v]];
      CDict::InternedEntry interned;
      dict_.MakeInterned(e.kind, keyIds, static_cast<std::int32_t>(e.valueCount), ids_.data(),
                         e.location, e.hasText ? textIds_[r[6 + e.valueCount]] : -1, interned);
      passOn(interned, e.documentCount);
    }
    // passOn hands over full batches only; this sends the remainder and waits until the adding
    // stage has finished it.
    if (wait) adding_->HandOver(true);
    return;
  }
  for (const Entry& e : batch.entries) {
    const std::uint32_t f = e.firstSpan;
    const KeyTexts keys{batch.View(f),     batch.View(f + 1), batch.View(f + 2),
                        batch.View(f + 3), batch.View(f + 4), batch.View(f + 5)};
    values_.clear();
    for (std::uint32_t v = 0; v < e.valueCount; ++v) values_.push_back(batch.View(f + 6 + v));
    const std::u16string_view text = e.hasText ? batch.View(f + 6 + e.valueCount) : std::u16string_view();
    ids_.resize(e.valueCount);
    CDict::InternedEntry interned;
    dict_.InternEntry(e.kind, keys, values_, e.location, e.hasText ? &text : nullptr, interned, ids_.data());
    passOn(interned, e.documentCount);
  }
  if (wait) adding_->HandOver(true);
}

void CDictFeed::passOn(CDict::InternedEntry& interned, std::int32_t documentCount) {
  // The document rule of CDict::SetDocumentCount.
  interned.textNumber = documentCount > 0 ? documentCount - 1 : 0;
  IdBatch& out = adding_->Filling();
  out.entries.push_back(interned);
  // Values of successive entries lie end to end with no offsets stored; addBatch finds them again
  // from the value counts, so both vectors must be appended to in step.
  out.values.insert(out.values.end(), ids_.begin(), ids_.end());
  if (out.entries.size() >= kBatchEntries) adding_->HandOver(false);
}

void CDictFeed::addBatch(IdBatch& batch) {
  // The entries ahead have their slots, then their nodes, asked for while
  // the current one is added, so that their cache misses overlap.
  constexpr std::size_t kSlotsAhead = 16, kNodesAhead = 8;
  const std::size_t n = batch.entries.size();
  std::vector<std::size_t>& at = valueOffsets_;
  // Running sum of the value counts: counts 2, 0, 3 give offsets 0, 2, 2, 5.
  at.resize(n + 1);
  at[0] = 0;
  for (std::size_t i = 0; i < n; ++i) at[i + 1] = at[i] + static_cast<std::size_t>(batch.entries[i].valueCount);
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kSlotsAhead < n)
      dict_.PrefetchInterned(batch.entries[i + kSlotsAhead], batch.values.data() + at[i + kSlotsAhead], false);
    if (i + kNodesAhead < n)
      dict_.PrefetchInterned(batch.entries[i + kNodesAhead], batch.values.data() + at[i + kNodesAhead], true);
    dict_.AddInterned(batch.entries[i], batch.values.data() + at[i]);
  }
}

}  // namespace indexer
