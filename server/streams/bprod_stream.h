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
  bool find(std::int64_t position, bool forward, int text) override;
};

}  // namespace server::streams
