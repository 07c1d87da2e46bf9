// server/direct_solve.cpp
#include "server/direct_solve.h"

#include <algorithm>
#include <climits>

#include "index_core/index_readers.h"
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

// The occurrences of a set of entries in position order: one walk per
// entry's list, merged.
class UnionCursor {
 public:
  UnionCursor(index::IndexReaders& readers, const std::vector<std::int32_t>& entries)
      : occurrences_(readers.occurrences) {
    for (std::int32_t n : entries) {
      const index::DictEntry e = readers.dictionary.Entry(n);
      if (e.frequency == 0) continue;
      List l;
      l.next = e.first;
      l.end = static_cast<std::int64_t>(e.first) + e.frequency;
      l.pin.limit = l.end;
      l.record = occurrences_.Occurrence(l.next, l.pin);
      lists_.push_back(l);
      total_ += e.frequency;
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
    l.record = occurrences_.Occurrence(l.next, l.pin);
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
    index::COccurrenceReader::Pin pin;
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
      if (occurrences_.ValueAt(hi, l.pin) >= x) break;
      lo = hi;
    }
    while (hi - lo > 1) {
      const std::int64_t mid = lo + (hi - lo) / 2;
      if (occurrences_.ValueAt(mid, l.pin) >= x)
        hi = mid;
      else
        lo = mid;
    }
    if (hi >= l.end) {
      l.done = true;
      return;
    }
    l.next = hi;
    l.record = occurrences_.Occurrence(hi, l.pin);
  }

  index::COccurrenceReader& occurrences_;
  std::vector<List> lists_;
  std::size_t current_ = 0;
  std::int32_t runnerUp_ = INT32_MAX;
  std::int64_t total_ = 0;
};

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
  if (query.parts.size() == 1) {
    for (UnionCursor c(readers, query.parts[0]); !c.Done(); c.Next()) {
      const indexer::LocRecord& r = c.Current();
      emit(HitRecord{r.entity, 1, r.offset, r.length, r.value, r.location, 0});
    }
    return;
  }
  // A phrase: the words at ordinals o, o + 1, ... belong to parts 0, 1, ...
  // and lie in one entity. The rarest part leads; each part that finds no
  // word of its own at its ordinal tells the leader where to go on.
  std::vector<UnionCursor> parts;
  parts.reserve(query.parts.size());
  for (const auto& entries : query.parts) parts.emplace_back(readers, entries);
  const std::int64_t k = static_cast<std::int64_t>(parts.size());
  std::int64_t r = 0;
  for (std::int64_t j = 1; j < k; ++j)
    if (parts[static_cast<std::size_t>(j)].Total() < parts[static_cast<std::size_t>(r)].Total()) r = j;
  UnionCursor& lead = parts[static_cast<std::size_t>(r)];
  for (std::uint32_t steps = 1; !lead.Done(); ++steps) {
    if (steps % streams::StreamContext::kPollInterval == 0) poll();
    const indexer::LocRecord at = lead.Current();
    const std::int64_t o = static_cast<std::int64_t>(at.value) - r;  // the first word's ordinal
    std::int64_t goOn = -1;  // a later ordinal for the leader, when a part showed one
    bool all = o >= 0;
    for (std::int64_t j = 0; j < k && all; ++j) {
      if (j == r) continue;
      UnionCursor& part = parts[static_cast<std::size_t>(j)];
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
      lead.SeekValue(goOn);
    else
      lead.Next();
  }
}

}  // namespace server
