// platform/text.cpp
#include "platform/text.h"

namespace platform {

std::u16string latin1ToUtf16(std::string_view latin1) {
  std::u16string out;
  out.reserve(latin1.size());
  // unsigned char matters: where char is signed, 0xE9 would widen to 0xFFE9 instead of 0x00E9.
  for (unsigned char c : latin1) out.push_back(static_cast<char16_t>(c));
  return out;
}

std::string utf16ToLatin1(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    // U+10348 is D800 DF48: the first unit writes '?' and the index then skips the second. A lone
    // surrogate also gives one '?'.
    char16_t c = utf16[i];
    if (c < 0x100) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('?');
      // A surrogate pair is one character: one '?'.
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
          utf16[i + 1] < 0xE000)
        ++i;
    }
  }
  return out;
}

std::u16string_view view(const char16_t* text) {
  // A null pointer gives an empty view, since the view constructor would read through it. The
  // result owns nothing and is valid only as long as the text.
  if (text == nullptr) return {};
  return std::u16string_view(text);
}

namespace {
// Takes both char and char16_t, and consults no locale: letters outside A to Z come back
// unchanged.
template <typename C>
C lowerAscii(C c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<C>(c - 'A' + 'a') : c;
}
template <typename S>
bool equalsIgnoreCase(S a, S b) {
  // Equal lengths also keep the index within the second text.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}
}  // namespace

bool equalsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) {
  return equalsIgnoreCase(a, b);
}
bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  return equalsIgnoreCase(a, b);
}

// Widens byte by byte and decodes nothing, so a two-byte UTF-8 character would become two
// characters.
std::u16string ascii(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (unsigned char c : text) out.push_back(static_cast<char16_t>(c));
  return out;
}

}  // namespace platform
