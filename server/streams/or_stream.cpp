// server/streams/or_stream.cpp
#include "server/streams/or_stream.h"

#include <algorithm>

#include "server/streams/atom_stream.h"
#include "server/streams/mem_stream.h"

namespace server::streams {

// Null gives false, as a dynamic_cast of a null pointer yields null. A nested or-stream answers
// from the flag set in its constructor, so its children are not examined again.
bool IsPositionalStream(const CStream* s) {
  if (dynamic_cast<const CAtomStream*>(s) != nullptr || dynamic_cast<const CMemStream*>(s) != nullptr)
    return true;
  const auto* o = dynamic_cast<const COrStream*>(s);
  return o != nullptr && o->IsPositional();
}

COrStream::COrStream(StreamContext& context, std::shared_ptr<IdTable> ids,
                     std::vector<std::unique_ptr<CStream>> children)
    : CMulStream(context, std::move(ids), std::move(children)) {
  // Null children pass because the walk skips them; they are tested first since IsPositionalStream
  // answers false for null.
  positional_ = std::all_of(children_.begin(), children_.end(),
                            [](const std::unique_ptr<CStream>& c) { return c == nullptr || IsPositionalStream(c.get()); });
  for (const auto& c : children_) atoms_.push_back(dynamic_cast<CAtomStream*>(c.get()));
  if (children_.size() <= kFlat) near_.assign(children_.size(), kNone);
}

bool COrStream::find(std::int64_t position, bool forward, int text) {
  if (positional_ && forward && text == -1) return walk(position);
  // findEvery moves the children off the matches the walk keeps, so the next walk has to start
  // afresh.
  walking_ = false;
  return findEvery(position, forward, text);
}

bool COrStream::findEvery(std::int64_t position, bool forward, int text) {
  bool chosen = false;
  std::int64_t best = -1;
  std::size_t which = 0;
  for (std::size_t k = 0; k < children_.size(); ++k) {
    CStream* c = children_[k].get();
    if (c == nullptr || !c->find(position, forward, text)) continue;
    const std::int64_t p = c->match().position;
    if (better(p, best, chosen, forward, true)) {
      chosen = true;
      best = p;
      which = k;
    }
  }
  if (!chosen) return false;
  // Forward from 10 with children matching at 14, 12 and 12, the second child wins: 12 beats 14,
  // and the third only ties.
  match_ = children_[which]->match();
  return true;
}

// Sinks the head at i until no child of it in the heap is smaller. The heap must not be empty, as
// heap_[i] is read first.
void COrStream::siftDown(std::size_t i) {
  const std::size_t n = heap_.size();
  const Head h = heap_[i];
  for (;;) {
    std::size_t c = 2 * i + 1;
    if (c >= n) break;
    if (c + 1 < n && heap_[c + 1] < heap_[c]) ++c;
    if (!(heap_[c] < h)) break;
    heap_[i] = heap_[c];
    i = c;
  }
  heap_[i] = h;
}

bool COrStream::advance(std::size_t k, std::int64_t position) {
  CStream* c = children_[k].get();
  // An atom is final: the call below is direct.
  if (atoms_[k] != nullptr) return atoms_[k]->find(position, true, -1);
  return c->find(position, true, -1);
}

bool COrStream::walk(std::int64_t position) {
  const bool resume = walking_ && position >= walkFrom_;
  walking_ = false;  // until the state is whole again (a child's find may throw)
  const std::size_t n = children_.size();
  std::size_t winner = n;
  if (n <= kFlat) {
    // Few children: their nearest positions side by side, scanned for the
    // smallest (the earliest child on ties).
    for (std::size_t k = 0; k < n; ++k) {
      // With near_ at {5, 12} and a new start of 8, only the first child searches again. An
      // exhausted child holds kNone, which is never below the start, so it is not asked again
      // during this walk.
      if (resume && near_[k] >= position) continue;
      near_[k] = children_[k] != nullptr && advance(k, position) ? children_[k]->match().position : kNone;
    }
    std::int64_t best = kNone;
    for (std::size_t k = 0; k < n; ++k)
      if (near_[k] < best) {
        best = near_[k];
        winner = k;
      }
  } else {
    if (!resume) {
      heap_.clear();
      for (std::size_t k = 0; k < n; ++k)
        if (children_[k] != nullptr && advance(k, position))
          heap_.push_back({children_[k]->match().position, static_cast<std::uint32_t>(k)});
      // The comparison is reversed because std::make_heap puts the largest in front; this leaves
      // the smallest head at index 0, in the layout siftDown expects.
      std::make_heap(heap_.begin(), heap_.end(), [](const Head& x, const Head& y) { return y < x; });
    } else {
      // A child whose match lies before the new start moves on from it; the
      // others' matches are still their nearest.
      while (!heap_.empty() && heap_[0].position < position) {
        if (advance(heap_[0].child, position)) {
          heap_[0].position = children_[heap_[0].child]->match().position;
        } else {
          // An exhausted child leaves the heap: the last head takes its place and is sifted down,
          // unless none is left.
          heap_[0] = heap_.back();
          heap_.pop_back();
          if (heap_.empty()) break;
        }
        siftDown(0);
      }
    }
    if (!heap_.empty()) winner = heap_[0].child;
  }
  // Set even when nothing matched, so later searches further on resume and return false without
  // asking the children.
  walking_ = true;
  walkFrom_ = position;
  if (winner == n) return false;
  match_ = children_[winner]->match();
  return true;
}

}  // namespace server::streams
