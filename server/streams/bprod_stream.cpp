// server/streams/bprod_stream.cpp
#include "server/streams/bprod_stream.h"

#include <algorithm>

#include "server/streams/or_stream.h"
#include "server/streams/stream_context.h"

namespace server::streams {

bool CBProdStream::find(std::int64_t position, bool forward, int text) {
  bool found;
  if (Recall(position, forward, text, found)) return found;
  return Remember(position, forward, text, search(position, forward, text));
}

bool CBProdStream::search(std::int64_t position, bool forward, int text) {
  if (children_.empty()) return false;
  for (const auto& c : children_)
    if (c == nullptr) return false;
  CStream* pivot = children_.back().get();
  if (!pivot->find(position, forward, text)) return false;
  StreamContext& ctx = context();
  for (;;) {
    ctx.Poll();
    const StreamMatch at = pivot->match();
    // The text of the position after the pivot: the tokens that open a
    // text (its file tag and names) come before its document marker but
    // carry its entity, and so belong with the text that follows them.
    const int t = ctx.TextOfPosition(static_cast<std::int64_t>(at.position) + 1);
    if (text != -1 && t != text) return false;
    std::int64_t next = forward ? static_cast<std::int64_t>(at.position) + 1 : static_cast<std::int64_t>(at.position) - 1;
    if (forward || at.position <= position) {
      bool all = true;
      for (std::size_t k = 0; all && k + 1 < children_.size(); ++k) {
        CStream* c = children_[k].get();
        if (c->find(static_cast<std::int64_t>(at.position) - 1, false, t)) {
          all = c->match().entity == at.entity;
        } else {
          all = false;
          if (forward && text == -1 && t >= 0) next = std::max(next, skipTo(*c, at.position, t));
        }
      }
      if (all) {
        match_ = at;
        return true;
      }
    }
    if (!pivot->find(next, forward, text)) return false;
  }
}

std::int64_t CBProdStream::skipTo(CStream& child, std::int64_t pivot, int t) {
  // A child with nothing in text t before the pivot fails every later
  // pivot of t until it occurs at or after this one: a pivot must lie past
  // that occurrence, or past the text. Only positional children are sure
  // to find backward what lies before what they find forward.
  if (!IsPositionalStream(&child)) return pivot + 1;
  const std::int64_t last = context().TextLast(t);
  if (!child.find(pivot, true, t)) return std::max(pivot + 1, last);
  return std::max(pivot + 1, std::min(static_cast<std::int64_t>(child.match().position) + 1, last));
}

}  // namespace server::streams
