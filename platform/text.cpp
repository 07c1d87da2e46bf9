// platform/text.cpp
#include "platform/text.h"

#include <unicode/unistr.h>
#include <unicode/ustring.h>

namespace platform {

std::u16string utf8ToUtf16(std::string_view utf8) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

std::string utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  icu::UnicodeString s(false, utf16.data(), static_cast<int32_t>(utf16.size()));
  s.toUTF8String(out);
  return out;
}

std::u16string latin1ToUtf16(std::string_view latin1) {
  std::u16string out;
  out.reserve(latin1.size());
  for (unsigned char c : latin1) out.push_back(static_cast<char16_t>(c));
  return out;
}

std::string utf16ToLatin1(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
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
  if (text == nullptr) return {};
  return std::u16string_view(text);
}

namespace {
template <typename C>
C lowerAscii(C c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<C>(c - 'A' + 'a') : c;
}
template <typename S>
bool equalsIgnoreCase(S a, S b) {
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

std::u16string ascii(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (unsigned char c : text) out.push_back(static_cast<char16_t>(c));
  return out;
}

bool decodeUtf8At(std::string_view text, std::size_t i, char32_t& c, std::size_t& length) {
  if (i >= text.size()) return false;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t n = 0;
  char32_t v = 0, least = 0;
  if (lead < 0x80) {
    c = lead;
    length = 1;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    n = 1, v = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 2, v = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 3, v = lead & 0x07, least = 0x10000;
  } else {
    return false;
  }
  if (n >= text.size() - i) return false;
  for (std::size_t k = 1; k <= n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return false;
    v = v << 6 | (byte(i + k) & 0x3F);
  }
  if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
  c = v;
  length = n + 1;
  return true;
}

}  // namespace platform
