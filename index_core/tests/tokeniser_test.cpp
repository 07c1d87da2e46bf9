// index_core/tests/tokeniser_test.cpp
#include "index_core/tokeniser.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

#include "index_core/log_sink.h"
#include "platform/text.h"

namespace indexer {
namespace {

// The segments between consecutive boundaries that are not white space:
// the words the indexer makes of a text.
std::vector<std::u16string> words(CTokeniser& t, std::u16string_view text) {
  t.SetText(text);
  std::vector<std::u16string> out;
  // -1 means that no boundary has been seen yet. The first one only sets the start: "ab cd" has
  // boundaries 0, 2, 3 and 5, which give "ab", a blank that is dropped, and "cd".
  std::int32_t previous = -1, b = 0;
  while (t.NextBoundary(b)) {
    if (previous >= 0) {
      std::u16string seg(text.substr(static_cast<std::size_t>(previous),
                                     static_cast<std::size_t>(b - previous)));
      // Only white space is dropped; punctuation stays as a word of its own.
      if (!CTokeniser::IsWhite(seg)) out.push_back(seg);
    }
    previous = b;
  }
  return out;
}

// Brackets keep the division visible: "a" and "b" give [a][b], while "ab" gives [ab]. As UTF-8 the
// words can also be read in a failure message.
std::string show(const std::vector<std::u16string>& ws) {
  std::string s;
  for (const auto& w : ws) s += "[" + platform::utf16ToUtf8(w) + "]";
  return s;
}

TEST(TokeniserTest, BreaksWordsInSeveralScripts) {
  struct Case {
    const char* why;
    const char* locale;
    std::u16string text;
    std::vector<std::u16string> words;
  };
  // Boundaries are UTF-16 unit indexes. In the last case U+10400 takes two units, so the first
  // word ends at 3 and must not be cut inside the pair.
  const Case cases[] = {
      {"empty text", "-", u"", {}},
      {"blanks only", "#def", u"  \t ", {}},
      {"Latin with accents; punctuation is a word too", "fr", u"Ça va, l'été!",
       {u"Ça", u"va", u",", u"l'été", u"!"}},
      {"a combining accent stays in its word", "", u"cafe\u0301 noir", {u"cafe\u0301", u"noir"}},
      {"Greek", "el", u"Ὀδυσσεὺς ἦλθε.", {u"Ὀδυσσεὺς", u"ἦλθε", u"."}},
      {"Devanagari with virama and matras", "hi", u"नमस्ते दुनिया", {u"नमस्ते", u"दुनिया"}},
      {"a character above U+FFFF counts once", "-", u"\U00010400x y", {u"\U00010400x", u"y"}},
  };
  for (const Case& c : cases) {
    CTokeniser t(c.locale);
    // Shows that the words below come from the requested locale and not from the fallback.
    EXPECT_TRUE(t.usesRequestedBreaks()) << c.why;
    EXPECT_EQ(show(words(t, c.text)), show(c.words)) << c.why;
  }
}

TEST(TokeniserTest, SplitsScriptsWrittenWithoutSpacesByDictionary) {
  struct Case {
    const char* why;
    std::u16string text;
    std::vector<std::u16string> words;
  };
  const Case cases[] = {
      {"Thai", u"สวัสดีครับ", {u"สวัสดี", u"ครับ"}},
      {"Chinese", u"我们在北京", {u"我们", u"在", u"北京"}},
  };
  // The root locale is enough for both scripts, and one tokeniser serves both texts because
  // SetText replaces the previous one.
  CTokeniser t("-");
  for (const Case& c : cases) EXPECT_EQ(show(words(t, c.text)), show(c.words)) << c.why;
}

TEST(TokeniserTest, BoundariesRunFromZeroToTheEnd) {
  CTokeniser t("-");
  std::vector<std::int32_t> seen;
  t.SetText(u"ab cd");
  std::int32_t b;
  while (t.NextBoundary(b)) seen.push_back(b);
  // The start and the end of the text are boundaries too, so n segments give n + 1 boundaries.
  EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 2, 3, 5}));
  // Once the end is reached, further calls keep returning false until SetText.
  EXPECT_FALSE(t.NextBoundary(b));
  t.SetText(u"x");  // a new text starts again at 0
  ASSERT_TRUE(t.NextBoundary(b));
  EXPECT_EQ(b, 0);
}

// The plain-run cuts give ICU's boundaries exactly: random texts of plain
// pieces mixed with everything the word rules treat specially (digits,
// mid-word marks, underscores, CR LF, runs of spaces, combining marks,
// format characters, ZWJ, Hebrew, Katakana, Chinese, Thai, emoji and
// flags), and a run of real-looking prose, against the iterator alone.
TEST(TokeniserTest, PlainRunCutsAreTheIteratorsBoundaries) {
  // The order matters: the first 22 entries, up to the double quote, are the ones the loop below
  // picks more often. An entry inserted among them pushes another out of that group.
  const std::vector<std::u16string> pieces = {
      u"word", u"Word", u"a", u"Zz", u"don't", u"lord's", u" ", u"  ", u"   ", u"\t", u"\n", u"\r",
      u"\r\n", u",", u";", u":", u".", u"..", u"!", u"?", u"'", u"\"", u"(", u")", u"[", u"]",
      u"-", u"_", u"3", u"42", u"3.5", u"1,000", u"\u201c", u"\u201d", u"\u2019", u"\u2018",
      u"caf\u00e9", u"e\u0301", u"\u0301", u"\u00ad", u"\u200b", u"\u200d", u"\u05d0\u05d1",
      u"\u05f3", u"\u30a2\u30a4", u"\u4e2d\u6587", u"\u0e2a\u0e27\u0e31\u0e2a", u"\U0001F600",
      u"\U0001F1EB\U0001F1F7", u"\u00a0", u"\u3000", u"@", u"#", u"/", u"&", u"%", u"*", u"\u2024"};
  // Unlike words, this keeps every boundary, those around white space included, so the comparison
  // is exact.
  auto boundaries = [](CTokeniser& t, std::u16string_view text) {
    t.SetText(text);
    std::vector<std::int32_t> out;
    std::int32_t b = 0;
    while (t.NextBoundary(b)) out.push_back(b);
    return out;
  };
  // The reference result, straight from ICU. The string u has to outlive the loop, since the
  // iterator walks over it.
  auto icuBoundaries = [](icu::BreakIterator& it, std::u16string_view text) {
    const icu::UnicodeString u(text.data(), static_cast<int32_t>(text.size()));
    it.setText(u);
    // next() never reports the start, so it is taken from first(). An empty text gives just {0},
    // and the tokeniser has to agree, as a round may draw no pieces.
    std::vector<std::int32_t> out = {it.first()};
    for (std::int32_t b = it.next(); b != icu::BreakIterator::DONE; b = it.next()) out.push_back(b);
    return out;
  };
  for (const char* locale : {"-", "en", "de", "fr"}) {
    CTokeniser t(locale);
    // If the tokeniser left everything to its iterator, the comparison below would set ICU against
    // ICU and prove nothing about the cuts.
    EXPECT_TRUE(t.cutsPlainRunsItself()) << locale;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createWordInstance(
        std::string(locale) == "-" ? icu::Locale::getRoot() : icu::Locale(locale), status));
    ASSERT_TRUE(U_SUCCESS(status));
    // A fixed start value gives every run and every locale the same texts. It must not be zero,
    // because shifts and exclusive ors would then yield zero for ever.
    std::uint32_t x = 2463534242u;
    auto next = [&x] { return x ^= x << 13, x ^= x >> 17, x ^= x << 5; };
    for (int round = 0; round < 3000; ++round) {
      std::u16string text;
      // 0 to 23 pieces, so empty texts are possible.
      const std::uint32_t count = next() % 24;
      for (std::uint32_t k = 0; k < count; ++k) {
        // Mostly plain pieces, as in prose, the rest from the whole list.
        const std::uint32_t r = next();
        // The two low bits choose the list and the remaining bits the entry, so one choice does
        // not influence the other. Three draws in four use the first 22 entries.
        text += pieces[(r & 3) != 0 ? (r >> 2) % 22 : (r >> 2) % pieces.size()];
      }
      ASSERT_EQ(boundaries(t, text), icuBoundaries(*it, text)) << locale << ": " << platform::utf16ToUtf8(text);
    }
    const std::u16string prose =
        u"In the beginning, the Lord's word came: \u201cGo now.\u201d And they went; (all of them)! "
        u"Then\r\nagain 3.5 times... o'clock, e.g. U.S.A. -- well-known _under_ caf\u00e9s?  Yes.\n";
    EXPECT_EQ(boundaries(t, prose), icuBoundaries(*it, prose)) << locale;
  }
  // Other rules than the root locale's are the iterator's alone.
  CTokeniser custom("-", u"[a-z]+;");
  // Rules that do not compile would make the tokeniser fall back to the root locale, and the next
  // check would then say nothing about custom rules.
  ASSERT_TRUE(custom.usesRequestedBreaks());
  EXPECT_FALSE(custom.cutsPlainRunsItself());
}

TEST(TokeniserTest, MakesKeysAndNormalisedForms) {
  struct Case {
    const char* why;
    std::u16string word, key, norm;
  };
  // Both forms compose accents and replace compatibility characters; only the key also folds case.
  // The ligature and full-width A become "fiA" as norm and "fia" as key. Lengths can change either
  // way: "Straße" has 6 units and its key 7, while the decomposed "Été" shrinks from 5 to 3.
  const Case cases[] = {
      {"capitals fold", u"Ça", u"ça", u"Ça"},
      {"a decomposed accent composes", u"E\u0301te\u0301", u"\u00E9t\u00E9", u"\u00C9t\u00E9"},
      {"final sigma folds to sigma", u"ΛΌΓΟΣ", u"λόγοσ", u"ΛΌΓΟΣ"},
      {"full folding expands sharp s", u"Straße", u"strasse", u"Straße"},
      {"compatibility forms: ligature and full width", u"ﬁＡ", u"fia", u"fiA"},
      {"a Devanagari composition exclusion stays decomposed", u"\u0958", u"\u0915\u093C",
       u"\u0915\u093C"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::utf16ToUtf8(CTokeniser::Key(c.word)), platform::utf16ToUtf8(c.key))
        << c.why;
    EXPECT_EQ(platform::utf16ToUtf8(CTokeniser::Norm(c.word)), platform::utf16ToUtf8(c.norm))
        << c.why;
  }
}

TEST(TokeniserTest, WhiteSpaceIsTheUnicodeProperty) {
  struct Case {
    const char* why;
    std::u16string text;
    bool white;
  };
  // An empty text counts as white, and a single unit that is not white makes the whole text not
  // white.
  const Case cases[] = {
      {"empty", u"", true},
      {"tab, no-break space, ideographic space", u"\t\u00A0\u3000 ", true},
      {"line and paragraph separators", u"\u2028\u2029", true},
      {"zero width space is not White_Space", u"\u200B", false},
      {"a letter among blanks", u" a ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(CTokeniser::IsWhite(c.text), c.white) << c.why;
  // ASCII is decided without ICU: every unit, alone and after a blank,
  // agrees with the property.
  for (char16_t c = 0; c < 0x80; ++c) {
    EXPECT_EQ(CTokeniser::IsWhite(std::u16string(1, c)), u_isUWhiteSpace(c) != 0) << int(c);
    // The leading blank makes IsWhite look past the first unit; the pair must be white exactly
    // when c alone is.
    EXPECT_EQ(CTokeniser::IsWhite(std::u16string{u' ', c}), u_isUWhiteSpace(c) != 0) << int(c);
  }
}

TEST(TokeniserTest, TheDefaultLocaleNamesMeanRootNeverTheEnvironment) {
  // en_US_POSIX keeps "." out of words; root keeps "a.b" whole.
  UErrorCode status = U_ZERO_ERROR;
  // The default locale belongs to the whole process, so it is saved here and put back at the end
  // for the tests that follow. The checks between are EXPECT, which do not leave the test early.
  icu::Locale previous = icu::Locale::getDefault();
  icu::Locale::setDefault(icu::Locale("en_US_POSIX"), status);
  for (const char* name : {"-", "#def", ""}) {
    CTokeniser t(name);
    EXPECT_EQ(show(words(t, u"a.b")), show({u"a.b"})) << "locale \"" << name << "\"";
  }
  // The counterpart: asked for by name, the same locale does split "a.b". The loop above therefore
  // would have failed if one of the three names had followed the default.
  CTokeniser posix("en_US_POSIX");
  EXPECT_EQ(show(words(posix, u"a.b")), show({u"a", u".", u"b"}));
  icu::Locale::setDefault(previous, status);
}

TEST(TokeniserTest, UsesTheLanguagesOwnRules) {
  // Words are runs of anything but blanks; blanks are segments of their own.
  CTokeniser t("en", u"!!forward; [^\\ ]+ {200}; \\ + {0};");
  EXPECT_TRUE(t.usesRequestedBreaks());
  // The root rules would cut at the hyphen into "l'été", "-" and "là"; the word staying whole
  // shows that the given rules are in use.
  EXPECT_EQ(show(words(t, u"l'été-là a.b")), show({u"l'été-là", u"a.b"}));
}

TEST(TokeniserTest, BadRulesFallBackToTheRootLocale) {
  RecordingLogSink log;
  // The unclosed set cannot be compiled, and the log passed here receives the error.
  CTokeniser t("en", u"[unclosed", &log);
  EXPECT_FALSE(t.usesRequestedBreaks());
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0].type, u"error");
  // Compares only part of the message, so other text may stand around it.
  EXPECT_NE(log.entries[0].message.find(u"Bad word-break rules for locale en"),
            std::u16string::npos);
  // After the failure the tokeniser still works, with the root locale's breaks.
  EXPECT_EQ(show(words(t, u"one two")), show({u"one", u"two"}));
}

}  // namespace
}  // namespace indexer
