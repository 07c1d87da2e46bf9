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
}

CTokeniser::~CTokeniser() = default;

void CTokeniser::SetText(std::u16string_view text) {
  text_ = asUnicode(text);
  if (iterator_) iterator_->setText(text_);
  current_ = 0;
}

bool CTokeniser::NextBoundary(std::int32_t& boundary) {
  if (current_ < 0) return false;
  boundary = current_;
  if (iterator_) {
    if (current_ == 0) iterator_->first();
    current_ = iterator_->next();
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
