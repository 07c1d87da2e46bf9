// server/streams/bprod_stream.h
//
// CBProdStream: the matches of the last child that have, earlier in the
// same text, a match of every other child in the same entity (checked on
// each child's nearest match before it). The match is the last child's. A
// null child never matches. Not thread-safe.
#pragma once

#include "server/streams/stream.h"

namespace server::streams {

class CBProdStream final : public CMulStream {
 public:
  using CMulStream::CMulStream;
  // A walk forward in any text moves the pivot past the places where a
  // child is sure to be missing (see skipTo); the matches are the same.
  bool find(std::int64_t position, bool forward, int text) override;

 private:
  bool search(std::int64_t position, bool forward, int text);
  // Where the pivot's next search may start after child found nothing in
  // text t before the pivot at `pivot`: at least pivot + 1.
  std::int64_t skipTo(CStream& child, std::int64_t pivot, int t);
};

}  // namespace server::streams
