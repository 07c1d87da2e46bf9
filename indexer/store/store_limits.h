// indexer/store/store_limits.h
//
// The sizes that bound the index store, and the guard that keeps its 32-bit
// file fields from wrapping. Location numbers, frequencies, string ids and
// totals are 32-bit signed in every index file; the store computes them in
// 64 bits and ends the run with CInternalErr before one would pass 2^31-1.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "indexer/errors.h"
#include "index_core/split_file_format.h"

namespace indexer {

inline constexpr std::int64_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();

// value as a file field; CInternalErr naming what when it does not fit.
inline std::int32_t checkedInt32(std::int64_t value, std::string_view what) {
  if (value < 0 || value > kMaxInt32)
    throw CInternalErr(std::string(what) + " " + std::to_string(value) +
                       " does not fit a 32-bit index field");
  return static_cast<std::int32_t>(value);
}

// Throws CInternalErr when count + 1 would no longer fit: for counters that
// grow by one (locations, words, dictionary entries, occurrences).
inline void checkCanGrow(std::int64_t count, std::string_view what) {
  if (count >= kMaxInt32)
    throw CInternalErr(std::string("more than 2147483647 ") + std::string(what));
}

// Sizes of the store. The defaults are those of every real run; tests lower
// them to reach part splits and merge cycles with small inputs.
struct StoreLimits {
  std::int64_t minBuffer = 100000;     // the location buffer holds at least this many
  std::uint64_t partLimit = kPartLimit;  // bytes a split-file part stays below
  // Phase 2 sorts the bands in groups of at least one band and at most this
  // many locations (or one band when a band is larger), one run per group.
  std::int64_t runRecords = 1 << 20;
  int fanIn = 256;                     // runs merged at once
  // A group's pieces, sorted on several threads, are merged in slices of
  // about this many locations.
  std::int64_t sliceRecords = 1 << 15;
};

}  // namespace indexer
