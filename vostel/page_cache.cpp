// vostel/page_cache.cpp
#include "vostel/page_cache.h"

#include <new>

namespace vostel {

// Lends out pages from a fixed set of buffers through Page handles, each counted as a reader of
// its slot. A fetch finds the key in where_ or takes over an idle slot, marks it loading and runs
// the loader with the mutex released. Other threads sleep on changed_, which is notified when a
// load ends or a handle is given back. A handle must go before its cache does, since its release
// calls back into it.
PageCache::Page::Page(Page&& other) noexcept
    : cache_(other.cache_), slot_(other.slot_), bytes_(other.bytes_) {
  // With no cache the moved-from handle releases nothing, so one fetch is matched by one decrement
  // of readers.
  other.cache_ = nullptr;
}

PageCache::Page& PageCache::Page::operator=(Page&& other) noexcept {
  if (this != &other) {
    release();
    cache_ = other.cache_;
    slot_ = other.slot_;
    bytes_ = other.bytes_;
    other.cache_ = nullptr;
  }
  return *this;
}

PageCache::Page::~Page() { release(); }

void PageCache::Page::release() {
  if (cache_ != nullptr) cache_->release(slot_);
  cache_ = nullptr;
}

PageCache::PageCache(std::size_t slots, std::size_t slotBytes) : slotBytes_(slotBytes) {
  slots_.reserve(slots);
  for (std::size_t i = 0; i < slots; ++i) {
    // Left uninitialised: the pages fill them.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[slotBytes]);
    // The first failed allocation ends the loop. After this constructor slots_ keeps its size, so
    // fetch can hold a Slot reference while the mutex is free.
    if (buffer == nullptr) break;
    slots_.emplace_back();
    slots_.back().buffer = std::move(buffer);
  }
}

int PageCache::leastRecentPage() const {
  int best = -1;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    if (s.readers > 0 || s.loading) continue;
    // With idle stamps 7, −1 and 3, slot 1 wins; the strict comparison keeps the lowest index
    // among several empty slots.
    if (best < 0 || s.stamp < slots_[static_cast<std::size_t>(best)].stamp) best = static_cast<int>(i);
  }
  return best;
}

PageCache::Page PageCache::fetch(const PageKey& key, const Loader& load, std::string& why) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (slots_.empty()) {
    why = "the page cache has no buffers";
    return {};
  }
  for (;;) {
    // Looked up afresh after each wait, because the page may have been loaded, abandoned or
    // replaced while the mutex was free.
    auto it = where_.find(key);
    if (it != where_.end()) {
      Slot& s = slots_[static_cast<std::size_t>(it->second)];
      if (s.loading) {
        changed_.wait(lock);
        continue;
      }
      s.stamp = clock_++;
      ++s.readers;
      return Page(this, it->second, {s.buffer.get(), s.bytes});
    }
    const int victim = leastRecentPage();
    if (victim < 0) {
      changed_.wait(lock);
      continue;
    }
    Slot& s = slots_[static_cast<std::size_t>(victim)];
    // An empty slot has no map entry of its own; erasing by its stale key could remove the entry
    // of another slot that now holds that page.
    if (s.stamp >= 0) where_.erase(s.key);
    s.key = key;
    s.loading = true;
    s.bytes = 0;
    where_[key] = victim;
    ++loads_;
    lock.unlock();
    std::size_t bytes = 0;
    bool loaded = false;
    auto abandon = [&] {
      s.loading = false;
      where_.erase(key);
      s.stamp = -1;
      changed_.notify_all();
    };
    try {
      loaded = load({s.buffer.get(), slotBytes_}, bytes, why);
    } catch (const std::bad_alloc&) {
      why = "no memory to read the page";
    } catch (...) {
      // The slot must not stay loading: waiters would wait for ever.
      lock.lock();
      abandon();
      throw;
    }
    lock.lock();
    if (!loaded || bytes > slotBytes_) {
      if (loaded) why = "the page is larger than a cache slot";
      abandon();
      return {};
    }
    s.loading = false;
    s.bytes = bytes;
    s.stamp = clock_++;
    ++s.readers;
    changed_.notify_all();
    return Page(this, victim, {s.buffer.get(), s.bytes});
  }
}

void PageCache::release(int slot) {
  std::lock_guard<std::mutex> lock(mutex_);
  --slots_[static_cast<std::size_t>(slot)].readers;
  changed_.notify_all();
}

void PageCache::forgetFile(std::uint64_t file) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = where_.begin(); it != where_.end();) {
    Slot& s = slots_[static_cast<std::size_t>(it->second)];
    // A page still being read or loaded stays mapped, and its slot is reused later in the normal
    // order.
    if (it->first.kind == PageKind::kHitFile && it->first.file == file && !s.loading &&
        s.readers == 0) {
      s.stamp = -1;
      it = where_.erase(it);
    } else {
      ++it;
    }
  }
}

int PageCache::slotOf(const PageKey& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = where_.find(key);
  return it == where_.end() ? -1 : it->second;
}

std::int64_t PageCache::stampOf(int slot) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return slots_[static_cast<std::size_t>(slot)].stamp;
}

std::int64_t PageCache::clock() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clock_;
}

std::int64_t PageCache::loads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loads_;
}

}  // namespace vostel
