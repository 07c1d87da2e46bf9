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

  // Keeps the name and makes the word breaker and a primary-strength
  // collator of the locale. An id that ICU does not know is accepted with
  // ICU's fallback. On an ICU error reports "Failed to initialise locale %S
  // (ICU err=%d)\n" through the context's start-up report and returns false.
  bool SetLocale(std::string_view name, ServerContext& context);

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
  const std::string& Locale() const { return locale_; }
  // The collator of the locale; null before SetLocale succeeded.
  const icu::Collator* Collator() const { return collator_.get(); }

 private:
  std::string locale_ = "#def";
  std::unique_ptr<indexer::CTokeniser> tokeniser_;
  std::unique_ptr<icu::Collator> collator_;
};

}  // namespace server::cql
