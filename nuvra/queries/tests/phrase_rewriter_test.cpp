// The phrase rewriter: each tokenisation mode, bracket doubling, and the
// rewrite rules (the cut of a rule, a rule that does not match the whole
// word, an invalid rule, a rule longer than the word).
#include "nuvra/queries/phrase_rewriter.h"

#include <gtest/gtest.h>

#include "nuvra/connections/server.h"

namespace queries {
namespace {

std::string N(const std::u16string& s) { return connections::Narrow(s); }

TEST(PhraseRewriterTest, ModesAsTheyAreDefined) {
  const CPhraseRewriter rw({u"can not"});
  struct Case {
    std::u16string phrase;
    int mode;
    std::string expected;
  } cases[] = {
      {u"cannot [x]", 1, "cannot [x]"},            // Unicode: as typed, brackets too
      {u"the open sea", 2, "[the open sea]"},      // literal: one group
      {u"a[b", 2, "[a[b]"},                        // literal: its brackets stay single
      {u"a[b c]", 0, "a[[b c]]"},                  // corpus: brackets doubled
      {u"we cannot go", 0, "we [can not] go"},     // the rule cuts the word
      {u"can", 0, "can"},                          // the rule must match the whole word
      {u"a  b ", 0, "a  b "},                      // every blank kept, the empty word too
      {u" lead", 0, " lead"},
      {u"anything", 7, ""},                        // no such mode
  };
  for (const Case& c : cases) EXPECT_EQ(N(rw.Rewrite(c.phrase, c.mode)), c.expected) << N(c.phrase) << " " << c.mode;
}

TEST(PhraseRewriterTest, RulesInOrderInvalidOnesSkipped) {
  // "(" does not compile; the first rule that matches wins.
  const CPhraseRewriter rw({u"(", u"gon na", u"g o n n a"});
  EXPECT_EQ(N(rw.ApplyRules(u"gonna")), "[gon na]");
  // Three cuts, one character after each but the first.
  const CPhraseRewriter pieces({u"ab c d e"});
  EXPECT_EQ(N(pieces.ApplyRules(u"abcde")), "[ab c d e]");
  // A rule without a blank brackets the word.
  EXPECT_EQ(N(CPhraseRewriter({u"w.*"}).ApplyRules(u"word")), "[word]");
}

TEST(PhraseRewriterTest, ARuleLongerThanTheWordGivesEmptyPieces) {
  // Matches "x", but six characters follow the blank: the cut falls
  // before the word's start and the first piece is empty.
  const CPhraseRewriter rw({u"x|abcdef ghijkl"});
  EXPECT_EQ(N(rw.ApplyRules(u"x")), "[ x]");
}

TEST(PhraseRewriterTest, RulesSeeTheDoubledBrackets) {
  const CPhraseRewriter rw({u"a\\[\\[ b"});
  EXPECT_EQ(N(rw.Rewrite(u"a[b", 0)), "[a[[ b]");
  EXPECT_EQ(N(CPhraseRewriter::DoubleBrackets(u"]x[")), "]]x[[");
}

}  // namespace
}  // namespace queries
