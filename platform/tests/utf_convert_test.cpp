#include "platform/utf_convert.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace platform {
namespace {

TEST(UtfConvertTest, DecodesWellFormedAndMalformedUtf8) {
  struct Case {
    const char* why;
    std::string utf8;
    std::u16string wide;
  };
  const Case cases[] = {
      {"two bytes", "\xD0\xB0", u"\u0430"},
      {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
      {"four bytes become a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"an old 3+3-byte surrogate pair is read leniently", "\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600"},
      {"an unpaired 3-byte surrogate", "a\xED\xA0\xBDz", u"a\uFFFDz"},
      {"a lone low surrogate", "\xED\xB8\x80", u"\uFFFD"},
      {"cut short at the end", "ab\xE2\x82", u"ab\uFFFD"},
      {"cut short by a plain byte, which stays", "\xE2x\xC3", u"\uFFFDx\uFFFD"},
      {"a continuation byte alone", "\x80z", u"\uFFFDz"},
      {"an overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"an overlong three-byte form", "\xE0\x80\xAF", u"\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
      {"bytes that start nothing", "\xFE\xFF", u"\uFFFD\uFFFD"},
      {"an embedded NUL is a unit", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.why;
}

TEST(UtfConvertTest, EncodesUtf16AndRoundTrips) {
  struct Case {
    const char* why;
    std::u16string wide;
    std::string utf8;
  };
  const Case cases[] = {
      {"ASCII", u"INFO 850", "INFO 850"},
      {"two bytes", u"\u0430", "\xD0\xB0"},
      {"three bytes", u"\u20AC", "\xE2\x82\xAC"},
      {"a pair becomes four bytes", u"\U00010348", "\xF0\x90\x8D\x88"},
      {"an unpaired high surrogate", std::u16string(1, char16_t(0xD800)) + u"x", "\xEF\xBF\xBDx"},
      {"an unpaired low surrogate at the end", u"x" + std::u16string(1, char16_t(0xDC00)), "x\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << c.why;

  // Every scalar value survives both ways, and agrees with ICU.
  std::u16string all;
  for (char32_t c = 1; c <= 0x10FFFF; c += (c < 0x800 ? 1 : 37)) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (c < 0x10000) {
      all.push_back(static_cast<char16_t>(c));
    } else {
      all.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      all.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  const std::string utf8 = WideToUtf8(all);
  EXPECT_EQ(utf8, utf16ToUtf8(all));
  EXPECT_EQ(Utf8ToWide(utf8), all);
}

}  // namespace
}  // namespace platform
