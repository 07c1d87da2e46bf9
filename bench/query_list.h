// bench/query_list.h
//
// The query lists of the query benchmarks, with their words taken from the
// index of the corpus they run on, so that the same list fits any
// generated corpus:
//   - the latency list (word, lemma, phrase, and/or/prod/bprod, patterns,
//     elements, scopes): the most frequent word form key, one of median
//     frequency, a rare one, the lemma with the most forms, phrases that
//     occur near the start of the corpus;
//   - the first-use list, shaped after what a new user tries first: a
//     word the corpus lacks (the open floor), a word of middling
//     frequency, a pattern with a literal prefix, the most frequent word
//     written case-sensitively, a phrase of two frequent words, a word
//     inside a sentence inside a chapter. Hit counts aim at fixed shares
//     of the corpus's words (those of a 45M-word corpus of 3,300 texts:
//     11,000, 27,000, 3.1M, 290,000 and 15,000 hits), picked by trying
//     candidates in process.
// Each query is a name and its CQL text, and for some the hits that the
// index's own counts give (the dictionary's frequencies of the keys it
// must find), against which the benchmarks check the solve.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace server {
class CNuvroServer;
}

namespace bench {

struct Query {
  std::string name;
  std::u16string cql;
  std::int64_t hits = -1;  // −1: not known beforehand
};

// A phrase query of the words.
std::u16string PhraseQuery(const std::vector<std::u16string>& words, bool caseSensitive = false);

class QueryPicker {
 public:
  // The server must be open; it must outlive the picker.
  explicit QueryPicker(server::CNuvroServer& server);

  std::vector<Query> LatencyQueries();
  std::vector<Query> FirstUseQueries();

  // Hits of a query in process (0 for none); its solution file is removed.
  std::int64_t Hits(const std::u16string& cql);

  // A line naming the chosen words, for the benchmark's head.
  std::string Describe() const { return describe_; }

 private:
  struct Key {
    std::int32_t id;
    std::int64_t frequency;
  };
  std::u16string key(std::size_t rank) const;
  std::size_t rareRank() const;
  std::size_t rankOf(std::int32_t keyId) const;
  // The occurrences of the word form keys that the test accepts (−1 when
  // the pattern is not letters only, so that its meaning is plain).
  std::int64_t keysWhere(bool (*test)(std::u16string_view key, std::u16string_view part),
                         std::u16string_view part) const;
  // The occurrences of the forms of a key written exactly as the key.
  std::int64_t exactForms(const std::u16string& key) const;
  std::int64_t frequency(std::int32_t keyId) const;
  std::vector<std::u16string> frequentRun(std::size_t n, std::size_t top);
  std::vector<std::u16string> frequentThenRare();
  std::vector<std::u16string> richLemma();
  // The rank whose key's frequency is nearest to target.
  std::size_t rankNearest(std::int64_t target) const;
  std::u16string prefixNearest(std::int64_t target) const;

  server::CNuvroServer& server_;
  std::vector<Key> keys_;            // kind-0 keys by descending frequency
  std::vector<std::size_t> rank_;    // per string id: its rank in keys_, keys_.size() for none
  std::int64_t words_ = 0;           // word occurrences of the corpus
  std::string describe_;
};

}  // namespace bench
