// platform/ahead.h
//
// Work done ahead of a main path, or beside it, that the main path does
// again itself when it needs the result and finds none: reading blocks or
// a list ahead, touching buffers before they are used, starting a search
// on a side thread before the query that needs it is parsed. Whatever such
// work meets (damage, a full disk, no memory, an interrupt), the main path
// meets again, and reports there. A failure of work ahead is therefore
// dropped, and this is the one place that drops it: every such piece of
// work runs through runAhead. A failure on a main path is always reported.
// Safe on any thread.
#pragma once

#include <type_traits>
#include <utility>

namespace platform {

// Runs work ahead (see above) and returns whether it ended normally;
// nothing it throws leaves. Owned names the type of errors thrown as
// pointers to new objects that the catcher must delete (the object API's
// CNuvroIError); such an error is deleted. void: work throws none.
template <typename Owned = void, typename F>
bool runAhead(F&& work) noexcept {
  try {
    std::forward<F>(work)();
    return true;
  } catch (...) {
    if constexpr (!std::is_void_v<Owned>) {
      try {
        throw;
      } catch (Owned* e) {
        delete e;
      } catch (...) {
        // Not an owned pointer: nothing to free.
      }
    }
    return false;
  }
}

}  // namespace platform
