// server/streams/seq_stream.cpp
#include "server/streams/seq_stream.h"
#include "server/streams/stream_context.h"

#include <algorithm>

#include "index_core/dict_format.h"
#include "server/streams/all_stream.h"
#include "server/streams/or_stream.h"

namespace server::streams {

bool COrderedStream::find(std::int64_t position, bool forward, int text) {
  bool found;
  if (Recall(position, forward, text, found)) return found;
  return Remember(position, forward, text, search(position, forward, text));
}

bool COrderedStream::search(std::int64_t position, bool forward, int text) {
  if (children_.empty()) return false;
  std::int64_t a = position;
  // Where each child's next search starts. A failed attempt moves only the
  // pivot past its match for sequences: a phrase that starts before the
  // pivot may still end on a later match of the pivot's child, and moving
  // every child past the pivot would lose it. Products move them all.
  const std::size_t n = children_.size();
  std::vector<std::int64_t>& from = from_;
  from.assign(n, a);
  if (positional_.size() != n) {
    positional_.resize(n);
    placed_.resize(n);
    steady_ = true;
    for (std::size_t k = 0; k < n; ++k) {
      const CStream* c = children_[k].get();
      positional_[k] = IsPositionalStream(c);
      placed_[k] = placedByNeighbours(c);
      steady_ = steady_ && (positional_[k] || dynamic_cast<const CAllStream*>(c) != nullptr);
    }
  }
  // A positional child searched again from where it was searched before
  // finds the same match: between attempts, the children that did not move
  // keep their answer here, and only a pivot taken from here is searched
  // again (its match is read below). The others are searched anew by
  // right() and left() before their matches are read.
  remembered_.assign(n, -1);
  for (;;) {
    context().Poll();
    bool chosen = false;
    std::int64_t best = -1;
    std::size_t pivot = 0;
    bool pivotRemembered = false;
    for (std::size_t k = 0; k < n; ++k) {
      CStream* c = children_[k].get();
      if (c == nullptr) return false;
      std::int64_t p;
      const bool remembered = remembered_[k] >= 0 && rememberedFrom_[k] == from[k];
      if (remembered) {
        p = remembered_[k];
      } else {
        if (!c->find(from[k], forward, text)) return false;
        p = c->match().position;
        if (positional_[k]) {
          remembered_[k] = p;
          rememberedFrom_.resize(n);
          rememberedFrom_[k] = from[k];
        }
      }
      // A part that stands on no words of its own ("_", a negation) is
      // never the anchor: its neighbours place it.
      if ((!placed_[k] || (!chosen && k + 1 == n)) && better(p, best, chosen, forward, false)) {
        chosen = true;
        best = p;
        pivot = k;
        pivotRemembered = remembered;
      }
    }
    if (pivotRemembered) children_[pivot]->find(from[pivot], forward, text);
    const std::int64_t at = children_[pivot]->match().position;
    rightExhausted_ = false;
    bool ok = right(pivot, text);
    if (ok && (forward || a >= children_.back()->match().position)) ok = left(pivot, text);
    else ok = false;
    if (ok && (!forward || children_.front()->match().position >= a)) {
      const StreamMatch& first = children_.front()->match();
      const StreamMatch& last = children_.back()->match();
      match_.position = first.position;
      match_.ordinal = first.ordinal;
      match_.entity = first.entity;
      match_.byteOffset = first.byteOffset;
      match_.span = static_cast<std::int32_t>(static_cast<std::int64_t>(last.position) + last.span - first.position);
      match_.ordinalSpan =
          static_cast<std::int32_t>(static_cast<std::int64_t>(last.ordinal) + last.ordinalSpan - first.ordinal);
      match_.byteLength = static_cast<std::int32_t>(static_cast<std::int64_t>(last.byteOffset) + last.byteLength -
                                                    first.byteOffset);
      return true;
    }
    // Going forward, only the pivot's child moves on, so it stays the pivot
    // (the others keep their matches behind it) and the child after it is
    // searched from further on each time: once that child, positional,
    // found nothing after the pivot, no later attempt can succeed.
    if (forward && rightExhausted_ && steady_ && movesOnlyPivot() && pivot + 1 < n && positional_[pivot + 1])
      return false;
    const std::int64_t next = forward ? at + 1 : at - 1;
    if (movesOnlyPivot()) {
      from[pivot] = next;
    } else {
      a = next;
      std::fill(from.begin(), from.end(), next);
    }
  }
}

bool CSeqStream::placedByNeighbours(const CStream* c) const {
  return c != nullptr && (c->isWildcard() || dynamic_cast<const CNegStream*>(c) != nullptr);
}

bool CSeqStream::isValid() const {
  if (children_.empty()) return true;
  const CStream* first = children_.front().get();
  const CStream* last = children_.back().get();
  return !(first && first->isWildcard()) && !(last && last->isWildcard());
}

bool CSeqStream::right(std::size_t pivotIndex, int text) {
  const StreamMatch& pivot = children_[pivotIndex]->match();
  std::int64_t g = static_cast<std::int64_t>(pivot.position) + 1;
  std::int64_t e = static_cast<std::int64_t>(pivot.ordinal) + pivot.ordinalSpan;
  for (std::size_t k = pivotIndex + 1; k < children_.size(); ++k) {
    CStream* c = children_[k].get();
    if (c->isWildcard()) {
      // "_" stands for the next word, not the next token: a tag right after
      // the previous part would leave that word to the part after "_",
      // which could then fail where the phrase holds ("the</head><s>Of of"
      // for "the _ of").
      if (!word(g, true, e, pivot.entity)) return false;
      ++g;
      ++e;
      continue;
    }
    if (auto* neg = dynamic_cast<CNegStream*>(c)) {
      // A negation likewise: the next word, where its child has no match.
      if (!word(g, true, e, pivot.entity) || !neg->placeOnWord(g, text)) return false;
      ++g;
      ++e;
      continue;
    }
    if (!c->find(g, true, text)) {
      rightExhausted_ = k == pivotIndex + 1;
      return false;
    }
    const StreamMatch& m = c->match();
    // Word ordinals run on from one text (and entity) into the next: a
    // phrase's parts must also lie in one entity.
    if (m.entity != pivot.entity) return false;
    if (m.ordinal != -1 && m.ordinal != e) return false;
    g = static_cast<std::int64_t>(m.position) + 1;
    e += m.ordinalSpan;
  }
  return true;
}

bool CSeqStream::word(std::int64_t& p, bool forward, std::int64_t ordinal, std::int32_t entity) {
  StreamContext& ctx = context();
  const index::CDictionaryReader& dictionary = ctx.dictionary();
  for (; ctx.IsPosition(p); p += forward ? 1 : -1) {
    ctx.Poll();
    const indexer::LocRecord r = ctx.TokenAt(p);
    if (dictionary.Entry(r.entry).kind != indexer::kContent) continue;
    return r.value == ordinal && r.entity == entity;
  }
  return false;
}

bool CSeqStream::left(std::size_t pivotIndex, int text) {
  const StreamMatch& pivot = children_[pivotIndex]->match();
  std::int64_t h = pivot.ordinal;
  std::int64_t l = static_cast<std::int64_t>(pivot.position) - 1;
  for (std::size_t k = pivotIndex; k-- > 0;) {
    CStream* c = children_[k].get();
    if (c->isWildcard()) {
      if (!word(l, false, h - 1, pivot.entity)) return false;
      --l;
      --h;
      continue;
    }
    if (auto* neg = dynamic_cast<CNegStream*>(c)) {
      if (!word(l, false, h - 1, pivot.entity) || !neg->placeOnWord(l, text)) return false;
      --l;
      --h;
      continue;
    }
    if (!c->find(l, false, text)) return false;
    for (;;) {
      const StreamMatch& m = c->match();
      if (m.entity != pivot.entity) return false;
      if (m.ordinal == -1) break;
      const std::int64_t end = static_cast<std::int64_t>(m.ordinal) + m.ordinalSpan;
      if (h < end) {
        // Too far right in ordinals: step back over it.
        if (!c->find(static_cast<std::int64_t>(m.position) - 1, false, text)) return false;
        continue;
      }
      if (h != end) return false;
      break;
    }
    const StreamMatch& m = c->match();
    h -= m.ordinalSpan;
    l = static_cast<std::int64_t>(m.position) - 1;
  }
  return true;
}

bool CProdStream::right(std::size_t pivotIndex, int text) {
  const StreamMatch& pivot = children_[pivotIndex]->match();
  std::int64_t from = static_cast<std::int64_t>(pivot.position) + pivot.span + 1;
  for (std::size_t k = pivotIndex + 1; k < children_.size(); ++k) {
    CStream* c = children_[k].get();
    if (!c->find(from, true, text) || c->match().entity != pivot.entity) return false;
    from = static_cast<std::int64_t>(c->match().position) + c->match().span + 1;
  }
  return true;
}

bool CProdStream::left(std::size_t pivotIndex, int text) {
  const StreamMatch& pivot = children_[pivotIndex]->match();
  std::int64_t l = static_cast<std::int64_t>(pivot.position) - 1;
  for (std::size_t k = pivotIndex; k-- > 0;) {
    CStream* c = children_[k].get();
    if (!c->find(l, false, text) || c->match().entity != pivot.entity) return false;
    l = static_cast<std::int64_t>(c->match().position) - 1;
  }
  return true;
}

}  // namespace server::streams
