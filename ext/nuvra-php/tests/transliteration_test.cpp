/*
 * Runs table-driven checks of the two converters, each alone and then chained on one verse line. A
 * row pairs an input with the exact UTF-16 output it must give, so a change to the letter table or
 * to the matching order shows up as a failed row. The rows do not depend on one another, because
 * the converters keep no state between calls.
 */
#include "ext/nuvra-php/transliteration.h"

#include <gtest/gtest.h>

namespace nuvra_php {
namespace {

// Longest match decides several rows: ".r.r" must give one long letter and not two short ones, and
// "aai" takes "aa" first and leaves "i", not "a" followed by "ai".
TEST(TransliterationTest, RomanisationToIast) {
  struct Case {
    const char* why;
    std::u16string ascii;
    std::u16string iast;
  };
  const Case cases[] = {
      {"empty", u"", u""},
      {"the longest romanisation wins", u".r.r", u"\u1E5D"},
      {"aa before a following i", u"aai", u"\u0101i"},
      {"an unknown letter is copied", u"x", u"x"},
      {"a dotted aspirate", u".dh", u"\u1E0Dh"},
      {"quoted n and s", u"\"na\"sa", u"\u1E45a\u015Ba"},
      {"tilde n", u"~n", u"\u00F1"},
      {"visarga and anusvara", u"a.ha.m", u"a\u1E25a\u1E43"},
      {"a word", u"raama.h", u"r\u0101ma\u1E25"},
      {"vowels", u"ii uu .l.l .l", u"\u012B \u016B \u1E39 \u1E37"},
      {"a lone dot or quote is copied", u". \"", u". \""},
      {"a character above U+FFFF passes", u"a\U0001F600", u"a\U0001F600"},
  };
  // EXPECT_EQ does not end the loop on a mismatch, so one run reports every failing row; why tells
  // them apart, since they share one source line.
  for (const Case& c : cases) EXPECT_EQ(transcode2(c.ascii), c.iast) << c.why;
}

TEST(TransliterationTest, IastToDevanagari) {
  struct Case {
    const char* why;
    std::u16string iast;
    std::u16string devanagari;
  };
  const Case cases[] = {
      {"empty", u"", u""},
      {"a vowel sign after a consonant", u"r\u0101ma", u"\u0930\u093E\u092E"},
      {"a final consonant takes the virama", u"k", u"\u0915\u094D"},
      {"a cluster", u"k\u1E63a", u"\u0915\u094D\u0937"},
      {"the diphthong sign", u"kai", u"\u0915\u0948"},
      {"a capital reads as its small letter", u"Ai", u"\u0910"},
      {"only the first unit is normalised", u"AI", u"\u0905\u0907"},
      {"a space is dropped", u"ka kha", u"\u0915\u0916"},
      {"an unknown unit after a consonant", u"tx", u"\u0924\u094Dx"},
      {"an unknown unit after a vowel", u"ta x", u"\u0924x"},
      {"apostrophes are dropped", u"ka'ka\u2019ka\u201D", u"\u0915\u0915\u0915"},
      {"independent vowels", u"a\u0101i\u012Bu\u016Be", u"\u0905\u0906\u0907\u0908\u0909\u090A\u090F"},
      {"capital vowels with macron", u"\u0100\u012A\u016A", u"\u0906\u0908\u090A"},
      {"look-alikes: circumflexes", u"\u00E2\u00EA\u00F4", u"\u0906\u090F\u0913"},
      {"E and O with macron are no letters: copied as they stand", u"\u0112\u014C", u"\u0112\u014C"},
      {"capital N with tilde", u"\u00D1a", u"\u091E"},
      {"visarga after a vowel", u"ra\u1E25", u"\u0930\u0903"},
      {"anusvara after a consonant takes the virama", u"k\u1E43", u"\u0915\u094D\u0902"},
      {"the aspirate h is compared before normalising", u"kH", u"\u0915\u094D\u0939\u094D"},
      {"au", u"kau", u"\u0915\u094C"},
      {"vocalic r after a consonant", u"k\u1E5B", u"\u0915\u0943"},
      {"long vocalic l alone", u"\u1E39", u"\u0961"},
  };
  for (const Case& c : cases) EXPECT_EQ(transcode(c.iast), c.devanagari) << c.why;
}

TEST(TransliterationTest, BothDirectionsTogether) {
  // A verse line typed in ASCII, to IAST and on to Devanagari.
  EXPECT_EQ(transcode(transcode2(u"dharmak.setre kuruk.setre")),
            u"\u0927\u0930\u094D\u092E\u0915\u094D\u0937\u0947\u0924\u094D\u0930\u0947"
            u"\u0915\u0941\u0930\u0941\u0915\u094D\u0937\u0947\u0924\u094D\u0930\u0947");
}

}  // namespace
}  // namespace nuvra_php
