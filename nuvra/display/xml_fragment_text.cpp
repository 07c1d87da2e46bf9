// nuvra/display/xml_fragment_text.cpp
#include "nuvra/display/xml_fragment_text.h"

#include <cstdint>

namespace {

// Walks an XML fragment once from left to right and collects its plain text in a single string.
// Tags and comments are stepped over, CDATA content is copied as it stands, and an ampersand goes
// to Reference, which appends the resolved character itself and returns how much input to step
// over. Leading blanks are cut from the finished text, so blanks that came from CDATA or from
// references are removed too.
void AppendCodePoint(std::u16string& out, std::uint32_t c) {
  if (c >= 0x10000) {
    c -= 0x10000;
    // The 20 bits left are split into two halves: U+1F600 leaves 0xF600, which gives the pair D83D
    // DE00.
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  } else {
    out += static_cast<char16_t>(c);
  }
}

// A reference starting at text[at] ('&'): its value appended and the
// length consumed, or 0 when it is none (the '&' then stays as text).
std::size_t Reference(std::u16string_view text, std::size_t at, std::u16string& out) {
  const std::size_t semi = text.find(u';', at);
  // The semicolon must come at most 12 units after the '&', so a distant one in running text does
  // not count.
  if (semi == std::u16string_view::npos || semi - at > 12) return 0;
  const std::u16string_view name = text.substr(at + 1, semi - at - 1);
  static constexpr struct {
    std::u16string_view name;
    char16_t value;
  } kNamed[] = {{u"lt", u'<'}, {u"gt", u'>'}, {u"amp", u'&'}, {u"quot", u'"'}, {u"apos", u'\''}};
  for (const auto& n : kNamed) {
    if (name == n.name) {
      out += n.value;
      return semi - at + 1;
    }
  }
  if (name.size() < 2 || name[0] != u'#') return 0;
  const bool hex = name[1] == u'x' || name[1] == u'X';
  const std::u16string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return 0;
  std::uint32_t value = 0;
  for (char16_t d : digits) {
    std::uint32_t v;
    if (d >= u'0' && d <= u'9') v = d - u'0';
    else if (hex && d >= u'a' && d <= u'f') v = d - u'a' + 10;
    else if (hex && d >= u'A' && d <= u'F') v = d - u'A' + 10;
    else return 0;
    value = value * (hex ? 16 : 10) + v;
    // Checked after every digit, so the next multiplication cannot overflow 32 bits however many
    // digits follow.
    if (value > 0x10FFFF) return 0;
  }
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  AppendCodePoint(out, value);
  return semi - at + 1;
}

}  // namespace

std::u16string XmlFragmentToText(std::u16string_view fragment) {
  std::u16string out;
  std::size_t i = 0;
  while (i < fragment.size()) {
    const char16_t c = fragment[i];
    if (c == u'<') {
      if (fragment.substr(i, 9) == u"<![CDATA[") {
        const std::size_t end = fragment.find(u"]]>", i + 9);
        // A CDATA section that is not closed runs to the end of the fragment.
        const std::size_t stop = end == std::u16string_view::npos ? fragment.size() : end;
        out.append(fragment.substr(i + 9, stop - i - 9));
        i = end == std::u16string_view::npos ? fragment.size() : end + 3;
        continue;
      }
      // A comment may contain '>', so it has to be closed by its own mark.
      const std::u16string_view closer = fragment.substr(i, 4) == u"<!--" ? u"-->" : u">";
      const std::size_t end = fragment.find(closer, i + 1);
      if (end == std::u16string_view::npos) {
        // Not markup after all: keep the rest as it stands.
        out.append(fragment.substr(i));
        break;
      }
      i = end + closer.size();
      continue;
    }
    if (c == u'&') {
      const std::size_t used = Reference(fragment, i, out);
      if (used > 0) {
        i += used;
        continue;
      }
    }
    // An '&' that starts no reference arrives here as well and is kept.
    out += c;
    ++i;
  }
  const std::size_t first = out.find_first_not_of(u" \t\r\n");
  return first == std::u16string::npos ? std::u16string() : out.substr(first);
}
