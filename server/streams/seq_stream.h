// server/streams/seq_stream.h
//
// CSeqStream: the children in order on consecutive word ordinals inside one
// entity (a phrase: ordinals run on across texts and into an included
// entity, the phrase does not); tags between the words carry no ordinal
// of their own, and a
// wildcard part takes any one word. CProdStream: the children in order
// inside one entity, not necessarily adjacent. Both anchor each attempt on
// the child whose nearest match lies furthest in the search direction
// (galloping) and build the rest of the match to its right and left; the
// match runs from the first part to the end of the last. A null child never
// matches. Not thread-safe.
#pragma once

#include <vector>

#include "server/streams/stream.h"

namespace server::streams {

// The skeleton shared by sequences and products.
class COrderedStream : public CMulStream {
 public:
  using CMulStream::CMulStream;
  bool find(std::int64_t position, bool forward, int text) override;

 protected:
  // Position the children after (right) and before (left) the pivot,
  // child pivotIndex; false when this attempt fails.
  virtual bool right(std::size_t pivotIndex, int text) = 0;
  virtual bool left(std::size_t pivotIndex, int text) = 0;
  // After a failed attempt: true to move only the pivot's child past its
  // match, false to restart every child there.
  virtual bool movesOnlyPivot() const = 0;
  // Whether a child takes its place from its neighbours instead of
  // anchoring an attempt.
  virtual bool placedByNeighbours(const CStream*) const { return false; }

  // Set by right() when the child right after the pivot found nothing.
  bool rightExhausted_ = false;

 private:
  bool search(std::int64_t position, bool forward, int text);
  // Per child, during one find: where its next search starts; for a
  // positional child, the position its last search found (−1 none) and
  // where that search started.
  std::vector<std::int64_t> from_;
  std::vector<std::int64_t> remembered_;
  std::vector<std::int64_t> rememberedFrom_;
  std::vector<bool> positional_;  // per child: IsPositionalStream
  std::vector<bool> placed_;      // per child: placedByNeighbours
  // Every child finds the same from the same place: positional or a
  // wildcard.
  bool steady_ = false;
};

class CSeqStream final : public COrderedStream {
 public:
  using COrderedStream::COrderedStream;
  // False when the first or the last child is a wildcard.
  bool isValid() const override;

 private:
  bool right(std::size_t pivotIndex, int text) override;
  bool left(std::size_t pivotIndex, int text) override;
  bool movesOnlyPivot() const override { return true; }
  bool placedByNeighbours(const CStream* c) const override;
  // Moves p onto the nearest word at or after it (before it, backward):
  // true when there is one with that ordinal in that entity.
  bool word(std::int64_t& p, bool forward, std::int64_t ordinal, std::int32_t entity);
};

class CProdStream final : public COrderedStream {
 public:
  using COrderedStream::COrderedStream;

 private:
  bool right(std::size_t pivotIndex, int text) override;
  bool left(std::size_t pivotIndex, int text) override;
  bool movesOnlyPivot() const override { return false; }
};

}  // namespace server::streams
