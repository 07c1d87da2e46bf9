// server/tests/cql_support/naive_cql.h
//
// The oracle's reading of CQL: translates a query into the naive
// evaluator's stream tree with look-ups that scan every dictionary entry
// and compare texts (no word-list hashing, no key ranges, no literal
// prefixes, no type chains). Only what the meaning of each element says:
//   phrase   words split at spaces; a word matches the entries of kind 0
//            whose key is its lower-case form (and, with case="yes", whose
//            form is the word); "_" matches every position
//   lemma    the forms of every lemma whose first column is the lemma
//            (the scheme's table, else the base table); lemmas those whose
//            leading columns are the words
//   pos      the word's kind-0 entries with the codes as key values, or
//            the code entries (kind 10) of the keys
//   element  the start tags, and per condition the attribute entries
//   pattern  all kind-0 entries whose form matches (ICU, whole form)
//   scope    the limit with its opener and closer
// Variables (var="yes") are outside it; Translate reports them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/tests/support/naive_eval.h"

namespace server::testing {

class NaiveCql {
 public:
  // schemes: the lemma-scheme names in index order (table files follow
  // the base table and one per additional key).
  explicit NaiveCql(const NaiveCorpus& corpus, std::vector<std::u16string> schemes = {})
      : corpus_(corpus), schemes_(std::move(schemes)) {}

  // The tree of a valid query; kNull when it can match nothing. Sets
  // unsupported (and returns kNull) for what the oracle does not read.
  NaiveQuery Translate(std::u16string_view query, std::string& unsupported);

 private:
  const NaiveCorpus& corpus_;
  std::vector<std::u16string> schemes_;
};

}  // namespace server::testing
