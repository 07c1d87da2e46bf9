// server/streams/stream.cpp
#include "server/streams/stream.h"

namespace server::streams {

CStream::CStream(StreamContext& context, std::shared_ptr<IdTable> ids)
    : context_(&context), ids_(std::move(ids)) {}

CStream::~CStream() = default;

bool CStream::restrict(int, CStream*, CStream*, int) { return false; }

// Without an id table there is nothing to reset.
void CStream::ClearIds() {
  if (ids_) ids_->clear();
}

// A true return means the question was answered before, and the answer itself is in found, which
// may be false. On a false return found is left untouched and the caller has to search.
bool CStream::Recall(std::int64_t position, bool forward, int text, bool& found) {
  if (!remembering_) return false;
  if (answersGeneration_ != generation()) {
    answers_.clear();
    answersGeneration_ = generation();
    return false;
  }
  const auto a = answers_.find(Question{position, text, forward});
  if (a == answers_.end()) return false;
  found = a->second.found;
  if (found) {
    match_ = a->second.match;
    recalledElementId_ = a->second.elementId;
  }
  return true;
}

bool CStream::Remember(std::int64_t position, bool forward, int text, bool found) {
  if (!remembering_) return found;
  // Checked again here because the search made since Recall may have changed a binding; the older
  // answers then go and this one is stored under the new generation.
  if (answersGeneration_ != generation()) {
    answers_.clear();
    answersGeneration_ = generation();
  }
  // Emptied before inserting, so the table never holds more than kMaxAnswers entries.
  if (answers_.size() >= kMaxAnswers) answers_.clear();
  answers_[Question{position, text, forward}] = {found, match_, found ? getElementId() : -1};
  return found;
}

CMulStream::CMulStream(StreamContext& context, std::shared_ptr<IdTable> ids,
                       std::vector<std::unique_ptr<CStream>> children)
    : CStream(context, std::move(ids)), children_(std::move(children)) {
  for (const auto& c : children_)
    if (c) c->RememberAnswers();
}

}  // namespace server::streams
