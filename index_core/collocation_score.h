// index_core/collocation_score.h
//
// The scores that rank a collocation table, computed here for both
// servers (the object API's CM_Z and CM_MI, the legacy library's methods 0
// and 1), so that a collocate scores the same on either road. Each caller
// decides what becomes of a score that is no finite number (no words in
// the corpus or class, a collocate of no frequency or of every word, an
// empty window): the two servers differ there. Thread-safe.
//
//   N  words of the corpus (or of the class the table is made over)
//   F  the collocate's frequency among them
//   O  the hits whose window holds the collocate (once per hit)
//   W  the words in all the hits' windows
//   H  the hits
#pragma once

#include <cmath>

namespace server::index {

// The z-score: O against the O expected of a word that makes up F/N of
// the corpus over W words, in standard deviations of the binomial.
inline double collocationZScore(double O, double F, double N, double W) {
  const double p = F / N;
  const double expected = p * W;
  return (O - expected) / std::sqrt(expected * (1 - p));
}

// Mutual information, log2(N·O / (F·H)): observed over expected
// co-occurrences, counted per hit, so that it does not grow with the
// number of hits.
inline double collocationMutualInformation(double O, double F, double N, double H) {
  return std::log2(N * O / (F * H));
}

}  // namespace server::index
