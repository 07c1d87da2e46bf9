// server/streams/or_stream.h
//
// COrStream: the matches of any child. Every child searches from the same
// position; the nearest match wins and, at equal positions, the earlier
// child's. Null children are skipped. Not thread-safe.
#pragma once

#include "server/streams/stream.h"

namespace server::streams {

class COrStream final : public CMulStream {
 public:
  using CMulStream::CMulStream;
  bool find(std::int64_t position, bool forward, int text) override;
};

}  // namespace server::streams
