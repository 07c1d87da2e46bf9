// vostel/thread_tree.cpp
#include "vostel/thread_tree.h"

namespace vostel {

int ThreadTree::compare(std::int32_t ta, std::int64_t a, std::int32_t tb, std::int64_t b,
                        bool words) const {
  // Each step moves one point to a lower-numbered thread, so the walk ends;
  // a damaged parent chain that does not descend is cut off as a root.
  for (int steps = 0; steps <= 2 * size() + 2; ++steps) {
    if (ta == tb) return a < b ? -1 : (a > b ? 1 : 0);
    const bool moveA = ta > tb;
    std::int32_t& t = moveA ? ta : tb;
    std::int64_t& offset = moveA ? a : b;
    const std::int32_t other = moveA ? tb : ta;
    std::int32_t child = t;
    std::int32_t parent = parentOf(child);
    while (parent >= 0 && parent < child && parent > other) {
      child = parent;
      parent = parentOf(child);
    }
    if (parent < 0 || parent >= child) return moveA ? 1 : -1;  // a root first: the lower thread leads
    const TextEntity& c = entities_[static_cast<std::size_t>(child)];
    t = parent;
    offset = words ? c.attachWord : c.attachOffset;
  }
  return ta < tb ? -1 : 1;
}

}  // namespace vostel
