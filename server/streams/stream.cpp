// server/streams/stream.cpp
#include "server/streams/stream.h"

namespace server::streams {

CStream::CStream(StreamContext& context, std::shared_ptr<IdTable> ids)
    : context_(&context), ids_(std::move(ids)) {}

CStream::~CStream() = default;

bool CStream::restrict(int, CStream*, CStream*, int) { return false; }

void CStream::ClearIds() {
  if (ids_) ids_->clear();
}

CMulStream::CMulStream(StreamContext& context, std::shared_ptr<IdTable> ids,
                       std::vector<std::unique_ptr<CStream>> children)
    : CStream(context, std::move(ids)), children_(std::move(children)) {}

}  // namespace server::streams
