// platform/large_array.cpp
#include "platform/large_array.h"

#include <sys/mman.h>

#include <cstdlib>

namespace platform {

void* allocateLarge(std::size_t size) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  if (rounded < size) throw std::bad_alloc();
  void* p = std::aligned_alloc(kHugePage, rounded);
  if (p == nullptr) throw std::bad_alloc();
  // Only advice: without huge pages the block works as any other.
  (void)madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}

void freeLarge(void* p) noexcept { std::free(p); }

}  // namespace platform
