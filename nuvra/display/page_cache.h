// nuvra/display/page_cache.h
//
// CXPageCache: a view's laid-out hits, at most 1,000, keyed by (solution
// index, purpose, page flag); when full, an insert evicts the entry used
// least recently (looked up or inserted). Layouts made on a printing
// surface are never kept: the caller keeps and frees them. The cache owns
// what it keeps and frees it when evicted, invalidated or cleared.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "nuvra/display/hit_layout.h"

namespace display {

class CXPageCache {
 public:
  static constexpr int kEntries = 1000;

  CXPageCache();
  virtual ~CXPageCache();
  CXPageCache(const CXPageCache&) = delete;
  CXPageCache& operator=(const CXPageCache&) = delete;

  // The kept layout of that key, marked as just used; null when printing
  // or none is kept.
  CHitLayout* Lookup(int index, int purpose, bool page, bool printing);
  // Keeps layout under the key (layout is then empty) and returns it. When
  // printing nothing is kept: layout still owns it, and it is returned.
  CHitLayout* Insert(int index, int purpose, bool page, bool printing, std::unique_ptr<CHitLayout>& layout);
  // Frees every layout of that hit, whatever its purpose and page flag.
  void Invalidate(int index);
  void Clear();
  int Size() const;

 private:
  struct Entry {
    int purpose = 0;
    bool page = false;
    int index = 0;
    std::uint64_t lastUse = 0;
    std::unique_ptr<CHitLayout> layout;  // null: the entry is free
  };
  std::vector<Entry> entries_;
  std::uint64_t counter_ = 0;
};

}  // namespace display
