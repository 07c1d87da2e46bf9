// nuvra/app/quick_query_history.cpp
#include "nuvra/app/quick_query_history.h"

#include <algorithm>

namespace nuvra_app {

void PushQuickQuery(std::vector<std::u16string>& items, std::u16string text) {
  if (text.size() > kQuickQueryBlockUnits - 1) text.resize(kQuickQueryBlockUnits - 1);
  auto it = std::find(items.begin(), items.end(), text);
  if (it != items.end()) items.erase(it);
  items.insert(items.begin(), std::move(text));
}

std::u16string QuickQueryBlock(const std::vector<std::u16string>& items) {
  std::u16string block;
  for (const std::u16string& item : items) {
    // An empty word or one holding a NUL would end the block early.
    if (item.empty() || item.find(u'\0') != std::u16string::npos) continue;
    // The word, its NUL and the block's closing NUL must fit.
    if (block.size() + item.size() + 2 > kQuickQueryBlockUnits) break;
    block += item;
    block += u'\0';
  }
  block += u'\0';
  if (block.size() == 1) block += u'\0';  // the empty list is two NUL units
  return block;
}

}  // namespace nuvra_app
