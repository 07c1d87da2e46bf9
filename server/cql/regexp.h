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
#include <mutex>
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
  // gives up on a text (its backtracking stack is full); std::bad_alloc
  // when out of memory.
  bool Matches(std::u16string_view text);

  // Matches the compiled pattern on a thread of its own. Matches() answers
  // as CRegexp::Matches does, with nothing instead of the code-7 error;
  // every matcher of one CRegexp spends from its budget, so that the
  // texts that all of them match use it up exactly when matching them one
  // by one would (std::bad_alloc when out of memory). One thread at a
  // time per matcher; the CRegexp must outlive its matchers and not be
  // compiled again while they exist.
  class Matcher {
   public:
    ~Matcher();
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;
    std::optional<bool> Matches(std::u16string_view text);

   private:
    friend class CRegexp;
    explicit Matcher(CRegexp& owner);
    CRegexp& owner_;
    std::unique_ptr<icu::RegexMatcher> matcher_;  // made when a text first needs the engine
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
  bool ready_ = false;  // compiled, whether the engine has been asked yet or not
  static UBool SpendTick(const void* context, int32_t steps);
  // The whole text matches; nothing when the budget or the engine's stack
  // ran out. Matched by `matcher`, made first when the text needs it.
  std::optional<bool> answer(std::unique_ptr<icu::RegexMatcher>& matcher, std::u16string_view text);
  // The answer for a pattern of letters then ".*" when the text's first
  // units are plain ASCII; nothing when the engine must say.
  std::optional<bool> lettersAnswer(std::u16string_view text) const;
  // A matcher of the compiled engine, which is compiled first if no
  // matcher has needed it yet (once, whichever thread asks first).
  // Throws std::bad_alloc when out of memory.
  std::unique_ptr<icu::RegexMatcher> newEngineMatcher();

  // The engine's pattern. A pattern answered without it is compiled only
  // when a text first needs it: a process's first regexp sets up ICU's
  // tables, which costs a one-query process a good part of its time.
  std::mutex compiling_;
  std::atomic<bool> compiledNow_{false};
  std::unique_ptr<icu::RegexPattern> compiled_;
  std::unique_ptr<icu::RegexMatcher> matcher_;
  // The pattern is ".*" (the usual pattern of a list or table of every
  // word), or ASCII letters then ".*" (the usual wildcard): answered
  // without the engine, as it would answer.
  bool anything_ = false;
  std::u16string letters_;  // those letters, lower-case when case is ignored
  std::int64_t budget_ = kDefaultTickBudget;
  std::atomic<std::int64_t> spent_{0};  // ticks used since Compile, by every matcher
};

}  // namespace server::cql
