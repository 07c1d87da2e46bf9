// index_core/tokeniser.cpp
#include "index_core/tokeniser.h"

#include <unicode/normalizer2.h>
#include <unicode/rbbi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "index_core/log_sink.h"
#include "platform/format.h"
#include "platform/locale.h"

namespace indexer {

namespace {

icu::UnicodeString asUnicode(std::u16string_view text) {
  return icu::UnicodeString(text.data(), static_cast<int32_t>(text.size()));
}

std::u16string fromUnicode(const icu::UnicodeString& s) {
  return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

// What the plain cuts rely on, from the root word rules (UAX #29 with
// ICU's additions): ASCII letters never break between them (WB5); a letter
// and a following space, tab, line end, comma, semicolon, bracket, hyphen,
// double quote, question or exclamation mark always break (none of them is
// MidLetter, MidNumLet, Extend, Format, ZWJ or Numeric); spaces stay
// together (WB3d); and such a mark, once a segment begins at it, ends
// there when a letter or another such mark follows. A full stop, colon or
// apostrophe (MidLetter/MidNumLet) after a letter breaks when such a mark
// or the end follows it. Anything else, digits and every non-ASCII unit
// included, is the iterator's to cut.
bool isAsciiLetter(char16_t c) { return (c | 0x20) >= u'a' && (c | 0x20) <= u'z'; }

bool isPlainMark(char16_t c) {
  switch (c) {
    case u' ': case u'\t': case u'\n': case u'\r': case u',': case u';': case u'!': case u'?':
    case u'"': case u'(': case u')': case u'[': case u']': case u'-':
    case u'\u201C': case u'\u201D':
      return true;
    default:
      return false;
  }
}

bool isMidMark(char16_t c) { return c == u'.' || c == u':' || c == u'\''; }

// The rules of the root locale's word iterator, which the plain cuts
// follow; empty when ICU has none.
const icu::UnicodeString& rootWordRules() {
  static const icu::UnicodeString rules = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> root(
        icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    const auto* rbbi = dynamic_cast<const icu::RuleBasedBreakIterator*>(root.get());
    return U_SUCCESS(status) && rbbi != nullptr ? rbbi->getRules() : icu::UnicodeString();
  }();
  return rules;
}

}  // namespace

CTokeniser::CTokeniser(std::string_view locale, std::u16string_view rules, LogSink* log) {
  UErrorCode status = U_ZERO_ERROR;
  if (!rules.empty()) {
    UParseError where{};
    auto rbbi = std::make_unique<icu::RuleBasedBreakIterator>(asUnicode(rules), where, status);
    if (U_SUCCESS(status)) {
      iterator_ = std::move(rbbi);
    } else if (log != nullptr) {
      log->log(u"error",
               platform::format(u"Bad word-break rules for locale %S (%S at line %d, offset %d);"
                                u" using the root locale's word breaks",
                                std::string(locale), u_errorName(status), where.line,
                                where.offset));
    }
  } else {
    iterator_.reset(icu::BreakIterator::createWordInstance(platform::resolveLocale(locale), status));
    if (U_FAILURE(status)) {
      iterator_.reset();
      if (log != nullptr)
        log->log(u"error",
                 platform::format(u"No word break iterator for locale %S (%S);"
                                  u" using the root locale's word breaks",
                                  std::string(locale), u_errorName(status)));
    }
  }
  if (!iterator_) {
    requested_ = false;
    status = U_ZERO_ERROR;
    iterator_.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) iterator_.reset();
  }
  if (const auto* rbbi = dynamic_cast<const icu::RuleBasedBreakIterator*>(iterator_.get())) {
    const icu::UnicodeString& root = rootWordRules();
    plain_ = !root.isEmpty() && rbbi->getRules() == root;
  }
}

CTokeniser::~CTokeniser() = default;

void CTokeniser::SetText(std::u16string_view text) {
  text_ = asUnicode(text);
  if (iterator_) iterator_->setText(text_);
  current_ = 0;
  sequential_ = true;
}

std::int32_t CTokeniser::plainNext(std::int32_t p) const {
  const char16_t* u = text_.getBuffer();
  const std::int32_t n = text_.length();
  const char16_t c = u[p];
  std::int32_t q = p + 1;
  if (isAsciiLetter(c)) {
    while (q < n && isAsciiLetter(u[q])) ++q;
    if (q == n || isPlainMark(u[q])) return q;
    if (isMidMark(u[q]) && (q + 1 == n || isPlainMark(u[q + 1]))) return q;
    return -2;
  }
  if (c == u' ') {
    while (q < n && u[q] == u' ') ++q;
  } else if (c == u'\r' || !(isPlainMark(c) || isMidMark(c))) {
    return -2;  // CR LF, and what the rules know more of
  }
  if (q == n || isAsciiLetter(u[q]) || (isPlainMark(u[q]) && !(c == u' ' && u[q] == u' '))) return q;
  return -2;
}

bool CTokeniser::NextBoundary(std::int32_t& boundary) {
  if (current_ < 0) return false;
  boundary = current_;
  if (iterator_) {
    if (current_ >= text_.length()) {
      current_ = -1;  // the end is the last boundary
      return true;
    }
    const std::int32_t plain = plain_ ? plainNext(current_) : -2;
    if (plain >= 0) {
      current_ = plain;
      sequential_ = false;
      return true;
    }
    if (sequential_) {
      if (current_ == 0) iterator_->first();
      current_ = iterator_->next();
    } else {
      // The iterator's boundaries do not depend on where it is asked.
      current_ = iterator_->following(current_);
      sequential_ = iterator_->current() == current_;
    }
    if (current_ == icu::BreakIterator::DONE) current_ = -1;
  } else {
    // No iterator at all: the text is one segment.
    current_ = current_ < text_.length() ? text_.length() : -1;
  }
  return true;
}

std::u16string CTokeniser::FoldCase(std::u16string_view text) {
  icu::UnicodeString s = asUnicode(text);
  s.foldCase(U_FOLD_CASE_DEFAULT);
  return fromUnicode(s);
}

std::u16string CTokeniser::Normalise(std::u16string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status)) return std::u16string(text);
  icu::UnicodeString out = nfkc->normalize(asUnicode(text), status);
  if (U_FAILURE(status)) return std::u16string(text);
  return fromUnicode(out);
}

std::u16string CTokeniser::Key(std::u16string_view text) { return Normalise(FoldCase(text)); }

std::u16string CTokeniser::Norm(std::u16string_view text) { return Normalise(text); }

bool CTokeniser::IsWhite(std::u16string_view text) {
  std::size_t i = 0;
  // ASCII's White_Space characters are TAB to CR and the blank; a word
  // starts with anything else nearly always.
  while (i < text.size() && text[i] < 0x80) {
    const char16_t c = text[i];
    if (c != u' ' && (c < u'\t' || c > u'\r')) return false;
    ++i;
  }
  while (i < text.size()) {
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    if (!u_isUWhiteSpace(c)) return false;
  }
  return true;
}

}  // namespace indexer
