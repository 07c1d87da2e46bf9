// server/streams/position_search.h
//
// Searching one entry's occurrences (their positions ascend) for the first
// at or after a position. Each probe of a far occurrence is a cache miss
// in an 840 KB block, so the searches guess where the answer lies from the
// positions they know (tags and words are spread about evenly inside a
// text) and look at the few records next to the guess, which share its
// cache lines; they halve the range only when guessing stops paying. The
// answer is that of a plain binary search whatever the positions are.
#pragma once

#include <algorithm>
#include <cstdint>

namespace server::streams {

// The first index in (lo, hi] whose position is at or after a, given that
// at(lo) = loPos < a <= hiPos = at(hi) (lo < hi; at reads a position).
template <class At>
std::int64_t searchBracket(At&& at, std::int64_t lo, std::int64_t loPos, std::int64_t hi, std::int64_t hiPos,
                           std::int64_t a) {
  // Guesses are tried a few times, each followed by a short walk through
  // the records beside it; then the range is halved as usual, so a badly
  // spread entry costs at most a few probes more than a binary search.
  constexpr int kGuesses = 4;
  constexpr int kWalk = 4;
  for (int round = 0; hi - lo > 1; ++round) {
    std::int64_t mid;
    if (round < kGuesses && hiPos > loPos) {
      const double f = static_cast<double>(a - loPos) / static_cast<double>(hiPos - loPos);
      mid = lo + static_cast<std::int64_t>(f * static_cast<double>(hi - lo));
      mid = std::clamp(mid, lo + 1, hi - 1);
    } else {
      mid = lo + (hi - lo) / 2;
    }
    const std::int64_t p = at(mid);
    if (p < a) {
      lo = mid;
      loPos = p;
      if (round >= kGuesses) continue;
      for (int k = 0; k < kWalk && hi - lo > 1; ++k) {
        const std::int64_t q = at(lo + 1);
        if (q >= a) return lo + 1;
        ++lo;
        loPos = q;
      }
    } else {
      hi = mid;
      hiPos = p;
      if (round >= kGuesses) continue;
      for (int k = 0; k < kWalk && hi - lo > 1; ++k) {
        const std::int64_t q = at(hi - 1);
        if (q < a) return hi;
        --hi;
        hiPos = q;
      }
    }
  }
  return hi;
}

// The first index in [lo, hi) whose position is at or after a, or hi when
// none is: the answer of std::lower_bound over the positions.
template <class At>
std::int64_t searchRange(At&& at, std::int64_t lo, std::int64_t hi, std::int64_t a) {
  if (lo >= hi) return hi;
  const std::int64_t first = at(lo);
  if (first >= a) return lo;
  if (hi - lo == 1) return hi;
  const std::int64_t last = at(hi - 1);
  if (last < a) return hi;
  return searchBracket(at, lo, first, hi - 1, last, a);
}

// From index from (0 <= from < count), whose position fromPos is before a:
// the first index after it whose position is at or after a (count when
// none is), when it lies within reach of from; else −1. guess: about how
// many indexes away the answer is thought to be (at least 1). The steps
// start at the guess and double.
template <class At>
std::int64_t searchForwardFrom(At&& at, std::int64_t count, std::int64_t from, std::int64_t fromPos,
                               std::int64_t a, std::int64_t guess, std::int64_t reach) {
  std::int64_t lo = from, loPos = fromPos;
  for (std::int64_t step = std::max<std::int64_t>(guess, 1);; step *= 2) {
    if (lo - from >= reach) return -1;
    if (lo == count - 1) return count;
    const std::int64_t hi = std::min(lo + step, count - 1);
    const std::int64_t p = at(hi);
    if (p >= a) return searchBracket(at, lo, loPos, hi, p, a);
    if (hi == count - 1) return count;
    lo = hi;
    loPos = p;
  }
}

// The same backward: from index from, whose position fromPos is at or
// after a, the first index at or before it whose position is at or after
// a (the one after the last whose position is before a; 0 when none is),
// when within reach; else −1.
template <class At>
std::int64_t searchBackwardFrom(At&& at, std::int64_t from, std::int64_t fromPos, std::int64_t a,
                                std::int64_t guess, std::int64_t reach) {
  std::int64_t hi = from, hiPos = fromPos;
  for (std::int64_t step = std::max<std::int64_t>(guess, 1);; step *= 2) {
    if (from - hi >= reach) return -1;
    if (hi == 0) return 0;
    const std::int64_t lo = std::max<std::int64_t>(hi - step, 0);
    const std::int64_t p = at(lo);
    if (p < a) return searchBracket(at, lo, p, hi, hiPos, a);
    if (lo == 0) return 0;
    hi = lo;
    hiPos = p;
  }
}

}  // namespace server::streams
