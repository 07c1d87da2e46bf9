// indexer/store/dict_feed.cpp
#include "indexer/store/dict_feed.h"

#include "indexer/errors.h"
#include "indexer/store/store_limits.h"

namespace indexer {
namespace {

// Entries per batch: enough to keep the two threads apart, few enough
// that a batch stays in the caches.
constexpr std::size_t kBatchEntries = 2048;

}  // namespace

CDictFeed::CDictFeed(CDict& dict, bool threaded) : dict_(dict) {
  if (threaded) thread_ = std::thread([this] { run(); });
}

CDictFeed::~CDictFeed() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void CDictFeed::put(std::u16string_view text) {
  filling_.spans.push_back({static_cast<std::uint32_t>(filling_.units.size()),
                            static_cast<std::uint32_t>(text.size())});
  filling_.units.append(text);
}

std::int32_t CDictFeed::Add(std::int32_t kind, const KeyTexts& keys,
                            std::span<const std::u16string> values, const LocationWords& location,
                            const std::u16string_view* text) {
  if (!thread_.joinable()) {
    dict_.SetDocumentCount(documentCount_);
    return text != nullptr ? dict_.AddItemWithText(kind, keys, values, location, *text)
                           : dict_.AddItem(kind, keys, values, location);
  }
  checkCanGrow(next_, "locations");
  filling_.entries.push_back({kind, documentCount_, location,
                              static_cast<std::uint32_t>(filling_.spans.size()),
                              static_cast<std::uint32_t>(values.size()), text != nullptr});
  for (std::u16string_view t : {keys.text1, keys.text2, keys.text3, keys.text4, keys.text5, keys.text6})
    put(t);
  for (const std::u16string& v : values) put(v);
  if (text != nullptr) put(*text);
  const std::int64_t number = next_++;
  // The entry that fills the location buffer makes it spill (see
  // CLocs::AddLocation): its outcome is waited for.
  const std::int64_t b = dict_.BufferSize();
  const bool spills = b > 0 && number >= b && (number - b) % (b / 2) == 0;
  if (spills || filling_.entries.size() >= kBatchEntries ||
      filling_.units.size() >= kBatchEntries * 64)
    handOver(spills);
  return static_cast<std::int32_t>(number);
}

void CDictFeed::SetDocumentCount(std::int32_t count) { documentCount_ = count; }

void CDictFeed::handOver(bool wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !busy_ || failure_; });
  if (failure_) raiseFailure();
  handed_.clear();
  std::swap(handed_, filling_);
  busy_ = true;
  changed_.notify_all();
  if (!wait) return;
  changed_.wait(lock, [this] { return !busy_ || failure_; });
  if (failure_) raiseFailure();
}

void CDictFeed::raiseFailure() {
  std::exception_ptr failure = failure_;
  std::rethrow_exception(failure);
}

void CDictFeed::Finish() {
  if (!thread_.joinable()) {
    dict_.SetDocumentCount(documentCount_);
    return;
  }
  if (!filling_.entries.empty()) handOver(true);
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_ || failure_; });
    if (failure_) raiseFailure();
  }
  // The count taken after the last entry, as the dictionary would have it.
  dict_.SetDocumentCount(documentCount_);
}

void CDictFeed::addBatch(const Batch& batch) {
  for (const Entry& e : batch.entries) {
    if (e.documentCount != applied_) {
      dict_.SetDocumentCount(e.documentCount);
      applied_ = e.documentCount;
    }
    auto view = [&](std::uint32_t s) {
      const Span& span = batch.spans[s];
      return std::u16string_view(batch.units.data() + span.offset, span.length);
    };
    const KeyTexts keys{view(e.firstSpan),     view(e.firstSpan + 1), view(e.firstSpan + 2),
                        view(e.firstSpan + 3), view(e.firstSpan + 4), view(e.firstSpan + 5)};
    values_.clear();
    for (std::uint32_t v = 0; v < e.valueCount; ++v) values_.push_back(view(e.firstSpan + 6 + v));
    const std::span<const std::u16string_view> values(values_);
    if (e.hasText)
      dict_.AddItemWithText(e.kind, keys, values, e.location, view(e.firstSpan + 6 + e.valueCount));
    else
      dict_.AddItem(e.kind, keys, values, e.location);
  }
}

void CDictFeed::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stopping_ || busy_; });
    if (stopping_) return;
    lock.unlock();
    std::exception_ptr failure;
    try {
      addBatch(handed_);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    busy_ = false;
    if (failure) failure_ = failure;
    changed_.notify_all();
    if (failure_) {
      // Nothing more reaches the dictionary; the indexer learns of the
      // failure at its next hand-over.
      changed_.wait(lock, [this] { return stopping_; });
      return;
    }
  }
}

}  // namespace indexer
