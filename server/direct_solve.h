// server/direct_solve.h
//
// Queries whose hits are read straight from the occurrence lists instead
// of through the stream tree: a word, or a union of words (an or of them,
// a lemma's forms), whose hits are their occurrences in position order;
// and a phrase of such parts, whose hits are the runs of consecutive word
// ordinals inside one entity, one part after the other. The hits, their
// fields and their order are exactly those the streams give (every corpus
// position belongs to one entry, and a word entry's ordinals ascend with
// its positions). Each list is walked through a pin of its own, so the
// blocks ahead of a walk are inflated on the read-ahead threads; the parts
// of a phrase leapfrog on word ordinals, galloping, so that its cost
// follows its rarest part.
// Not thread-safe: one query at a time, on the server's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "server/nuvro_solution.h"

namespace server {

namespace index {
class IndexReaders;
}
namespace streams {
class CStream;
}

// The parts of a query that can be solved directly: one part for a word
// or a union, one per word of a phrase; each part the dictionary entries
// whose occurrences it matches.
struct DirectQuery {
  std::vector<std::vector<std::int32_t>> parts;
};

// The parts of the query that root compiled to; false when it is none of
// the forms above.
bool directQueryOf(const streams::CStream* root, DirectQuery& query);

// Calls emit with every hit of the query, in position order, and poll
// now and then while a phrase looks for its next hit (so that a host can
// interrupt a long search that finds little). Throws what the occurrence
// reader, emit and poll throw.
void solveDirect(const DirectQuery& query, index::IndexReaders& readers,
                 const std::function<void(const HitRecord&)>& emit, const std::function<void()>& poll);

}  // namespace server
