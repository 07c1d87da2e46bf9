// server/streams/bprod_stream.cpp
#include "server/streams/bprod_stream.h"

#include "server/streams/stream_context.h"

namespace server::streams {

bool CBProdStream::find(std::int64_t position, bool forward, int text) {
  if (children_.empty()) return false;
  for (const auto& c : children_)
    if (c == nullptr) return false;
  CStream* pivot = children_.back().get();
  if (!pivot->find(position, forward, text)) return false;
  for (;;) {
    const StreamMatch at = pivot->match();
    // The text of the position after the pivot: the tokens that open a
    // text (its file tag and names) come before its document marker but
    // carry its entity, and so belong with the text that follows them.
    const int t = context().TextOfPosition(static_cast<std::int64_t>(at.position) + 1);
    if (text != -1 && t != text) return false;
    if (forward || at.position <= position) {
      bool all = true;
      for (std::size_t k = 0; all && k + 1 < children_.size(); ++k) {
        CStream* c = children_[k].get();
        all = c->find(static_cast<std::int64_t>(at.position) - 1, false, t) && c->match().entity == at.entity;
      }
      if (all) {
        match_ = at;
        return true;
      }
    }
    const std::int64_t next = forward ? static_cast<std::int64_t>(at.position) + 1 : static_cast<std::int64_t>(at.position) - 1;
    if (!pivot->find(next, forward, text)) return false;
  }
}

}  // namespace server::streams
