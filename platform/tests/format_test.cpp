#include "platform/format.h"

#include <clocale>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(FormatTest, TextConversionsFollowTheSystemConvention) {
  // %s takes a UTF-16 text, %S an 8-bit one; both also accept the other kind.
  EXPECT_EQ(format(u"L %d C %d in %s(%S): %s", 3, 14, u"a.xml", "E", u"bad"),
            u"L 3 C 14 in a.xml(E): bad");
  EXPECT_EQ(format(u"<parameter name=\"%S\">%s</parameter>", "etcpath", std::u16string(u"etc")),
            u"<parameter name=\"etcpath\">etc</parameter>");
  EXPECT_EQ(format(u"%s", "caf\xC3\xA9"), u"caf\u00E9");
  // A character above U+FFFF survives both directions.
  EXPECT_EQ(format8("%s!", u"\U0001F600"), "\xF0\x9F\x98\x80!");
}

struct NumberCase {
  const char* fmt;
  long long value;
};

TEST(FormatTest, IntegersMatchPrintf) {
  const NumberCase cases[] = {
      {"%d", 0},        {"%d", -42},      {"%5d", 42},     {"%-5d|", 42},  {"%05d", -42},
      {"%+d", 7},       {"% d", 7},       {"%x", 255},     {"%X", 255},    {"%08X", 0xBEEF},
      {"%#x", 255},     {"%o", 8},        {"%u", 4000000000LL}, {"%.3d", 5}, {"%.0d", 0},
      {"%ld", 1234567890123LL}, {"%I64d", -9000000000LL}, {"%lu", 17},
  };
  for (const auto& c : cases) {
    char expect[64];
    std::string f = c.fmt;
    if (f == "%I64d") f = "%lld";
    std::snprintf(expect, sizeof expect, f.c_str(), c.value);
    EXPECT_EQ(format8(c.fmt, c.value), expect) << c.fmt;
  }
  // A negative int through %x shows its 32-bit pattern, as on the original.
  EXPECT_EQ(format8("%X", -1), "FFFFFFFF");
}

TEST(FormatTest, FloatsIgnoreTheProcessLocale) {
  // A locale with a decimal comma must not change the output.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(format8("%.2f", 3.14159), "3.14");
  EXPECT_EQ(format8("%8.3f|", -2.5), "  -2.500|");
  EXPECT_EQ(format8("%g", 0.0001), "0.0001");
  EXPECT_EQ(format8("%e", 12345.0), "1.234500e+04");
  EXPECT_EQ(format8("%f", 1.0), "1.000000");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(FormatTest, WidthPrecisionAndOddInput) {
  EXPECT_EQ(format8("[%5s][%-5s][%.2s]", "ab", "ab", "abcdef"), "[   ab][ab   ][ab]");
  EXPECT_EQ(format8("%*d|%-*d", 4, 1, 3, 2), "   1|2  ");
  EXPECT_EQ(format8("100%%"), "100%");
  EXPECT_EQ(format8("%d and %d", 1), "1 and ");  // missing argument prints nothing
  EXPECT_EQ(format8("%c%c", 'A', char16_t(0x263A)), "A\xE2\x98\xBA");
  EXPECT_EQ(format8("trailing %"), "trailing %");
  EXPECT_EQ(format8("%q?"), "%q?");
}

}  // namespace
}  // namespace platform
