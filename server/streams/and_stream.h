// server/streams/and_stream.h
//
// CAndStream: places where every child matches at one spot of the source,
// the same entity and byte offset (an element's start tag and its
// attributes, a word and its codes). The match is the first child's, with
// span 1. A null child never matches. Not thread-safe.
#pragma once

#include "server/streams/stream.h"

namespace server::streams {

class CAndStream final : public CMulStream {
 public:
  using CMulStream::CMulStream;
  // Each attempt anchors on the child whose nearest match lies furthest in
  // the search direction; the others must reach its spot without crossing
  // the starting position.
  bool find(std::int64_t position, bool forward, int text) override;
  // The first child's, for the current match.
  std::int32_t getElementId() const override;

 private:
  bool search(std::int64_t position, bool forward, int text);
  std::int32_t elementId_ = -1;
};

}  // namespace server::streams
