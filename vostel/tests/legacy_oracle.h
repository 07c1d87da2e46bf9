// vostel/tests/legacy_oracle.h
//
// The oracle of the legacy evaluator's tests: each kind of stream node's
// hits computed from their meaning, over the token sequence of the index
// as the object-API server's naive evaluator decodes it (NaiveCorpus: no
// pages, caches, accelerators or seeks):
//   entry      the entry's occurrences in text order
//   or         the children's hits merged by point; a point that several
//              children reach is one hit (the earliest child's)
//   and        the points every child reaches; the first child's hit
//   seq        a run of consecutive words of one thread: an entry child
//              has an occurrence on its word, "_" any word, neg(x) a word
//              on which x has none; "_" and neg take their places from
//              the last entry child (just before or after their
//              neighbour); the hit runs from the first child to the last
//              entry child
//   prod       per occurrence of the last child, each earlier child's last
//              hit before the next child's in the same thread (within the
//              word window, inside the element)
//   bprod      per occurrence of the last child, each earlier child's last
//              hit up to the window's end (or the element's, or the
//              thread's), in the same thread, after the window's (the
//              element's) start, the window spanning all of them
//   scope      the child's hits whose nearest start tag before them opens
//              an element that ends at or after them
//   variable   attribute occurrences whose value is the one the last child
//              of the enclosing prod bound
//   value      hits whose value text is the node's
// Trees are built twice from one description: as real stream nodes in a
// session's pool, and as the oracle's lists.
// Points of different threads are ordered by the oracle's own account of
// where each included entity sits: the corpus's description names the
// file that includes it and the reference there; the entity's thread and
// first word come from the token sequence. Nothing of the thread tree the
// library loads from the index is used, so a fault there shows.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "server/tests/support/naive_eval.h"
#include "vostel/tests/vostel_fixture.h"
#include "vostel/records.h"
#include "vostel/streams.h"

namespace vostel {
class Session;
}  // namespace vostel

namespace vostel::testing {

struct QueryTree {
  StreamKind kind = kStreamEntry;
  std::int32_t entry = -1;  // kStreamEntry
  std::vector<QueryTree> children;
  std::int32_t scope = kScopeNone;  // prod, bprod, scope
  std::int32_t window = 0;
  std::int32_t startTag = -1, endTag = -1;  // element scopes: entries
  std::int32_t variable = 0;
  std::u16string value;

  static QueryTree Entry(std::int32_t e) {
    QueryTree q;
    q.entry = e;
    return q;
  }
  static QueryTree Of(StreamKind k, std::vector<QueryTree> c) {
    QueryTree q;
    q.kind = k;
    q.children = std::move(c);
    return q;
  }
  static QueryTree Any() { return Of(kStreamAnyWord, {}); }
  static QueryTree Neg(QueryTree c) { return Of(kStreamNeg, {std::move(c)}); }
  // prod or bprod within a word window, an element, or a thread.
  static QueryTree Prod(StreamKind k, std::vector<QueryTree> c, std::int32_t window) {
    QueryTree q = Of(k, std::move(c));
    q.scope = window > 0 ? kScopeWordWindow : kScopeNone;
    q.window = window;
    return q;
  }
  static QueryTree InElement(StreamKind k, std::vector<QueryTree> c, std::int32_t start, std::int32_t end) {
    QueryTree q = Of(k, std::move(c));
    q.scope = kScopeElement;
    q.startTag = start;
    q.endTag = end;
    return q;
  }
  static QueryTree Variable(std::int32_t number, QueryTree c) {
    QueryTree q = Of(kStreamVariable, {std::move(c)});
    q.variable = number;
    return q;
  }
  static QueryTree Value(std::u16string v, QueryTree c) {
    QueryTree q = Of(kStreamValueCheck, {std::move(c)});
    q.value = std::move(v);
    return q;
  }
  std::string Describe() const;
};

// The nodes of a tree in the session's pool; null when the pool is full.
StreamNode* BuildNodes(Session& session, const QueryTree& q);

// Where an included entity's thread sits in the thread that includes it:
// the byte offset of its reference and the number of its first word.
struct Inclusion {
  std::int32_t thread = 0, parent = 0;
  std::int64_t offset = 0, word = 0;
};

// The inclusions of the entities the description names (in the order of
// their threads); a failed expectation when the token sequence does not
// show them so.
std::vector<Inclusion> describedInclusions(const server::testing::NaiveCorpus& corpus,
                                           const IndexedCorpus& described);

class LegacyOracle {
 public:
  LegacyOracle(const server::testing::NaiveCorpus& corpus, const IndexedCorpus& described);

  // The records WriteSolution writes for the tree, keeping the hits whose
  // text (document number) passes inClass (every hit when it is empty).
  std::vector<HitRecord> Hits(const QueryTree& q, const std::function<bool(int)>& inClass = {});

 private:
  struct Hit {
    std::int32_t thread = 0, position = 0, word = 0, extent = 0, lastOffset = 0, tokenAfter = 0,
                 wordLength = 0, item = 0;
    std::int64_t location = 0;  // the token the hit's point belongs to
  };
  using Hits_ = std::vector<Hit>;

  Hits_ compute(const QueryTree& q, const Hit* bound);
  const Hits_& entry(std::int32_t e) const;
  Hits_ seq(const QueryTree& q);
  Hits_ prod(const QueryTree& q);
  Hits_ scope(const QueryTree& q);
  // <0, 0, >0 as (ta, a) comes before, with or after (tb, b): offsets, or
  // word numbers when byWord.
  int compare(std::int32_t ta, std::int64_t a, std::int32_t tb, std::int64_t b, bool byWord = false) const;
  // Whether the sub-tree has an occurrence on (thread, word) (seq's word
  // children).
  bool onWord(const Hits_& hits, std::int32_t thread, std::int32_t word) const;
  // The element around a point: start and end tag hits; false for none.
  bool element(const QueryTree& q, std::int32_t thread, std::int32_t position, Hit& start, Hit& end);

  // The last hit of a list (in point order) at or before the point; −1
  // for none. byWord: (thread, word) order.
  std::int64_t lastAtOrBefore(const Hits_& list, std::int32_t thread, std::int32_t key, bool byWord) const;

  const server::testing::NaiveCorpus& corpus_;
  std::vector<Inclusion> inclusions_;
  mutable std::map<std::int32_t, Hits_> entries_;
};

}  // namespace vostel::testing
