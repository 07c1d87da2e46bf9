// nuvra/display/concordance_sort.h
//
// The concordance sort without its window: up to three key levels taken
// from each hit's formatted line (the word marks "<wb key=... key1=...>"
// that the style-sheet renderer writes: words left of the hit read
// backwards, words of the hit, words to the right, or left and right
// alternately), compared through ICU collation keys at a chosen strength,
// each level ascending or descending. Hits whose keys all compare equal
// come in descending solution order (the later hit first), as the
// client's sort has always placed them. Sorting changes a view's display
// order only. Not thread-safe; each view owns one sorter.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace display {

enum SortKind : int { kSortLeft = 0, kSortHit = 1, kSortRight = 2, kSortZigzag = 3 };

struct SortLevel {
  int kind = kSortLeft;
  int direction = 0;       // 0 ascending, 1 descending
  int range = 1;           // words taken, 1 to 10
  bool useText = true;     // the word's own key, else a classification attribute's
  int classAttribute = -1; // its number when useText is false

  // The attribute number SortKey reads: -1 for the word's own key.
  int KeyNumber() const { return useText ? -1 : classAttribute; }
  bool operator==(const SortLevel&) const = default;
};

struct SortSettings {
  std::array<SortLevel, 3> levels;
  int strength = 0;  // 0 primary, 1 secondary, 2 tertiary
  bool operator==(const SortSettings&) const = default;
};

// The key text of one level for one formatted line: the words taken, each
// followed by a tab. keyNumber -1 reads "key", n reads "key<n>". In the
// XML display (no word marks) a side is one item, the left context
// reversed character by character, without a tab.
std::u16string SortKey(std::u16string_view formattedLine, int kind, int range, int keyNumber, bool xmlDisplay);

class HitSorter {
 public:
  HitSorter();  // ICU's root collator; the programs pin the default locale to it
  ~HitSorter();

  // The display order of count hits (solution indexes), the formatted line
  // of hit i from line(i). keepGoing (may be empty) is asked after each
  // hit's keys with the number done; when it answers false the sort stops
  // and the result is empty. An empty result for count > 0 also means the
  // collator could not be made.
  std::vector<int> Sort(int count, const std::function<std::u16string(int)>& line, const SortSettings& settings,
                        bool xmlDisplay, const std::function<bool(int done)>& keepGoing = {});

 private:
  std::unique_ptr<icu::Collator> collator_;
};

// The display line showing solution index hit under order (empty:
// solution order); -1 when it is not shown.
int DisplayLineOf(const std::vector<int>& order, int hit);

}  // namespace display
