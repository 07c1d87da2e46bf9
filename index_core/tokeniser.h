// index_core/tokeniser.h
//
// Cuts character data into segments with the word break iterator of the
// corpus locale (or of the corpus language's own word-break rules) and makes
// the search keys of words: the key of a word is NFKC of its full default
// case folding, its normalised form NFKC of the word itself. The indexer and
// the server's query normaliser both use it, so that query words meet the
// indexed keys. Not thread-safe: the iterator keeps the text set last.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

namespace indexer {

class LogSink;

class CTokeniser {
 public:
  // locale: an ICU locale id; "-", "#def" and "" mean the root locale.
  // rules: ICU break rules to use instead of the locale's (empty for none).
  // When ICU makes no iterator from the rules or for the locale, the root
  // locale's word iterator is used and an "error" entry goes to log (which
  // may be null); when even that fails, each text is one segment.
  explicit CTokeniser(std::string_view locale, std::u16string_view rules = {},
                      LogSink* log = nullptr);
  virtual ~CTokeniser();
  CTokeniser(const CTokeniser&) = delete;
  CTokeniser& operator=(const CTokeniser&) = delete;

  // The iterator works on a copy of text; the current boundary is 0.
  void SetText(std::u16string_view text);
  // False when the boundaries of the text are used up; otherwise true with
  // the current boundary (a UTF-16 index, 0 first and the text's length
  // last), and the iterator moves on.
  bool NextBoundary(std::int32_t& boundary);

  static std::u16string FoldCase(std::u16string_view text);
  static std::u16string Normalise(std::u16string_view text);
  // The search key of a word.
  static std::u16string Key(std::u16string_view text);
  // The normalised form of a word.
  static std::u16string Norm(std::u16string_view text);
  // True when every character has the White_Space property (also for "").
  static bool IsWhite(std::u16string_view text);

  // Whether the iterator is the one asked for (false after a fallback).
  bool usesRequestedBreaks() const { return requested_; }
  // Whether runs of plain ASCII letters, spaces and common punctuation are
  // cut without the iterator (only with the root locale's word rules,
  // whose boundaries there are certain; the iterator decides elsewhere).
  bool cutsPlainRunsItself() const { return plain_; }

 private:
  // The next boundary after p when plain text around it makes it certain
  // under the root word rules, else -2.
  std::int32_t plainNext(std::int32_t p) const;

  std::unique_ptr<icu::BreakIterator> iterator_;
  icu::UnicodeString text_;  // the iterator refers to it
  std::int32_t current_ = -1;  // -1: used up
  bool requested_ = true;
  bool plain_ = false;
  bool sequential_ = true;  // the iterator stands at current_ (no plain cut since SetText)
};

}  // namespace indexer
