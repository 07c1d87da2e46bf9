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

bool CRegexp::Compile(std::u16string_view pattern, bool caseSensitive) {
  pattern_ = std::u16string(pattern);
  caseSensitive_ = caseSensitive;
  matcher_.reset();
  compiled_.reset();
  if (pattern.empty()) return false;
  uint32_t flags = UREGEX_COMMENTS;
  if (!caseSensitive) flags |= UREGEX_CASE_INSENSITIVE;
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  icu::UnicodeString text(pattern_.data(), static_cast<int32_t>(pattern_.size()));
  compiled_.reset(icu::RegexPattern::compile(text, flags, where, status));
  if (U_FAILURE(status) || !compiled_) {
    compiled_.reset();
    return false;
  }
  matcher_.reset(compiled_->matcher(status));
  if (U_SUCCESS(status) && matcher_) matcher_->setMatchCallback(&CRegexp::SpendTick, this, status);
  if (U_FAILURE(status) || !matcher_) {
    matcher_.reset();
    compiled_.reset();
    return false;
  }
  spent_ = 0;
  anything_ = pattern_ == u".*";
  return true;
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

CRegexp::Matcher::Matcher(std::unique_ptr<icu::RegexMatcher> matcher, bool anything)
    : matcher_(std::move(matcher)), anything_(anything) {}
CRegexp::Matcher::~Matcher() = default;

std::optional<bool> CRegexp::Matcher::Matches(std::u16string_view text) {
  if (anything_) return anythingMatches(text);
  return matchWhole(*matcher_, text);
}

std::unique_ptr<CRegexp::Matcher> CRegexp::NewMatcher() {
  if (!compiled_) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(compiled_->matcher(status));
  if (U_SUCCESS(status) && m) m->setMatchCallback(&CRegexp::SpendTick, this, status);
  // The pattern gave a matcher when compiled: only memory can fail now.
  if (U_FAILURE(status) || !m) throw std::bad_alloc();
  return std::unique_ptr<Matcher>(new Matcher(std::move(m), anything_));
}

bool CRegexp::Matches(std::u16string_view text) {
  if (!matcher_) return false;
  if (anything_) return anythingMatches(text);
  const std::optional<bool> whole = matchWhole(*matcher_, text);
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
