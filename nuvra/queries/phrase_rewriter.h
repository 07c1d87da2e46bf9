// nuvra/queries/phrase_rewriter.h
//
// CPhraseRewriter: prepares a typed phrase for the servers by the
// tokenisation the user chose. Corpus tokenisation (0) cuts the phrase at
// blanks, doubles square brackets in each word and replaces a word that a
// corpus rewrite rule matches whole by a bracketed group of pieces;
// Unicode tokenisation (1) leaves the phrase alone; literal tokenisation
// (2) makes the whole phrase one bracketed group. A rule is an ICU regular
// expression in which blanks mark where a matching word is cut; each cut
// leaves after it as many characters as the rule has non-blank characters
// after that blank. A rule that does not compile never matches.
// Stateless apart from its rules; thread-compatible.
#pragma once

#include <string>
#include <vector>

namespace queries {

class CPhraseRewriter {
 public:
  explicit CPhraseRewriter(std::vector<std::u16string> rules) : rules_(std::move(rules)) {}

  // Mode 0, 1 or 2 as above; "" for any other mode.
  std::u16string Rewrite(const std::u16string& phrase, int mode) const;
  // Every blank of the phrase gives exactly one blank in the result.
  std::u16string RewriteWords(const std::u16string& phrase, bool applyRules) const;
  static std::u16string DoubleBrackets(const std::u16string& word);
  // The group of the first rule that matches the whole word, else the word.
  std::u16string ApplyRules(const std::u16string& word) const;

 private:
  std::vector<std::u16string> rules_;
};

}  // namespace queries
