// server/cql/query_normaliser.cpp
#include "server/cql/query_normaliser.h"

#include <unicode/brkiter.h>

#include "platform/format.h"
#include "platform/locale.h"
#include "server/nuvro_error.h"
#include "server/server_context.h"

namespace server::cql {

// Holds the locale-dependent tools for query words and decides when they are made. SetLocale
// checks the locale and builds the tokeniser at once, while DeferLocale stores a callback that
// settle runs when Locale, Collator or Words is first called. Either way ready_ turns true only
// after ICU's check has passed. The collator is made separately on demand and dropped whenever the
// locale changes.
CQueryNormaliser::CQueryNormaliser() = default;
CQueryNormaliser::~CQueryNormaliser() = default;

int CQueryNormaliser::probe(std::string_view name) {
  // The tokeniser quietly falls back to the root locale's breaks when ICU
  // cannot make an iterator; for the server that is a failure, so ask ICU
  // once for its verdict first.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> probe(
      icu::BreakIterator::createWordInstance(platform::resolveLocale(name), status));
  return static_cast<int>(status);
}

bool CQueryNormaliser::SetLocale(std::string_view name, ServerContext& context) {
  locale_ = std::string(name);
  // Drops a pending deferred name, which settle would otherwise put in place of this one.
  deferred_ = nullptr;
  collator_.reset();
  ready_ = false;
  const int status = probe(locale_);
  // U_FAILURE is true only for codes above zero, so ICU's negative warnings, such as one for a
  // fallback locale, pass.
  if (U_FAILURE(static_cast<UErrorCode>(status))) {
    context.reportBoot(u"Failed to initialise locale %S (ICU err=%d)\n", locale_, status);
    return false;
  }
  tokeniser_ = std::make_unique<indexer::CTokeniser>(locale_);
  ready_ = true;
  return true;
}

void CQueryNormaliser::DeferLocale(std::function<std::string()> name) {
  deferred_ = std::move(name);
  tokeniser_.reset();
  collator_.reset();
  ready_ = false;
}

void CQueryNormaliser::settle() {
  // With no locale set or deferred this does nothing, and locale_ stays as it was.
  if (ready_ || !deferred_) return;
  std::string name = deferred_();
  const int status = probe(name);
  // Throwing here leaves deferred_ set and ready_ false, so the next call that needs the locale
  // asks for the name and tries again.
  if (U_FAILURE(static_cast<UErrorCode>(status)))
    throwNuvroError(NUVRO_NAMESPACE::CNuvroIError::general,
                    platform::format(u"Failed to initialise locale %S (ICU err=%d)", name, status));
  locale_ = std::move(name);
  tokeniser_ = std::make_unique<indexer::CTokeniser>(locale_);
  deferred_ = nullptr;
  ready_ = true;
}

const std::string& CQueryNormaliser::Locale() {
  settle();
  return locale_;
}

const icu::Collator* CQueryNormaliser::Collator() {
  settle();
  if (!ready_) return nullptr;
  if (!collator_) {
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(icu::Collator::createInstance(platform::resolveLocale(locale_), status));
    // A failure is not remembered: the next call tries to make the collator again.
    if (U_FAILURE(status)) collator_.reset();
    else collator_->setStrength(icu::Collator::PRIMARY);
  }
  // The normaliser keeps ownership; the pointer is good until SetLocale or DeferLocale resets the
  // collator.
  return collator_.get();
}

std::u16string CQueryNormaliser::FoldCase(std::u16string_view text) {
  return indexer::CTokeniser::FoldCase(text);
}

std::u16string CQueryNormaliser::Normalise(std::u16string_view text) {
  return indexer::CTokeniser::Normalise(text);
}

std::u16string CQueryNormaliser::Key(std::u16string_view text) {
  return indexer::CTokeniser::Key(text);
}

std::vector<std::u16string> CQueryNormaliser::Words(std::u16string_view text) {
  settle();
  // Reached without a tokeniser when no locale was set up; ready_ stays false, so Collator still
  // returns null.
  if (!tokeniser_) tokeniser_ = std::make_unique<indexer::CTokeniser>(locale_);
  std::vector<std::u16string> words;
  tokeniser_->SetText(text);
  std::int32_t from = 0;
  // The first boundary only opens a segment; a word needs a second one to close it.
  if (!tokeniser_->NextBoundary(from)) return words;
  std::int32_t to = 0;
  while (tokeniser_->NextBoundary(to)) {
    std::u16string_view segment =
        text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    // "Hello, world" has boundaries 0, 5, 6, 7 and 12, giving "Hello", "," and "world"; the space
    // from 6 to 7 is skipped.
    if (!indexer::CTokeniser::IsWhite(segment)) words.emplace_back(segment);
    // Moves on after skipped white space too, or the next word would begin with it.
    from = to;
  }
  return words;
}

}  // namespace server::cql
