// nuvra/display/tag_scan.h
//
// The display's small hand-made scanners for pieces of XML and of display
// markup: start tags with their attributes (over UTF-16 text for the
// markup reader and the style-sheet renderer, over 8-bit text for the
// word-to-part-of-speech filter), and character references (the
// character-map filter's decoder, and the entity translation that the
// renderer applies to text runs). No XML parser is involved: a tag that
// ends early is taken with what was read, and nothing reports an error.
//
// Names are UTF-8. Besides the ASCII letters and digits, '-', '.' and ':',
// '_' and every character above U+007F count as name characters, so that
// the corpus's element names with such characters come through whole.
// Numeric references decode their whole code point (a pair of surrogates
// above U+FFFF); a value above U+10FFFF or a surrogate gives U+FFFD.
// Free functions without state; thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nuvra/shell/corpus_desc.h"

namespace display {

// Token kinds of the tag tokenisers.
enum TagToken : int { kTokName = 0, kTokQuoted = 1, kTokEquals = 2, kTokSlash = 3 };

// Equal names, compared unit by unit: the names of tags and rules are too
// short for a call to memcmp to pay.
inline bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// A tag's attributes in the order first met; a later attribute of the same
// name replaces the value of the earlier one.
template <typename Value>
class TagAttributes {
 public:
  void Set(const std::string& name, Value value) {
    for (auto& [n, v] : items_)
      if (SameName(n, name)) {
        v = std::move(value);
        return;
      }
    items_.emplace_back(name, std::move(value));
  }
  const Value* Find(std::string_view name) const {
    for (const auto& [n, v] : items_)
      if (SameName(n, name)) return &v;
    return nullptr;
  }
  void Clear() { items_.clear(); }
  bool Empty() const { return items_.empty(); }
  std::size_t Size() const { return items_.size(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<std::pair<std::string, Value>> items_;
};
using AttributesW = TagAttributes<std::u16string>;
using AttributesA = TagAttributes<std::string>;

inline bool IsTagNameChar(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == ':' || c == '_' || c >= 0x80;
}

// One token from the front of text: consumed counts every character taken
// (skipped white space and trailing blank included). False when only
// white space is left.
bool NextTagTokenW(std::u16string_view text, std::size_t& consumed, int& kind, std::string& token);
// The same for an attribute value: at most one leading blank is skipped
// and the token keeps its UTF-16 characters.
bool NextValueTokenW(std::u16string_view text, std::size_t& consumed, int& kind, std::u16string& token);
bool NextTagTokenA(std::string_view text, std::size_t& consumed, int& kind, std::string& token);

// A start (or end, or empty-element) tag at the front of text. consumed
// runs from '<' to '>' inclusive, or to the end of the text for a tag
// that does not end. False when text does not begin with '<' or holds no
// name.
bool ParseStartTagW(std::u16string_view text, std::size_t& consumed, std::string& name, AttributesW& attributes,
                    bool& endTag, bool& emptyTag);
// The 8-bit form; an attribute written without '=' is stored as the value
// of "pos" (a word tag followed by a bare part-of-speech code).
bool ParseStartTagA(std::string_view text, std::size_t& consumed, std::string& name, AttributesA& attributes,
                    bool& endTag, bool& emptyTag);

// The character-map filter's decoder: the reference at text[at] ("&#…",
// "&#x…" or "&name"), its code point in c. Returns the length read, 0 when
// none is there. Named references are looked up in the corpus's entity
// list from its last entry; the XA variant skips "amp", "lt", "quot" and
// "apos".
std::size_t DecodeEntity(std::u16string_view text, std::size_t at, const std::vector<shell::chardesc>& entities,
                         bool xa, char32_t& c);

// The value of the digits of a numeric reference (every character a digit:
// '0'-'9', 'a'-'f' and 'A'-'F' count 0-15 whatever the radix, any other 0);
// U+FFFD when it is no character.
char32_t ParseEntityDigits(std::u16string_view digits, int radix);
// "x…" in radix 16, anything else in radix 10.
char32_t ParseEntityNumber(std::u16string_view text);
// The character of the name between '&' and ';': a numeric reference, the
// five predefined names, the corpus's entity list from its first entry,
// else '?'.
char32_t EntityCharacter(std::u16string_view name, const std::vector<shell::chardesc>& entities);

// Appends a code point as UTF-16.
void AppendCodePoint(std::u16string& out, char32_t c);

// The text with its references decoded (decode) and '&', '<' and '"'
// written as "&amp;", "&lt;" and "&dquo;" (escape). start and end are
// character positions in text, moved to the same characters of the
// result; a position beyond the text stays as it was.
std::u16string TranslateEntities(std::u16string_view text, int& start, int& end, bool decode, bool escape,
                                 const std::vector<shell::chardesc>& entities);
// The same into out (emptied first, its buffer kept), for callers that
// translate run after run.
void TranslateEntities(std::u16string_view text, int& start, int& end, bool decode, bool escape,
                       const std::vector<shell::chardesc>& entities, std::u16string& out);

}  // namespace display
