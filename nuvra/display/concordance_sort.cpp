// nuvra/display/concordance_sort.cpp
#include "nuvra/display/concordance_sort.h"

#include <algorithm>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include "nuvra/display/hit_line.h"

namespace display {

namespace {

// In UTF-16 units; KeyValue cuts longer values here.
constexpr std::size_t kMaxKeyValue = 999;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }

std::u16string Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return std::u16string(s);
}

// The value of the wanted attribute from a mark onwards: the first "key"
// that is the wanted name followed by '="' with a non-empty value. A mark
// without it (or with it empty) therefore yields the next mark's value.
std::u16string KeyValue(std::u16string_view from, const std::u16string& wanted) {
  // Every wanted name starts with "key", so that is enough to find candidates. The '=' must stand
  // right after the full name, which keeps "key1" from matching "key10".
  std::size_t at = 0;
  while ((at = from.find(u"key", at)) != std::u16string_view::npos) {
    const std::size_t eq = at + wanted.size();
    if (from.substr(at, wanted.size()) == wanted && eq + 1 < from.size() && from[eq] == u'=' && from[eq + 1] == u'"') {
      // A value whose closing quote is absent runs to the end of the text.
      const std::size_t close = from.find(u'"', eq + 2);
      std::u16string_view value =
          from.substr(eq + 2, close == std::u16string_view::npos ? std::u16string_view::npos : close - eq - 2);
      if (!value.empty()) return std::u16string(value.substr(0, kMaxKeyValue));
    }
    at += 3;
  }
  return {};
}

// Up to range words of one part of the text, in reading order.
std::vector<std::u16string> ReadWords(std::u16string_view part, bool backwards, int range, const std::u16string& wanted,
                                      bool xmlDisplay) {
  std::vector<std::u16string> words;
  if (xmlDisplay) {
    std::u16string whole(part);
    if (backwards) std::reverse(whole.begin(), whole.end());
    words.push_back(std::move(whole));
    return words;
  }
  // A part ends early when it has no mark left or no value follows the mark, so fewer than range
  // words can come back.
  while (static_cast<int>(words.size()) < range && !part.empty()) {
    // Backwards the last mark is the word nearest the hit, so the left context comes out nearest
    // word first.
    const std::size_t mark = backwards ? part.rfind(u"<wb") : part.find(u"<wb");
    if (mark == std::u16string_view::npos) break;
    const std::u16string value = KeyValue(part.substr(mark), wanted);
    if (value.empty()) break;
    // Backwards the part is cut before the mark, which keeps the words already read out of the
    // next KeyValue search. Forwards only the mark's first three characters go, enough for the
    // next find to move on.
    part = backwards ? part.substr(0, mark) : part.substr(mark + 3);
    std::u16string word = Trim(value);
    // A value of blanks alone is passed over and does not use up the range.
    if (!word.empty()) words.push_back(std::move(word));
  }
  return words;
}

}  // namespace

std::u16string SortKey(std::u16string_view formattedLine, int kind, int range, int keyNumber, bool xmlDisplay) {
  const HitLine hit = ParseHitLine(formattedLine);
  const std::u16string_view text(hit.text);
  // The three views look into the hit's text, so hit has to stay alive while they are read.
  const std::u16string_view left = text.substr(0, hit.start);
  const std::u16string_view middle = text.substr(hit.start, hit.length);
  const std::u16string_view right = text.substr(hit.start + hit.length);
  std::u16string wanted = u"key";
  if (keyNumber >= 0) {
    for (char c : std::to_string(keyNumber)) wanted += static_cast<char16_t>(c);
  }
  // The XML display's one item per side carries no tab.
  const std::u16string separator = xmlDisplay ? u"" : u"\t";
  std::u16string key;
  auto append = [&](const std::vector<std::u16string>& words) {
    for (const std::u16string& w : words) key += w + separator;
  };
  switch (kind) {
    case kSortLeft: append(ReadWords(left, true, range, wanted, xmlDisplay)); break;
    case kSortHit: append(ReadWords(middle, false, range, wanted, xmlDisplay)); break;
    case kSortRight: append(ReadWords(right, false, range, wanted, xmlDisplay)); break;
    case kSortZigzag: {
      const auto l = ReadWords(left, true, range, wanted, xmlDisplay);
      const auto r = ReadWords(right, false, range, wanted, xmlDisplay);
      std::size_t li = 0, ri = 0;
      // The range counts turns of both sides together, starting on the left: range 3 gives the
      // nearest left word, the first right word, then the second left word.
      for (int i = 0; i < range; ++i) {
        // A side that has run out gives nothing for its turns.
        if (i % 2 == 0) {
          if (li < l.size()) key += l[li++] + separator;
        } else if (ri < r.size()) {
          key += r[ri++] + separator;
        }
      }
      break;
    }
    // An unknown kind leaves the key empty, so every hit ties on that level and the next one
    // decides.
    default: break;
  }
  return key;
}

HitSorter::HitSorter() {
  UErrorCode status = U_ZERO_ERROR;
  collator_.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  // A null collator is the sign of failure that Sort tests before doing anything.
  if (U_FAILURE(status)) collator_.reset();
}

HitSorter::~HitSorter() = default;

std::vector<int> HitSorter::Sort(int count, const std::function<std::u16string(int)>& line,
                                 const SortSettings& settings, bool xmlDisplay,
                                 const std::function<bool(int done)>& keepGoing) {
  if (count <= 0 || !collator_) return {};
  static const icu::Collator::ECollationStrength kStrengths[3] = {icu::Collator::PRIMARY, icu::Collator::SECONDARY,
                                                                 icu::Collator::TERTIARY};
  // The clamp keeps a strength outside 0 to 2 from indexing past the table.
  collator_->setStrength(kStrengths[std::clamp(settings.strength, 0, 2)]);

  // One collation key per hit and level: comparing them byte by byte is
  // the collator's own comparison, without collating a string twice.
  std::vector<std::array<std::string, 3>> keys(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::u16string formatted = line(i);
    for (int l = 0; l < 3; ++l) {
      const SortLevel& level = settings.levels[l];
      const std::u16string text = SortKey(formatted, level.kind, level.range, level.KeyNumber(), xmlDisplay);
      // This constructor aliases the characters of text without copying them, so text must outlive
      // u and stay unchanged.
      const icu::UnicodeString u(false, text.data(), static_cast<int32_t>(text.size()));
      std::string& bytes = keys[i][l];
      bytes.resize(64);
      // ICU returns the length the whole key needs, even when the buffer is too short. A key of
      // 100 bytes therefore fails to fit the first 64, and the second call writes it again in
      // full.
      int32_t n = collator_->getSortKey(u, reinterpret_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
      if (n > static_cast<int32_t>(bytes.size())) {
        bytes.resize(static_cast<std::size_t>(n));
        n = collator_->getSortKey(u, reinterpret_cast<uint8_t*>(bytes.data()), n);
      }
      // The length includes ICU's closing zero byte. std::string compares its bytes as unsigned,
      // which is the order that collation keys require.
      bytes.resize(static_cast<std::size_t>(n));
    }
    if (keepGoing && !keepGoing(i + 1)) return {};
  }

  std::vector<int> order(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) order[i] = i;
  // The first level that differs decides, and its own direction applies to it alone.
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    for (int l = 0; l < 3; ++l) {
      const int c = keys[a][l].compare(keys[b][l]);
      if (c != 0) return settings.levels[l].direction == 1 ? c > 0 : c < 0;
    }
    // Indexes are unique, so this tie-break makes the order total and the result repeatable,
    // although std::sort is not stable. Hits 3 and 7 with equal keys come as 7, 3, whatever the
    // directions of the levels.
    return a > b;
  });
  return order;
}

int DisplayLineOf(const std::vector<int>& order, int hit) {
  if (order.empty()) return hit;
  const auto it = std::find(order.begin(), order.end(), hit);
  return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

}  // namespace display
