// vostel/tests/page_cache_test.cpp
#include "vostel/page_cache.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vostel {
namespace {

// Checks a page cache by giving it loaders that fill each page with its own number, so the first
// byte read shows whether the right page came back. A fetch names a page by key and brings a
// loader for the miss; slot numbers, stamps and load counts then show what the cache kept,
// replaced or loaded again. The cases run from eviction order through keys, failed loads and held
// pages to several threads on one cache.
constexpr std::size_t kPage = 64;

// Fills a page with its own number and counts the loads of each page.
struct Pages {
  // Built at its full size because atomics can't be copied or moved when a vector grows. Page
  // numbers must stay below 64, as they index this vector.
  std::vector<std::atomic<int>> loads = std::vector<std::atomic<int>>(64);
  PageCache::Loader loader(std::int64_t page) {
    // The loader keeps a pointer to this Pages, so the object must outlive each fetch that uses
    // it.
    return [this, page](std::span<unsigned char> buffer, std::size_t& bytes, std::string&) {
      ++loads[static_cast<std::size_t>(page)];
      std::memset(buffer.data(), static_cast<int>(page), kPage);
      bytes = kPage;
      return true;
    };
  }
};

PageKey location(std::int64_t page) { return {PageKind::kLocation, page, 0}; }

// The page handle ends with the call, so the slot is free for replacement afterwards. A failed
// fetch gives -1, which no byte can equal.
int firstByte(PageCache& cache, Pages& pages, std::int64_t page) {
  std::string why;
  PageCache::Page p = cache.fetch(location(page), pages.loader(page), why);
  EXPECT_TRUE(p) << why;
  return p ? p.bytes()[0] : -1;
}

TEST(PageCacheTest, MorePagesThanSlotsEvictTheLeastRecentlyUsed) {
  PageCache cache(3, kPage);
  Pages pages;
  ASSERT_EQ(cache.slotCount(), 3u);
  // Empty slots are taken first, in order.
  for (int p : {0, 1, 2}) EXPECT_EQ(firstByte(cache, pages, p), p);
  EXPECT_EQ(cache.slotOf(location(0)), 0);
  EXPECT_EQ(cache.slotOf(location(2)), 2);
  // Page 0 used again: page 1 is now the least recently used.
  EXPECT_EQ(firstByte(cache, pages, 0), 0);
  // The slots hold 0, 1 and 2, and page 1 is the oldest, so page 3 takes over slot 1.
  EXPECT_EQ(firstByte(cache, pages, 3), 3);
  EXPECT_EQ(cache.slotOf(location(1)), -1);
  EXPECT_EQ(cache.slotOf(location(3)), 1);
  // Two runs read alternately over five pages: every record right, each
  // miss replacing the page used longest ago.
  const std::int64_t order[] = {4, 0, 5, 3, 4, 1, 2, 5, 0, 3};
  for (std::int64_t p : order) {
    // The oldest page has to be found before the fetch, which changes both the stamps and the
    // slots.
    std::int64_t oldest = -1, oldestStamp = 0;
    for (std::int64_t q = 0; q < 6; ++q) {
      const int s = cache.slotOf(location(q));
      if (s >= 0 && (oldest < 0 || cache.stampOf(s) < oldestStamp)) {
        oldest = q;
        oldestStamp = cache.stampOf(s);
      }
    }
    const bool cached = cache.slotOf(location(p)) >= 0;
    EXPECT_EQ(firstByte(cache, pages, p), p);
    if (!cached) {
      EXPECT_EQ(cache.slotOf(location(oldest)), -1) << "reading page " << p;
    }
  }
  // Hits cost no load.
  const int before = pages.loads[0];
  // Page 0 is still cached here: it was read next to last in the order above, and there are three
  // slots.
  EXPECT_EQ(firstByte(cache, pages, 0), 0);
  EXPECT_EQ(pages.loads[0], before);
}

TEST(PageCacheTest, KindsAndFilesAreDifferentPages) {
  PageCache cache(4, kPage);
  std::string why;
  // The value is captured by copy, since the returned loader outlives the call to fill.
  auto fill = [](int v) {
    return [v](std::span<unsigned char> b, std::size_t& n, std::string&) {
      b[0] = static_cast<unsigned char>(v);
      n = 1;
      return true;
    };
  };
  EXPECT_EQ(cache.fetch({PageKind::kLocation, 0, 0}, fill(1), why).bytes()[0], 1);
  EXPECT_EQ(cache.fetch({PageKind::kHitFile, 0, 7}, fill(2), why).bytes()[0], 2);
  EXPECT_EQ(cache.fetch({PageKind::kHitFile, 0, 8}, fill(3), why).bytes()[0], 3);
  EXPECT_EQ(cache.fetch({PageKind::kThread, 0, 0}, fill(4), why).bytes()[0], 4);
  // Four keys fit the four slots, so this is a hit: the loader that would write 9 must not run.
  EXPECT_EQ(cache.fetch({PageKind::kHitFile, 0, 7}, fill(9), why).bytes()[0], 2);
  cache.forgetFile(7);
  EXPECT_EQ(cache.slotOf({PageKind::kHitFile, 0, 7}), -1);
  EXPECT_EQ(cache.fetch({PageKind::kHitFile, 0, 7}, fill(5), why).bytes()[0], 5);
  // Forgetting file 7 leaves file 8 cached, so the old 3 comes back and not 9.
  EXPECT_EQ(cache.fetch({PageKind::kHitFile, 0, 8}, fill(9), why).bytes()[0], 3);
}

TEST(PageCacheTest, AFailedLoadLeavesTheSlotEmptyAndSaysWhy) {
  PageCache cache(2, kPage);
  std::string why;
  PageCache::Page p = cache.fetch(
      location(5),
      [](std::span<unsigned char>, std::size_t&, std::string& w) {
        w = "damaged";
        return false;
      },
      why);
  EXPECT_FALSE(p);
  EXPECT_EQ(why, "damaged");
  EXPECT_EQ(cache.slotOf(location(5)), -1);
  // An empty slot has stamp -1; the failed load must not leave a use time behind.
  EXPECT_EQ(cache.stampOf(0), -1);
  // A page larger than a slot is refused too.
  p = cache.fetch(
      location(6),
      [](std::span<unsigned char>, std::size_t& n, std::string&) {
        // The loader reports success, so the refusal must come from the cache's own check of the
        // size.
        n = kPage + 1;
        return true;
      },
      why);
  EXPECT_FALSE(p);
  Pages pages;
  // A failure is not remembered: the same key loads normally with a working loader.
  EXPECT_EQ(firstByte(cache, pages, 5), 5);
}

TEST(PageCacheTest, AHeldPageIsNotReplaced) {
  PageCache cache(2, kPage);
  Pages pages;
  std::string why;
  PageCache::Page held = cache.fetch(location(0), pages.loader(0), why);
  // With one of the two slots held, pages 1 to 5 must all pass through the other one.
  for (int p = 1; p < 6; ++p) EXPECT_EQ(firstByte(cache, pages, p), p);
  EXPECT_EQ(held.bytes()[0], 0);
  EXPECT_EQ(cache.slotOf(location(0)), held.slot());
}

TEST(PageCacheTest, ThreadsShareOneCache) {
  PageCache cache(5, kPage);
  Pages pages;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // Steps of 7 modulo 9 visit all nine pages; thread 1 starts 3, 1, 8, 6. Nine pages in five
        // slots keep evictions going.
        const std::int64_t p = (i * 7 + t * 3) % 9;
        std::string why;
        // Six threads each hold one page at a time, so a fetch can find all five slots held. It
        // must still succeed, or wrong goes up.
        PageCache::Page page = cache.fetch(location(p), pages.loader(p), why);
        if (!page || page.bytes().size() != kPage) {
          ++wrong;
          continue;
        }
        for (unsigned char b : page.bytes())
          if (b != p) ++wrong;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  // With every page fitting, no page is ever loaded twice at once or kept
  // twice: a cache big enough for all of them loads each once.
  PageCache big(9, kPage);
  Pages once;
  threads.clear();
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&] {
      // The threads ask for the pages in the same order, so their first requests for a page are
      // likely to meet.
      for (int i = 0; i < 500; ++i) {
        std::string why;
        PageCache::Page page = big.fetch(location(i % 9), once.loader(i % 9), why);
        if (!page) ++wrong;
      }
    });
  for (auto& t : threads) t.join();
  for (int p = 0; p < 9; ++p) EXPECT_EQ(once.loads[static_cast<std::size_t>(p)], 1) << p;
}

}  // namespace
}  // namespace vostel
