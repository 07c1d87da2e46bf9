// nuvra/queries/phrase_rewriter.cpp
#include "nuvra/queries/phrase_rewriter.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace queries {

namespace {

// Turns a typed phrase into the text for the servers. In mode 0 RewriteWords cuts it at blanks,
// and each word goes through DoubleBrackets and then ApplyRules, which asks MatchesWhole whether a
// rule fits and builds the bracketed group from the rule's blanks. The other modes skip both
// steps.
bool MatchesWhole(const std::u16string& expression, const std::u16string& word) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString re(expression.data(), static_cast<int32_t>(expression.size()));
  const icu::UnicodeString input(word.data(), static_cast<int32_t>(word.size()));
  UParseError parse{};
  // Compiled and matched in two steps: ICU 72's one-call matches crashes
  // in its clean-up when the expression does not compile.
  std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(re, parse, status));
  if (U_FAILURE(status) || !pattern) return false;
  // The matcher refers to both the pattern and the input text, so these have to outlive it.
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
  if (U_FAILURE(status) || !matcher) return false;
  const UBool matched = matcher->matches(status);
  return U_SUCCESS(status) && matched;
}

}  // namespace

std::u16string CPhraseRewriter::Rewrite(const std::u16string& phrase, int mode) const {
  switch (mode) {
    case 0: return RewriteWords(phrase, true);
    case 1: return phrase;
    case 2: return u"[" + phrase + u"]";
    default: return {};
  }
}

std::u16string CPhraseRewriter::RewriteWords(const std::u16string& phrase, bool applyRules) const {
  std::u16string out;
  std::size_t start = 0;
  auto word = [&](std::u16string w) {
    // Brackets are doubled before the rules run, so a rule that is to match a bracket has to
    // expect two.
    w = DoubleBrackets(w);
    out += applyRules ? ApplyRules(w) : w;
  };
  for (std::size_t blank; (blank = phrase.find(u' ', start)) != std::u16string::npos; start = blank + 1) {
    word(phrase.substr(start, blank - start));
    out += u' ';
  }
  // A phrase that ends in a blank has no last word. Two blanks in a row give an empty word between
  // them, which keeps both blanks in the result.
  if (start < phrase.size()) word(phrase.substr(start));
  return out;
}

std::u16string CPhraseRewriter::DoubleBrackets(const std::u16string& word) {
  std::u16string out;
  out.reserve(word.size());
  for (char16_t c : word) {
    out += c;
    if (c == u'[' || c == u']') out += c;
  }
  return out;
}

std::u16string CPhraseRewriter::ApplyRules(const std::u16string& word) const {
  for (const std::u16string& rule : rules_) {
    std::u16string expression;
    // The blanks are cut marks and not part of the expression.
    for (char16_t c : rule)
      if (c != u' ') expression += c;
    if (!MatchesWhole(expression, word)) continue;
    const long length = static_cast<long>(word.size());
    const long ruleLength = static_cast<long>(rule.size());
    // Blanks not yet handled, the current one included.
    long remaining = static_cast<long>(std::count(rule.begin(), rule.end(), u' '));
    // A piece from..to of the word, clamped to it: empty when to lies
    // before from, never past the end.
    auto piece = [&](long from, long to) {
      from = std::clamp(from, 0L, length);
      to = std::clamp(to, 0L, length);
      return to > from ? word.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from))
                       : std::u16string();
    };
    std::u16string group = u"[";
    long previous = 0;
    for (long q = 0; q < ruleLength; ++q) {
      if (rule[static_cast<std::size_t>(q)] != u' ') continue;
      // Counted from the end of the word: the rule ".* n't" has 3 characters after its blank, so
      // "don't" with 5 is cut at 2 and gives [do n't]. Every character of the rule counts as one,
      // whatever it matches.
      const long cut = length - (ruleLength - q - remaining);
      group += piece(previous, cut);
      group += u' ';
      // Never moves back, so pieces do not overlap even when a cut falls before the start of the
      // word.
      previous = std::max(previous, std::clamp(cut, 0L, length));
      --remaining;
    }
    group += piece(previous, length);
    group += u']';
    return group;
  }
  return word;
}

}  // namespace queries
