#include "platform/text.h"

#include <gtest/gtest.h>

#include "platform/locale.h"

namespace platform {
namespace {

TEST(TextTest, RoundTripsAboveTheBasicPlane) {
  const std::u16string s = u"a\u00E9\u0915\U00010348z";
  EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(s)), s);
  EXPECT_EQ(utf16ToUtf8(s), "a\xC3\xA9\xE0\xA4\x95\xF0\x90\x8D\x88z");
  // Ill-formed input becomes U+FFFD rather than being dropped silently.
  EXPECT_EQ(utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
}

TEST(TextTest, Latin1) {
  EXPECT_EQ(latin1ToUtf16("caf\xE9"), u"caf\u00E9");
  EXPECT_EQ(utf16ToLatin1(u"caf\u00E9 \u0915 \U00010348"), "caf\xE9 ? ?");
}

TEST(TextTest, CaseInsensitiveAscii) {
  EXPECT_TRUE(equalsIgnoreAsciiCase(u"UTF-8", u"utf-8"));
  EXPECT_FALSE(equalsIgnoreAsciiCase(u"UTF-8", u"utf-16"));
  EXPECT_TRUE(equalsIgnoreAsciiCase("Off", "oFF"));
}

TEST(LocaleTest, DefaultNamesMeanRootNotTheEnvironment) {
  for (const char* n : {"", "-", "#def"}) {
    EXPECT_TRUE(isDefaultLocaleName(std::string_view(n))) << n;
    EXPECT_STREQ(resolveLocale(std::string_view(n)).getName(), "") << n;
  }
  EXPECT_STREQ(resolveLocale(std::u16string_view(u"de_DE")).getName(), "de_DE");
}

}  // namespace
}  // namespace platform
