// server/streams/stream.h
//
// The stream interface of compiled queries. A query is a tree of streams;
// each stands for the matches of one query construct and can be positioned
// on its nearest match at or after (forward) or at or before (backward) a
// corpus position, optionally inside one text. Leaves read the occurrence
// lists of dictionary entries or an array of occurrences; inner streams
// combine their children and own them.
//
// The current match is only meaningful after a find that returned true.
// Streams raise no errors of their own: a find that cannot match returns
// false. Damage found in the index while reading (code 0) and allocation
// failure (std::bad_alloc) propagate to the caller.
//
// Not thread-safe: a tree, its id table and its atoms' caches are used by
// one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace server::streams {

class CStream;
class StreamContext;

// The current match of a stream; the field names are those of the hit
// record that a solution stores.
struct StreamMatch {
  std::int32_t position = -1;    // corpus position of the first token
  std::int32_t span = 0;         // positions covered: ends before position + span
  std::int32_t ordinal = -1;     // word ordinal of the first token, −1 for none
  std::int32_t ordinalSpan = 0;  // word ordinals covered
  std::int32_t entity = 0;       // text entity (source file) number
  std::int32_t byteOffset = 0;   // offset of the match in the entity's file
  std::int32_t byteLength = 0;   // its length in bytes of that file

  bool operator==(const StreamMatch&) const = default;
};

// The variables of one query: an attribute condition with var="yes" binds
// its variable to the value it matched, and the other conditions naming the
// same variable then match only that value. The driver clears the bound
// flags before every search of the root, so a binding lives for one hit.
class IdTable {
 public:
  static constexpr int kVariables = 16;
  struct Entry {
    bool bound = false;
    std::int32_t value = 0;         // string id of the bound value
    const CStream* owner = nullptr;  // the stream that bound it
  };

  // Resets the bound flags only.
  void clear() {
    bool any = false;
    for (Entry& e : entries_) {
      any = any || e.bound;
      e.bound = false;
    }
    if (any) ++generation_;
  }
  // Goes up whenever a binding is made or cleared: what a stream found
  // before that may no longer hold.
  std::uint64_t generation() const { return generation_; }
  void Bound() { ++generation_; }
  // Null for a variable outside 0 .. kVariables − 1.
  Entry* entry(int v) {
    return v >= 0 && v < kVariables ? &entries_[static_cast<std::size_t>(v)] : nullptr;
  }

 private:
  std::array<Entry, kVariables> entries_{};
  std::uint64_t generation_ = 0;
};

// Modes of CLimitStream (scope restrictions).
enum LimitMode : int {
  kLimitInsideElement = 0,   // inside an instance of an element
  kLimitSpan = 2,            // at most `size` word ordinals
  kLimitOutsideElement = 3,  // between an end tag and the next start tag
};

class CStream {
 public:
  // The context must outlive the stream; the id table is shared by every
  // stream of one query and lives as long as the last of them.
  CStream(StreamContext& context, std::shared_ptr<IdTable> ids);
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;

  // Positions the stream on its nearest match at or after (forward) or at
  // or before (backward) position, inside text `text` (−1: any text) where
  // the kind honours texts. False when there is none; the current match is
  // then unspecified. Any position and direction may be asked at any time.
  virtual bool find(std::int64_t position, bool forward, int text) = 0;
  // False only for a sequence whose first or last part is a wildcard.
  virtual bool isValid() const { return true; }
  // True only for the wildcard stream.
  virtual bool isWildcard() const { return false; }
  // Offers a scope restriction to the stream; every kind declines (false),
  // so the compiler wraps the stream in a CLimitStream. Takes no ownership.
  virtual bool restrict(int mode, CStream* opener, CStream* closer, int size);
  // The element instance of the current match: an atom's stored element id
  // (equal for an element's start and end tags), an and-stream's first
  // child's; −1 for every other kind.
  virtual std::int32_t getElementId() const { return -1; }
  virtual ~CStream();

  // Resets the bound flags of the query's variables.
  void ClearIds();

  const StreamMatch& match() const { return match_; }
  StreamContext& context() const { return *context_; }
  const std::shared_ptr<IdTable>& idTable() const { return ids_; }

  // Makes a combinator remember its answers; the parents that ask their
  // children the same questions again (and, or, seq, prod, bprod, neg) ask
  // for this. A root, or a child whose parent only moves on (scope,
  // attribute values), is asked each question once and remembers nothing.
  void RememberAnswers() { remembering_ = true; }

 protected:
  // A combinator's answers to the questions it was asked. Parents ask
  // their children the same questions again and again (an and-stream
  // checks a child at the pivot it was just found at; a negation steps one
  // position on, and its parent asks for that position next; a product
  // tries each child again from every candidate): without the answers at
  // hand, nested combinators cost time exponential in their depth; with
  // them, each stream answers each position once. Answers hold while no
  // variable binding changes (the id table's generation) and are
  // forgotten, all at once, past kMaxAnswers. Recall restores the match
  // and recalledElementId_.
  bool Recall(std::int64_t position, bool forward, int text, bool& found);
  bool Remember(std::int64_t position, bool forward, int text, bool found);
  static constexpr std::size_t kMaxAnswers = 4096;

  StreamMatch match_;
  std::int32_t recalledElementId_ = -1;

 private:
  struct Question {
    std::int64_t position;
    int text;
    bool forward;
    bool operator==(const Question&) const = default;
  };
  struct QuestionHash {
    std::size_t operator()(const Question& q) const {
      return std::hash<std::int64_t>()(q.position * 4 + (q.forward ? 1 : 0)) ^
             (std::hash<int>()(q.text) << 1);
    }
  };
  struct Answer {
    bool found;
    StreamMatch match;
    std::int32_t elementId;
  };
  std::uint64_t generation() const { return ids_ ? ids_->generation() : 0; }

  StreamContext* context_;
  std::shared_ptr<IdTable> ids_;
  bool remembering_ = false;
  std::uint64_t answersGeneration_ = 0;
  std::unordered_map<Question, Answer, QuestionHash> answers_;
};

// A stream over several children, which it owns. Children may be null
// where the kind allows it (an or-stream skips them, the others then never
// match).
class CMulStream : public CStream {
 public:
  CMulStream(StreamContext& context, std::shared_ptr<IdTable> ids,
             std::vector<std::unique_ptr<CStream>> children);

  std::size_t ChildCount() const { return children_.size(); }
  CStream* Child(std::size_t i) const { return children_[i].get(); }

 protected:
  // The choice among children's matches: true when a candidate at position
  // p beats the best so far (chosen: −1 when nothing is chosen yet). Ties
  // keep the earlier child. `nearest` picks the smallest position forward
  // and the greatest backward (or-streams); otherwise the furthest in the
  // search direction (the pivot of the joining kinds).
  static bool better(std::int64_t p, std::int64_t best, bool chosen, bool forward, bool nearest) {
    if (!chosen) return true;
    const bool smaller = p < best;
    const bool greater = p > best;
    return nearest == forward ? smaller : greater;
  }

  std::vector<std::unique_ptr<CStream>> children_;
};

}  // namespace server::streams
