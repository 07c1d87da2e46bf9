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

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/block_pool.h"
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

// Asks the occurrence reader's read-ahead threads for the blocks of a
// word or union that solveInPieces would not share out (too few hits),
// all of which its solve reads: the caller can read something else first
// (the text table) while they are inflated side by side. Nothing for a
// phrase, whose parts are read only where they meet, or a larger word.
void readAheadDirect(const DirectQuery& query, index::IndexReaders& readers);

// A run of consecutive hits, encoded as solution records, and the texts
// they lie in: the text of the first and of the last hit (−1 before the
// first text) and how many texts (of number 0 or more) they lie in.
struct HitPiece {
  platform::BlockBytes records;
  std::size_t hits = 0;
  int firstText = -1;
  int lastText = -1;
  std::int64_t texts = 0;
};

// Counts the texts of a piece's hits, given their positions in ascending
// order, as the solution's sink counts them; the text is looked up again
// only once a position reaches the next text's start. starts: the text
// start table.
class PieceTexts {
 public:
  PieceTexts(const std::vector<std::int32_t>& starts, HitPiece& piece) : starts_(starts), piece_(piece) {}
  void Count(std::int64_t position) {
    if (position < nextStart_) return;
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), position,
                                     [](std::int64_t v, std::int32_t start) { return v < start; });
    const int t = static_cast<int>(it - starts_.begin()) - 1;
    if (t != current_ && t >= 0) ++piece_.texts;  // the corpus's own opening lies in no text
    if (current_ == -2) piece_.firstText = t;
    current_ = piece_.lastText = t;
    const std::size_t next = static_cast<std::size_t>(t + 1);
    nextStart_ = next < starts_.size() ? starts_[next] : INT64_MAX;
  }

 private:
  const std::vector<std::int32_t>& starts_;
  HitPiece& piece_;
  int current_ = -2;
  std::int64_t nextStart_ = INT64_MIN;
};

// The hits of a query made in pieces of about a block's worth, on up to
// platform::workerCount() threads, and handed to take in position order
// on the caller's thread: the records solveDirect would emit. A word or a
// union is cut after about a block of its occurrences, a phrase after
// about a block of its leader's (its rarest part's); a phrase's parts
// leapfrog inside each piece, since no phrase runs from one text into the
// next. Pieces begin at text starts, found through the entries'
// accelerator rows (an entry too rare for a row is read through the cache
// first): each piece checks that its beginning is sound (the rows told
// the truth, and no phrase crosses it) before the piece before it is
// handed on. Blocks the occurrence cache holds are read from it, the
// others inflated once by the threads and given to the cache afterwards.
// What cannot be read that way is read through the cache, which fails as
// solveDirect would. starts: the text start table. False, handing
// nothing, when the hits (a phrase's leader's occurrences) are too few to
// share.
bool solveInPieces(const DirectQuery& query, index::IndexReaders& readers, const std::vector<std::int32_t>& starts,
                   const std::function<void(HitPiece&)>& take);
// For tests: hits per piece (0: the usual, about a block's worth), so that
// a small corpus is solved in many pieces. Not meant to change while a
// query runs.
void setPieceHitsForTesting(std::int64_t hits);
// For tests: how many queries solveInPieces has taken on.
std::uint64_t solvedInPiecesForTesting();

}  // namespace server
