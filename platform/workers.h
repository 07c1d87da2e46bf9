// platform/workers.h
//
// Threads for work that divides into independent pieces: how many the
// process may use at once, and running one body per piece on them. The
// count follows the machine's cores, capped because the server shares its
// machine; it is 1 on a single-core machine, where everything runs on the
// caller's thread. Thread-safe.
#pragma once

#include <cstddef>
#include <functional>

namespace platform {

// At most this many threads work on one piece of work.
constexpr unsigned kMaxWorkers = 16;

// The processors the calling thread may run on (its affinity mask), or
// the machine's hardware threads where the mask cannot be read; at least 1.
unsigned processorsAllowed();

// Threads one piece of work may use, the caller's included: the
// processors the process was allowed when first asked, between 1 and
// kMaxWorkers, unless a test forced it.
unsigned workerCount();

// For tests: makes workerCount() return n, and piecesFor() split even
// small work into that many pieces (0 gives the machine's count and the
// usual pieces back). Not meant to change while work runs.
void setWorkerCountForTesting(unsigned n);

// Into how many pieces to split `items` items of work of which a piece
// should hold at least `perPiece`: between 1 and workerCount(), and never
// more than the items.
std::size_t piecesFor(std::size_t items, std::size_t perPiece);

// Runs body(0) .. body(n − 1), each on a thread of its own, body(0) on the
// caller's, and returns once all have returned. A body whose thread has not
// begun it when the caller is done with the bodies before it (a thread
// started late, or one the system refused) runs on the caller's thread
// instead, so a body must not wait for another body of a higher index to
// start. When bodies throw, the exception of the lowest index is rethrown
// after all have finished.
void runParallel(std::size_t n, const std::function<void(std::size_t)>& body);

}  // namespace platform
