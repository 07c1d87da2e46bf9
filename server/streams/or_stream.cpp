// server/streams/or_stream.cpp
#include "server/streams/or_stream.h"

namespace server::streams {

bool COrStream::find(std::int64_t position, bool forward, int text) {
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
  match_ = children_[which]->match();
  return true;
}

}  // namespace server::streams
