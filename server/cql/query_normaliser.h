// server/cql/query_normaliser.h
//
// CQueryNormaliser treats the words of a query as the indexer treated the
// words of the texts: it splits text with the indexer's own tokeniser set to
// the corpus locale and makes keys with the indexer's own folding and
// normalisation, so that a query word is looked up exactly as the indexed
// word was stored. "-", "#def" and "" mean ICU's root locale in both, never
// the process environment. Not thread-safe: the tokeniser keeps the text it
// was given last; one normaliser per server, used by one caller at a time.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/coll.h>

#include "index_core/tokeniser.h"

namespace server {
class ServerContext;
}

namespace server::cql {

class CQueryNormaliser {
 public:
  CQueryNormaliser();
  ~CQueryNormaliser();
  CQueryNormaliser(const CQueryNormaliser&) = delete;
  CQueryNormaliser& operator=(const CQueryNormaliser&) = delete;

  // Keeps the name and makes the word breaker of the locale (the
  // primary-strength collator follows when first asked for). An id that
  // ICU does not know is accepted with ICU's fallback. On an ICU error
  // reports "Failed to initialise locale %S (ICU err=%d)\n" through the
  // context's start-up report and returns false.
  bool SetLocale(std::string_view name, ServerContext& context);
  // The same, put off until the locale is first needed: `name` gives it
  // then. An ICU error then throws code 0 with the message above.
  void DeferLocale(std::function<std::string()> name);

  // Full default case folding.
  static std::u16string FoldCase(std::u16string_view text);
  // NFKC.
  static std::u16string Normalise(std::u16string_view text);
  // The word-list key of a word: NFKC of its case folding.
  static std::u16string Key(std::u16string_view text);

  // The words of text in order: the segments between two boundaries of the
  // word breaker that hold at least one unit that is not white space
  // (punctuation segments are words too).
  std::vector<std::u16string> Words(std::u16string_view text);

  // The locale name, "#def" until SetLocale.
  const std::string& Locale();
  // The collator of the locale, made on the first call; null before
  // SetLocale succeeded and when ICU cannot make one.
  const icu::Collator* Collator();

 private:
  // Sets the deferred locale up, once.
  void settle();
  // The ICU verdict on a locale: U_ZERO_ERROR when it can break words.
  static int probe(std::string_view name);

  std::string locale_ = "#def";
  std::function<std::string()> deferred_;
  bool ready_ = false;  // SetLocale succeeded, or the deferred locale is set up
  std::unique_ptr<indexer::CTokeniser> tokeniser_;
  std::unique_ptr<icu::Collator> collator_;
};

}  // namespace server::cql
