// server/tests/support/naive_eval.h
//
// The oracle of the stream tests: a naive evaluator of stream trees over
// the token sequence of an index, decoded whole by the index checker (no
// blocks, caches, accelerators or searches). Each kind's matches are
// computed from their meaning over plain lists:
//   atom     the entry's occurrences (inside the text, when one is given)
//   memory   the records of its entries, any text
//   all      every position, any text; neg  the position, moved past a
//            run of the child's matches whose ordinals are 0, 1, 2, ...
//   or       every child's matches; the earlier child's at equal positions
//   and      the spots (entity and byte offset) where every child matches;
//            the first child's match
//   seq      from each match of the first child, each next part is the
//            next child's nearest match after the previous part's start and
//            must sit on the next word ordinal (−1 sits anywhere), in the
//            first part's entity
//   prod     where a match starts depends on where the search starts (it
//            anchors on the child found furthest away), so the oracle
//            applies that rule itself over the children's plain lists
//   bprod    the last child's matches whose every other child has its
//            nearest earlier match in the same entity, inside the text of
//            the position after the last child's match
//   limit    the child's matches inside the nearest opened instance,
//            within a number of ordinals, or outside every instance
//   idc      the child's matches whose ordinal is the value id
// A find forward gives the match with the smallest start at or after the
// position; backward the greatest start among those whose last part lies
// at or before it. Where a tree leaves the ground these definitions cover
// (an and-child matching twice at one spot, overlapping matches under a
// limit, a negation below anything but or), DomainError() says why, and
// the caller does not compare.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "indexer/store/index_checker.h"
#include "index_core/locs_format.h"
#include "platform/status.h"
#include "server/streams/stream.h"

namespace server::streams {
class StreamContext;
class BoundValueSource;
}  // namespace server::streams

namespace server::testing {

class NaiveCorpus {
 public:
  // Decodes the index in dir; texts start at the occurrences of the
  // corpus-namespace document marker.
  platform::Status Load(const std::filesystem::path& dir);

  std::int64_t Size() const { return static_cast<std::int64_t>(tokens_.size()); }
  const indexer::LocRecord& Token(std::int64_t p) const { return tokens_[static_cast<std::size_t>(p)]; }
  std::int32_t EntryCount() const { return checker_.EntryCount(); }
  std::int32_t KindOf(std::int32_t entry) const { return checker_.Entry(entry).kind; }
  // The key texts: 0 attribute namespace, 1 attribute name, 2 element
  // namespace, 3 element name, 4 key, 5 form.
  const indexer::EntryTexts& KeyOf(std::int32_t entry) const { return keys_[static_cast<std::size_t>(entry)]; }
  // The positions of an entry's occurrences, ascending.
  const std::vector<std::int32_t>& Positions(std::int32_t entry) const {
    return positions_[static_cast<std::size_t>(entry)];
  }
  // The entries of a kind whose key (text 4) is key.
  std::vector<std::int32_t> Entries(std::int32_t kind, std::u16string_view key) const;
  std::int32_t Lookup(std::u16string_view text) const { return checker_.Lookup(text); }

  const std::vector<std::int32_t>& TextStarts() const { return textStarts_; }
  int TextOf(std::int64_t p) const;
  const indexer::IndexChecker& Checker() const { return checker_; }

 private:
  indexer::IndexChecker checker_;
  std::vector<indexer::LocRecord> tokens_;
  std::vector<indexer::EntryTexts> keys_;
  std::vector<std::vector<std::int32_t>> positions_;
  std::vector<std::int32_t> textStarts_;
};

// A stream tree as data, for the oracle and for building the real streams.
struct NaiveQuery {
  enum class Kind { kNull, kAtom, kMem, kAll, kNeg, kOr, kAnd, kSeq, kProd, kBProd, kLimit, kIdc };
  Kind kind = Kind::kNull;
  std::int32_t entry = -1;            // atom
  std::vector<std::int32_t> entries;  // memory: the entries whose occurrences it holds
  std::vector<NaiveQuery> children;   // limit: the child, the opener, the closer
  int mode = 0;                       // limit
  int size = 0;                       // limit, span mode
  std::int32_t value = 0;             // idc: the value's string id

  static NaiveQuery atom(std::int32_t e) { NaiveQuery q; q.kind = Kind::kAtom; q.entry = e; return q; }
  static NaiveQuery of(Kind k, std::vector<NaiveQuery> c) { NaiveQuery q; q.kind = k; q.children = std::move(c); return q; }
  // A readable form for failure messages.
  std::string Describe() const;
};

class NaiveEvaluator {
 public:
  explicit NaiveEvaluator(const NaiveCorpus& corpus) : corpus_(corpus) {}

  std::optional<streams::StreamMatch> Find(const NaiveQuery& q, std::int64_t a, bool forward, int text);
  // The driver's walk: from −1 forward (or from past the last position
  // backward), then from one past (before) each match, while the matches
  // move on.
  std::vector<streams::StreamMatch> Walk(const NaiveQuery& q, bool forward, int text);

  // Why the last tree lies outside what the oracle decides; empty if not.
  const std::string& DomainError() const { return domainError_; }

 private:
  struct Item {
    streams::StreamMatch m;
    std::int64_t lo = 0;  // the position a forward find compares
    std::int64_t hi = 0;  // the position a backward find compares (the last part)
    std::int32_t elementId = -1;
  };
  using Items = std::vector<Item>;

  const Items& items(const NaiveQuery& q, int text);
  Items compute(const NaiveQuery& q, int text);
  std::optional<streams::StreamMatch> findProd(const NaiveQuery& q, std::int64_t a, bool forward, int text);
  bool passes(const NaiveQuery& q, const streams::StreamMatch& m, int text);
  static std::optional<Item> pick(const Items& list, std::int64_t a, bool forward);
  Item tokenItem(std::int64_t p, std::int32_t ordinal) const;
  void outOfDomain(const std::string& why) {
    if (domainError_.empty()) domainError_ = why;
  }

  const NaiveCorpus& corpus_;
  std::map<std::pair<const NaiveQuery*, int>, Items> cache_;
  std::string domainError_;
};

// The real streams of a tree. Null for kNull.
std::unique_ptr<streams::CStream> buildStreams(streams::StreamContext& context,
                                               const std::shared_ptr<streams::IdTable>& ids,
                                               const NaiveQuery& q);

// Walks a real stream as NaiveEvaluator::Walk does.
std::vector<streams::StreamMatch> walkStream(streams::CStream& s, std::int64_t positions, bool forward, int text);

}  // namespace server::testing
