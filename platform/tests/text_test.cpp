/*
 * Checks the text conversions and comparisons, the XML attribute escaping and the locale names on
 * fixed inputs with their exact results. Text outside ASCII is written as byte or code point
 * escapes, so the expected values do not depend on the encoding of the source.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include "platform/locale.h"
#include "platform/xml_attribute.h"

namespace platform {
namespace {

TEST(TextTest, RoundTripsAboveTheBasicPlane) {
  // One character for each UTF-8 length, then z: the six UTF-16 units, of which U+10348 takes two,
  // become 1+2+3+4+1 = 11 bytes.
  const std::u16string s = u"a\u00E9\u0915\U00010348z";
  EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(s)), s);
  EXPECT_EQ(utf16ToUtf8(s), "a\xC3\xA9\xE0\xA4\x95\xF0\x90\x8D\x88z");
  // Ill-formed input becomes U+FFFD rather than being dropped silently.
  EXPECT_EQ(utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
}

TEST(TextTest, Latin1) {
  EXPECT_EQ(latin1ToUtf16("caf\xE9"), u"caf\u00E9");
  // The last character is a surrogate pair, yet gives one '?'.
  EXPECT_EQ(utf16ToLatin1(u"caf\u00E9 \u0915 \U00010348"), "caf\xE9 ? ?");
}

TEST(TextTest, CaseInsensitiveAscii) {
  EXPECT_TRUE(equalsIgnoreAsciiCase(u"UTF-8", u"utf-8"));
  EXPECT_FALSE(equalsIgnoreAsciiCase(u"UTF-8", u"utf-16"));
  EXPECT_TRUE(equalsIgnoreAsciiCase("Off", "oFF"));
}

TEST(TextTest, XmlAttributeValuesBothWays) {
  const struct {
    const char* plain;
    const char* escaped;
  } cases[] = {
      {"it's", "it&apos;s"},
      {"say \"hi\"", "say &quot;hi&quot;"},
      {"a<b>c", "a&lt;b&gt;c"},
      {"fish & chips", "fish &amp; chips"},
      {"&amp;", "&amp;amp;"},
      {"  two  blanks ", "  two  blanks "},
      {"\xC3\x9Cn\xC3\xAF \xCE\xB5\xCE\xBB \xE6\x97\xA5 \xF0\x9F\x98\x80", "\xC3\x9Cn\xC3\xAF \xCE\xB5\xCE\xBB \xE6\x97\xA5 \xF0\x9F\x98\x80"},
      {"tab\tand\x01", "tab&#9;and&#1;"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escapeXmlAttributeValue(c.plain), c.escaped) << c.plain;
    // The row "&amp;" shows that unescaping makes a single pass: "&amp;amp;" gives back "&amp;",
    // not "&".
    EXPECT_EQ(unescapeXmlAttributeValue(c.escaped), c.plain) << c.escaped;
  }
  // Character references; an "&" that begins no reference, or one to no
  // character a document may hold, stays as it was sent.
  EXPECT_EQ(unescapeXmlAttributeValue("&#39;&#x27;&#X27;&#233;&#x1F600;"),
            "''&#X27;\xC3\xA9\xF0\x9F\x98\x80");
  // D800 is a surrogate and 110000 lies above the last code point, so neither names a character;
  // the last piece lacks its semicolon.
  EXPECT_EQ(unescapeXmlAttributeValue("a&b &c; &#; &#x; &#0; &#xD800; &#x110000; &amp"),
            "a&b &c; &#; &#x; &#0; &#xD800; &#x110000; &amp");
}

TEST(LocaleTest, DefaultNamesMeanRootNotTheEnvironment) {
  for (const char* n : {"", "-", "#def"}) {
    EXPECT_TRUE(isDefaultLocaleName(std::string_view(n))) << n;
    // ICU gives the root locale an empty name.
    EXPECT_STREQ(resolveLocale(std::string_view(n)).getName(), "") << n;
  }
  EXPECT_STREQ(resolveLocale(std::u16string_view(u"de_DE")).getName(), "de_DE");
}

}  // namespace
}  // namespace platform
