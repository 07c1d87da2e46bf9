// platform/block_pool.cpp
#include "platform/block_pool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/ahead.h"
#include "platform/workers.h"

namespace platform {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Buffers carved per chunk: enough that the chunk's rounding to whole huge
// pages wastes little.
constexpr std::size_t kBuffersPerChunk = 12;
constexpr std::size_t kFirstChunkBuffers = 2;

struct Pool {
  std::mutex mutex;
  std::map<std::size_t, std::vector<void*>> free;  // by buffer size; guarded by mutex
  std::map<std::size_t, int> chunks;               // chunks carved, by buffer size; the same
};

// Never destroyed: buffers may be freed by objects that outlive static
// destruction, and the chunks go back to the system with the process.
Pool& pool() {
  static Pool* p = new Pool;
  return *p;
}

}  // namespace

void* allocateBlock(std::size_t bytes) {
  Pool& p = pool();
  std::lock_guard<std::mutex> lock(p.mutex);
  std::vector<void*>& free = p.free[bytes];
  if (free.empty()) {
    // The first chunk of a size is a few buffers on small pages: a
    // process (or a small corpus) that uses a block or two would otherwise
    // have 2 MiB cleared for each at its first fault, or grow by 2 MiB at
    // once when the kernel later gathers its pages into a huge one. Only
    // the chunks after it are offered for huge pages.
    const bool first = p.chunks[bytes]++ == 0;
    const std::size_t buffers = first ? kFirstChunkBuffers : kBuffersPerChunk;
    if (bytes > (static_cast<std::size_t>(-1) - kHugePage) / buffers) throw std::bad_alloc();
    const std::size_t chunk = (bytes * buffers + kHugePage - 1) / kHugePage * kHugePage;
    void* base = std::aligned_alloc(kHugePage, chunk);
    if (base == nullptr) throw std::bad_alloc();
    // Only advice: without huge pages the buffers work as any other.
    if (!first) (void)madvise(base, chunk, MADV_HUGEPAGE);
    free.reserve(free.size() + buffers);
    for (std::size_t i = buffers; i-- > 0;) free.push_back(static_cast<unsigned char*>(base) + i * bytes);
  }
  void* out = free.back();
  free.pop_back();
  return out;
}

void prepareBlocks(std::size_t bytes, std::size_t count, std::size_t threads) noexcept {
  if (bytes == 0 || count == 0) return;
  std::vector<void*> buffers;
  // Fewer buffers, or none, when memory runs short: those prepared are
  // touched, the others are made when first asked for.
  (void)runAhead([&] {
    buffers.reserve(count);
    while (buffers.size() < count) buffers.push_back(allocateBlock(bytes));
  });
  // A byte a page: the kernel clears the page at the fault either way.
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096);
  const std::size_t pieces = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(buffers.size(), 1));
  (void)runAhead([&] {
    runParallel(pieces, [&](std::size_t t) {
      for (std::size_t b = t; b < buffers.size(); b += pieces) {
        volatile unsigned char* p = static_cast<unsigned char*>(buffers[b]);
        for (std::size_t at = 0; at < bytes; at += page) p[at] = 0;
      }
    });
  });
  for (void* b : buffers) freeBlock(b, bytes);
}

void freeBlock(void* ptr, std::size_t bytes) noexcept {
  if (ptr == nullptr) return;
  Pool& p = pool();
  std::lock_guard<std::mutex> lock(p.mutex);
  try {
    p.free[bytes].push_back(ptr);
  } catch (...) {
    // The buffer is lost to the pool, never to the process's other users.
  }
}

}  // namespace platform
