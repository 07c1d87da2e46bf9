// server/streams/or_stream.h
//
// COrStream: the matches of any child. Every child searches from the same
// position; the nearest match wins and, at equal positions, the earlier
// child's. Null children are skipped.
//
// When every child is positional (an atom, a memory stream, or an
// or-stream of such), a forward search in any text is a function of the
// starting position alone, so a walk forward (each search starting at or
// after the previous one) keeps the children in a heap by their current
// match and only moves the children whose match lies before the new start.
// Any other search asks every child, as the rule says. Not thread-safe.
#pragma once

#include <cstdint>
#include <vector>

#include "server/streams/stream.h"

namespace server::streams {

class CAtomStream;

class COrStream final : public CMulStream {
 public:
  COrStream(StreamContext& context, std::shared_ptr<IdTable> ids,
            std::vector<std::unique_ptr<CStream>> children);
  bool find(std::int64_t position, bool forward, int text) override;

  // True when every child is positional (see above).
  bool IsPositional() const { return positional_; }

 private:
  struct Head {
    std::int32_t position;
    std::uint32_t child;
    bool operator<(const Head& o) const {
      return position != o.position ? position < o.position : child < o.child;
    }
  };
  // Up to this many children the walk scans their positions; beyond, a heap.
  static constexpr std::size_t kFlat = 8;
  static constexpr std::int64_t kNone = INT64_MAX;

  bool findEvery(std::int64_t position, bool forward, int text);
  bool walk(std::int64_t position);
  // Child k's forward search in any text.
  bool advance(std::size_t k, std::int64_t position);
  void siftDown(std::size_t i);

  bool positional_ = false;
  std::vector<CAtomStream*> atoms_;  // per child: the child when it is an atom, else null
  // The walk: valid while every search since it began went forward in any
  // text from at or after the one before. With few children near_ holds
  // each child's match position from walkFrom_ on (kNone for none);
  // otherwise heap_ holds every child that has one, nearest first (ties:
  // the earlier child).
  bool walking_ = false;
  std::int64_t walkFrom_ = 0;
  std::vector<std::int64_t> near_;
  std::vector<Head> heap_;
};

// True for the kinds whose forward search in any text depends only on the
// starting position: atoms, memory streams and positional or-streams.
bool IsPositionalStream(const CStream* s);

}  // namespace server::streams
