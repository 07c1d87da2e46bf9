// nuvra/display/hit_masks.cpp
#include "nuvra/display/hit_masks.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace display {

std::vector<std::uint8_t> RandomHitMask(int hitCount, int count, std::mt19937& random) {
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(std::max(hitCount, 0)), 0);
  if (count >= hitCount) {
    std::fill(mask.begin(), mask.end(), 1);
    return mask;
  }
  if (count <= 0) return mask;
  // Selection sampling: every hit is drawn with the probability still
  // needed over still left, so no hit is out of reach whatever the count
  // (a draw scaled from a 15-bit number left most hits above 32,768
  // unreachable).
  int needed = count;
  for (int i = 0; i < hitCount && needed > 0; ++i) {
    std::uniform_int_distribution<int> draw(0, hitCount - i - 1);
    if (draw(random) < needed) {
      mask[i] = 1;
      --needed;
    }
  }
  return mask;
}

std::vector<std::uint8_t> OnePerTextMask(int hitCount, const std::function<int(int hit)>& textOf) {
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(std::max(hitCount, 0)), 0);
  // No previous text at the start: comparing with text 0 dropped text 0's
  // first hit.
  std::optional<int> previous;
  for (int i = 0; i < hitCount; ++i) {
    const int text = textOf(i);
    if (!previous || *previous != text) mask[i] = 1;
    previous = text;
  }
  return mask;
}

MaskedView ApplyHitMask(const std::vector<std::uint8_t>& mask, bool invert, const std::vector<int>& sortOrder,
                        int currentLine) {
  const int hits = static_cast<int>(mask.size());
  auto kept = [&](int hit) { return hit >= 0 && hit < hits && ((mask[hit] != 0) != invert); };
  // The new index of each kept hit, in solution order.
  std::vector<int> renumbered(static_cast<std::size_t>(hits), -1);
  MaskedView out;
  for (int i = 0; i < hits; ++i)
    if (kept(i)) renumbered[i] = out.lineCount++;

  const bool sorted = !sortOrder.empty();
  if (sorted) {
    for (int hit : sortOrder)
      if (kept(hit)) out.sortOrder.push_back(renumbered[hit]);
  }
  const int currentHit = sorted ? (currentLine >= 0 && currentLine < static_cast<int>(sortOrder.size())
                                       ? sortOrder[currentLine]
                                       : -1)
                                : currentLine;
  // The hit that was current, else the next kept one in solution order.
  int newHit = -1;
  for (int i = std::max(currentHit, 0); i < hits; ++i)
    if (kept(i)) {
      newHit = renumbered[i];
      break;
    }
  if (newHit < 0) newHit = out.lineCount - 1;
  int line = newHit;
  if (sorted && newHit >= 0) line = static_cast<int>(std::find(out.sortOrder.begin(), out.sortOrder.end(), newHit) - out.sortOrder.begin());
  out.currentLine = std::clamp(line, 0, std::max(out.lineCount - 1, 0));
  return out;
}

}  // namespace display
