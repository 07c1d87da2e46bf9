// nuvra/app/quick_query_history.h
//
// The quick-query box's history: the words typed into it, the latest
// first. A word typed again moves to the top. It is kept per corpus as a
// wide list of at most 1000 UTF-16 units, each word ended by a NUL unit and
// the block by one more; a word that does not fit whole is left out with
// every word after it. Pure functions; thread-safe.
#pragma once

#include <string>
#include <vector>

namespace nuvra_app {

inline constexpr std::size_t kQuickQueryBlockUnits = 1000;

// items with text at the top (an equal item removed first). The box takes
// at most 999 units of a typed text.
void PushQuickQuery(std::vector<std::u16string>& items, std::u16string text);

// The stored block of the items, as the store takes it.
std::u16string QuickQueryBlock(const std::vector<std::u16string>& items);

}  // namespace nuvra_app
