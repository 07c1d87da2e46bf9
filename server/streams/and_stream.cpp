// server/streams/and_stream.cpp
#include "server/streams/and_stream.h"
#include "server/streams/stream_context.h"

namespace server::streams {

namespace {

bool sameSpot(const StreamMatch& x, const StreamMatch& y) {
  return x.byteOffset == y.byteOffset && x.entity == y.entity;
}

}  // namespace

bool CAndStream::find(std::int64_t position, bool forward, int text) {
  bool found;
  if (Recall(position, forward, text, found)) {
    // A recalled answer runs no search, so the first child may stand elsewhere by now; the id
    // comes from the remembered one instead.
    if (found) elementId_ = recalledElementId_;
    return found;
  }
  found = search(position, forward, text);
  elementId_ = found && children_[0] ? children_[0]->getElementId() : -1;
  return Remember(position, forward, text, found);
}

bool CAndStream::search(std::int64_t position, bool forward, int text) {
  if (children_.empty()) return false;
  std::int64_t a = position;
  for (;;) {
    context().Poll();
    bool chosen = false;
    std::int64_t best = -1;
    std::size_t pivot = 0;
    for (std::size_t k = 0; k < children_.size(); ++k) {
      CStream* c = children_[k].get();
      if (c == nullptr || !c->find(a, forward, text)) return false;
      if (better(c->match().position, best, chosen, forward, false)) {
        chosen = true;
        best = c->match().position;
        pivot = k;
      }
    }
    const StreamMatch at = children_[pivot]->match();
    bool all = true;
    for (std::size_t k = 0; all && k < children_.size(); ++k) {
      if (k == pivot) continue;
      CStream* c = children_[k].get();
      // A child may hold the spot at a position on either side of the anchor's, so both directions
      // are tried. Searching forward from 10 with the anchor at 12, a match at 11 on the same spot
      // counts, but one at 9 does not.
      if (c->find(at.position, true, text) && sameSpot(c->match(), at) &&
          (forward || c->match().position <= a))
        continue;
      if (c->find(at.position, false, text) && sameSpot(c->match(), at) &&
          (!forward || c->match().position >= a))
        continue;
      all = false;
    }
    if (all) {
      // The find that passed left the first child on the shared spot, so its match can be taken
      // even when another child was the anchor.
      match_ = children_[0]->match();
      match_.span = 1;
      return true;
    }
    // Steps just past the anchor so that no attempt repeats; without a common spot, the loop ends
    // when a child runs out of matches.
    a = forward ? static_cast<std::int64_t>(at.position) + 1 : static_cast<std::int64_t>(at.position) - 1;
  }
}

std::int32_t CAndStream::getElementId() const { return elementId_; }

}  // namespace server::streams
