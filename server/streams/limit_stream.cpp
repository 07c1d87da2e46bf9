// server/streams/limit_stream.cpp
#include "server/streams/limit_stream.h"

#include "server/streams/atom_stream.h"
#include "server/streams/stream_context.h"

namespace server::streams {

CLimitStream::CLimitStream(StreamContext& context, std::shared_ptr<IdTable> ids,
                           std::unique_ptr<CStream> child, int mode, std::unique_ptr<CStream> opener,
                           std::unique_ptr<CStream> closer, int size)
    : CStream(context, std::move(ids)),
      child_(std::move(child)),
      mode_(mode),
      opener_(std::move(opener)),
      closer_(std::move(closer)),
      size_(size) {}

bool CLimitStream::find(std::int64_t position, bool forward, int text) {
  bool found;
  if (Recall(position, forward, text, found)) return found;
  return Remember(position, forward, text, search(position, forward, text));
}

bool CLimitStream::search(std::int64_t position, bool forward, int text) {
  if (!child_ || !child_->find(position, forward, text)) return false;
  for (;;) {
    context().Poll();
    const StreamMatch m = child_->match();
    if (accept(m, text)) {
      match_ = m;
      return true;
    }
    const std::int64_t next = forward ? static_cast<std::int64_t>(m.position) + 1 : static_cast<std::int64_t>(m.position) - 1;
    if (!child_->find(next, forward, text)) return false;
  }
}

bool CLimitStream::accept(const StreamMatch& m, int text) {
  const std::int64_t end = static_cast<std::int64_t>(m.position) + m.span;
  switch (mode_) {
    case kLimitInsideElement: {
      // The nearest instance opened before the match must close at or after
      // its end; its closer is the first end tag with the opener's id. When
      // it closes before, an instance around it may still hold the match
      // ("<q><q>a</q> the</q>").
      if (!opener_ || !closer_) return false;
      if (!opener_->find(static_cast<std::int64_t>(m.position) - 1, false, text)) return false;
      const std::int32_t id = opener_->getElementId();
      if (!closer_->find(opener_->match().position, true, text)) return false;
      while (closer_->getElementId() != id)
        if (!closer_->find(static_cast<std::int64_t>(closer_->match().position) + 1, true, text)) return false;
      return closer_->match().position >= end || heldByEnclosing(m.position, end);
    }
    case kLimitSpan:
      return m.ordinalSpan <= size_;
    case kLimitOutsideElement: {
      // Between the nearest end tag at or before the match (or the start of
      // the corpus or text when there is none) and the next start tag (or
      // the end when there is none); a match that ends right before the
      // start tag is outside.
      // An instance that the nearest end tag closes may itself lie inside
      // another instance (the element nests), which then holds the match.
      if (!opener_ || !closer_) return false;
      std::int64_t from;
      const bool closed = opener_->find(m.position, false, text);
      if (closed) {
        from = opener_->match().position;
      } else {
        from = text >= 0 && text < context().TextCount() ? context().TextBegin(text) : 0;
      }
      if (closer_->find(from, true, text) && closer_->match().position < end) return false;
      if (!closed) return true;
      // Consecutive matches mostly follow the same end tag.
      if (from != enclosedFor_) {
        enclosed_ = insideInstance(from);
        enclosedFor_ = from;
      }
      return !enclosed_;
    }
    default:
      return true;
  }
}

bool CLimitStream::insideInstance(std::int64_t below) {
  // The compiler makes both of single tag entries. The tags of one text
  // balance and instances nest: the instance that the end tag at `below`
  // closes lies inside another exactly when more start tags than end tags
  // of the element lie between the start of its text and that end tag.
  auto* starts = dynamic_cast<CAtomStream*>(closer_.get());
  auto* ends = dynamic_cast<CAtomStream*>(opener_.get());
  if (starts == nullptr || ends == nullptr) return false;
  StreamContext& ctx = context();
  const int t = ctx.TextOfPosition(below);
  const std::int64_t begin = t >= 0 ? ctx.TextBegin(t) : 0;
  auto through = [&](CAtomStream& a) {
    auto firstAtOrAfter = [&](std::int64_t p) { return a.find(p, true, -1) ? a.CurrentIndex() : a.Count(); };
    return firstAtOrAfter(below + 1) - firstAtOrAfter(begin);
  };
  return through(*starts) > through(*ends);
}

bool CLimitStream::heldByEnclosing(std::int64_t start, std::int64_t end) {
  auto* starts = dynamic_cast<CAtomStream*>(opener_.get());
  auto* ends = dynamic_cast<CAtomStream*>(closer_.get());
  if (starts == nullptr || ends == nullptr) return false;
  // The tags of one text balance, so the instances open at a point are
  // the start tags before it less the end tags before it, from the text's
  // start. Most matches outside every instance come here, so the tags
  // before the text's start are counted once per text, and without moving
  // either stream: their next searches then stay near the match.
  StreamContext& ctx = context();
  const int t = ctx.TextOfPosition(start);
  if (t != baseText_) {
    const std::int64_t begin = t >= 0 ? ctx.TextBegin(t) : 0;
    auto firstAtOrAfter = [&](const CAtomStream& a) {
      const index::DictEntry& e = ctx.dictionary().Entry(a.Entry());
      return ctx.LowerBound(e, begin) - static_cast<std::int64_t>(e.first);
    };
    startsBase_ = firstAtOrAfter(*starts);
    endsBase_ = firstAtOrAfter(*ends);
    baseText_ = t;
  }
  auto before = [](CAtomStream& a, std::int64_t p) { return a.find(p, true, -1) ? a.CurrentIndex() : a.Count(); };
  return before(*starts, start) - startsBase_ > before(*ends, end) - endsBase_;
}

}  // namespace server::streams
