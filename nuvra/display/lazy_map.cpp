// nuvra/display/lazy_map.cpp
#include "nuvra/display/lazy_map.h"

namespace display {

namespace {

// One shared string that lives as long as the program, so Get and Raw can return a reference even
// when they have no line to refer to.
const std::u16string& Empty() {
  static const std::u16string empty;
  return empty;
}

}  // namespace

CLazyMap::~CLazyMap() {
  // OnIdle clears registered_ when it answers 0, so a filled cache has already left the scheduler
  // and is not removed a second time.
  if (registered_ && idle_ != nullptr) idle_->RemoveIdleTask(this);
}

void CLazyMap::SetSize(int n) {
  const std::size_t size = n < 0 ? 0 : static_cast<std::size_t>(n);
  raw_.assign(size, {});
  formatted_.assign(size, {});
  have_.assign(size, 0);
  formattedHave_.assign(size, 0);
  queue_.clear();
  // The list's end() stays valid through inserts and erases, so it can stand for "not queued" in
  // each entry until the next SetSize.
  queued_.assign(size, queue_.end());
  missing_ = size;
  lowestMissing_ = 0;
  if (idle_ != nullptr) {
    // A resize before the old fill has ended leaves the task list first, so the cache is not
    // entered twice.
    if (registered_) idle_->RemoveIdleTask(this);
    idle_->AddIdleTask(this);
    registered_ = true;
  }
}

void CLazyMap::Dequeue(int index) {
  // A reference, not a copy: the erase below invalidates the stored iterator, and the entry itself
  // must go back to end().
  auto& it = queued_[static_cast<std::size_t>(index)];
  if (it == queue_.end()) return;
  queue_.erase(it);
  it = queue_.end();
}

void CLazyMap::Store(int index, std::u16string raw) {
  const auto i = static_cast<std::size_t>(index);
  // Only a line's first arrival counts. SetRaw may replace a line already there, and counting it
  // again would wrap the unsigned missing_ below zero.
  if (!have_[i]) --missing_;
  have_[i] = 1;
  raw_[i] = std::move(raw);
  formattedHave_[i] = 0;
  formatted_[i].clear();
  Dequeue(index);
}

const std::u16string& CLazyMap::Raw(int index) const {
  return HasRaw(index) ? raw_[static_cast<std::size_t>(index)] : Empty();
}

void CLazyMap::SetRaw(int index, std::u16string raw) {
  if (InRange(index)) Store(index, std::move(raw));
}

const std::u16string& CLazyMap::Get(int index) {
  if (!InRange(index)) return Empty();
  const auto i = static_cast<std::size_t>(index);
  if (formattedHave_[i]) return formatted_[i];
  // Store also takes the line off the request queue. Without a fetch callback the line becomes an
  // empty text that counts as fetched.
  if (!have_[i]) Store(index, fetch_ ? fetch_(index) : std::u16string());
  formatted_[i] = format_ ? format_(raw_[i]) : raw_[i];
  formattedHave_[i] = 1;
  return formatted_[i];
}

std::u16string CLazyMap::GetIfReady(int index) {
  if (!InRange(index)) return {};
  const auto i = static_cast<std::size_t>(index);
  if (formattedHave_[i]) return formatted_[i];
  if (!have_[i]) {
    // Taking the old entry out first keeps each index in the queue at most once: with 5, 3, 8
    // queued, asking for 8 gives 8, 5, 3.
    Dequeue(index);
    queue_.push_front(index);
    queued_[i] = queue_.begin();
    return {};
  }
  formatted_[i] = format_ ? format_(raw_[i]) : raw_[i];
  formattedHave_[i] = 1;
  return formatted_[i];
}

void CLazyMap::ClearFormatted() {
  for (std::size_t i = 0; i < formatted_.size(); ++i) {
    formatted_[i].clear();
    formattedHave_[i] = 0;
  }
}

int CLazyMap::OnIdle() {
  int index = -1;
  if (!queue_.empty()) {
    // A queued line filled meanwhile only uses up its entry.
    const int head = queue_.front();
    Dequeue(head);
    if (!have_[static_cast<std::size_t>(head)]) index = head;
  }
  // lowestMissing_ only moves forward, since nothing but SetSize makes a line missing again; a
  // whole fill therefore walks have_ once.
  if (index < 0) {
    while (lowestMissing_ < have_.size() && have_[lowestMissing_]) ++lowestMissing_;
    if (lowestMissing_ < have_.size()) index = static_cast<int>(lowestMissing_);
  }
  if (index < 0) {
    registered_ = false;  // the scheduler drops a task that answers 0
    if (full_) full_();
    return 0;
  }
  Store(index, fetch_ ? fetch_(index) : std::u16string());
  return 1;
}

std::size_t CLazyMap::MemoryBytes() const {
  std::size_t bytes = sizeof(*this);
  for (const auto* lines : {&raw_, &formatted_}) {
    bytes += lines->capacity() * sizeof(std::u16string);
    for (const std::u16string& s : *lines)
      if (s.capacity() > 7) bytes += (s.capacity() + 1) * sizeof(char16_t);  // past the short-string buffer
  }
  bytes += have_.capacity() + formattedHave_.capacity() + queued_.capacity() * sizeof(queued_[0]);
  // An estimate: a list node is taken as its int and two links, without padding or allocator
  // overhead.
  bytes += queue_.size() * (sizeof(int) + 2 * sizeof(void*));
  return bytes;
}

}  // namespace display
