// server/cql/regexp.h
//
// CRegexp: the regular expressions of queries and word lists, in ICU
// syntax with free spacing and comments, matched against whole texts, and
// the literal prefix that lets a pattern visit only the word-list keys that
// can match. A pattern may come from the network, and a backtracking
// engine can spend exponential time on one word: each compiled pattern
// has a budget of costly matching, spent across all its matches, and
// running past it is an error instead of a server that never answers.
// Not thread-safe (the matcher is reused), but a Matcher made from it may
// match on another thread, spending from the same budget.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/regex.h>

namespace server::cql {

class CRegexp {
 public:
  CRegexp();
  ~CRegexp();
  CRegexp(const CRegexp&) = delete;
  CRegexp& operator=(const CRegexp&) = delete;

  // Compiles pattern (case-insensitive unless caseSensitive). False for an
  // empty pattern or one that ICU cannot compile.
  bool Compile(std::u16string_view pattern, bool caseSensitive);
  // True when the whole text matches. False before a successful Compile.
  // Throws code 7 "Badly formed regexp (too costly to match)" when the
  // matches since Compile have used up the budget, or when the engine
  // gives up on a text (its backtracking stack is full).
  bool Matches(std::u16string_view text);

  // Matches the compiled pattern on a thread of its own. Matches() answers
  // as CRegexp::Matches does, with nothing instead of the code-7 error;
  // every matcher of one CRegexp spends from its budget, so that the
  // texts that all of them match use it up exactly when matching them one
  // by one would. One thread at a time per matcher; the CRegexp must
  // outlive its matchers and not be compiled again while they exist.
  class Matcher {
   public:
    ~Matcher();
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;
    std::optional<bool> Matches(std::u16string_view text);

   private:
    friend class CRegexp;
    Matcher(std::unique_ptr<icu::RegexMatcher> matcher, bool anything);
    std::unique_ptr<icu::RegexMatcher> matcher_;
    bool anything_;
  };
  // A new matcher; null before a successful Compile. Throws std::bad_alloc
  // when out of memory.
  std::unique_ptr<Matcher> NewMatcher();

  // The budget of the matches after each Compile, in ICU's time-limit
  // ticks (about ten thousand engine steps each; a match shorter than one
  // tick spends nothing).
  static constexpr std::int64_t kDefaultTickBudget = 20000;
  void SetTickBudget(std::int64_t ticks) { budget_ = ticks; }

  // The leading ASCII letters of the pattern, at most limit − 1 of them,
  // that every matching text must begin with. The prefix ends before a
  // letter that a following "?", "*" or "{" makes optional (also across
  // free spacing and comments), and is empty when the pattern holds an
  // alternation, which may let a match begin otherwise.
  std::u16string LiteralPrefix(int limit) const;

  const std::u16string& Pattern() const { return pattern_; }
  bool CaseSensitive() const { return caseSensitive_; }

 private:
  std::u16string pattern_;
  bool caseSensitive_ = false;
  std::unique_ptr<icu::RegexPattern> compiled_;
  static UBool SpendTick(const void* context, int32_t steps);

  std::unique_ptr<icu::RegexMatcher> matcher_;
  // The pattern is ".*", which is answered without the engine (the usual
  // pattern of a list or table of every word).
  bool anything_ = false;
  std::int64_t budget_ = kDefaultTickBudget;
  std::atomic<std::int64_t> spent_{0};  // ticks used since Compile, by every matcher
};

}  // namespace server::cql
