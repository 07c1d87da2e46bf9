// nuvra/display/page_cache.cpp
#include "nuvra/display/page_cache.h"

namespace display {

// All entries are made here and the vector never grows; a free entry is one whose layout is null.
CXPageCache::CXPageCache() : entries_(kEntries) {}

CXPageCache::~CXPageCache() { Clear(); }

CHitLayout* CXPageCache::Lookup(int index, int purpose, bool page, bool printing) {
  if (printing) return nullptr;
  for (Entry& e : entries_)
    if (e.layout != nullptr && e.purpose == purpose && e.page == page && e.index == index) {
      // The counter rises with each use, so the smallest lastUse marks the entry to evict.
      e.lastUse = counter_++;
      return e.layout.get();
    }
  return nullptr;
}

CHitLayout* CXPageCache::Insert(int index, int purpose, bool page, bool printing,
                                std::unique_ptr<CHitLayout>& layout) {
  // Nothing is moved on this path, so the caller's pointer remains the owner; a null layout takes
  // up no entry.
  if (printing || layout == nullptr) return layout.get();
  // The first free entry, else the one used longest ago (the first of
  // equals); a linear scan of a fixed array, no list to keep.
  Entry* slot = nullptr;
  for (Entry& e : entries_)
    if (e.layout == nullptr) {
      slot = &e;
      break;
    }
  if (slot == nullptr) {
    slot = &entries_.front();
    for (Entry& e : entries_)
      if (e.lastUse < slot->lastUse) slot = &e;
  }
  slot->purpose = purpose;
  slot->page = page;
  slot->index = index;
  slot->lastUse = counter_++;
  // Assigning frees the evicted layout, so a pointer handed out earlier for that entry must no
  // longer be used.
  slot->layout = std::move(layout);
  return slot->layout.get();
}

void CXPageCache::Invalidate(int index) {
  // No stop at the first match: one hit can be kept under several purposes and page flags.
  for (Entry& e : entries_)
    if (e.layout != nullptr && e.index == index) e.layout.reset();
}

void CXPageCache::Clear() {
  for (Entry& e : entries_) e.layout.reset();
}

int CXPageCache::Size() const {
  int n = 0;
  for (const Entry& e : entries_) n += e.layout != nullptr ? 1 : 0;
  return n;
}

}  // namespace display
