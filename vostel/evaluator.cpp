// vostel/evaluator.cpp
#include "vostel/evaluator.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <memory>
#include <vector>

#include "index_core/boot_report.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/text.h"
#include "vostel/records.h"
#include "vostel/server_log.h"
#include "vostel/session.h"
#include "vostel/subcorpora.h"

namespace vostel {

namespace {

enum Op : int { kNext = 0, kSeek = 1, kSeekBack = 2, kSeekWord = 3, kSeekWordBack = 4 };

// A neg node's position after a word seek (no character of its own).
constexpr std::int32_t kNegPosition = 0x1000000;

// Entries of these kinds stand on words: the end flag of a word seek aims
// them one word lower, so that a one-word hit ending just before the
// target word is found.
bool wordLikeEntry(const StreamNode& n) {
  return n.kind == kStreamEntry && (n.entryKind == 0 || n.entryKind == 8 || n.entryKind == 10);
}

bool placedByNeighbours(const StreamNode& n) { return n.kind == kStreamAnyWord || n.kind == kStreamNeg; }

StreamNode& child(StreamNode& n, std::int32_t i) { return *n.children[static_cast<std::size_t>(i)]; }

}  // namespace

StreamEvaluator::StreamEvaluator(Session& session)
    : session_(session), context_(session.index(), this), tracker_(session.index()) {}

[[noreturn]] void StreamEvaluator::readFailed() {
  std::string why = context_.error.empty() ? std::string("a page of the index cannot be read") : context_.error;
  context_.error.clear();
  throw server::index::IndexReadError(platform::utf8ToUtf16(why));
}

void StreamEvaluator::trace(std::string_view message) {
  if (session_.traceLevel != 0) session_.log().trace(message);
}

int StreamEvaluator::comparePoints(std::int32_t ta, std::int32_t a, std::int32_t tb,
                                   std::int32_t b) const {
  if (ta == tb) return a < b ? -1 : (a > b ? 1 : 0);
  return context_.index.threads().compareOffsets(ta, a, tb, b);
}

int StreamEvaluator::compareWords(std::int32_t ta, std::int32_t a, std::int32_t tb,
                                  std::int32_t b) const {
  if (ta == tb) return a < b ? -1 : (a > b ? 1 : 0);
  return context_.index.threads().compareWords(ta, a, tb, b);
}

bool StreamEvaluator::belowFloor(const StreamNode& n) const {
  if (!floor_.active) return false;
  const int order = comparePoints(n.hit.thread, n.hit.position, floor_.thread, floor_.position);
  return order < 0 || (n.hit.thread == floor_.thread && n.hit.word < floor_.word);
}

// ------------------------------------------------------------------ state

void StreamEvaluator::SaveHitState(StreamNode& node) {
  node.saved.index = node.current;
  node.saved.hit = node.hit;
  for (std::int32_t i = 0; i < node.childCount; ++i) SaveHitState(child(node, i));
}

void StreamEvaluator::RestoreHitState(StreamNode& node) {
  node.current = node.saved.index;
  node.hit = node.saved.hit;
  for (std::int32_t i = 0; i < node.childCount; ++i) RestoreHitState(child(node, i));
}

void StreamEvaluator::CopyHitFromChild(StreamNode& node, const StreamNode& from) {
  node.hit = from.hit;
}

// ------------------------------------------------------------------- runs

int StreamEvaluator::compareRecord(const StreamNode& n, const RunRecord& r, std::int32_t thread,
                                   std::int32_t key, bool byWord) const {
  const std::int32_t k = byWord ? r.item : r.position;
  if (n.kind == kStreamHitFile) {
    if (r.thread != thread) return r.thread < thread ? -1 : 1;
    return k < key ? -1 : (k > key ? 1 : 0);
  }
  return byWord ? compareWords(r.thread, k, thread, key) : comparePoints(r.thread, k, thread, key);
}

const RunRecord& StreamEvaluator::record(StreamNode& n, std::int64_t i) {
  const RunRecord* r = RunRecordAt(context_, n, i);
  if (r == nullptr) readFailed();
  return *r;
}

RunRecord StreamEvaluator::peek(const StreamNode& n, std::int64_t i) {
  RunRecord r;
  if (!PeekRunRecord(context_, n, i, r)) readFailed();
  return r;
}

bool StreamEvaluator::loadAt(StreamNode& n, std::int64_t i) {
  n.current = i;
  if (!LoadCurrentHit(context_, n)) readFailed();
  return true;
}

int StreamEvaluator::runNext(StreamNode& n) {
  const std::int64_t size = RunSize(context_, n);
  if (n.current + 1 >= size) {
    n.current = size;
    n.hit.thread = kNoHitThread;
    return 0;
  }
  loadAt(n, n.current + 1);
  return 1;
}

namespace {

// The first page of [lo, hi] for which good holds, when good is false on
// a prefix of the pages and true on the rest; hi + 1 when it holds for
// none. The search starts at hint and widens its steps from there, so
// that a target on or near the hint's page costs a page or two, a far
// one a few more.
template <typename Good>
std::int64_t firstGoodPage(std::int64_t lo, std::int64_t hi, std::int64_t hint, Good good) {
  if (lo > hi) return hi + 1;
  hint = std::clamp(hint, lo, hi);
  std::int64_t bad = lo - 1, ok = hi + 1;  // good(bad) false, good(ok) true (outside: assumed)
  if (good(hint)) {
    ok = hint;
    for (std::int64_t step = 1; ok - step > bad; step *= 2) {
      const std::int64_t p = std::max(ok - step, lo);
      if (good(p)) {
        ok = p;
      } else {
        bad = p;
        break;
      }
      if (p == lo) break;
    }
  } else {
    bad = hint;
    for (std::int64_t step = 1; bad + step < ok; step *= 2) {
      const std::int64_t p = std::min(bad + step, hi);
      if (!good(p)) {
        bad = p;
        if (p == hi) break;
      } else {
        ok = p;
        break;
      }
    }
  }
  while (ok - bad > 1) {
    const std::int64_t mid = bad + (ok - bad) / 2;
    if (good(mid)) ok = mid;
    else bad = mid;
  }
  return ok;
}

}  // namespace

std::int64_t StreamEvaluator::firstAtOrAfter(StreamNode& n, std::int64_t from, std::int32_t thread,
                                             std::int32_t key, bool byWord) {
  const std::int64_t size = RunSize(context_, n);
  if (from >= size) return size;
  const std::int32_t b = context_.index.PageRecords();
  const std::int64_t firstPage = RunPage(n, from, b), lastPage = RunPage(n, size - 1, b);
  const RunWindow* w = n.window;
  const std::int64_t hint = w != nullptr && w->end > w->first ? w->first / b : firstPage;
  // The first page whose last record is at or after the target.
  const std::int64_t page = firstGoodPage(firstPage, lastPage, hint, [&](std::int64_t p) {
    return compareRecord(n, peek(n, RunPageLast(n, p, b)), thread, key, byWord) >= 0;
  });
  if (page > lastPage) return size;
  std::int64_t lo = std::max(from, RunPageFirst(n, page, b));
  std::int64_t hi = RunPageLast(n, page, b);  // at or after the target
  (void)record(n, lo);                         // the window on this page
  auto before = [&](std::int64_t i) { return compareRecord(n, WindowRecord(n, i, b), thread, key, byWord) < 0; };
  // Steps that double from the start of the search: a target a few
  // records on costs a few comparisons.
  for (std::int64_t step = 1; lo < hi; step *= 2) {
    if (!before(lo)) {
      hi = lo;
      break;
    }
    const std::int64_t probe = std::min(lo + step, hi);
    if (!before(probe)) {
      ++lo;
      hi = probe;
      break;
    }
    lo = probe + 1;
  }
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (before(mid)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

std::int64_t StreamEvaluator::lastAtOrBefore(StreamNode& n, std::int64_t from, std::int32_t thread,
                                             std::int32_t key, bool byWord) {
  if (from < 0) return -1;
  const std::int32_t b = context_.index.PageRecords();
  const std::int64_t firstPage = RunPage(n, 0, b), lastPage = RunPage(n, from, b);
  const RunWindow* w = n.window;
  const std::int64_t hint = w != nullptr && w->end > w->first ? w->first / b : lastPage;
  // The last page whose first record is at or before the target: the
  // page before the first one whose first record is after it.
  const std::int64_t after = firstGoodPage(firstPage, lastPage, hint, [&](std::int64_t p) {
    return compareRecord(n, peek(n, RunPageFirst(n, p, b)), thread, key, byWord) > 0;
  });
  const std::int64_t page = after - 1;
  if (page < firstPage) return -1;
  std::int64_t lo = RunPageFirst(n, page, b);  // at or before the target
  std::int64_t hi = std::min(from, RunPageLast(n, page, b));
  (void)record(n, lo);
  auto beyond = [&](std::int64_t i) { return compareRecord(n, WindowRecord(n, i, b), thread, key, byWord) > 0; };
  for (std::int64_t step = 1; lo < hi; step *= 2) {
    if (!beyond(hi)) {
      lo = hi;
      break;
    }
    const std::int64_t probe = std::max(hi - step, lo);
    if (!beyond(probe)) {
      lo = probe;
      --hi;
      break;
    }
    hi = probe - 1;
  }
  while (lo < hi) {
    const std::int64_t mid = hi - (hi - lo) / 2;
    if (beyond(mid)) hi = mid - 1;
    else lo = mid;
  }
  return lo;
}

int StreamEvaluator::runSeek(StreamNode& n, std::int32_t thread, std::int32_t key, bool byWord) {
  const std::int64_t size = RunSize(context_, n);
  std::int64_t from = n.current + 1;
  if (n.current < 0) {
    // Not started: the first record, unless the target lies beyond it.
    // (Read without moving the window, which the search may still use.)
    if (size == 0) return runNext(n);
    if (compareRecord(n, peek(n, 0), thread, key, byWord) >= 0) return loadAt(n, 0) ? 1 : 0;
    from = 1;
  } else {
    if (n.current >= size) return 0;
    // A current hit at or after the target stays (also in a later thread).
    const RunRecord here{n.hit.thread, n.hit.word, n.hit.position, 0, 0, 0, 0};
    if (compareRecord(n, here, thread, key, byWord) >= 0) return 1;
  }
  const std::int64_t j = firstAtOrAfter(n, from, thread, key, byWord);
  if (j >= size) {
    n.current = size;
    n.hit.thread = kNoHitThread;
    return 0;
  }
  loadAt(n, j);
  return 1;
}

int StreamEvaluator::runSeekBack(StreamNode& n, std::int32_t thread, std::int32_t key, bool byWord,
                                 bool end) {
  const std::int64_t size = RunSize(context_, n);
  const bool onRecord = n.current >= 0 && n.current < size;
  if (onRecord) {
    const RunRecord here{n.hit.thread, n.hit.word, n.hit.position, 0, 0, 0, 0};
    if (compareRecord(n, here, thread, key, byWord) <= 0) return 1;
  }
  if (end) --key;
  const std::int64_t j = lastAtOrBefore(n, onRecord ? n.current - 1 : size - 1, thread, key, byWord);
  if (j < 0) {
    n.current = -1;
    n.hit.thread = kNoHitThread;
    return 0;
  }
  loadAt(n, j);
  return 1;
}

// ------------------------------------------------------------ dispatching

int StreamEvaluator::NextHit(StreamNode& n) {
  if (session_.PollAbort() != 0) return 0;
  switch (n.kind) {
    case kStreamEntry:
    case kStreamHitFile:
      return runNext(n);
    case kStreamOr:
      return orNext(n);
    case kStreamNeg:
    case kStreamAnyWord:
      ++n.hit.word;
      n.hit.wordLength = 1;
      n.current = 0;
      return 1;
    case kStreamSeq:
      return seqOp(n, kNext, 0, 0);
    case kStreamAnd:
      return andNext(n);
    case kStreamProd:
    case kStreamBprod:
      return prodNext(n);
    case kStreamScope:
      return scopeNext(n);
    case kStreamVariable:
      return variableOp(n, kNext, 0, 0);
    case kStreamValueCheck:
      return valueCheckOp(n, kNext, 0, 0);
    default:
      return 0;
  }
}

int StreamEvaluator::SeekAtOrAfter(StreamNode& n, std::int32_t thread, std::int32_t position) {
  switch (n.kind) {
    case kStreamEntry:
    case kStreamHitFile:
      return runSeek(n, thread, position, false);
    case kStreamOr:
      return orSeek(n, kSeek, thread, position, false);
    case kStreamNeg:
    case kStreamAnyWord:
      n.hit.thread = thread;
      n.hit.position = position;
      n.hit.wordLength = 1;
      n.current = 0;
      return 1;
    case kStreamSeq:
      return seqOp(n, kSeek, thread, position);
    case kStreamAnd:
      for (std::int32_t i = 0; i < n.childCount; ++i)
        if (SeekAtOrAfter(child(n, i), thread, position) == 0) {
          noHit(n);
          return 0;
        }
      return andSettle(n);
    case kStreamVariable:
      return variableOp(n, kSeek, thread, position);
    case kStreamValueCheck:
      return valueCheckOp(n, kSeek, thread, position);
    default:  // prod, bprod, scope
      return 0;
  }
}

int StreamEvaluator::SeekBackAtOrBefore(StreamNode& n, std::int32_t thread, std::int32_t position) {
  switch (n.kind) {
    case kStreamEntry:
    case kStreamHitFile:
      return runSeekBack(n, thread, position, false, false);
    case kStreamOr:
      return orSeek(n, kSeekBack, thread, position, false);
    case kStreamAnyWord:
      n.hit.thread = thread;
      n.hit.position = position;
      n.hit.wordLength = 1;
      n.current = 0;
      return 1;
    case kStreamSeq:
      return seqOp(n, kSeekBack, thread, position);
    case kStreamAnd:
      return andSeekBack(n, thread, position);
    case kStreamVariable:
      return variableOp(n, kSeekBack, thread, position);
    case kStreamValueCheck:
      return valueCheckOp(n, kSeekBack, thread, position);
    default:  // neg, prod, bprod, scope: stay
      return 1;
  }
}

int StreamEvaluator::SeekWordAtOrAfter(StreamNode& n, std::int32_t thread, std::int32_t word,
                                       bool end) {
  switch (n.kind) {
    case kStreamEntry:
      return runSeek(n, thread, end && wordLikeEntry(n) ? word - 1 : word, true);
    case kStreamHitFile:
      return runSeek(n, thread, end ? word - 1 : word, true);
    case kStreamOr:
      return orSeek(n, kSeekWord, thread, word, end);
    case kStreamNeg:
      return negSeekWord(n, thread, word, end);
    case kStreamAnyWord:
      n.hit.thread = thread;
      n.hit.word = end ? word - 1 : word;
      n.hit.wordLength = 1;
      n.current = 0;
      return 1;
    case kStreamAnd:
      return andSeekWord(n, thread, word, end);
    default:  // seq, prod, bprod, scope, variable, value check
      return 0;
  }
}

int StreamEvaluator::SeekWordBackAtOrBefore(StreamNode& n, std::int32_t thread, std::int32_t word,
                                            bool end) {
  switch (n.kind) {
    case kStreamEntry:
      return runSeekBack(n, thread, word, true, end && wordLikeEntry(n));
    case kStreamHitFile:
      return runSeekBack(n, thread, word, true, false);
    case kStreamOr:
      return orSeek(n, kSeekWordBack, thread, word, end);
    case kStreamNeg:
      return negSeekWordBack(n, thread, word, end);
    case kStreamAnyWord:
      n.hit.thread = thread;
      n.hit.word = end ? word - 1 : word;
      n.hit.wordLength = 1;
      n.current = 0;
      return 1;
    case kStreamSeq:
      return seqOp(n, kSeekWordBack, thread, word);
    case kStreamAnd:
      return andSeekWordBack(n, thread, word, end);
    default:  // prod, bprod, scope, variable, value check: stay
      return 1;
  }
}

// --------------------------------------------------------------------- or

int StreamEvaluator::orNext(StreamNode& n) {
  const bool started = n.current != -1;
  StreamNode* best = nullptr;
  for (std::int32_t i = 0; i < n.childCount; ++i) {
    StreamNode& c = child(n, i);
    // A child beyond the or's hit keeps its hit, so that a point two
    // children reach is given once; an exhausted child stays so.
    const bool childStarted = c.current != -1;
    const bool keep = started && childStarted &&
                      (!hasHit(c) || comparePoints(c.hit.thread, c.hit.position, n.hit.thread,
                                                   n.hit.position) > 0);
    if (!keep && NextHit(c) == 0) noHit(c);
    if (hasHit(c) &&
        (best == nullptr ||
         comparePoints(c.hit.thread, c.hit.position, best->hit.thread, best->hit.position) < 0))
      best = &c;
  }
  if (best == nullptr) {
    noHit(n);
    return 0;
  }
  CopyHitFromChild(n, *best);
  onHit(n);
  return 1;
}

int StreamEvaluator::orSeek(StreamNode& n, int op, std::int32_t thread, std::int32_t key, bool end) {
  const bool backward = op == kSeekBack || op == kSeekWordBack;
  if (backward)
    for (std::int32_t i = 0; i < n.childCount; ++i) SaveHitState(child(n, i));
  StreamNode* best = nullptr;
  for (std::int32_t i = 0; i < n.childCount; ++i) {
    StreamNode& c = child(n, i);
    int r = 0;
    switch (op) {
      case kSeek: r = SeekAtOrAfter(c, thread, key); break;
      case kSeekBack: r = SeekBackAtOrBefore(c, thread, key); break;
      case kSeekWord: r = SeekWordAtOrAfter(c, thread, key, end); break;
      default: r = SeekWordBackAtOrBefore(c, thread, key, end); break;
    }
    if (r == 0) {
      if (!backward) noHit(c);
      continue;
    }
    const int order = best == nullptr ? 0
                          : comparePoints(c.hit.thread, c.hit.position, best->hit.thread, best->hit.position);
    if (best == nullptr || (backward ? order > 0 : order < 0)) best = &c;
  }
  if (backward)
    for (std::int32_t i = 0; i < n.childCount; ++i)
      if (&child(n, i) != best) RestoreHitState(child(n, i));
  if (best == nullptr) {
    noHit(n);
    return 0;
  }
  CopyHitFromChild(n, *best);
  onHit(n);
  return 1;
}

// -------------------------------------------------------------------- neg

int StreamEvaluator::negSeekWord(StreamNode& n, std::int32_t thread, std::int32_t word, bool end) {
  // The first word from the target at which the child has no hit; the
  // child is left as it was.
  StreamNode& c = child(n, 0);
  SaveHitState(c);
  std::int32_t i = end ? word - 1 : word;
  while (SeekWordAtOrAfter(c, thread, i, false) != 0 && c.hit.thread == thread && c.hit.word == i) ++i;
  RestoreHitState(c);
  n.hit.thread = thread;
  n.hit.word = i;
  n.hit.position = kNegPosition;
  n.hit.wordLength = 1;
  n.current = 0;
  return 1;
}

int StreamEvaluator::negSeekWordBack(StreamNode& n, std::int32_t thread, std::int32_t word,
                                     bool end) {
  // The mirror: the last word up to the target at which the child has no
  // hit (none before the thread's first word).
  StreamNode& c = child(n, 0);
  SaveHitState(c);
  std::int32_t i = end ? word - 1 : word;
  while (i >= 0 && SeekWordBackAtOrBefore(c, thread, i, false) != 0 && c.hit.thread == thread &&
         c.hit.word == i)
    --i;
  RestoreHitState(c);
  if (i < 0) {
    noHit(n);
    return 0;
  }
  n.hit.thread = thread;
  n.hit.word = i;
  n.hit.position = kNegPosition;
  n.hit.wordLength = 1;
  n.current = 0;
  return 1;
}

// -------------------------------------------------------------------- seq

int StreamEvaluator::seqOp(StreamNode& n, int op, std::int32_t thread, std::int32_t key) {
  const std::int32_t k = n.childCount;
  auto fail = [&] {
    noHit(n);
    return 0;
  };
  if (k == 0) return fail();
  const bool forward = op == kNext || op == kSeek;
  // Every child moves first: on to its next hit, or to the target.
  for (std::int32_t i = 0; i < k; ++i) {
    StreamNode& c = child(n, i);
    int r = 0;
    switch (op) {
      case kNext: r = NextHit(c); break;
      case kSeek: r = SeekAtOrAfter(c, thread, key); break;
      case kSeekBack: r = SeekBackAtOrBefore(c, thread, key); break;
      default: r = SeekWordBackAtOrBefore(c, thread, key, false); break;
    }
    if (r == 0) return fail();
  }
  for (;;) {
    // The anchor: the child that is furthest on in the direction of the
    // operation (neither a negation nor "_": they stand on no text of
    // their own, and take their places from their neighbours).
    std::int32_t a = -1;
    for (std::int32_t i = 0; i < k; ++i) {
      const StreamNode& c = child(n, i);
      if (placedByNeighbours(c)) continue;
      if (a < 0) {
        a = i;
        continue;
      }
      const StreamNode& b = child(n, a);
      const int order = comparePoints(c.hit.thread, c.hit.position, b.hit.thread, b.hit.position);
      if (forward ? order > 0 : order < 0) a = i;
    }
    if (a < 0) return fail();
    StreamNode& anchor = child(n, a);
    const std::int32_t at = anchor.hit.thread;
    if (session_.traceLevel != 0)
      trace(platform::format8("SEQ: Stream %d wins at %d, %d", a, at, anchor.hit.position));
    bool allFit = true, anyFailed = false;
    // Later children on the words after the anchor, in order.
    std::int32_t next = anchor.hit.word + anchor.hit.wordLength;
    // Once a child does not fit, the rest are left where they are: sought
    // from a word that no longer follows on from its neighbour, a child
    // could move past the hit it has to give to a later attempt ("the The
    // and and" for the, neg(of), neg(the), and).
    for (std::int32_t j = a + 1; j < k && allFit; ++j) {
      StreamNode& c = child(n, j);
      const StreamNode& before = child(n, j - 1);
      const int r = forward ? SeekWordAtOrAfter(c, at, next, false) : SeekWordBackAtOrBefore(c, at, next, false);
      // "_" and a negation take the place just after their neighbour.
      if (r != 0 && placedByNeighbours(c)) c.hit.position = before.hit.position + 1;
      const bool fits = r != 0 && c.hit.word == next && c.hit.thread == at &&
                        before.hit.position < c.hit.position;
      if (session_.traceLevel != 0) trace(platform::format8(fits ? "SEQ: Fitted %d" : "SEQ: Failed fit %d", j));
      if (r == 0) anyFailed = true;
      if (!fits) allFit = false;
      if (allFit) next = c.hit.word + c.hit.wordLength;
    }
    // Earlier children, each ending where the one after it begins.
    std::int32_t first = anchor.hit.word;
    for (std::int32_t j = a - 1; j >= 0 && allFit; --j) {
      StreamNode& c = child(n, j);
      const StreamNode& after = child(n, j + 1);
      const int r = forward ? SeekWordAtOrAfter(c, at, first, true) : SeekWordBackAtOrBefore(c, at, first, true);
      if (r != 0 && placedByNeighbours(c)) c.hit.position = after.hit.position - 1;
      const bool fits = r != 0 && c.hit.word + c.hit.wordLength == first && c.hit.thread == at &&
                        c.hit.position < after.hit.position;
      if (session_.traceLevel != 0) trace(platform::format8(fits ? "SEQ: Fitted %d" : "SEQ: Failed fit %d", j));
      if (r == 0) anyFailed = true;
      if (!fits) allFit = false;
      if (allFit) first = c.hit.word;
    }
    if (allFit) {
      // The hit ends with its last child that stands on text of its own.
      const StreamNode& head = child(n, 0);
      const StreamNode* last = &anchor;
      for (std::int32_t j = k - 1; j >= 0; --j)
        if (!placedByNeighbours(child(n, j))) {
          last = &child(n, j);
          break;
        }
      n.hit.thread = head.hit.thread;
      n.hit.position = head.hit.position;
      n.hit.word = head.hit.word;
      n.hit.tokenAfter = last->hit.tokenAfter;
      n.hit.extent = last->hit.position + last->hit.extent - head.hit.position;
      n.hit.lastOffset = last->hit.position - head.hit.position;
      n.hit.wordLength = next - first;
      onHit(n);
      return 1;
    }
    if (anyFailed) return fail();
    int moved = 0;
    switch (op) {
      case kNext:
      case kSeek: moved = NextHit(anchor); break;
      case kSeekWordBack: moved = SeekWordBackAtOrBefore(anchor, at, anchor.hit.word - 1, false); break;
      default: moved = SeekBackAtOrBefore(anchor, at, anchor.hit.position - 1); break;
    }
    if (moved == 0 || belowFloor(anchor)) return fail();
  }
}

// -------------------------------------------------------------------- and

int StreamEvaluator::andNext(StreamNode& n) {
  for (std::int32_t i = 0; i < n.childCount; ++i)
    if (NextHit(child(n, i)) == 0) {
      noHit(n);
      return 0;
    }
  return andSettle(n);
}

int StreamEvaluator::andSettle(StreamNode& n) {
  // Every child is moved on to the furthest of them until all stand on
  // one point (the furthest only grows, so this ends).
  if (n.childCount == 0) {
    noHit(n);
    return 0;
  }
  for (;;) {
    StreamNode* far = &child(n, 0);
    for (std::int32_t i = 1; i < n.childCount; ++i) {
      StreamNode& c = child(n, i);
      if (comparePoints(c.hit.thread, c.hit.position, far->hit.thread, far->hit.position) > 0) far = &c;
    }
    const std::int32_t t = far->hit.thread, p = far->hit.position;
    bool equal = true;
    for (std::int32_t i = 0; i < n.childCount; ++i) {
      StreamNode& c = child(n, i);
      if (c.hit.thread == t && c.hit.position == p) continue;
      if (SeekAtOrAfter(c, t, p) == 0) {
        noHit(n);
        return 0;
      }
      if (c.hit.thread != t || c.hit.position != p) equal = false;
    }
    if (equal) {
      CopyHitFromChild(n, child(n, 0));
      onHit(n);
      return 1;
    }
  }
}

int StreamEvaluator::andSeekBack(StreamNode& n, std::int32_t thread, std::int32_t position) {
  if (n.childCount == 0) {
    noHit(n);
    return 0;
  }
  for (std::int32_t i = 0; i < n.childCount; ++i)
    if (SeekBackAtOrBefore(child(n, i), thread, position) == 0) {
      noHit(n);
      return 0;
    }
  return andSettleBack(n, false);
}

int StreamEvaluator::andSeekWord(StreamNode& n, std::int32_t thread, std::int32_t word, bool end) {
  // The first child's first hit from the word, then the points from there.
  if (n.childCount == 0 || SeekWordAtOrAfter(child(n, 0), thread, word, end) == 0) {
    noHit(n);
    return 0;
  }
  const StreamNode& head = child(n, 0);
  const std::int32_t t = head.hit.thread, p = head.hit.position;
  for (std::int32_t i = 1; i < n.childCount; ++i)
    if (SeekAtOrAfter(child(n, i), t, p) == 0) {
      noHit(n);
      return 0;
    }
  return andSettle(n);
}

int StreamEvaluator::andSeekWordBack(StreamNode& n, std::int32_t thread, std::int32_t word, bool end) {
  if (n.childCount == 0) {
    noHit(n);
    return 0;
  }
  for (std::int32_t i = 0; i < n.childCount; ++i)
    if (SeekWordBackAtOrBefore(child(n, i), thread, word, end) == 0) {
      noHit(n);
      return 0;
    }
  return andSettleBack(n, true);
}

int StreamEvaluator::andSettleBack(StreamNode& n, bool byWord) {
  // The mirror of andSettle: every child is moved back to the lowest of
  // them until all stand on one point (byWord: one word), or the lowest
  // falls below the floor.
  for (;;) {
    StreamNode* low = &child(n, 0);
    for (std::int32_t i = 1; i < n.childCount; ++i) {
      StreamNode& c = child(n, i);
      if (comparePoints(c.hit.thread, c.hit.position, low->hit.thread, low->hit.position) < 0) low = &c;
    }
    if (belowFloor(*low)) {
      noHit(n);
      return 0;
    }
    const std::int32_t t = low->hit.thread, k = byWord ? low->hit.word : low->hit.position;
    const auto on = [&](const StreamNode& c) {
      return c.hit.thread == t && (byWord ? c.hit.word : c.hit.position) == k;
    };
    bool equal = true;
    for (std::int32_t i = 0; i < n.childCount; ++i) {
      StreamNode& c = child(n, i);
      if (on(c)) continue;
      if ((byWord ? SeekWordBackAtOrBefore(c, t, k, false) : SeekBackAtOrBefore(c, t, k)) == 0) {
        noHit(n);
        return 0;
      }
      if (!on(c)) equal = false;
    }
    if (equal) {
      CopyHitFromChild(n, child(n, 0));
      onHit(n);
      return 1;
    }
  }
}

// ------------------------------------------------------ prod, bprod, scope

bool StreamEvaluator::elementAround(StreamNode& n, std::int32_t thread, std::int32_t position) {
  if (n.scopeStart == nullptr || n.scopeEnd == nullptr) return false;
  StreamNode& start = *n.scopeStart;
  StreamNode& end = *n.scopeEnd;
  NarrowRunToText(context_, start, position, thread);
  NarrowRunToText(context_, end, position, thread);
  if (!WindToEnd(context_, start)) readFailed();
  RewindStream(end);
  if (SeekBackAtOrBefore(start, thread, position) == 0 || !hasHit(start)) return false;
  if (start.hit.thread != thread || start.hit.position > position) return false;
  if (SeekAtOrAfter(end, start.hit.thread, start.hit.position + 1) == 0) return false;
  return end.hit.thread == thread && end.hit.position >= position;
}

int StreamEvaluator::prodNext(StreamNode& n) {
  const std::int32_t k = n.childCount;
  if (k == 0) {
    noHit(n);
    return 0;
  }
  StreamNode& last = child(n, k - 1);
  const bool element = n.scopeKind == kScopeElement;
  const bool window = n.scopeKind == kScopeWordWindow;
  const std::int64_t size = n.windowSize;
  if (element && n.scopeEnd != nullptr) RewindStream(*n.scopeEnd);
  while (NextHit(last) != 0) {
    const std::int32_t t = last.hit.thread;
    std::int32_t from = 0, to = kOpenBound;
    if (element) {
      if (!elementAround(n, t, last.hit.position)) continue;
      from = n.scopeStart->hit.position;
      to = n.scopeEnd->hit.position;
    }
    if (last.hit.position > to) continue;
    const std::int64_t lowest = static_cast<std::int64_t>(last.hit.word) - size;
    const std::int64_t highest = static_cast<std::int64_t>(last.hit.word) + size;
    bool ok = true;
    // A child found before the thread, the element or the window fails the
    // tests below, so its backward search may stop there.
    floor_ = {true, t, from,
              window ? (n.kind == kStreamProd ? lowest + 1 : lowest) : std::numeric_limits<std::int64_t>::min()};
    for (std::int32_t j = k - 2; j >= 0 && ok; --j) {
      StreamNode& c = child(n, j);
      const StreamNode& after = child(n, j + 1);
      if (!WindToEnd(context_, c)) readFailed();
      if (n.kind == kStreamProd) {
        // In order: the last hit of the child strictly before the next
        // child's.
        ok = SeekBackAtOrBefore(c, after.hit.thread, after.hit.position - 1) != 0 && hasHit(c) &&
             c.hit.thread == t && c.hit.position >= from;
        if (ok && window) ok = c.hit.word > lowest;
        if (ok && element) ok = n.scopeEnd->hit.position >= c.hit.position;
      } else if (window) {
        ok = SeekWordBackAtOrBefore(c, t, static_cast<std::int32_t>(std::min<std::int64_t>(highest, kOpenBound))) != 0 &&
             hasHit(c) && c.hit.thread == t && c.hit.word >= lowest;
      } else {
        ok = SeekBackAtOrBefore(c, t, to) != 0 && hasHit(c) && c.hit.thread == t && c.hit.position >= from;
      }
    }
    floor_.active = false;
    if (!ok) continue;
    if (n.kind == kStreamBprod && window) {
      std::int32_t lo = last.hit.word, hi = last.hit.word;
      for (std::int32_t j = 0; j < k; ++j) {
        lo = std::min(lo, child(n, j).hit.word);
        hi = std::max(hi, child(n, j).hit.word);
      }
      if (size < static_cast<std::int64_t>(hi) - lo + 1) continue;
    }
    CopyHitFromChild(n, last);
    onHit(n);
    return 1;
  }
  noHit(n);
  return 0;
}

int StreamEvaluator::scopeNext(StreamNode& n) {
  if (n.childCount == 0) {
    noHit(n);
    return 0;
  }
  StreamNode& c = child(n, 0);
  while (NextHit(c) != 0) {
    if (!elementAround(n, c.hit.thread, c.hit.position)) continue;
    CopyHitFromChild(n, c);
    onHit(n);
    return 1;
  }
  noHit(n);
  return 0;
}

// ------------------------------------------------- variables, value checks

int StreamEvaluator::variableOp(StreamNode& n, int op, std::int32_t thread, std::int32_t position) {
  if (n.childCount == 0) {
    noHit(n);
    return 0;
  }
  StreamNode& c = child(n, 0);
  auto& table = session_.pool().variables();
  // A number outside the table binds nothing: the child's hits pass.
  VariableBinding* b = n.variable >= 0 && static_cast<std::size_t>(n.variable) < table.size()
                           ? &table[static_cast<std::size_t>(n.variable)]
                           : nullptr;
  auto boundByOther = [&] { return b != nullptr && b->bound && b->owner != &n; };
  auto take = [&] {
    if (b != nullptr && !boundByOther()) {
      *b = {true, c.hit.word, &n};
      bound_ = true;
    }
    CopyHitFromChild(n, c);
    onHit(n);
    return 1;
  };
  auto fail = [&] {
    noHit(n);
    return 0;
  };
  switch (op) {
    case kNext:
      for (;;) {
        if (NextHit(c) == 0) return fail();
        if (!boundByOther() || c.hit.word == b->value) return take();
      }
    case kSeek:
      for (;;) {
        if (SeekAtOrAfter(c, thread, position) == 0) return fail();
        if (!boundByOther() || c.hit.word == b->value) return take();
        thread = c.hit.thread;
        position = c.hit.position + 1;
      }
    case kSeekBack: {
      if (SeekBackAtOrBefore(c, thread, position) == 0 || !hasHit(c) || c.hit.thread != thread)
        return fail();
      while (boundByOther() && c.hit.word != b->value) {
        // Back record by record within the thread.
        if (c.hit.position == 0 || SeekBackAtOrBefore(c, thread, c.hit.position - 1) == 0 ||
            !hasHit(c) || c.hit.thread != thread)
          return fail();
      }
      return take();
    }
    case kSeekWord:
      return 0;
    default:
      return 1;
  }
}

bool StreamEvaluator::valueMatches(const StreamNode& n, const StreamNode& c) const {
  const auto& words = context_.index.readers().words;
  return words.IsStringId(c.hit.word) && words.Text(c.hit.word) == n.value;
}

int StreamEvaluator::valueCheckOp(StreamNode& n, int op, std::int32_t thread, std::int32_t position) {
  if (n.childCount == 0) {
    noHit(n);
    return 0;
  }
  StreamNode& c = child(n, 0);
  auto take = [&] {
    CopyHitFromChild(n, c);
    onHit(n);
    return 1;
  };
  switch (op) {
    case kNext:
      while (NextHit(c) != 0)
        if (valueMatches(n, c)) return take();
      break;
    case kSeek:
      while (SeekAtOrAfter(c, thread, position) != 0) {
        if (valueMatches(n, c)) return take();
        thread = c.hit.thread;
        position = c.hit.position + 1;
      }
      break;
    case kSeekBack:
      while (SeekBackAtOrBefore(c, thread, position) != 0 && hasHit(c) && !belowFloor(c)) {
        if (valueMatches(n, c)) return take();
        thread = c.hit.thread;
        if (c.hit.position == 0) break;
        position = c.hit.position - 1;
      }
      break;
    case kSeekWord:
      return 0;
    default:
      return 1;
  }
  noHit(n);
  return 0;
}

// ------------------------------------------------------------------ roots


std::int32_t TextTracker::Of(std::int32_t thread, std::int32_t position) {
  if (known_ && inside(thread, position)) return text_;
  text_ = index_.TextOfPosition(thread, position);
  known_ = true;
  return text_;
}

bool TextTracker::inside(std::int32_t thread, std::int32_t position) const {
  const auto& rows = index_.documents();
  const auto& tree = index_.threads();
  if (text_ >= 0) {
    const DocumentRow& r = rows[static_cast<std::size_t>(text_)];
    if (tree.compareOffsets(thread, position, r.thread, r.position) < 0) return false;
  }
  const std::size_t next = static_cast<std::size_t>(text_ + 1);
  if (next < rows.size() && tree.compareOffsets(thread, position, rows[next].thread, rows[next].position) >= 0)
    return false;
  return true;
}

namespace {

// A tree of runs and ors of them: its NextHit steps through its points in
// order, so that seeking it to a point is the same as stepping to it.
// Hit files are left out: they seek in the plain order of their numbers,
// which need not be the order of the texts.
bool runsOnly(const StreamNode& n) {
  if (n.kind == kStreamEntry) return true;
  if (n.kind != kStreamOr) return false;
  for (std::int32_t i = 0; i < n.childCount; ++i)
    if (!runsOnly(*n.children[static_cast<std::size_t>(i)])) return false;
  return true;
}

}  // namespace

bool StreamEvaluator::NextHitInSubcorpus(StreamNode& root) {
  SubcorpusRegister& subcorpora = session_.subcorpora();
  auto step = [&] {
    if (bound_) {
      session_.pool().variables() = {};
      bound_ = false;
    }
    return NextHit(root) != 0;
  };
  if (!step()) return false;
  for (;;) {
    if (subcorpora.ClassCountsStored()) return true;
    const std::int32_t t = tracker_.Of(root.hit.thread, root.hit.position);
    if (subcorpora.TextInSelectedClass(t)) return true;
    if (!runsOnly(root)) {
      if (!step()) return false;
      continue;
    }
    // Texts outside the class are passed over in one seek.
    const auto& rows = context_.index.documents();
    std::size_t next = static_cast<std::size_t>(std::max(t + 1, 0));
    while (next < rows.size() && !subcorpora.TextInSelectedClass(static_cast<std::int32_t>(next))) ++next;
    if (next >= rows.size() || session_.PollAbort() != 0 ||
        SeekAtOrAfter(root, rows[next].thread, rows[next].position) == 0) {
      noHit(root);
      if (root.kind == kStreamEntry || root.kind == kStreamHitFile) root.current = RunSize(context_, root);
      return false;
    }
  }
}

std::int64_t StreamEvaluator::CountHits(StreamNode& node) {
  RewindStream(node);
  std::int64_t n = 0;
  while (NextHitInSubcorpus(node)) ++n;
  return n;
}

bool StreamEvaluator::WellFormed(const StreamNode& root) {
  if (placedByNeighbours(root)) return false;
  // Depth first, with a bound: the pool holds every node once.
  std::vector<const StreamNode*> todo{&root};
  for (std::size_t steps = 0; !todo.empty(); ++steps) {
    if (steps > kPoolSlots * kMaxChildren) return false;
    const StreamNode* n = todo.back();
    todo.pop_back();
    bool solid = false;
    for (std::int32_t i = 0; i < n->childCount; ++i) {
      const StreamNode* c = n->children[static_cast<std::size_t>(i)];
      if (c == nullptr) return false;
      if (placedByNeighbours(*c)) {
        if (n->kind != kStreamSeq) return false;
      } else {
        solid = true;
      }
      todo.push_back(c);
    }
    if (n->kind == kStreamSeq && !solid) return false;
  }
  return true;
}

// Whether bytes more may go to a file in directory and leave its file
// system a reserve: 1 GB, or 5% of a smaller one (unknown: yes).
static bool diskKeepsItsReserve(const std::filesystem::path& directory, std::uint64_t bytes) {
  struct statvfs fs {};
  if (::statvfs(directory.empty() ? "." : directory.c_str(), &fs) != 0) return true;
  const std::uint64_t block = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  const std::uint64_t reserve = std::min<std::uint64_t>(std::uint64_t{1} << 30, fs.f_blocks * block / 20);
  const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * block;
  return free >= reserve && free - reserve >= bytes;
}

// Encoded hit records on their way to the solution file, in pieces of a
// quarter megabyte. Once a result outgrows one piece, the pieces are written on a
// thread of their own while the next ones fill, so that evaluating and
// writing overlap; a small result is written on the caller's thread.
class HitWriter {
 public:
  // room: the most bytes it may write (the session's budget less what its
  // files take already).
  HitWriter(platform::OutputFile& out, std::filesystem::path directory, std::uint64_t room)
      : out_(out), directory_(std::move(directory)), room_(room) {
    buffers_[0] = std::make_unique_for_overwrite<unsigned char[]>(kBytes);
    fill_ = buffers_[0].get();
  }
  ~HitWriter() { finish(); }
  HitWriter(const HitWriter&) = delete;
  HitWriter& operator=(const HitWriter&) = delete;

  bool Add(const HitRecord& h) {
    encodeHitRecord(h, fill_ + used_);
    used_ += kHitRecordSize;
    return used_ < kBytes || handOver();
  }
  // Writes what is left and waits for the writer; false when a write
  // failed.
  bool Flush() {
    if (!writer_.joinable()) {
      const bool written = used_ == 0 || (mayWrite(used_) && static_cast<bool>(out_.write(fill_, used_)));
      used_ = 0;
      ok_ = ok_ && written;
      return ok_;
    }
    if (!handOver()) return false;
    finish();
    return ok_;
  }

 private:
  static constexpr std::size_t kBytes = std::size_t{256} << 10;
  static constexpr std::size_t kBuffers = 4;
  static_assert(kBytes % kHitRecordSize == 0);

  // The piece being filled goes to the writer; the next free one is
  // filled. False once a write failed.
  bool handOver() {
    if (used_ == 0) return ok();
    std::unique_lock<std::mutex> lock(mutex_);
    if (!writer_.joinable()) writer_ = std::thread([this] { run(); });
    sizes_[filled_ % kBuffers] = used_;
    ++filled_;
    ready_.notify_all();
    ready_.wait(lock, [&] { return filled_ - written_ < kBuffers || !ok_; });
    used_ = 0;
    std::unique_ptr<unsigned char[]>& next = buffers_[filled_ % kBuffers];
    if (next == nullptr) next = std::make_unique_for_overwrite<unsigned char[]>(kBytes);
    fill_ = next.get();
    return ok_;
  }
  bool ok() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ok_;
  }
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ready_.wait(lock, [&] { return written_ < filled_ || done_; });
      if (written_ == filled_) return;
      const std::size_t i = written_ % kBuffers;
      const bool go = ok_;  // after a failure the rest is only counted off
      lock.unlock();
      const bool written = go && mayWrite(sizes_[i]) && static_cast<bool>(out_.write(buffers_[i].get(), sizes_[i]));
      lock.lock();
      ok_ = ok_ && written;
      ++written_;
      ready_.notify_all();
    }
  }
  // Within the room, and leaving the disk its reserve: past either the
  // write fails as on a full disk. Called by whichever thread writes.
  bool mayWrite(std::size_t bytes) {
    if (bytes > room_ - std::min(room_, taken_)) return false;
    taken_ += bytes;
    return diskKeepsItsReserve(directory_, bytes);
  }
  void finish() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!writer_.joinable()) return;
      ready_.wait(lock, [&] { return written_ == filled_; });
      done_ = true;
      ready_.notify_all();
    }
    writer_.join();
  }

  platform::OutputFile& out_;
  const std::filesystem::path directory_;
  const std::uint64_t room_;
  std::uint64_t taken_ = 0;  // by the one thread that writes at a time
  std::array<std::unique_ptr<unsigned char[]>, kBuffers> buffers_;  // made as they are first filled
  std::array<std::size_t, kBuffers> sizes_{};
  unsigned char* fill_ = nullptr;  // filled by the evaluator, used_ bytes of it
  std::size_t used_ = 0;
  // Pieces handed over and pieces written (guarded by mutex_): the
  // writer owns the pieces in between.
  std::uint64_t filled_ = 0;
  std::uint64_t written_ = 0;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::thread writer_;
  bool done_ = false;
  bool ok_ = true;  // guarded by mutex_ while the writer runs
};

namespace {

// The leaves of a tree of word runs and ors of them, in the order of the
// or's preference; false for a tree of any other shape.
bool wordRunLeaves(StreamNode& n, std::vector<StreamNode*>& out) {
  if (n.kind == kStreamEntry) {
    if (n.entryKind != 0) return false;  // words only: no two share a point
    // One entry twice gives its points once.
    for (const StreamNode* seen : out)
      if (seen->entry == n.entry) return true;
    out.push_back(&n);
    return true;
  }
  if (n.kind != kStreamOr) return false;
  for (std::int32_t i = 0; i < n.childCount; ++i)
    if (!wordRunLeaves(*n.children[static_cast<std::size_t>(i)], out)) return false;
  return true;
}

}  // namespace

bool StreamEvaluator::writeWordRuns(StreamNode& root, HitWriter& writer, std::int64_t& hits,
                                    std::int64_t& texts, bool& failed) {
  std::vector<StreamNode*> leaves;
  if (!wordRunLeaves(root, leaves)) return false;
  // The or of word runs steps through the union of their occurrences, in
  // token order (which is the order of their points): a merge of the
  // runs gives the same hits at a fraction of the cost.
  struct Cursor {
    StreamNode* node;
    std::int64_t i;
    std::int64_t size;
    const RunRecord* record;
  };
  std::vector<Cursor> cursors;
  auto load = [&](Cursor& c) {
    c.record = c.i < c.size ? &record(*c.node, c.i) : nullptr;
    return c.record != nullptr;
  };
  for (StreamNode* n : leaves) {
    Cursor c{n, 0, RunSize(context_, *n), nullptr};
    if (load(c)) cursors.push_back(c);
  }
  auto later = [](const Cursor& a, const Cursor& b) { return a.record->token > b.record->token; };
  std::make_heap(cursors.begin(), cursors.end(), later);
  SubcorpusRegister& subcorpora = session_.subcorpora();
  const bool restricted = !subcorpora.ClassCountsStored();
  const std::vector<DocumentRow>& rows = context_.index.documents();
  // The text of the next hit, by token: texts only grow.
  std::size_t text = 0;  // rows[text] is the next text's start, text − 1 the current text
  std::int64_t lastText = -2;
  const std::int32_t b = context_.index.PageRecords();
  while (!cursors.empty()) {
    std::pop_heap(cursors.begin(), cursors.end(), later);
    Cursor& c = cursors.back();
    // This run's records up to the next run's first come in one go, as far
    // as its window reaches and while they stay in one text.
    const std::int32_t bound = cursors.size() > 1 ? cursors.front().record->token : INT32_MAX;
    const RunRecord& first = *c.record;
    while (text < rows.size() && rows[text].token <= first.token) ++text;
    const std::int64_t t = static_cast<std::int64_t>(text) - 1;
    if (restricted && !subcorpora.TextInSelectedClass(static_cast<std::int32_t>(t))) {
      // Every run moves on to the next text of the class.
      std::size_t next = text;
      while (next < rows.size() && !subcorpora.TextInSelectedClass(static_cast<std::int32_t>(next))) ++next;
      if (next >= rows.size()) break;
      std::vector<Cursor> moved;
      for (Cursor& m : cursors) {
        m.i = firstAtOrAfter(*m.node, m.i, rows[next].thread, rows[next].position, false);
        if (load(m)) moved.push_back(m);
      }
      cursors.swap(moved);
      std::make_heap(cursors.begin(), cursors.end(), later);
      continue;
    }
    if (t != lastText) ++texts;
    lastText = t;
    const std::int32_t textEnd = text < rows.size() ? rows[text].token : INT32_MAX;
    const std::int32_t stop = std::min(bound, textEnd);
    const RunWindow& w = *c.node->window;
    const std::int64_t windowEnd = std::min(c.size, w.end - RunBase(*c.node, b));
    std::int64_t i = c.i;
    do {
      const RunRecord& r = WindowRecord(*c.node, i, b);
      if (r.token >= stop) break;
      // Each hit asks the host, as each step of a node does.
      if (session_.PollAbort() != 0) return true;
      if (!writer.Add({r.thread, r.item, r.position, r.extent, 0, 1, 0, r.token + 1})) {
        failed = true;
        return true;
      }
      ++hits;
      ++i;
    } while (i < windowEnd);
    c.i = i;
    if (load(c)) std::push_heap(cursors.begin(), cursors.end(), later);
    else cursors.pop_back();
  }
  return true;
}

std::int64_t StreamEvaluator::WriteSolution(StreamNode& root, const std::filesystem::path& file,
                                            std::int64_t& texts) {
  texts = 0;
  platform::OutputFile out;
  if (!out.open(file, platform::OutputFile::Mode::kExclusive)) return -2;
  // Emptied, not removed: the caller decides what becomes of the file.
  auto empty = [&] {
    out.abandon();
    std::error_code ec;
    std::filesystem::resize_file(file, 0, ec);
  };
  std::int64_t hits = 0;
  bool failed = false;
  std::uint64_t room = std::numeric_limits<std::uint64_t>::max();
  if (session_.tempBytesBudget > 0) {
    // What the session's files take now, the one being replaced among them.
    std::uint64_t taken = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(file.parent_path(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code sizeError;
      if (it->is_regular_file(sizeError)) taken += it->file_size(sizeError);
    }
    room = session_.tempBytesBudget > taken ? session_.tempBytesBudget - taken : 0;
  }
  HitWriter writer(out, file.parent_path(), room);
  try {
    RewindStream(root);
    if (WellFormed(root) && !writeWordRuns(root, writer, hits, texts, failed)) {
      TextTracker tracker(context_.index);
      std::int32_t lastText = std::numeric_limits<std::int32_t>::min();
      while (!failed && NextHitInSubcorpus(root)) {
        const CurrentHit& h = root.hit;
        failed = !writer.Add({h.thread, h.word, h.position, h.extent, h.lastOffset, h.wordLength, 0, h.tokenAfter});
        ++hits;
        const std::int32_t t = tracker.Of(h.thread, h.position);
        if (t != lastText) ++texts;
        lastText = t;
      }
    }
    failed = !writer.Flush() || failed;
  } catch (...) {
    (void)writer.Flush();
    empty();
    throw;
  }
  last_ = {file, failed ? -2 : hits, texts};
  if (failed) {
    empty();
    return -2;
  }
  if (session_.PollAbort() != 0) {
    empty();
    return -3;
  }
  if (!out.close()) {
    empty();
    return -2;
  }
  return hits;
}

}  // namespace vostel
