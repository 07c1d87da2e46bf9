// vostel/page_cache.h
//
// PageCache: the pages that the legacy server reads runs from, kept in a
// fixed number of slots of one size each: pages of the occurrence file
// (inflated blocks of 28-byte records), of the thread file, and of hit
// files (32-byte records read from a solution). A page is known by its
// key {kind, page number, file}; hit-file pages carry the number of the
// open file they came from, which is never reused, so a rewritten solution
// never meets pages of its old contents.
//
// Replacement is least recently used: every access stamps its slot with
// the next value of a clock; a miss takes the first slot with the smallest
// stamp (empty slots, stamp −1, first) among the slots nobody is reading.
//
// Thread-safe: sessions on several threads share one cache. A page being
// loaded is waited for, never loaded twice; a Page keeps its slot from
// being reused while it lives. A thread must not hold two Pages at once
// (with every slot held, a fetch would wait for ever).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace vostel {

enum class PageKind : std::int32_t { kLocation = 0, kHitFile = 1, kThread = 2 };

struct PageKey {
  PageKind kind = PageKind::kLocation;
  std::int64_t page = 0;
  std::uint64_t file = 0;  // hit files: the open file's number; else 0

  auto operator<=>(const PageKey&) const = default;
};

class PageCache {
 public:
  // Fills buffer with the page; sets bytes to the bytes it holds (a last
  // page may be short). False with why set when the page cannot be read.
  using Loader = std::function<bool(std::span<unsigned char> buffer, std::size_t& bytes,
                                    std::string& why)>;

  // A page held for reading: its slot stays as it is until the Page goes.
  class Page {
   public:
    Page() = default;
    Page(Page&& other) noexcept;
    Page& operator=(Page&& other) noexcept;
    ~Page();
    explicit operator bool() const { return cache_ != nullptr; }
    std::span<const unsigned char> bytes() const { return bytes_; }
    int slot() const { return slot_; }

   private:
    friend class PageCache;
    Page(PageCache* cache, int slot, std::span<const unsigned char> bytes)
        : cache_(cache), slot_(slot), bytes_(bytes) {}
    void release();
    PageCache* cache_ = nullptr;
    int slot_ = -1;
    std::span<const unsigned char> bytes_;
  };

  // slotBytes: the size of the largest page. The buffers are allocated
  // here, one by one; slotCount() tells how many were obtained.
  PageCache(std::size_t slots, std::size_t slotBytes);
  PageCache(const PageCache&) = delete;
  PageCache& operator=(const PageCache&) = delete;

  std::size_t slotCount() const { return slots_.size(); }
  std::size_t slotBytes() const { return slotBytes_; }

  // The page of key, loaded with load on a miss. An empty Page (and why)
  // when the load fails; the slot then stays empty (also when load throws,
  // which then reaches the caller).
  Page fetch(const PageKey& key, const Loader& load, std::string& why);

  // Forgets the pages of one hit file (it was closed).
  void forgetFile(std::uint64_t file);

  // For tests: the slot that holds key (−1 for none), a slot's stamp, and
  // the clock.
  int slotOf(const PageKey& key) const;
  std::int64_t stampOf(int slot) const;
  std::int64_t clock() const;
  // Misses since the cache was made.
  std::int64_t loads() const;

 private:
  struct Slot {
    std::unique_ptr<unsigned char[]> buffer;
    PageKey key;
    std::int64_t stamp = -1;  // −1: empty
    std::size_t bytes = 0;
    int readers = 0;
    bool loading = false;
  };
  void release(int slot);
  // The slot to reuse, −1 when every slot is read or loading.
  int leastRecentPage() const;

  const std::size_t slotBytes_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;            // guarded by mutex_ (buffers: by the slot's state)
  std::map<PageKey, int> where_;       // guarded by mutex_
  std::int64_t clock_ = 0;             // guarded by mutex_
  std::int64_t loads_ = 0;             // guarded by mutex_
};

}  // namespace vostel
