// server/streams/id_stream.cpp
#include "server/streams/id_stream.h"
#include "server/streams/stream_context.h"

namespace server::streams {

CIdStream::CIdStream(StreamContext& context, std::shared_ptr<IdTable> ids, std::unique_ptr<CStream> child,
                     int variable, IdNames names, BoundValueSource& source)
    : CStream(context, std::move(ids)),
      child_(std::move(child)),
      variable_(variable),
      names_(std::move(names)),
      source_(source) {}

// The answer depends on the variable's current binding as well as on the arguments, so it is
// searched anew on each call instead of going through Recall and Remember as in CIDCStream.
bool CIdStream::find(std::int64_t position, bool forward, int text) {
  IdTable::Entry* e = idTable() ? idTable()->entry(variable_) : nullptr;
  // The owner skips this branch and keeps walking its own child, so it can move on to another
  // value; the other streams of the variable follow whatever value is bound at the time of their
  // call.
  if (e != nullptr && e->bound && e->owner != this) {
    std::unique_ptr<CStream> bound = source_.BoundValueStream(names_, e->value);
    if (!bound || !bound->find(position, forward, text)) return false;
    match_ = bound->match();
    return true;
  }
  if (!child_ || !child_->find(position, forward, text)) return false;
  match_ = child_->match();
  // Reached only after a child match, so a failed find binds nothing. The owner comes here again
  // on each later match and replaces the value.
  if (e != nullptr) {
    e->bound = true;
    e->owner = this;
    e->value = match_.ordinal;
    idTable()->Bound();
  }
  return true;
}

CIDCStream::CIDCStream(StreamContext& context, std::shared_ptr<IdTable> ids, std::unique_ptr<CStream> child,
                       std::int32_t valueId)
    : CStream(context, std::move(ids)), child_(std::move(child)), valueId_(valueId) {}

bool CIDCStream::find(std::int64_t position, bool forward, int text) {
  bool found;
  if (Recall(position, forward, text, found)) return found;
  return Remember(position, forward, text, search(position, forward, text));
}

bool CIDCStream::search(std::int64_t position, bool forward, int text) {
  if (!child_ || !child_->find(position, forward, text)) return false;
  while (child_->match().ordinal != valueId_) {
    context().Poll();
    const StreamMatch& m = child_->match();
    // Steps past the rejected match in the search direction: from position 40, forward resumes at
    // 41 and backward at 39.
    const std::int64_t next = forward ? static_cast<std::int64_t>(m.position) + 1 : static_cast<std::int64_t>(m.position) - 1;
    if (!child_->find(next, forward, text)) return false;
  }
  match_ = child_->match();
  return true;
}

}  // namespace server::streams
