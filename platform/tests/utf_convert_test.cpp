// platform/tests/utf_convert_test.cpp
#include "platform/utf_convert.h"

#include <random>

#include <gtest/gtest.h>
#include <unicode/unistr.h>

namespace platform {
namespace {

// What each ill-formed piece of the input turns into.
const std::u16string kFFFD = u"\uFFFD";

// Each sequence through both policies: the lenient one differs only where
// a surrogate is written on its own as three bytes.
TEST(UtfConvertTest, IllFormedSequencesThroughBothPolicies) {
  // The texts are string objects rather than pointers because one case holds a NUL: it is built
  // with an explicit length, where a plain literal would end at the NUL.
  struct Case {
    const char* why;
    std::string utf8;
    std::u16string strict;
    std::u16string lenient;
  };
  // In UTF-16 this is D83D DE00: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits are 0x3D and
  // lower ten 0x200.
  const std::u16string pair = u"\U0001F600";
  // The number of U+FFFD follows from where a sequence breaks. In E2 82 the second byte is
  // allowed, so the cut piece counts once. After E0 the second byte must be at least A0, so in E0
  // 80 AF the lead fails alone and 80 and AF, which start nothing, fail one by one. Strictly, ED
  // takes no second byte above 9F, so ED A0 BD gives three; the lenient policy reads it as D83D
  // and joins it with a following ED B8 80, which is DE00.
  const Case cases[] = {
      {"two bytes", "\xD0\xB0", u"\u0430", u"\u0430"},
      {"three bytes", "\xE2\x82\xAC", u"\u20AC", u"\u20AC"},
      {"four bytes become a surrogate pair", "\xF0\x9F\x98\x80", pair, pair},
      {"a pair written as two 3-byte surrogates", "\xED\xA0\xBD\xED\xB8\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD",
       pair},
      {"an unpaired 3-byte high surrogate", "a\xED\xA0\xBDz", u"a\uFFFD\uFFFD\uFFFDz", u"a\uFFFDz"},
      {"a lone 3-byte low surrogate", "\xED\xB8\x80", u"\uFFFD\uFFFD\uFFFD", kFFFD},
      {"two high surrogates", "\xED\xA0\x80\xED\xA0\x80", std::u16string(6, u'\uFFFD'), u"\uFFFD\uFFFD"},
      {"a high surrogate cut short", "\xED\xA0", u"\uFFFD\uFFFD", kFFFD},
      {"the last scalar before the surrogates", "\xED\x9F\xBF", u"\uD7FF", u"\uD7FF"},
      {"cut short at the end: one U+FFFD for the piece", "ab\xE2\x82", u"ab\uFFFD", u"ab\uFFFD"},
      {"cut short by a plain byte, which stays", "\xE2x\xC3", u"\uFFFDx\uFFFD", u"\uFFFDx\uFFFD"},
      {"a continuation byte alone", "\x80z", u"\uFFFDz", u"\uFFFDz"},
      {"an overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD", u"\uFFFD\uFFFD"},
      {"an overlong three-byte form: each byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD\uFFFD"},
      {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", std::u16string(4, u'\uFFFD'),
       std::u16string(4, u'\uFFFD')},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", std::u16string(4, u'\uFFFD'), std::u16string(4, u'\uFFFD')},
      {"U+10FFFF itself", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", u"\U0010FFFF"},
      {"a four-byte form cut after three", "\xF0\x9F\x98z", u"\uFFFDz", u"\uFFFDz"},
      {"bytes that start nothing", "\xFE\xFF\xF5", u"\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD\uFFFD"},
      {"an embedded NUL is a unit", std::string("a\0b", 3), std::u16string(u"a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8ToUtf16(c.utf8), c.strict) << c.why;
    EXPECT_EQ(utf8ToUtf16AcceptingEncodedSurrogates(c.utf8), c.lenient) << c.why;
  }
}

// The strict policy is the one ICU and Xerces follow: on arbitrary bytes it
// gives what ICU gives.
TEST(UtfConvertTest, StrictAgreesWithIcuOnArbitraryBytes) {
  // The seed is fixed, so each run tries the same inputs and a failure can be repeated.
  std::mt19937 random(48);
  // Lead bytes and continuation bytes mostly, so that sequences form.
  const unsigned char pool[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  // The pool holds the limits of the second byte after E0, ED, F0 and F4 (A0, 9F, 90, 8F) and the
  // neighbours of the valid leads, such as C1 and F5, where a wrong bound would show.
  for (int round = 0; round < 20000; ++round) {
    // Lengths run from 0 to 11, so empty input and sequences cut off at the end both come up.
    std::string bytes(random() % 12, '\0');
    for (char& b : bytes) b = static_cast<char>(pool[random() % sizeof pool]);
    const icu::UnicodeString icu =
        icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())));
    // Built from the length, since 0x00 is in the pool and a text read up to a NUL would lose its
    // rest.
    const std::u16string want(icu.getBuffer(), static_cast<std::size_t>(icu.length()));
    std::string hex;
    // The message lists the bytes as decimal numbers, since ill-formed text would not print
    // readably; unsigned char keeps 0xFF at 255 instead of -1.
    for (unsigned char b : bytes) hex += " " + std::to_string(b);
    ASSERT_EQ(utf8ToUtf16(bytes), want) << "bytes" << hex;
  }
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
      {"a low before a high is two unpaired", std::u16string{char16_t(0xDC00), char16_t(0xD800)},
       "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf16ToUtf8(c.wide), c.utf8) << c.why;

  // Every scalar value survives both ways under both policies, and the
  // encoding agrees with ICU's.
  std::u16string all;
  // Goes one by one through the one- and two-byte forms, then in steps of 37, which samples the
  // longer forms and keeps the text short. U+0000 is left out.
  for (char32_t c = 1; c <= 0x10FFFF; c += (c < 0x800 ? 1 : 37)) {
    // Surrogates are not scalar values: utf16ToUtf8 would turn a lone one into U+FFFD and the
    // round trip would fail.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (c < 0x10000) {
      all.push_back(static_cast<char16_t>(c));
    } else {
      // The pair is computed here rather than by the code under test. For U+10348 the offset is
      // 0x348, which gives D800 and DF48.
      all.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      all.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  const std::string utf8 = utf16ToUtf8(all);
  std::string icu;
  // This constructor refers to the buffer of the text without copying it, so the text must stay
  // unchanged meanwhile; false says that no terminating NUL is promised.
  icu::UnicodeString(false, all.data(), static_cast<int32_t>(all.size())).toUTF8String(icu);
  EXPECT_EQ(utf8, icu);
  EXPECT_EQ(utf8ToUtf16(utf8), all);
  EXPECT_EQ(utf8ToUtf16AcceptingEncodedSurrogates(utf8), all);
}

// decodeUtf8At follows the strict policy but reports an ill-formed sequence by returning false,
// where the converters put U+FFFD.
TEST(UtfConvertTest, DecodesOneSequenceOrRefuses) {
  struct Case {
    const char* why;
    std::string text;
    bool decoded;
    char32_t c;
    std::size_t length;
  };
  const Case cases[] = {
      {"ASCII", "a", true, U'a', 1},
      {"four bytes", "\xF0\x9F\x98\x80", true, U'\U0001F600', 4},
      {"an encoded surrogate is refused", "\xED\xA0\x80", false, 0, 0},
      {"overlong", "\xC0\x80", false, 0, 0},
      {"cut short", "\xE2\x82", false, 0, 0},
      {"a stray continuation", "\x80", false, 0, 0},
  };
  for (const Case& c : cases) {
    char32_t got = 0;
    std::size_t length = 0;
    EXPECT_EQ(decodeUtf8At(c.text, 0, got, length), c.decoded) << c.why;
    // A refusal leaves both outputs as they were, so there is nothing more to compare.
    if (!c.decoded) continue;
    EXPECT_EQ(got, c.c) << c.why;
    EXPECT_EQ(length, c.length) << c.why;
  }
  // The index equals the size here, so the call has to refuse before it reads a byte.
  char32_t got = 0;
  std::size_t length = 0;
  EXPECT_FALSE(decodeUtf8At("ab", 2, got, length)) << "past the end";
}

}  // namespace
}  // namespace platform
