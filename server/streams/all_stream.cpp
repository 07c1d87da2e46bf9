// server/streams/all_stream.cpp
#include "server/streams/all_stream.h"

#include <algorithm>

#include "server/streams/stream_context.h"

namespace server::streams {

namespace {

// Moves a starting position that lies outside the corpus onto its nearer
// end, so that a search from before the first position (the driver starts
// at −1) or past the last one finds the corpus's own positions.
std::int64_t intoCorpus(const StreamContext& ctx, std::int64_t a, bool forward) {
  if (forward) return std::max<std::int64_t>(a, 0);
  // A forward start past the end stays there, and an empty corpus gives −1, so the callers test
  // IsPosition before reading a token.
  return std::min<std::int64_t>(a, ctx.PositionCount() - 1);
}

}  // namespace

// Reads the token at m.position, so the caller must set the position first; the ordinal fields are
// left to the caller.
void loadTokenFields(StreamContext& context, StreamMatch& m) {
  const indexer::LocRecord r = context.TokenAt(m.position);
  m.span = 1;
  m.entity = r.entity;
  m.byteOffset = r.offset;
  m.byteLength = r.length;
}

CAllStream::CAllStream(StreamContext& context, std::shared_ptr<IdTable> ids)
    : CStream(context, std::move(ids)) {}

bool CAllStream::find(std::int64_t position, bool forward, int) {
  StreamContext& ctx = context();
  const std::int64_t p = intoCorpus(ctx, position, forward);
  if (!ctx.IsPosition(p)) return false;
  match_.position = static_cast<std::int32_t>(p);
  match_.ordinal = -1;
  match_.ordinalSpan = 1;
  loadTokenFields(ctx, match_);
  return true;
}

CNegStream::CNegStream(StreamContext& context, std::shared_ptr<IdTable> ids,
                       std::unique_ptr<CStream> child)
    : CStream(context, std::move(ids)), child_(std::move(child)) {
  if (child_) child_->RememberAnswers();
}

bool CNegStream::find(std::int64_t position, bool forward, int text) {
  bool found;
  if (Recall(position, forward, text, found)) return found;
  return Remember(position, forward, text, search(position, forward, text));
}

// A forward search from p lands on p itself exactly when the child matches there. p is neither
// moved nor tested here, so it must already be a corpus position.
bool CNegStream::placeOnWord(std::int64_t p, int text) {
  if (child_ && child_->find(p, true, text) && child_->match().position == p) return false;
  match_.position = static_cast<std::int32_t>(p);
  match_.ordinal = context().TokenAt(p).value;
  match_.ordinalSpan = 1;
  loadTokenFields(context(), match_);
  return true;
}

// Skips the child's matches as long as their ordinals run 0, 1, 2 and so on. For example, forward
// from −1 with child matches at positions 0 and 1 (ordinals 0 and 1) and the next at 9 (ordinal
// 9), p goes 0, 1, 2 and the match is position 2 with ordinal 2.
bool CNegStream::search(std::int64_t position, bool forward, int text) {
  StreamContext& ctx = context();
  std::int64_t p = intoCorpus(ctx, position, forward);
  std::int64_t i = 0;
  if (child_ && child_->find(p, forward, text)) {
    while (child_->match().ordinal == i) {
      ctx.Poll();
      p = static_cast<std::int64_t>(child_->match().position) + 1;
      ++i;
      if (!child_->find(p, forward, text)) break;
    }
  }
  // A run that reaches the corpus's last position leaves p one past it, and then there is no
  // match.
  if (!ctx.IsPosition(p)) return false;
  match_.position = static_cast<std::int32_t>(p);
  match_.ordinal = static_cast<std::int32_t>(i);
  match_.ordinalSpan = 1;
  loadTokenFields(ctx, match_);
  return true;
}

}  // namespace server::streams
