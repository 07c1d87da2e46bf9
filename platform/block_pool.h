// platform/block_pool.h
//
// Memory for the inflated blocks of the index readers: buffers of one size
// each (a block's bytes), many of them, filled at once by an inflater. A
// buffer of 64 KiB or more comes from a pool per size, carved from chunks
// that are aligned to 2 MiB and, after the first chunk of a size, offered
// to the kernel for transparent huge pages, and goes back to the pool when
// freed: a process that fills hundreds of blocks takes few page faults, one
// that fills a few clears no huge page for them, and a freed buffer is reused
// instead of being zeroed again. The allocator leaves the bytes as they
// are (a vector resized with it is not cleared first). Smaller buffers
// come from operator new. Failure throws std::bad_alloc.
// Thread-safe: the pool is shared by the process and locked.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace platform {

// bytes from the pool of its size; never null.
void* allocateBlock(std::size_t bytes);
void freeBlock(void* p, std::size_t bytes) noexcept;

// Has the pool of that size hold at least count buffers whose pages the
// process has touched, on up to `threads` threads (runParallel), for a
// process about to fill that many at once: a fresh page costs this kind of
// virtual machine dearly at its first write, which fifteen threads
// inflating their first blocks at once otherwise pay together. Only
// advice: what memory it cannot get is left to the allocations.
void prepareBlocks(std::size_t bytes, std::size_t count, std::size_t threads) noexcept;

template <typename T>
struct BlockAllocator {
  using value_type = T;
  static constexpr std::size_t kPooledBytes = std::size_t{64} << 10;

  BlockAllocator() = default;
  template <typename U>
  BlockAllocator(const BlockAllocator<U>&) {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kPooledBytes) return static_cast<T*>(::operator new(bytes));
    return static_cast<T*>(allocateBlock(bytes));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kPooledBytes)
      ::operator delete(p);
    else
      freeBlock(p, bytes);
  }
  // Default initialisation: the bytes are written by whoever fills them.
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
  template <typename U>
  bool operator==(const BlockAllocator<U>&) const { return true; }
};

// A block's bytes.
using BlockBytes = std::vector<unsigned char, BlockAllocator<unsigned char>>;

}  // namespace platform
