// server/streams/limit_stream.h
//
// CLimitStream: the child's matches that pass a scope test (LimitMode in
// stream.h): inside an instance of an element (the opener is the element
// query, the closer its end tags), within a number of word ordinals, or
// outside every instance of an element (the opener is its end tags, the
// closer its start tags). Any other mode accepts every match. The stream
// owns its child, opener and closer. Not thread-safe.
#pragma once

#include <memory>

#include "server/streams/stream.h"

namespace server::streams {

class CLimitStream final : public CStream {
 public:
  // The child must not be null; opener and closer may be null only for the
  // span mode (a test that needs a missing one rejects every match).
  CLimitStream(StreamContext& context, std::shared_ptr<IdTable> ids, std::unique_ptr<CStream> child,
               int mode, std::unique_ptr<CStream> opener, std::unique_ptr<CStream> closer, int size);

  bool find(std::int64_t position, bool forward, int text) override;

  int Mode() const { return mode_; }
  int Size() const { return size_; }
  CStream* Child() const { return child_.get(); }
  CStream* Opener() const { return opener_.get(); }
  CStream* Closer() const { return closer_.get(); }

 private:
  bool search(std::int64_t position, bool forward, int text);
  bool accept(const StreamMatch& m, int text);
  // Outside mode: whether the instance that the end tag at `below` closes
  // lies inside another instance of the element (false unless opener and
  // closer are atoms, as the compiler makes them).
  bool insideInstance(std::int64_t below);
  // Inside mode: whether more instances are open before `start` than
  // close before `end`, so that one that began before the nearest (the
  // element nests) still holds the match (false unless opener and closer
  // are atoms).
  bool heldByEnclosing(std::int64_t start, std::int64_t end);

  std::unique_ptr<CStream> child_;
  int mode_;
  std::unique_ptr<CStream> opener_;
  std::unique_ptr<CStream> closer_;
  int size_;
  // Outside mode: whether the instance that the end tag at enclosedFor_
  // closes lies inside another one.
  std::int64_t enclosedFor_ = -1;
  bool enclosed_ = false;
  // Inside mode: the text whose start heldByEnclosing last looked at, and
  // the start and end tags before it (−2: none yet).
  int baseText_ = -2;
  std::int64_t startsBase_ = 0;
  std::int64_t endsBase_ = 0;
};

}  // namespace server::streams
