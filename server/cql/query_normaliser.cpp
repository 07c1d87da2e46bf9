// server/cql/query_normaliser.cpp
#include "server/cql/query_normaliser.h"

#include <unicode/brkiter.h>

#include "platform/locale.h"
#include "server/server_context.h"

namespace server::cql {

CQueryNormaliser::CQueryNormaliser() = default;
CQueryNormaliser::~CQueryNormaliser() = default;

bool CQueryNormaliser::SetLocale(std::string_view name, ServerContext& context) {
  locale_ = std::string(name);
  const icu::Locale locale = platform::resolveLocale(name);
  UErrorCode status = U_ZERO_ERROR;
  // The tokeniser quietly falls back to the root locale's breaks when ICU
  // cannot make an iterator; here that is a start-up failure, so ask ICU
  // once for its verdict first.
  std::unique_ptr<icu::BreakIterator> probe(icu::BreakIterator::createWordInstance(locale, status));
  if (U_SUCCESS(status)) {
    collator_.reset(icu::Collator::createInstance(locale, status));
    if (U_SUCCESS(status)) collator_->setStrength(icu::Collator::PRIMARY);
  }
  if (U_FAILURE(status)) {
    collator_.reset();
    context.reportBoot(u"Failed to initialise locale %S (ICU err=%d)\n", locale_,
                       static_cast<int>(status));
    return false;
  }
  tokeniser_ = std::make_unique<indexer::CTokeniser>(locale_);
  return true;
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
  if (!tokeniser_) tokeniser_ = std::make_unique<indexer::CTokeniser>(locale_);
  std::vector<std::u16string> words;
  tokeniser_->SetText(text);
  std::int32_t from = 0;
  if (!tokeniser_->NextBoundary(from)) return words;
  std::int32_t to = 0;
  while (tokeniser_->NextBoundary(to)) {
    std::u16string_view segment =
        text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    if (!indexer::CTokeniser::IsWhite(segment)) words.emplace_back(segment);
    from = to;
  }
  return words;
}

}  // namespace server::cql
