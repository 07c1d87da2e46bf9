// platform/xml_attribute.cpp
#include "platform/xml_attribute.h"

#include <cstdint>

#include "platform/text.h"

namespace platform {

std::string escapeXmlAttributeValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // A tab becomes "&#9;", which keeps a parser from normalising it to a space. The cast
        // keeps UTF-8 bytes from 0x80 up out of this branch where char is signed.
        if (static_cast<unsigned char>(c) < 0x20) out += "&#" + std::to_string(static_cast<int>(c)) + ";";
        else out += c;
        break;
    }
  }
  return out;
}

namespace {

// The character of the reference that text begins with (after its "&"),
// and the reference's length with the "&" and ";"; 0 when there is none.
std::size_t readReference(std::string_view text, char32_t& c) {
  // The names include the semicolon, so "&amp" without one matches nothing.
  static constexpr struct {
    std::string_view name;
    char32_t c;
  } kNamed[] = {{"amp;", U'&'}, {"lt;", U'<'}, {"gt;", U'>'}, {"quot;", U'"'}, {"apos;", U'\''}};
  for (const auto& n : kNamed)
    if (text.substr(0, n.name.size()) == n.name) {
      c = n.c;
      return n.name.size() + 1;
    }
  if (text.empty() || text[0] != '#') return 0;
  const bool hex = text.size() > 1 && text[1] == 'x';
  std::size_t i = hex ? 2 : 1;
  const std::size_t first = i;
  std::uint32_t v = 0;
  // Eight hexadecimal digits just fill 32 bits, so v cannot overflow; a ninth digit stands where
  // ";" must be and the reference is refused.
  for (; i < text.size() && i - first < 8; ++i) {
    const char d = text[i];
    int digit;
    if (d >= '0' && d <= '9') digit = d - '0';
    else if (hex && d >= 'a' && d <= 'f') digit = d - 'a' + 10;
    else if (hex && d >= 'A' && d <= 'F') digit = d - 'A' + 10;
    else break;
    v = v * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
  }
  if (i == first || i >= text.size() || text[i] != ';') return 0;
  // Any character but NUL (which would end the text) and surrogates.
  const bool allowed = v >= 0x1 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
  if (!allowed) return 0;
  c = v;
  // i is at the semicolon: "#65;" gives 3, and with ";" and "&" the length 5.
  return i + 2;
}

}  // namespace

std::string unescapeXmlAttributeValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t n = text[i] == '&' ? readReference(text.substr(i + 1), c) : 0;
    if (n == 0) {
      out += text[i++];
      continue;
    }
    std::u16string unit;
    if (c < 0x10000) {
      unit.push_back(static_cast<char16_t>(c));
    } else {
      // U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give D83D, its lower ten 0x200 give
      // DE00.
      unit.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      unit.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
    out += utf16ToUtf8(unit);
    // Skipping the whole reference keeps the result from being read again: "&amp;lt;" becomes
    // "&lt;", not "<".
    i += n;
  }
  return out;
}

}  // namespace platform
