// vostel/evaluator.h
//
// The legacy server's query evaluator: the operations that move a stream
// node from hit to hit, forwards and backwards, by position or by word
// number, and the rules by which each kind of node derives its hits from
// its children:
//   entry, hit file  the records of a run (occurrences in the order of the
//                    thread tree; hit records in plain (thread, position)
//                    order); seeks jump over the run's pages and search
//                    inside one page
//   or               the children's hits merged (one hit for a point both
//                    reach)
//   and              the points every child reaches; the first child's hit
//   seq              children on consecutive words of one thread; "_" (any
//                    word) fits any word, a negation a word where its
//                    child has no hit
//   prod, bprod      the last child's hits with every earlier child before
//                    it in order (prod), or anywhere around it (bprod),
//                    inside the same element, thread or word window
//   scope            the child's hits inside an element
//   variable         attribute occurrences whose value equals the value
//                    bound by the first of them
//   value check      hits whose value text is the node's
// NextHitInSubcorpus steps a root to its next hit inside the selected
// subcorpus class, and WriteSolution writes all of a root's hits to a
// solution file. Each operation returns 1 when the node stands on a hit
// that satisfies it, 0 otherwise; a kind that does not serve an operation
// answers as the table of the legacy protocol says (0, or 1 without
// moving).
//
// A page that cannot be read ends the evaluation with IndexReadError
// (the caller logs it and answers "NO"): a damaged index never gives a
// silently shortened result.
// Not thread-safe: one session owns its evaluator.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "vostel/streams.h"

namespace vostel {

class HitWriter;
class Session;

// The text of successive points: a point in the text found last is known
// without a search.
class TextTracker {
 public:
  explicit TextTracker(const LegacyIndex& index) : index_(index) {}
  std::int32_t Of(std::int32_t thread, std::int32_t position);

 private:
  bool inside(std::int32_t thread, std::int32_t position) const;
  const LegacyIndex& index_;
  std::int32_t text_ = -1;
  bool known_ = false;
};

class StreamEvaluator : public StreamWalker {
 public:
  explicit StreamEvaluator(Session& session);

  StreamContext& context() { return context_; }

  int NextHit(StreamNode& node);
  int SeekAtOrAfter(StreamNode& node, std::int32_t thread, std::int32_t position);
  int SeekBackAtOrBefore(StreamNode& node, std::int32_t thread, std::int32_t position);
  int SeekWordAtOrAfter(StreamNode& node, std::int32_t thread, std::int32_t word, bool end = false);
  int SeekWordBackAtOrBefore(StreamNode& node, std::int32_t thread, std::int32_t word,
                             bool end = false);

  // Clears the variable bindings, then steps the root until its hit lies
  // in a text of the selected subcorpus class.
  bool NextHitInSubcorpus(StreamNode& root) override;
  // The hits of a node in the selected subcorpus class, from the start.
  std::int64_t CountHits(StreamNode& node);

  // Writes every hit of the root in the selected class to file (created
  // anew): the number of hits, and in texts the number of changes of the
  // hit's text; −2 when the file cannot be written (it is left empty),
  // −3 when the evaluation was aborted (left empty). A tree whose "any
  // word" or negation nodes stand anywhere but in a seq has no hits.
  std::int64_t WriteSolution(StreamNode& root, const std::filesystem::path& file,
                             std::int64_t& texts);

  // What the last WriteSolution wrote: the file, its hits (−2 when it
  // failed) and its texts, so that the reply need not read the file again.
  struct Written {
    std::filesystem::path file;
    std::int64_t hits = -1;
    std::int64_t texts = 0;
  };
  const Written& lastWritten() const { return last_; }

  // Whether any word and negation nodes stand only as children of seq
  // nodes that have a child of another kind.
  static bool WellFormed(const StreamNode& root);

  static void SaveHitState(StreamNode& node);
  static void RestoreHitState(StreamNode& node);
  static void CopyHitFromChild(StreamNode& node, const StreamNode& child);

 private:
  // Runs (kinds 1 and 6).
  int runNext(StreamNode& n);
  int runSeek(StreamNode& n, std::int32_t thread, std::int32_t key, bool byWord);
  int runSeekBack(StreamNode& n, std::int32_t thread, std::int32_t key, bool byWord, bool end);
  // The first index at or after `from` whose record is at or after the
  // target; the run size when none.
  std::int64_t firstAtOrAfter(StreamNode& n, std::int64_t from, std::int32_t thread,
                              std::int32_t key, bool byWord);
  // The last index at or before `from` whose record is at or before the
  // target; −1 when none.
  std::int64_t lastAtOrBefore(StreamNode& n, std::int64_t from, std::int32_t thread,
                              std::int32_t key, bool byWord);
  int compareRecord(const StreamNode& n, const RunRecord& r, std::int32_t thread, std::int32_t key,
                    bool byWord) const;
  const RunRecord& record(StreamNode& n, std::int64_t i);
  RunRecord peek(const StreamNode& n, std::int64_t i);
  bool loadAt(StreamNode& n, std::int64_t i);

  int orNext(StreamNode& n);
  int orSeek(StreamNode& n, int op, std::int32_t thread, std::int32_t key, bool end);
  int negSeekWord(StreamNode& n, std::int32_t thread, std::int32_t word, bool end);
  int negSeekWordBack(StreamNode& n, std::int32_t thread, std::int32_t word, bool end);
  int seqOp(StreamNode& n, int op, std::int32_t thread, std::int32_t key);
  int andNext(StreamNode& n);
  int andSettle(StreamNode& n);
  int andSeekBack(StreamNode& n, std::int32_t thread, std::int32_t position);
  int andSeekWord(StreamNode& n, std::int32_t thread, std::int32_t word, bool end);
  int andSeekWordBack(StreamNode& n, std::int32_t thread, std::int32_t word, bool end);
  int andSettleBack(StreamNode& n, bool byWord);
  int prodNext(StreamNode& n);
  int scopeNext(StreamNode& n);
  // The element around a point (its start and end tag nodes narrowed to
  // the point's text): false when no start tag lies at or before the point
  // or its end tag is missing, in another thread or before the point.
  bool elementAround(StreamNode& n, std::int32_t thread, std::int32_t position);
  int variableOp(StreamNode& n, int op, std::int32_t thread, std::int32_t position);
  int valueCheckOp(StreamNode& n, int op, std::int32_t thread, std::int32_t position);

  // WriteSolution of a tree of word runs and ors of them: their records
  // merged by token, straight from the runs' pages, texts counted by
  // token. False when the tree is not of that shape (nothing written).
  bool writeWordRuns(StreamNode& root, HitWriter& writer, std::int64_t& hits, std::int64_t& texts,
                     bool& failed);

  // Thread-tree order of two points (positions or words).
  int comparePoints(std::int32_t ta, std::int32_t a, std::int32_t tb, std::int32_t b) const;
  int compareWords(std::int32_t ta, std::int32_t a, std::int32_t tb, std::int32_t b) const;
  static bool hasHit(const StreamNode& n) { return n.current != -1 && n.hit.thread != kNoHitThread; }
  static void noHit(StreamNode& n) {
    n.hit.thread = kNoHitThread;
    n.current = n.kind == kStreamEntry || n.kind == kStreamHitFile ? n.current : 0;
  }
  static void onHit(StreamNode& n) {
    if (n.kind != kStreamEntry && n.kind != kStreamHitFile) n.current = 0;
  }
  // The value text check of a value-check node.
  bool valueMatches(const StreamNode& n, const StreamNode& child) const;
  // A failed read: the evaluation cannot go on.
  [[noreturn]] void readFailed();
  void trace(std::string_view message);

  // Whether a node's hit lies before the floor of the backward searches
  // of a prod's children (the thread's, the element's or the window's
  // start): nothing found further back can pass the prod's tests, so the
  // searches that walk back hit by hit stop there.
  bool belowFloor(const StreamNode& n) const;
  struct Floor {
    bool active = false;
    std::int32_t thread = 0;
    std::int32_t position = 0;
    std::int64_t word = 0;
  };

  Session& session_;
  StreamContext context_;
  Floor floor_;
  TextTracker tracker_;
  bool bound_ = false;  // some variable is bound
  Written last_;
};

}  // namespace vostel
