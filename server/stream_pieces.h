// server/stream_pieces.h
//
// A scope query (a word or a union of words inside an element, outside
// one, within a span, and scopes of such scopes) solved in pieces of whole
// texts on several threads. Each piece walks a copy of the query's stream
// tree of its own, from the first position of its first text, as the
// driver walks the whole tree from the start: a stream's next match at or
// after a position does not depend on where the walk began, so the pieces'
// hits, handed on in order, are exactly the walk's. Only the candidates
// (the word at the bottom of the scopes) stop at the piece's end; the
// searches for the enclosing tags go wherever they go in the whole walk,
// across text bounds too. The pieces read their records from occurrence
// blocks they share (shared_blocks.h).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "server/direct_solve.h"

namespace server {

namespace streams {
class CStream;
class StreamContext;
}  // namespace streams

// Solves root in pieces on up to platform::workerCount() threads and hands
// each piece's hits to take on the caller's thread, in position order; the
// caller walks root for the rest. Returns where that walk begins: −1 (the
// start) when the query is not solved this way (not a scope over words,
// a stream kind that reads more than occurrence records, too small, fewer
// than two texts); the first position of the first piece that could not
// be made (a block that cannot be read: the walk meets it again and fails
// as it would have); context.PositionCount() when every piece was handed
// on. The occurrence cache is not used while the threads work; afterwards
// it takes blocks the pieces inflated while it has free slots.
// starts: the text start table.
std::int64_t solveStreamInPieces(const streams::CStream& root, streams::StreamContext& context,
                                 const std::vector<std::int32_t>& starts, const std::function<void(HitPiece&)>& take);

// For tests: texts per piece (0: the usual), so that a small corpus is
// solved in many pieces, however few blocks its lists take (the buffers
// the pieces' blocks share: setSharedBlockBuffersForTesting). Not meant to
// change while a query runs.
void setStreamPieceTextsForTesting(int texts);
// For tests: how many queries solveStreamInPieces has taken on.
std::uint64_t solvedStreamsInPiecesForTesting();

}  // namespace server
