// server/streams/all_stream.h
//
// CAllStream, the wildcard: every corpus position matches. CNegStream: the
// positions a child does not hold at the start of the corpus's ordinals
// (see find). Both report the fields of the token at the matched position.
// Not thread-safe.
#pragma once

#include <memory>

#include "server/streams/stream.h"

namespace server::streams {

class CAllStream final : public CStream {
 public:
  CAllStream(StreamContext& context, std::shared_ptr<IdTable> ids);

  // The position itself, moved into the corpus when it lies outside it
  // (forward from before the first position gives the first, backward from
  // past the last gives the last); ordinal −1, ordinal span 1. The text is
  // ignored.
  bool find(std::int64_t position, bool forward, int text) override;
  bool isWildcard() const override { return true; }
};

class CNegStream final : public CStream {
 public:
  // child may be null (then every position matches).
  CNegStream(StreamContext& context, std::shared_ptr<IdTable> ids, std::unique_ptr<CStream> child);

  // p = the position (moved into the corpus like the wildcard's), i = 0;
  // while the child's nearest match from p has ordinal i, p moves one past
  // it and i grows. The match is p with ordinal i and ordinal span 1.
  bool find(std::int64_t position, bool forward, int text) override;

  CStream* Child() const { return child_.get(); }
  // As a part of a phrase: matches the word at position p (its own
  // ordinal, span 1) when the child has no match there.
  bool placeOnWord(std::int64_t p, int text);

 private:
  bool search(std::int64_t position, bool forward, int text);
  std::unique_ptr<CStream> child_;
};

// Fills the match's span (1), entity, byte offset and length from the
// token at its position; shared by the kinds that match any position.
void loadTokenFields(StreamContext& context, StreamMatch& m);

}  // namespace server::streams
