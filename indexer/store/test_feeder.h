// indexer/store/test_feeder.h
//
// StoreFeeder drives the index store without XML: it makes the index
// entries a structural indexer would make for a generated corpus (a corpus
// pseudo-element, then per document its file and document marks, elements
// with attributes, words with additional-key values, key values, processing
// instructions, prefix mappings, line units and scope marks) and hands them
// to CDict in reading order, keeping the document count as the indexer
// does. Content is drawn from a seeded generator, so one seed always gives
// the same entries. For tests and benchmarks only. Not thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "indexer/store/dictionary.h"
#include "indexer/store/store_spec.h"

namespace indexer {

struct FeederOptions {
  std::uint64_t seed = 1;
  std::int64_t locations = 10000;  // stop at the first document end past this many
  std::int32_t vocabulary = 2000;  // distinct word forms (Zipf-distributed)
  std::int32_t wordsPerDocument = 400;
  bool record = false;             // keep every entry for oracle checks
};

// One entry as fed, with the location number CDict gave it.
struct FedEntry {
  std::int32_t kind = 0;
  std::u16string texts[6];  // key texts 1 to 6
  std::vector<std::u16string> values;
  LocationWords location;
  bool withText = false;
  std::u16string locationText;
  std::int32_t textNumber = 0;  // document the location lies in
  std::int32_t number = 0;      // location number
};

class StoreFeeder {
 public:
  // spec: the additional keys fed with every word (its size fixes K).
  StoreFeeder(CDict& dict, const StoreSpec& spec, FeederOptions options);
  // Feeds the whole corpus; CDict::SetUp must have run. Does not end
  // phase 1 or save.
  void Run();
  // Feeds one entry as the structural indexer would (public so tests can
  // add hand-made entries between generated ones).
  std::int32_t Add(std::int32_t kind, const KeyTexts& keys, const std::vector<std::u16string>& values,
                   const LocationWords& location, const std::u16string* text = nullptr);
  // Starts a new document (the indexer's bibliography-entry boundary).
  void StartDocument();

  std::int32_t DocumentCount() const { return documents_; }
  const std::vector<FedEntry>& Fed() const { return fed_; }

 private:
  std::uint64_t next();
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
  std::int32_t zipfWord();
  std::int32_t markup(std::int32_t kind, std::u16string_view ns, std::u16string_view name, std::int32_t scope);
  void pseudo(std::u16string_view name, std::u16string_view value, std::int32_t scope);
  void feedDocument();

  CDict& dict_;
  StoreSpec spec_;
  FeederOptions options_;
  std::uint64_t state_;
  std::vector<std::u16string> forms_;
  std::vector<std::u16string> keys_;  // search key of each form
  std::vector<double> cdf_;
  std::int32_t documents_ = 0;
  std::int32_t entity_ = -1;
  std::int32_t wordCount_ = 0;
  std::int32_t offset_ = 0;
  std::vector<FedEntry> fed_;
};

}  // namespace indexer
