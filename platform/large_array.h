// platform/large_array.h
//
// An allocator for the indexer's large in-memory tables (hash slots, tree
// nodes), which are read at random: a block of 4 MiB or more is aligned to
// 2 MiB and offered to the kernel for transparent huge pages, so that a
// random read costs fewer page-table walks. Smaller blocks come from
// operator new. Failure throws std::bad_alloc, as operator new does.
// Stateless; any thread may use it.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace platform {

// size bytes, aligned to 2 MiB and advised for huge pages; never null.
void* allocateLarge(std::size_t size);
void freeLarge(void* p) noexcept;

template <typename T>
struct LargeArrayAllocator {
  using value_type = T;
  static constexpr std::size_t kLargeBytes = std::size_t{4} << 20;

  LargeArrayAllocator() = default;
  template <typename U>
  LargeArrayAllocator(const LargeArrayAllocator<U>&) {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLargeBytes) return static_cast<T*>(::operator new(bytes));
    return static_cast<T*>(allocateLarge(bytes));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) < kLargeBytes)
      ::operator delete(p);
    else
      freeLarge(p);
  }
  template <typename U>
  bool operator==(const LargeArrayAllocator<U>&) const { return true; }
};

template <typename T>
using LargeVector = std::vector<T, LargeArrayAllocator<T>>;

}  // namespace platform
