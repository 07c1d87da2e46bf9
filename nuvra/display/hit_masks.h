// nuvra/display/hit_masks.h
//
// The masks a hit view hands to its query document to thin the solution
// (one byte per hit in solution order, non-zero = kept): a random set and
// one hit per text; and what the view does after the thinned solution is
// made: its sort order renumbered over the kept hits and the current line
// moved to the hit that was current (or the next kept one). Free
// functions; thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace display {

// count distinct hits of hitCount, each set of that size equally likely;
// a count at or above hitCount keeps every hit, 0 or less keeps none.
std::vector<std::uint8_t> RandomHitMask(int hitCount, int count, std::mt19937& random);

// The first hit of each run of hits of one text, in solution order, the
// text number of hit i given by textOf(i). The first hit is always kept,
// whatever its text number (text 0 included).
std::vector<std::uint8_t> OnePerTextMask(int hitCount, const std::function<int(int hit)>& textOf);

struct MaskedView {
  int lineCount = 0;
  std::vector<int> sortOrder;  // empty when the view is not sorted
  int currentLine = 0;
};

// The view after thinning by mask (invert: the hits whose byte is 0 are
// kept): a sorted view keeps the display order of the kept hits, each
// renumbered to its index among the kept hits in solution order; the
// current line shows the hit that was current, or when that was dropped
// the next kept hit in solution order, within 0 and lineCount - 1.
// sortOrder: the old display order (empty: solution order).
MaskedView ApplyHitMask(const std::vector<std::uint8_t>& mask, bool invert, const std::vector<int>& sortOrder,
                        int currentLine);

}  // namespace display
