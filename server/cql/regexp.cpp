// server/cql/regexp.cpp
#include "server/cql/regexp.h"

#include <algorithm>
#include <new>

#include <unicode/uchar.h>

#include "server/nuvro_error.h"

namespace server::cql {

namespace {

bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace

UBool CRegexp::SpendTick(const void* context, int32_t /*steps*/) {
  // ICU hands the context back as it was given: this object.
  auto* self = static_cast<CRegexp*>(const_cast<void*>(context));
  return self->spent_.fetch_add(1, std::memory_order_relaxed) + 1 <= self->budget_;
}

CRegexp::CRegexp() = default;
CRegexp::~CRegexp() = default;

namespace {

// The pattern with the engine's flags; null when it does not compile.
std::unique_ptr<icu::RegexPattern> compileEngine(const std::u16string& pattern, bool caseSensitive,
                                                 UErrorCode& status) {
  uint32_t flags = UREGEX_COMMENTS;
  if (!caseSensitive) flags |= UREGEX_CASE_INSENSITIVE;
  UParseError where{};
  icu::UnicodeString text(pattern.data(), static_cast<int32_t>(pattern.size()));
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(text, flags, where, status));
  if (U_FAILURE(status)) compiled.reset();
  return compiled;
}

// The letters of a pattern that is ASCII letters then ".*", else nothing.
std::u16string lettersBeforeAnything(const std::u16string& pattern) {
  if (pattern.size() < 3 || pattern.compare(pattern.size() - 2, 2, u".*") != 0) return {};
  const std::u16string letters = pattern.substr(0, pattern.size() - 2);
  return std::all_of(letters.begin(), letters.end(), isAsciiLetter) ? letters : std::u16string();
}

char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Texts longer than this go to the engine, which may spend from the
// budget on them; it spends nothing on a shorter one with these patterns.
constexpr std::size_t kLettersAnswerLength = 256;

}  // namespace

bool CRegexp::Compile(std::u16string_view pattern, bool caseSensitive) {
  pattern_ = std::u16string(pattern);
  caseSensitive_ = caseSensitive;
  ready_ = false;
  matcher_.reset();
  compiled_.reset();
  compiledNow_.store(false, std::memory_order_relaxed);
  anything_ = false;
  letters_.clear();
  if (pattern.empty()) return false;
  spent_ = 0;
  if (pattern_ == u".*") {
    anything_ = true;
  } else if (std::u16string letters = lettersBeforeAnything(pattern_); !letters.empty()) {
    if (!caseSensitive) std::transform(letters.begin(), letters.end(), letters.begin(), asciiLower);
    letters_ = std::move(letters);
  } else {
    // Compiled now: whether it compiles is the answer.
    UErrorCode status = U_ZERO_ERROR;
    compiled_ = compileEngine(pattern_, caseSensitive_, status);
    if (!compiled_) return false;
    compiledNow_.store(true, std::memory_order_relaxed);
    try {
      matcher_ = newEngineMatcher();
    } catch (const std::bad_alloc&) {
      compiled_.reset();
      return false;
    }
  }
  ready_ = true;
  return true;
}

std::unique_ptr<icu::RegexMatcher> CRegexp::newEngineMatcher() {
  if (!compiledNow_.load(std::memory_order_acquire)) {
    const std::lock_guard<std::mutex> lock(compiling_);
    if (!compiled_) {
      // Letters then ".*" always compile: only memory can fail.
      UErrorCode status = U_ZERO_ERROR;
      compiled_ = compileEngine(pattern_, caseSensitive_, status);
      if (!compiled_) throw std::bad_alloc();
      compiledNow_.store(true, std::memory_order_release);
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(compiled_->matcher(status));
  if (U_SUCCESS(status) && m) m->setMatchCallback(&CRegexp::SpendTick, this, status);
  // The pattern compiled: only memory can fail now.
  if (U_FAILURE(status) || !m) throw std::bad_alloc();
  return m;
}

namespace {

// Whether the whole text matches; nothing when the budget or the
// backtracking stack ran out, so the answer for the text is unknown.
std::optional<bool> matchWhole(icu::RegexMatcher& matcher, std::u16string_view text) {
  // The matcher keeps an alias of its input: the string must live until
  // matches() returns, which it does.
  icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  matcher.reset(input);
  const bool whole = matcher.matches(status);
  matcher.reset(icu::UnicodeString());
  if (U_FAILURE(status)) return std::nullopt;
  return whole;
}

// Whether ".*" matches the whole text: "." is any character but a line
// terminator.
bool anythingMatches(std::u16string_view text) {
  return std::none_of(text.begin(), text.end(), [](char16_t c) {
    return (c >= u'\n' && c <= u'\r') || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
  });
}

}  // namespace

std::optional<bool> CRegexp::lettersAnswer(std::u16string_view text) const {
  if (text.size() > kLettersAnswerLength) return std::nullopt;
  const std::size_t n = letters_.size();
  if (caseSensitive_) {
    if (text.substr(0, n) != letters_) return false;
  } else {
    // Ignoring case the engine folds fully: "\u00df" is "ss", the Kelvin
    // sign "k", a ligature several letters. Plain ASCII units fold to
    // themselves lower-cased, one for one, so up to the first other unit
    // the text is compared here.
    for (std::size_t i = 0; i < std::min(n, text.size()); ++i) {
      if (text[i] >= 0x80) return std::nullopt;
      if (asciiLower(text[i]) != letters_[i]) return false;
    }
    if (text.size() < n) return false;
  }
  return anythingMatches(text.substr(n));
}

std::optional<bool> CRegexp::answer(std::unique_ptr<icu::RegexMatcher>& matcher, std::u16string_view text) {
  if (anything_) return anythingMatches(text);
  if (!letters_.empty())
    if (const std::optional<bool> a = lettersAnswer(text)) return a;
  if (!matcher) matcher = newEngineMatcher();
  return matchWhole(*matcher, text);
}

CRegexp::Matcher::Matcher(CRegexp& owner) : owner_(owner) {}
CRegexp::Matcher::~Matcher() = default;

std::optional<bool> CRegexp::Matcher::Matches(std::u16string_view text) {
  return owner_.answer(matcher_, text);
}

std::unique_ptr<CRegexp::Matcher> CRegexp::NewMatcher() {
  if (!ready_) return nullptr;
  std::unique_ptr<Matcher> m(new Matcher(*this));
  // A pattern compiled now has its matcher made now, as before.
  if (compiledNow_.load(std::memory_order_relaxed) && !anything_) m->matcher_ = newEngineMatcher();
  return m;
}

bool CRegexp::Matches(std::u16string_view text) {
  if (!ready_) return false;
  const std::optional<bool> whole = answer(matcher_, text);
  // Stopped by the budget, or out of backtracking stack: the answer for
  // this text is unknown, and a silent "no" would drop words it matches.
  if (!whole)
    throwNuvroError(NUVRO_NAMESPACE::CNuvroIError::regexp,
                    u"Badly formed regexp (too costly to match)");
  return *whole;
}

std::u16string CRegexp::LiteralPrefix(int limit) const {
  if (limit <= 1) return {};
  // An alternation anywhere may let a match start with other letters.
  if (pattern_.find(u'|') != std::u16string::npos) return {};
  std::size_t n = 0;
  while (n < pattern_.size() && n + 1 < static_cast<std::size_t>(limit) &&
         isAsciiLetter(pattern_[n]))
    ++n;
  if (n == 0) return {};
  // The character that governs the last letter: free spacing ignores white
  // space (ICU's pattern white space, which holds marks such as U+200E that
  // are no White_Space, and, to be safe, all White_Space), "#" comments up
  // to the end of the line, and "(?#...)" comments anywhere.
  std::size_t i = n;
  while (i < pattern_.size()) {
    const char16_t c = pattern_[i];
    if (u_isUWhiteSpace(c) || u_hasBinaryProperty(c, UCHAR_PATTERN_WHITE_SPACE)) {
      ++i;
    } else if (c == u'#') {
      while (i < pattern_.size() && pattern_[i] != u'\n' && pattern_[i] != u'\r') ++i;
    } else if (pattern_.compare(i, 3, u"(?#") == 0) {
      const std::size_t close = pattern_.find(u')', i + 3);
      i = close == std::u16string::npos ? pattern_.size() : close + 1;
    } else {
      break;
    }
  }
  if (i < pattern_.size() && (pattern_[i] == u'?' || pattern_[i] == u'*' || pattern_[i] == u'{'))
    --n;
  return pattern_.substr(0, n);
}

}  // namespace server::cql
