// server/direct_solve.cpp
#include "server/direct_solve.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "index_core/boot_report.h"
#include "index_core/index_readers.h"
#include "platform/workers.h"
#include "server/nuvro_error.h"
#include "server/shared_blocks.h"
#include "server/streams/atom_stream.h"
#include "server/streams/or_stream.h"
#include "server/streams/seq_stream.h"
#include "server/streams/stream_context.h"

namespace server {

namespace {

// The entries of a word or a union of words; words only when `words`.
bool unionOf(const streams::CStream* s, bool words, std::vector<std::int32_t>& entries) {
  if (const auto* atom = dynamic_cast<const streams::CAtomStream*>(s)) {
    if (words && atom->Kind() != 0) return false;
    entries.push_back(atom->Entry());
    return true;
  }
  if (const auto* any = dynamic_cast<const streams::COrStream*>(s)) {
    for (std::size_t i = 0; i < any->ChildCount(); ++i)
      if (any->Child(i) != nullptr && !unionOf(any->Child(i), words, entries)) return false;
    return true;
  }
  return false;
}

// Sorted and each once: an entry named twice matches its positions once.
void settle(std::vector<std::int32_t>& entries) {
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
}

// Records [first, end) of one entry's occurrence list.
struct ListRange {
  std::int64_t first = 0;
  std::int64_t end = 0;
};

// The occurrence lists of the given entries.
std::vector<ListRange> rangesOf(index::IndexReaders& readers, const std::vector<std::int32_t>& entries) {
  std::vector<ListRange> out;
  for (std::int32_t n : entries) {
    const index::DictEntry e = readers.dictionary.Entry(n);
    out.push_back({e.first, static_cast<std::int64_t>(e.first) + e.frequency});
  }
  return out;
}

// Reads occurrence records through the block cache, a pin per list.
class CachedRecords {
 public:
  using Held = index::COccurrenceReader::Pin;
  explicit CachedRecords(index::COccurrenceReader& occurrences) : occurrences_(occurrences) {}
  void Begin(Held& held, std::int64_t end) { held.limit = end; }
  indexer::LocRecord Record(Held& held, std::int64_t i) { return occurrences_.Occurrence(i, held); }
  std::int32_t Value(Held& held, std::int64_t i) { return occurrences_.ValueAt(i, held); }

 private:
  index::COccurrenceReader& occurrences_;
};

// The occurrences of a set of entries in position order: one walk per
// entry's list, merged; Records reads them (CachedRecords, or a piece's
// PieceRecords).
template <typename Records>
class UnionCursor {
 public:
  UnionCursor(Records& records, const std::vector<ListRange>& ranges) : records_(&records) {
    for (const ListRange& r : ranges) {
      if (r.first >= r.end) continue;
      List l;
      l.next = r.first;
      l.end = r.end;
      records_->Begin(l.held, l.end);
      l.record = records_->Record(l.held, l.next);
      lists_.push_back(l);
      total_ += r.end - r.first;
    }
    pick();
  }

  std::int64_t Total() const { return total_; }
  bool Done() const { return current_ == lists_.size(); }
  // Precondition: !Done().
  const indexer::LocRecord& Current() const { return lists_[current_].record; }
  void Next() {
    List& l = lists_[current_];
    if (++l.next == l.end) {
      l.done = true;
      pick();
      return;
    }
    l.record = records_->Record(l.held, l.next);
    if (l.record.location > runnerUp_) pick();
  }
  // Moves on to the first occurrence whose value (word ordinal) is at
  // least x; false when there is none.
  bool SeekValue(std::int64_t x) {
    for (List& l : lists_) seek(l, x);
    pick();
    return !Done();
  }

 private:
  struct List {
    std::int64_t next = 0;  // the record in `record`
    std::int64_t end = 0;
    bool done = false;
    typename Records::Held held;
    indexer::LocRecord record;
  };

  // The list at the lowest position, and the position of the next lowest.
  void pick() {
    current_ = lists_.size();
    runnerUp_ = INT32_MAX;
    for (std::size_t i = 0; i < lists_.size(); ++i) {
      if (lists_[i].done) continue;
      if (current_ == lists_.size() || lists_[i].record.location < lists_[current_].record.location) {
        if (current_ != lists_.size()) runnerUp_ = lists_[current_].record.location;
        current_ = i;
      } else {
        runnerUp_ = std::min(runnerUp_, lists_[i].record.location);
      }
    }
  }

  // Gallops from the list's record to the first whose value is at least x.
  void seek(List& l, std::int64_t x) {
    if (l.done || l.record.value >= x) return;
    std::int64_t lo = l.next, hi = l.next;  // value(lo) < x; the answer lies in (lo, hi]
    for (std::int64_t step = 1;; step *= 2) {
      hi = lo + step;
      if (hi >= l.end) {
        hi = l.end;
        break;
      }
      if (records_->Value(l.held, hi) >= x) break;
      lo = hi;
    }
    while (hi - lo > 1) {
      const std::int64_t mid = lo + (hi - lo) / 2;
      if (records_->Value(l.held, mid) >= x)
        hi = mid;
      else
        lo = mid;
    }
    if (hi >= l.end) {
      l.done = true;
      return;
    }
    l.next = hi;
    l.record = records_->Record(l.held, hi);
  }

  Records* records_;
  std::vector<List> lists_;
  std::size_t current_ = 0;
  std::int32_t runnerUp_ = INT32_MAX;
  std::int64_t total_ = 0;
};

// The part of a phrase that leads: the rarest, the first of equals.
std::size_t leaderOf(const std::vector<std::int64_t>& totals) {
  std::size_t r = 0;
  for (std::size_t j = 1; j < totals.size(); ++j)
    if (totals[j] < totals[r]) r = j;
  return r;
}

// Calls emit with the hits of a phrase whose parts are walked by the
// cursors, led by part r: the words at ordinals o, o + 1, ... belong to
// parts 0, 1, ... and lie in one entity. Each part that finds no word of
// its own at its ordinal tells the leader where to go on.
template <typename Cursor, typename Emit, typename Poll>
void leapfrog(std::vector<Cursor>& parts, std::size_t lead, Emit&& emit, Poll&& poll) {
  const std::int64_t k = static_cast<std::int64_t>(parts.size());
  const std::int64_t r = static_cast<std::int64_t>(lead);
  Cursor& leader = parts[lead];
  for (std::uint32_t steps = 1; !leader.Done(); ++steps) {
    if (steps % streams::StreamContext::kPollInterval == 0) poll();
    const indexer::LocRecord at = leader.Current();
    const std::int64_t o = static_cast<std::int64_t>(at.value) - r;  // the first word's ordinal
    std::int64_t goOn = -1;  // a later ordinal for the leader, when a part showed one
    bool all = o >= 0;
    for (std::int64_t j = 0; j < k && all; ++j) {
      if (j == r) continue;
      Cursor& part = parts[static_cast<std::size_t>(j)];
      // Nothing of this part from here on: no later phrase either.
      if (!part.SeekValue(o + j)) return;
      const indexer::LocRecord& m = part.Current();
      if (m.value != o + j) {
        goOn = static_cast<std::int64_t>(m.value) - j + r;
        all = false;
      } else if (m.entity != at.entity) {
        all = false;
      }
    }
    if (all) {
      const indexer::LocRecord& first = parts.front().Current();
      const indexer::LocRecord& last = parts.back().Current();
      emit(HitRecord{first.entity, last.location + 1 - first.location, first.offset,
                     last.offset + last.length - first.offset, first.value, first.location, 0});
    }
    if (goOn > at.value)
      leader.SeekValue(goOn);
    else
      leader.Next();
  }
}

}  // namespace

bool directQueryOf(const streams::CStream* root, DirectQuery& query) {
  query.parts.clear();
  std::vector<std::int32_t> entries;
  if (unionOf(root, false, entries)) {
    settle(entries);
    query.parts.push_back(std::move(entries));
    return true;
  }
  const auto* seq = dynamic_cast<const streams::CSeqStream*>(root);
  if (seq == nullptr || seq->ChildCount() < 2) return false;
  for (std::size_t i = 0; i < seq->ChildCount(); ++i) {
    std::vector<std::int32_t> part;
    if (seq->Child(i) == nullptr || !unionOf(seq->Child(i), true, part)) return false;
    settle(part);
    query.parts.push_back(std::move(part));
  }
  return true;
}

void solveDirect(const DirectQuery& query, index::IndexReaders& readers,
                 const std::function<void(const HitRecord&)>& emit, const std::function<void()>& poll) {
  CachedRecords records(readers.occurrences);
  if (query.parts.size() == 1) {
    for (UnionCursor<CachedRecords> c(records, rangesOf(readers, query.parts[0])); !c.Done(); c.Next()) {
      const indexer::LocRecord& r = c.Current();
      emit(HitRecord{r.entity, 1, r.offset, r.length, r.value, r.location, 0});
    }
    return;
  }
  std::vector<UnionCursor<CachedRecords>> parts;
  parts.reserve(query.parts.size());
  std::vector<std::int64_t> totals;
  for (const auto& entries : query.parts) {
    parts.emplace_back(records, rangesOf(readers, entries));
    totals.push_back(parts.back().Total());
  }
  leapfrog(parts, leaderOf(totals), emit, poll);
}

namespace {

// Encodes hits into a piece as solution records, counting their texts as
// the solution's sink does.
class PieceBuilder {
 public:
  // Room for `hits` hits (those of a piece of occurrences), or for none
  // yet: AddHit makes more room as it needs.
  PieceBuilder(const std::vector<std::int32_t>& starts, HitPiece& piece, std::size_t hits)
      : piece_(piece), texts_(starts, piece) {
    room(hits);
    piece.texts = 0;
    piece.firstText = piece.lastText = -1;
    begin_ = out_ = piece.records.data();
    end_ = begin_ + piece.records.size();
  }
  void Add(const indexer::LocRecord& r) {
    indexer::putI32(out_, r.entity);
    indexer::putI32(out_ + 4, 1);
    indexer::putI32(out_ + 8, r.offset);
    indexer::putI32(out_ + 12, r.length);
    indexer::putI32(out_ + 16, r.value);
    indexer::putI32(out_ + 20, r.location);
    indexer::putI32(out_ + 24, 0);
    out_ += kHitRecordSize;
    texts_.Count(r.location);
  }
  // The same for a record of a little-endian nvdblocs as it lies there.
  void AddLittle(const unsigned char* r) {
    static constexpr unsigned char kOne[4] = {1, 0, 0, 0};
    static constexpr unsigned char kZero[4] = {0, 0, 0, 0};
    std::memcpy(out_, r, 4);           // entity
    std::memcpy(out_ + 4, kOne, 4);    // span
    std::memcpy(out_ + 8, r + 8, 8);   // byte offset and length
    std::memcpy(out_ + 16, r + 4, 4);  // ordinal (the value)
    std::memcpy(out_ + 20, r + 20, 4); // position (the location)
    std::memcpy(out_ + 24, kZero, 4);
    out_ += kHitRecordSize;
    texts_.Count(indexer::getI32(r + 20));
  }
  // Any hit, with room made for it when there is none left.
  void AddHit(const HitRecord& h) {
    if (out_ == end_) {
      // A piece of a phrase is kept as it is by the record store: room
      // doubles from a little (not whole megabytes, whose pages would be
      // faulted in for a few hits each).
      const std::size_t used = Hits();
      piece_.records.resize(std::max<std::size_t>(1024, 2 * used) * kHitRecordSize);
      begin_ = piece_.records.data();
      out_ = begin_ + used * kHitRecordSize;
      end_ = begin_ + piece_.records.size();
    }
    encodeHitRecord(h, out_);
    out_ += kHitRecordSize;
    texts_.Count(h.position);
  }
  std::size_t Hits() const { return static_cast<std::size_t>(out_ - begin_) / kHitRecordSize; }
  // The piece holds the hits added.
  void Finish() {
    piece_.hits = Hits();
    piece_.records.resize(piece_.hits * kHitRecordSize);
  }

 private:
  // Room for `hits` hits, in whole megabytes, so that the buffers of
  // pieces of other sizes come back from the block pool instead of new
  // memory.
  void room(std::size_t hits) {
    constexpr std::size_t kStep = std::size_t{1} << 20;
    const std::size_t bytes = hits * kHitRecordSize;
    if (piece_.records.capacity() < bytes) {
      piece_.records = platform::BlockBytes();
      piece_.records.reserve((bytes + kStep - 1) / kStep * kStep);
    }
    piece_.records.resize(bytes);
  }

  HitPiece& piece_;
  unsigned char* begin_ = nullptr;
  unsigned char* out_ = nullptr;
  unsigned char* end_ = nullptr;
  PieceTexts texts_;
};

// Merges the records [from[e], to[e]) of each entry e in position order
// into piece; record(e, i) reads record i of entry e's list.
template <typename Record>
void mergePiece(const std::vector<std::int64_t>& from, const std::vector<std::int64_t>& to,
                const std::vector<std::int32_t>& starts, Record record, HitPiece& piece) {
  const std::size_t k = from.size();
  std::size_t hits = 0;
  for (std::size_t e = 0; e < k; ++e) hits += static_cast<std::size_t>(to[e] - from[e]);
  PieceBuilder out(starts, piece, hits);
  if (k == 1) {
    for (std::int64_t i = from[0]; i < to[0]; ++i) out.Add(record(0, i));
    out.Finish();
    return;
  }
  std::vector<std::int64_t> at(from);
  std::vector<indexer::LocRecord> head(k);
  for (std::size_t e = 0; e < k; ++e)
    if (at[e] < to[e]) head[e] = record(e, at[e]);
  for (std::size_t n = 0; n < hits; ++n) {
    std::size_t best = k;
    for (std::size_t e = 0; e < k; ++e)
      if (at[e] < to[e] && (best == k || head[e].location < head[best].location)) best = e;
    out.Add(head[best]);
    if (++at[best] < to[best]) head[best] = record(best, at[best]);
  }
  out.Finish();
}

// Hits per piece: about an occurrence block's worth. Process-wide and
// atomic: set by a test between queries, read by every query of every
// server.
constexpr std::int64_t kPieceHits = 30000;
std::atomic<std::int64_t> testPieceHits{0};
std::int64_t pieceHitsNow() {
  const std::int64_t t = testPieceHits.load(std::memory_order_relaxed);
  return t > 0 ? t : kPieceHits;
}
// Queries solved in pieces so far.
std::atomic<std::uint64_t> solvedInPieces{0};
// Queries of more entries than this are solved on one thread.
constexpr std::size_t kMostPieceEntries = 64;

// The occurrence lists of some entries cut into pieces at text starts.
struct PieceLists {
  std::vector<index::DictEntry> entries;
  std::vector<std::size_t> cut;  // the text each piece after the first begins with
  // Piece c holds records [bounds[c][e], bounds[c + 1][e]) of entry e:
  // the first piece everything before its end, the last everything after
  // its start.
  std::vector<std::vector<std::int64_t>> bounds;

  std::size_t Pieces() const { return cut.size(); }
  std::int32_t FirstOf(std::size_t e) const { return static_cast<std::int32_t>(entries[e].first); }
  std::int32_t EndOf(std::size_t e) const {
    return static_cast<std::int32_t>(entries[e].first + entries[e].frequency);
  }
};

// Cuts the lists of the given entries (each once, none without
// occurrences) at the text starts after about pieceHits records of the
// entries marked in `counted`. Where each text's occurrences begin comes
// from an entry's accelerator row; an entry too rare to have one is read
// through the cache instead. False when the counted records are too few
// to share.
bool cutAtTexts(index::IndexReaders& readers, const std::vector<index::DictEntry>& entries,
                const std::vector<bool>& counted, const std::vector<std::int32_t>& starts, PieceLists& lists) {
  const std::int64_t pieceHits = pieceHitsNow();
  const index::CAccelReader& accel = readers.accelerators;
  const std::size_t texts = starts.size();
  if (texts < 2 || static_cast<std::size_t>(accel.Width()) != texts) return false;
  std::int64_t total = 0;
  for (std::size_t e = 0; e < entries.size(); ++e)
    if (counted[e]) total += entries[e].frequency;
  if (total < 2 * pieceHits) return false;
  lists.entries = entries;
  const std::size_t k = entries.size();
  // The first occurrence in or after each text, of each entry without a row.
  std::vector<std::vector<std::int32_t>> found(k);
  for (std::size_t e = 0; e < k; ++e) {
    if (entries[e].accelerator > 0 && entries[e].accelerator <= accel.Rows()) continue;
    index::COccurrenceReader::Pin pin;
    pin.limit = lists.EndOf(e);
    std::int32_t i = lists.FirstOf(e);
    found[e].resize(texts);
    for (std::size_t t = 0; t < texts; ++t) {
      while (i < lists.EndOf(e) && readers.occurrences.LocationAt(i, pin) < starts[t]) ++i;
      found[e][t] = i;
    }
  }
  auto startInText = [&](std::size_t e, std::size_t t) -> std::int64_t {
    if (!found[e].empty()) return found[e][t];
    return accel.RangeStart(entries[e].accelerator - 1, static_cast<std::int64_t>(t), lists.FirstOf(e),
                            lists.EndOf(e));
  };
  lists.cut.assign(1, 0);
  lists.bounds.clear();
  std::vector<std::int64_t> row(k);
  for (std::size_t e = 0; e < k; ++e) row[e] = lists.FirstOf(e);
  lists.bounds.push_back(row);
  std::int64_t before = 0;
  for (std::size_t t = 1; t < texts; ++t) {
    std::int64_t records = 0;
    for (std::size_t e = 0; e < k; ++e)
      if (counted[e]) records += startInText(e, t) - lists.FirstOf(e);
    if (records - before < pieceHits) continue;
    for (std::size_t e = 0; e < k; ++e) row[e] = startInText(e, t);
    lists.cut.push_back(t);
    lists.bounds.push_back(row);
    before = records;
  }
  for (std::size_t e = 0; e < k; ++e) row[e] = lists.EndOf(e);
  lists.bounds.push_back(row);
  return lists.Pieces() >= 2;
}

static_assert(sizeof(indexer::LocRecord) == indexer::kLocRecordSize, "a record's fields as they lie");

// What a piece reads occurrence records through: the blocks all pieces
// share (shared_blocks.h), a held block per list so that reading on in it
// costs no division.
class PieceRecords {
 public:
  struct Held {
    std::int64_t first = 0;  // records [first, end) are in data
    std::int64_t end = 0;
    const unsigned char* data = nullptr;
  };
  PieceRecords(const index::COccurrenceReader& occurrences, streams::PieceBlocks& blocks)
      : occurrences_(occurrences),
        blocks_(blocks),
        perBlock_(occurrences.RecordsPerBlock()),
        order_(occurrences.Order()),
        little_(std::endian::native == std::endian::little && order_ == indexer::ByteOrder::kLittle) {}

  // The bytes of block b; throws when it cannot be read.
  const unsigned char* Block(std::int32_t b) { return blocks_.Block(b); }
  const unsigned char* Bytes(Held& held, std::int64_t i) {
    if (i < held.first || i >= held.end) {
      const std::int32_t b = static_cast<std::int32_t>(i / perBlock_);
      held.data = Block(b);
      held.first = static_cast<std::int64_t>(b) * perBlock_;
      held.end = held.first + occurrences_.RecordsIn(b);
    }
    return held.data + static_cast<std::size_t>(i - held.first) * indexer::kLocRecordSize;
  }
  void Begin(Held&, std::int64_t) {}
  // Little-endian records on a little-endian machine are their fields as
  // they lie (the walk of a phrase reads a record or a value at every step).
  indexer::LocRecord Record(Held& held, std::int64_t i) {
    const unsigned char* p = Bytes(held, i);
    if (little_) {
      indexer::LocRecord r;
      std::memcpy(&r, p, sizeof r);
      return r;
    }
    return indexer::decodeLocRecord(p, order_);
  }
  std::int32_t Value(Held& held, std::int64_t i) {
    const unsigned char* p = Bytes(held, i) + 4;
    if (little_) {
      std::int32_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    return indexer::getI32(p, order_);
  }
  // Record i of any list.
  indexer::LocRecord Record(std::int64_t i) { return Record(any_, i); }

 private:
  const index::COccurrenceReader& occurrences_;
  streams::PieceBlocks& blocks_;
  const std::int64_t perBlock_;
  const indexer::ByteOrder order_;
  const bool little_;
  Held any_;
};

// Makes piece c into out; false when it finds that it is not sound.
// Throws when its blocks cannot be read.
using MakePiece = std::function<bool(std::size_t c, PieceRecords& records, HitPiece& out)>;

// The first and the last piece that may read each block of the file (no
// piece: SIZE_MAX and 0): the blocks of each list's records in the piece,
// the record before them, and the first record, which the piece's check
// reads.
void listBlockUses(const index::COccurrenceReader& occurrences, const PieceLists& lists,
                   std::vector<std::size_t>& firstUse, std::vector<std::size_t>& lastUse) {
  const auto& bounds = lists.bounds;
  const std::size_t fileBlocks =
      static_cast<std::size_t>(occurrences.BlockOf(std::max<std::int64_t>(occurrences.Count() - 1, 0))) + 1;
  firstUse.assign(fileBlocks, SIZE_MAX);
  lastUse.assign(fileBlocks, 0);
  for (std::size_t c = 0; c < lists.Pieces(); ++c)
    for (std::size_t e = 0; e < lists.entries.size(); ++e) {
      const std::int64_t from = bounds[c][e] - (c > 0 && bounds[c][e] > lists.FirstOf(e) ? 1 : 0);
      const std::int64_t to = std::max(bounds[c + 1][e], bounds[c][e] + 1);  // the check reads the first record
      if (from >= lists.EndOf(e)) continue;
      for (std::int32_t b = occurrences.BlockOf(from);
           b <= occurrences.BlockOf(std::min<std::int64_t>(to, lists.EndOf(e)) - 1); ++b) {
        const std::size_t i = static_cast<std::size_t>(b);
        firstUse[i] = std::min(firstUse[i], c);
        lastUse[i] = c;
      }
    }
}

// Whether the accelerator rows told the truth about where piece c begins:
// in every list, the record before the piece's bound lies before the
// piece's first text, and the record at the bound in it or after it. The
// first piece begins with the lists.
bool beginsWhereTold(const PieceLists& lists, PieceRecords& records, const std::vector<std::int32_t>& starts,
                     std::size_t c) {
  if (c == 0) return true;
  const std::int64_t begin = starts[lists.cut[c]];
  for (std::size_t e = 0; e < lists.entries.size(); ++e) {
    const std::int64_t i = lists.bounds[c][e];
    if (i > lists.FirstOf(e) && records.Record(i - 1).location >= begin) return false;
    if (i < lists.EndOf(e) && records.Record(i).location < begin) return false;
  }
  return true;
}

// Makes the pieces of lists on up to platform::workerCount() threads
// (each after the first once it has checked that the accelerator rows
// told the truth about where it begins) and hands them to take in order
// on the caller's thread. A piece is handed on once the piece after it
// proved where it begins; from the first piece that cannot be handed on,
// rest(c) is called to make what is left through the cache instead.
void runPieces(index::COccurrenceReader& occurrences, const PieceLists& lists, const std::vector<std::int32_t>& starts,
               const MakePiece& makePiece, const std::function<void(HitPiece&)>& take,
               const std::function<void(std::size_t)>& rest) {
  const std::size_t pieces = lists.Pieces();
  const std::size_t k = lists.entries.size();

  // The blocks of a piece that no thread has yet asked for are inflated by
  // a thread that would wait for another, in the order of their first use.
  std::vector<std::size_t> firstUse, lastUse;
  listBlockUses(occurrences, lists, firstUse, lastUse);
  std::vector<std::pair<std::int32_t, std::size_t>> plan = plannedBlocks(occurrences, firstUse, lastUse);
  const std::size_t threads = std::min<std::size_t>(platform::workerCount(), pieces);
  // Buffers for what the threads read at once; or, when the cache has
  // room for every block the pieces inflate, one for each, kept for the
  // cache afterwards (a server's next query over the same lists reads
  // them there).
  const std::size_t fewest = std::max<std::size_t>(16, std::min<std::size_t>(threads, 8) * (k + 2));
  const bool keep = plan.size() <= occurrences.Cache().SlotCount();
  SharedBlocks blocks(occurrences, keep ? std::max(fewest, plan.size()) : fewest);
  blocks.Plan(std::move(plan), std::move(lastUse));

  // Piece c is made by whoever claims it first: a thread, or the caller
  // when it needs the piece and no thread took it (so that it also goes on
  // without threads). A piece is sound when its blocks could be read, the
  // accelerator rows told the truth about where it begins, and makePiece
  // found it so.
  enum class State { kPending, kReady, kFailed };
  const std::size_t window = threads + 3;
  std::vector<HitPiece> slots(std::min(window, pieces));
  std::vector<State> state(pieces, State::kPending);
  std::mutex mutex;
  std::condition_variable changed;  // a piece was made or handed on
  std::size_t next = 0;             // the next piece to claim; guarded by mutex
  std::size_t made = 0;             // pieces made one after the other from the first; guarded by mutex
  std::size_t consumed = 0;         // pieces handed to take; guarded by mutex
  bool stop = false;                // guarded by mutex
  // Records piece c as made; with mutex held.
  auto settle = [&](std::size_t c, bool sound) {
    state[c] = sound ? State::kReady : State::kFailed;
    while (made < pieces && state[made] != State::kPending) ++made;
    blocks.Made(made);
    changed.notify_all();
  };

  auto make = [&](std::size_t c, std::unique_ptr<index::BlockInflater>& inflater) {
    bool sound = false;
    // Damage or no memory: the caller reads the piece again through the
    // cache, and fails as it would.
    (void)runAhead([&] {
      const index::PlainReadErrors dropped;
      PieceHolder held(blocks, inflater);
      PieceRecords records(occurrences, held);
      sound = beginsWhereTold(lists, records, starts, c) && makePiece(c, records, slots[c % slots.size()]);
    });
    return sound;
  };
  auto work = [&] {
    std::unique_ptr<index::BlockInflater> inflater;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stop || next >= pieces || next < consumed + slots.size(); });
      if (stop || next >= pieces) return;
      const std::size_t c = next++;
      blocks.Claimed(next);
      lock.unlock();
      const bool sound = make(c, inflater);
      lock.lock();
      settle(c, sound);
    }
  };
  // The caller makes what threads the system refused would have.
  platform::HelperThreads helpers(mutex, changed, stop);
  helpers.Start(threads, work);

  std::unique_ptr<index::BlockInflater> inflater;
  // Waits for piece c, making it here when no thread took it.
  auto await = [&](std::size_t c) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      if (next != c) {
        changed.wait(lock, [&] { return state[c] != State::kPending; });
        return state[c];
      }
      ++next;
      blocks.Claimed(next);
    }
    const bool sound = make(c, inflater);
    std::lock_guard<std::mutex> lock(mutex);
    settle(c, sound);
    return state[c];
  };
  // Piece c is handed on once the piece after it proved where it begins,
  // so that everything handed on is sound.
  std::size_t c = 0;
  for (; c < pieces; ++c) {
    if (await(c) != State::kReady) break;
    if (c + 1 < pieces && await(c + 1) != State::kReady) break;
    take(slots[c % slots.size()]);
    std::lock_guard<std::mutex> lock(mutex);
    consumed = c + 1;
    changed.notify_all();
  }
  ++solvedInPieces;
  helpers.Stop();
  if (c == pieces) {
    // The cache takes the blocks, as if they had been read through it.
    blocks.GiveToCache(occurrences);
    return;
  }
  // What could not be made on the threads is read through the cache, once
  // no thread reads the blocks it holds, from the start of piece c (which
  // is sound: the first piece begins with the lists, and the others were
  // proved by the pieces after them).
  rest(c);
}

// The query's entries that have occurrences, each once.
std::vector<index::DictEntry> entriesOf(index::IndexReaders& readers, std::vector<std::int32_t> numbers,
                                        std::vector<std::int32_t>& kept) {
  settle(numbers);
  std::vector<index::DictEntry> out;
  kept.clear();
  for (std::int32_t n : numbers) {
    const index::DictEntry e = readers.dictionary.Entry(n);
    if (e.frequency <= 0) continue;
    out.push_back(e);
    kept.push_back(n);
  }
  return out;
}

bool solveUnionInPieces(const DirectQuery& query, index::IndexReaders& readers,
                        const std::vector<std::int32_t>& starts, const std::function<void(HitPiece&)>& take) {
  if (query.parts[0].size() > kMostPieceEntries) return false;
  const std::int64_t pieceHits = pieceHitsNow();
  index::COccurrenceReader& occurrences = readers.occurrences;
  std::vector<std::int32_t> kept;
  PieceLists lists;
  const std::vector<index::DictEntry> entries = entriesOf(readers, query.parts[0], kept);
  if (!cutAtTexts(readers, entries, std::vector<bool>(entries.size(), true), starts, lists)) return false;
  const std::size_t k = entries.size();
  const std::int64_t perBlock = occurrences.RecordsPerBlock();
  const indexer::ByteOrder order = occurrences.Order();

  auto makePiece = [&](std::size_t c, PieceRecords& records, HitPiece& out) {
    const auto& bounds = lists.bounds;
    if (order != indexer::ByteOrder::kLittle) {
      std::vector<PieceRecords::Held> held(k);
      mergePiece(bounds[c], bounds[c + 1], starts,
                 [&](std::size_t e, std::int64_t i) { return records.Record(held[e], i); }, out);
      return true;
    }
    // Little-endian records are copied field by field as they lie in the
    // blocks: each list is a run of records inside the block held now,
    // refilled from the next block when it ends.
    struct Run {
      const unsigned char* p = nullptr;
      const unsigned char* end = nullptr;
      std::int64_t next = 0;  // the record after end
      std::int64_t to = 0;
    };
    auto refill = [&](Run& r) {
      if (r.next >= r.to) return false;
      const std::int32_t b = static_cast<std::int32_t>(r.next / perBlock);
      const unsigned char* data = records.Block(b);
      const std::int64_t base = static_cast<std::int64_t>(b) * perBlock;
      const std::int64_t stop = std::min<std::int64_t>(r.to, base + occurrences.RecordsIn(b));
      r.p = data + static_cast<std::size_t>(r.next - base) * indexer::kLocRecordSize;
      r.end = data + static_cast<std::size_t>(stop - base) * indexer::kLocRecordSize;
      r.next = stop;
      return true;
    };
    std::size_t hits = 0;
    std::vector<Run> runs;
    for (std::size_t e = 0; e < k; ++e) {
      Run r;
      r.next = bounds[c][e];
      r.to = bounds[c + 1][e];
      hits += static_cast<std::size_t>(r.to - r.next);
      if (refill(r)) runs.push_back(r);
    }
    PieceBuilder built(starts, out, hits);
    constexpr std::size_t kAt = 20;  // the location field
    while (runs.size() > 1) {
      std::size_t best = 0;
      std::int32_t low = indexer::getI32(runs[0].p + kAt);
      for (std::size_t j = 1; j < runs.size(); ++j) {
        const std::int32_t l = indexer::getI32(runs[j].p + kAt);
        if (l < low) {
          low = l;
          best = j;
        }
      }
      Run& r = runs[best];
      built.AddLittle(r.p);
      r.p += indexer::kLocRecordSize;
      if (r.p == r.end && !refill(r)) runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(best));
    }
    if (!runs.empty()) {
      Run& r = runs[0];
      do {
        for (const unsigned char* q = r.p; q < r.end; q += indexer::kLocRecordSize) built.AddLittle(q);
      } while (refill(r));
    }
    built.Finish();
    return true;
  };

  auto rest = [&](std::size_t c) {
    std::vector<index::COccurrenceReader::Pin> pins(k);
    for (std::size_t e = 0; e < k; ++e) pins[e].limit = lists.EndOf(e);
    std::vector<std::int64_t> from = lists.bounds[c], to(k);
    HitPiece piece;
    for (;;) {
      // A piece of about pieceHits hits at a time.
      std::int64_t left = 0;
      for (std::size_t e = 0; e < k; ++e) left += lists.EndOf(e) - from[e];
      if (left == 0) break;
      // The records of each list before the pieceHits-th lowest position
      // would take a merge to find; a whole piece's worth of positions is
      // taken instead: everything up to the position of the first list's
      // pieceHits-th record (or all that is left).
      std::int64_t limit = INT64_MAX;
      for (std::size_t e = 0; e < k; ++e)
        if (lists.EndOf(e) - from[e] > pieceHits) {
          limit = occurrences.Occurrence(from[e] + pieceHits, pins[e]).location;
          break;
        }
      for (std::size_t e = 0; e < k; ++e) {
        std::int64_t lo = from[e], hi = lists.EndOf(e);
        while (lo < hi) {
          const std::int64_t mid = lo + (hi - lo) / 2;
          if (occurrences.LocationAt(mid, pins[e]) < limit) lo = mid + 1;
          else hi = mid;
        }
        to[e] = lo;
      }
      mergePiece(from, to, starts, [&](std::size_t e, std::int64_t i) { return occurrences.Occurrence(i, pins[e]); },
                 piece);
      take(piece);
      from = to;
    }
  };
  runPieces(occurrences, lists, starts, makePiece, take, rest);
  return true;
}

bool solvePhraseInPieces(const DirectQuery& query, index::IndexReaders& readers,
                         const std::vector<std::int32_t>& starts, const std::function<void(HitPiece&)>& take) {
  // Every entry of the phrase once, and each part's entries among them.
  const std::int64_t pieceHits = pieceHitsNow();
  std::vector<std::int32_t> numbers;
  for (const auto& part : query.parts) numbers.insert(numbers.end(), part.begin(), part.end());
  std::vector<std::int32_t> kept;
  const std::vector<index::DictEntry> entries = entriesOf(readers, numbers, kept);
  if (entries.size() > kMostPieceEntries) return false;
  const std::size_t k = query.parts.size();
  std::vector<std::vector<std::size_t>> partEntries(k);
  std::vector<std::int64_t> totals(k, 0);
  for (std::size_t j = 0; j < k; ++j) {
    for (std::int32_t n : query.parts[j]) {
      const auto at = std::lower_bound(kept.begin(), kept.end(), n);
      if (at == kept.end() || *at != n) continue;  // no occurrences
      const std::size_t e = static_cast<std::size_t>(at - kept.begin());
      partEntries[j].push_back(e);
      totals[j] += entries[e].frequency;
    }
    if (totals[j] == 0) return false;  // no hits: nothing to share
  }
  // The pieces hold about as many of the leader's records each.
  const std::size_t lead = leaderOf(totals);
  std::vector<bool> counted(entries.size(), false);
  for (std::size_t e : partEntries[lead]) counted[e] = true;
  PieceLists lists;
  if (!cutAtTexts(readers, entries, counted, starts, lists)) return false;
  const auto& bounds = lists.bounds;

  auto makePiece = [&](std::size_t c, PieceRecords& records, HitPiece& out) {
    if (c > 0) {
      // No phrase runs from the text before into the piece (the texts'
      // entities tell them apart, so none should): one that did would
      // hold a word of part j as the last before the piece, and one of
      // part j + 1 as the first in it, at the next ordinal in its entity.
      for (std::size_t j = 0; j + 1 < k; ++j)
        for (std::size_t e : partEntries[j]) {
          if (bounds[c][e] == lists.FirstOf(e)) continue;
          const indexer::LocRecord before = records.Record(bounds[c][e] - 1);
          for (std::size_t f : partEntries[j + 1]) {
            if (bounds[c][f] == lists.EndOf(f)) continue;
            const indexer::LocRecord after = records.Record(bounds[c][f]);
            if (after.value == static_cast<std::int64_t>(before.value) + 1 && after.entity == before.entity)
              return false;
          }
        }
    }
    std::vector<UnionCursor<PieceRecords>> parts;
    parts.reserve(k);
    for (std::size_t j = 0; j < k; ++j) {
      std::vector<ListRange> ranges;
      for (std::size_t e : partEntries[j]) ranges.push_back({bounds[c][e], bounds[c + 1][e]});
      parts.emplace_back(records, ranges);
    }
    PieceBuilder built(starts, out, 0);
    leapfrog(parts, lead, [&](const HitRecord& h) { built.AddHit(h); }, [] {});
    built.Finish();
    return true;
  };

  auto rest = [&](std::size_t c) {
    CachedRecords cached(readers.occurrences);
    std::vector<UnionCursor<CachedRecords>> parts;
    parts.reserve(k);
    for (std::size_t j = 0; j < k; ++j) {
      std::vector<ListRange> ranges;
      for (std::size_t e : partEntries[j]) ranges.push_back({bounds[c][e], lists.EndOf(e)});
      parts.emplace_back(cached, ranges);
    }
    HitPiece piece;
    std::unique_ptr<PieceBuilder> built = std::make_unique<PieceBuilder>(starts, piece, 0);
    leapfrog(parts, lead,
             [&](const HitRecord& h) {
               built->AddHit(h);
               if (built->Hits() < static_cast<std::size_t>(pieceHits)) return;
               built->Finish();
               take(piece);
               built = std::make_unique<PieceBuilder>(starts, piece, 0);
             },
             [] {});
    built->Finish();
    take(piece);
  };
  runPieces(readers.occurrences, lists, starts, makePiece, take, rest);
  return true;
}

}  // namespace

void setPieceHitsForTesting(std::int64_t hits) { testPieceHits.store(std::max<std::int64_t>(hits, 0)); }
std::uint64_t solvedInPiecesForTesting() { return solvedInPieces.load(); }

void readAheadDirect(const DirectQuery& query, index::IndexReaders& readers) {
  if (query.parts.size() != 1) return;
  const std::int64_t pieceHits = pieceHitsNow();
  std::int64_t total = 0;
  for (std::int32_t n : query.parts[0]) total += readers.dictionary.Entry(n).frequency;
  // The pieces' own threads inflate what they read; blocks asked for here
  // as well would be inflated twice.
  if (total >= 2 * pieceHits) return;
  for (std::int32_t n : query.parts[0]) {
    const index::DictEntry e = readers.dictionary.Entry(n);
    readers.occurrences.ReadAhead(e.first, e.frequency);
  }
}

bool solveInPieces(const DirectQuery& query, index::IndexReaders& readers, const std::vector<std::int32_t>& starts,
                   const std::function<void(HitPiece&)>& take) {
  if (query.parts.empty()) return false;
  if (query.parts.size() == 1) return solveUnionInPieces(query, readers, starts, take);
  return solvePhraseInPieces(query, readers, starts, take);
}

}  // namespace server
