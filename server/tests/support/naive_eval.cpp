// server/tests/support/naive_eval.cpp
#include "server/tests/support/naive_eval.h"

#include <algorithm>
#include <map>

#include "index_core/dict_format.h"
#include "platform/namespaces.h"
#include "platform/text.h"
#include "server/streams/all_stream.h"
#include "server/streams/and_stream.h"
#include "server/streams/atom_stream.h"
#include "server/streams/bprod_stream.h"
#include "server/streams/id_stream.h"
#include "server/streams/limit_stream.h"
#include "server/streams/mem_stream.h"
#include "server/streams/or_stream.h"
#include "server/streams/seq_stream.h"
#include "server/streams/stream_context.h"

namespace server::testing {

using streams::StreamMatch;
using Kind = NaiveQuery::Kind;

// Computes the matches of a stream tree by plain list work over a decoded index, and builds and
// walks the real streams of the same tree so that the two results can be compared. Load comes
// first, as it fills the token, key, position and text start tables the evaluator reads. Find
// answers some kinds by a direct rule and the rest with pick, over a list that items computes once
// per node and text. Walk and walkStream take the same steps, so their outputs compare element by
// element.
platform::Status NaiveCorpus::Load(const std::filesystem::path& dir) {
  platform::Status s = checker_.Load(dir);
  if (!s) return s;
  const auto& locs = checker_.Occurrences();
  tokens_.assign(locs.size(), {});
  // Records are placed by location, whatever order they arrive in, so from here on the index into
  // tokens_ is the position; locations must lie in 0 to size - 1.
  for (const indexer::LocRecord& r : locs) tokens_[static_cast<std::size_t>(r.location)] = r;
  keys_.clear();
  positions_.assign(static_cast<std::size_t>(checker_.EntryCount()), {});
  for (std::int32_t e = 0; e < checker_.EntryCount(); ++e) keys_.push_back(checker_.EntryKeyTexts(e));
  // Going through tokens_ in position order makes each entry's list ascending, which TextOf needs
  // for the text starts and pick needs for a forward search.
  for (const indexer::LocRecord& r : tokens_) positions_[static_cast<std::size_t>(r.entry)].push_back(r.location);
  textStarts_.clear();
  const std::u16string ns = platform::kCorpusNamespace;
  for (std::int32_t e = 0; e < checker_.EntryCount(); ++e) {
    const indexer::EntryTexts& k = keys_[static_cast<std::size_t>(e)];
    if (k.kind == indexer::kGattv && k.texts[4] == u"document" && k.texts[0] == ns) {
      textStarts_ = positions_[static_cast<std::size_t>(e)];
      break;
    }
  }
  return platform::Status::ok();
}

std::vector<std::int32_t> NaiveCorpus::Entries(std::int32_t kind, std::u16string_view key) const {
  std::vector<std::int32_t> out;
  for (std::int32_t e = 0; e < EntryCount(); ++e)
    if (keys_[static_cast<std::size_t>(e)].kind == kind && keys_[static_cast<std::size_t>(e)].texts[4] == key)
      out.push_back(e);
  return out;
}

// Finds the last text start at or before p. With starts 4 and 20, position 3 gives −1, 4 gives 0
// and 25 gives 1. Passed on as a text, −1 means no restriction.
int NaiveCorpus::TextOf(std::int64_t p) const {
  int t = -1;
  for (std::size_t i = 0; i < textStarts_.size() && textStarts_[i] <= p; ++i) t = static_cast<int>(i);
  return t;
}

std::string NaiveQuery::Describe() const {
  // Indexed by the enumerator's number, so the order must stay that of Kind.
  static const char* const names[] = {"null", "atom", "mem", "all", "neg", "or", "and",
                                      "seq", "prod", "bprod", "limit", "idc"};
  std::string s = names[static_cast<int>(kind)];
  if (kind == Kind::kAtom) s += "#" + std::to_string(entry);
  if (kind == Kind::kMem) {
    s += "{";
    for (std::int32_t e : entries) s += "#" + std::to_string(e);
    s += "}";
  }
  if (kind == Kind::kLimit) s += "/" + std::to_string(mode) + ":" + std::to_string(size);
  if (kind == Kind::kIdc) s += "=" + std::to_string(value);
  if (!children.empty()) {
    s += "(";
    for (std::size_t i = 0; i < children.size(); ++i) s += (i ? ", " : "") + children[i].Describe();
    s += ")";
  }
  return s;
}

// Makes a match of one position and one ordinal. The caller picks the ordinal: −1 to fit any place
// in a sequence, a count or a word's own ordinal for a negation.
NaiveEvaluator::Item NaiveEvaluator::tokenItem(std::int64_t p, std::int32_t ordinal) const {
  const indexer::LocRecord& r = corpus_.Token(p);
  Item it;
  it.m = {static_cast<std::int32_t>(p), 1, ordinal, 1, r.entity, r.offset, r.length};
  it.lo = it.hi = p;
  return it;
}

// Forward is a binary search for the first lo at or after a, so the list must ascend by lo.
// Backward scans the whole list, because hi need not ascend with lo: given (2,9) and (4,5) as lo
// and hi, a search back from 6 skips the first, whose last part lies too far on, and returns the
// second.
std::optional<NaiveEvaluator::Item> NaiveEvaluator::pick(const Items& list, std::int64_t a, bool forward) {
  if (forward) {
    // Lists ascend by lo; at equal lo the earlier item wins.
    auto it = std::partition_point(list.begin(), list.end(), [&](const Item& x) { return x.lo < a; });
    if (it == list.end()) return std::nullopt;
    return *it;
  }
  const Item* best = nullptr;
  for (const Item& x : list)
    if (x.hi <= a && (best == nullptr || x.lo > best->lo)) best = &x;
  if (best == nullptr) return std::nullopt;
  return *best;
}

// The key holds the node's address, so a tree must stay in place and unchanged while the evaluator
// is in use. A std::map does not move its elements, so lists already handed out stay valid while
// recursion adds more; the seq and bprod cases rely on that.
const NaiveEvaluator::Items& NaiveEvaluator::items(const NaiveQuery& q, int text) {
  auto key = std::make_pair(&q, text);
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second;
  Items list = compute(q, text);
  return cache_.emplace(key, std::move(list)).first->second;
}

// Builds the whole list for one node and leaves it ascending by lo, as a forward pick requires. A
// null node gives an empty list, and so do negation and product, which Find answers itself.
NaiveEvaluator::Items NaiveEvaluator::compute(const NaiveQuery& q, int text) {
  Items out;
  auto inText = [&](std::int64_t p) { return text == -1 || corpus_.TextOf(p) == text; };
  switch (q.kind) {
    case Kind::kNull:
      break;
    case Kind::kAtom: {
      const std::int32_t kind = corpus_.KindOf(q.entry);
      for (std::int32_t p : corpus_.Positions(q.entry)) {
        if (!inText(p)) continue;
        const indexer::LocRecord& r = corpus_.Token(p);
        Item it;
        // Kinds other than 0 and 10 get ordinal span 0: such a part takes up no word, so in a
        // sequence the part after it must sit on the same ordinal.
        it.m = {p, 1, r.value, kind == 0 || kind == 10 ? 1 : 0, r.entity, r.offset, r.length};
        it.lo = it.hi = p;
        it.elementId = r.scope;
        out.push_back(it);
      }
      break;
    }
    case Kind::kMem: {
      for (std::int32_t e : q.entries)
        for (std::int32_t p : corpus_.Positions(e)) {
          const indexer::LocRecord& r = corpus_.Token(p);
          Item it;
          it.m = {p, 1, r.value, 1, r.entity, r.offset, r.length};
          it.lo = it.hi = p;
          out.push_back(it);
        }
      std::stable_sort(out.begin(), out.end(), [](const Item& x, const Item& y) { return x.lo < y.lo; });
      break;
    }
    case Kind::kAll:
      for (std::int64_t p = 0; p < corpus_.Size(); ++p) out.push_back(tokenItem(p, -1));
      break;
    case Kind::kNeg:
      outOfDomain("a negation below a kind that needs its match list");
      break;
    case Kind::kOr: {
      for (const NaiveQuery& c : q.children) {
        const Items& l = items(c, text);
        out.insert(out.end(), l.begin(), l.end());
      }
      // Stability keeps the earlier child's item in front at equal lo, and pick returns that one
      // in both directions.
      std::stable_sort(out.begin(), out.end(), [](const Item& x, const Item& y) { return x.lo < y.lo; });
      break;
    }
    case Kind::kAnd: {
      if (q.children.empty()) break;
      std::vector<std::map<std::pair<std::int32_t, std::int32_t>, Item>> spots;
      for (const NaiveQuery& c : q.children) {
        if (c.kind == Kind::kNull) return {};
        auto& m = spots.emplace_back();
        for (const Item& x : items(c, text))
          if (!m.emplace(std::make_pair(x.m.entity, x.m.byteOffset), x).second)
            outOfDomain("an and-child matching twice at one spot: " + c.Describe());
      }
      // A spot counts only when each child's map has it. The item keeps the first child's match
      // but stretches lo and hi over all children: with parts at 7 and 9, a backward search from 8
      // does not return it and one from 9 does.
      for (const auto& [key, first] : spots[0]) {
        Item it = first;
        bool all = true;
        for (const auto& m : spots) {
          auto f = m.find(key);
          if (f == m.end()) {
            all = false;
            break;
          }
          it.lo = std::min(it.lo, f->second.lo);
          it.hi = std::max(it.hi, f->second.hi);
        }
        if (!all) continue;
        // A later child at a smaller position would make lo differ from the position the match
        // reports, so such a tree is left undecided.
        if (it.lo != first.lo) outOfDomain("an and whose first child is not first at its spot");
        it.m.span = 1;
        out.push_back(it);
      }
      std::sort(out.begin(), out.end(), [](const Item& x, const Item& y) { return x.lo < y.lo; });
      break;
    }
    case Kind::kProd:
      outOfDomain("a product below a kind that needs its match list");
      break;
    case Kind::kSeq: {
      if (q.children.empty()) break;
      // "_" and a negation after the first part take the next word; the
      // others have match lists.
      auto placed = [&](std::size_t k) {
        // The first part needs a list whatever its kind, since each of its items starts a
        // candidate; a leading negation therefore ends up out of domain.
        return k > 0 && (q.children[k].kind == Kind::kAll || q.children[k].kind == Kind::kNeg);
      };
      std::vector<const Items*> lists;
      for (std::size_t k = 0; k < q.children.size(); ++k) {
        const NaiveQuery& c = q.children[k];
        if (c.kind == Kind::kNull) return {};
        lists.push_back(placed(k) ? nullptr : &items(c, text));
      }
      const bool seq = true;
      for (const Item& first : *lists[0]) {
        Item last = first;
        // The ordinal the next part must carry. A word at ordinal 4 with span 1 makes it 5; a tag
        // that then matches at 5 with span 0 leaves it at 5 for the following word.
        std::int64_t expected = static_cast<std::int64_t>(first.m.ordinal) + first.m.ordinalSpan;
        bool ok = true;
        for (std::size_t k = 1; ok && k < lists.size(); ++k) {
          std::optional<Item> next;
          if (placed(k)) {
            // The next word, past any tags; it must be the word with the
            // next ordinal, and a negation's child must have no match
            // that begins on it.
            std::int64_t p = last.m.position + 1;
            while (p < corpus_.Size() && corpus_.KindOf(corpus_.Token(p).entry) != indexer::kContent) ++p;
            if (p < corpus_.Size() && corpus_.Token(p).value == expected) {
              if (q.children[k].kind == Kind::kAll) {
                next = tokenItem(p, -1);
              } else {
                auto hit = pick(items(q.children[k].children[0], text), p, true);
                // Only a child match that begins on p itself blocks the word; a later one, or
                // none, lets it through with its own ordinal.
                if (!hit || hit->m.position != p) next = tokenItem(p, corpus_.Token(p).value);
              }
            }
          } else {
            // Searches from just after the previous part's start, not its end, and tries only the
            // nearest match: if that one fails the checks below, the whole candidate is dropped.
            next = pick(*lists[k], last.m.position + 1, true);
          }
          ok = next.has_value();
          if (ok && seq) ok = next->m.ordinal == -1 || next->m.ordinal == expected;
          // Every part in the first part's entity (text or external entity).
          if (ok) ok = next->m.entity == first.m.entity;
          if (ok) {
            expected += next->m.ordinalSpan;
            last = *next;
          }
        }
        if (!ok) continue;
        Item it;
        it.m.position = first.m.position;
        it.m.ordinal = first.m.ordinal;
        it.m.entity = first.m.entity;
        it.m.byteOffset = first.m.byteOffset;
        it.m.span = last.m.position + last.m.span - first.m.position;
        it.m.ordinalSpan = last.m.ordinal + last.m.ordinalSpan - first.m.ordinal;
        it.m.byteLength = last.m.byteOffset + last.m.byteLength - first.m.byteOffset;
        it.lo = first.lo;
        // A backward search compares the last part, so a sequence that starts before the search
        // position but ends after it is not found.
        it.hi = last.hi;
        out.push_back(it);
      }
      break;
    }
    case Kind::kBProd: {
      if (q.children.empty()) break;
      for (const NaiveQuery& c : q.children)
        if (c.kind == Kind::kNull) return {};
      for (const Item& y : items(q.children.back(), text)) {
        const int t = corpus_.TextOf(y.m.position + 1);
        bool all = true;
        for (std::size_t k = 0; all && k + 1 < q.children.size(); ++k) {
          // Only the nearest match whose last part lies before y is looked at. If it is in another
          // entity, y is rejected without a try at earlier ones.
          auto before = pick(items(q.children[k], t), y.m.position - 1, false);
          all = before && before->m.entity == y.m.entity;
        }
        if (all) out.push_back(y);
      }
      break;
    }
    case Kind::kLimit:
    case Kind::kIdc: {
      const Items& child = items(q.children[0], text);
      for (std::size_t i = 1; i < child.size(); ++i)
        if (child[i].lo <= child[i - 1].hi) outOfDomain("overlapping matches below a filter");
      for (const Item& x : child)
        if (passes(q, x.m, text)) out.push_back(x);
      break;
    }
  }
  return out;
}

// Negation, or, all, product and filters are worked out from the search position; the other kinds
// are picked from their full lists. Null has an empty list, so it finds nothing. A negation or
// filter must have a first child.
std::optional<StreamMatch> NaiveEvaluator::Find(const NaiveQuery& q, std::int64_t a, bool forward, int text) {
  if (q.kind == Kind::kNeg) {
    std::int64_t p = forward ? std::max<std::int64_t>(a, 0) : std::min<std::int64_t>(a, corpus_.Size() - 1);
    std::int32_t i = 0;
    auto c = Find(q.children[0], p, forward, text);
    // Steps over child matches numbered 0, 1, 2 and so on. Searching forward from 10, with child
    // ordinals 0 at 10, 1 at 11 and then 9 at 15, the loop stops with p at 12 and i at 2, so the
    // result is position 12 with ordinal 2.
    while (c && c->ordinal == i) {
      p = c->position + 1;
      ++i;
      c = Find(q.children[0], p, forward, text);
    }
    if (p < 0 || p >= corpus_.Size()) return std::nullopt;
    return tokenItem(p, i).m;
  }
  if (q.kind == Kind::kOr) {
    std::optional<StreamMatch> best;
    for (const NaiveQuery& c : q.children) {
      auto m = Find(c, a, forward, text);
      if (m && (!best || (forward ? m->position < best->position : m->position > best->position))) best = m;
    }
    return best;
  }
  if (q.kind == Kind::kAll) {
    const std::int64_t p = forward ? std::max<std::int64_t>(a, 0) : std::min<std::int64_t>(a, corpus_.Size() - 1);
    if (p < 0 || p >= corpus_.Size()) return std::nullopt;
    return tokenItem(p, -1).m;
  }
  if (q.kind == Kind::kProd) return findProd(q, a, forward, text);
  if (q.kind == Kind::kLimit || q.kind == Kind::kIdc) {
    // The child's matches from a on, in the search direction, until one
    // passes the test.
    auto m = Find(q.children[0], a, forward, text);
    while (m && !passes(q, *m, text)) m = Find(q.children[0], forward ? m->position + 1 : m->position - 1, forward, text);
    return m;
  }
  auto it = pick(items(q, text), a, forward);
  if (!it) return std::nullopt;
  return it->m;
}

// Each round searches every child from a and takes the furthest result as the pivot, then finds
// the later children again to its right and the earlier ones to its left. With one-position
// matches of the first child at 2 and 4 and of the second at 6, a forward search from 0 pivots on
// 6, finds the first child again at 4 and gives position 4 with span 6 + 1 - 4 = 3.
std::optional<StreamMatch> NaiveEvaluator::findProd(const NaiveQuery& q, std::int64_t a, bool forward, int text) {
  // Where a product's match starts depends on where the search starts (it
  // anchors on the child found furthest away), so this is its rule itself,
  // over the children's plain lists.
  const std::size_t n = q.children.size();
  if (n == 0) return std::nullopt;
  for (;;) {
    std::vector<StreamMatch> parts(n);
    std::size_t pivot = 0;
    for (std::size_t k = 0; k < n; ++k) {
      auto m = Find(q.children[k], a, forward, text);
      if (!m) return std::nullopt;
      parts[k] = *m;
      if (forward ? m->position > parts[pivot].position : m->position < parts[pivot].position) pivot = k;
    }
    const StreamMatch at = parts[pivot];
    bool ok = true;
    std::int64_t from = static_cast<std::int64_t>(at.position) + at.span + 1;
    for (std::size_t k = pivot + 1; ok && k < n; ++k) {
      auto m = Find(q.children[k], from, true, text);
      ok = m && m->entity == at.entity;
      if (ok) {
        parts[k] = *m;
        from = static_cast<std::int64_t>(m->position) + m->span + 1;
      }
    }
    // The search to the right can run past a, and a backward find may not end there.
    ok = ok && (forward || a >= parts[n - 1].position);
    std::int64_t l = static_cast<std::int64_t>(at.position) - 1;
    for (std::size_t k = pivot; ok && k-- > 0;) {
      auto m = Find(q.children[k], l, false, text);
      ok = m && m->entity == at.entity;
      if (ok) {
        parts[k] = *m;
        l = static_cast<std::int64_t>(m->position) - 1;
      }
    }
    // Finding the earlier parts again can move the start before a, which a forward find must not
    // return.
    if (ok && (!forward || parts[0].position >= a)) {
      const StreamMatch& f = parts[0];
      const StreamMatch& z = parts[n - 1];
      return StreamMatch{f.position, z.position + z.span - f.position, f.ordinal,
                         z.ordinal + z.ordinalSpan - f.ordinal, f.entity, f.byteOffset,
                         z.byteOffset + z.byteLength - f.byteOffset};
    }
    // A failed round resumes just beyond the pivot; the loop ends with a match or once some child
    // finds nothing.
    a = forward ? at.position + 1 : at.position - 1;
  }
}

bool NaiveEvaluator::passes(const NaiveQuery& q, const StreamMatch& m, int text) {
  if (q.kind == Kind::kIdc) return m.ordinal == q.value;
  // One past the match: position 10 with span 3 gives 13, so a closer at 13 lies outside the match
  // and one at 12 within it.
  const std::int64_t end = static_cast<std::int64_t>(m.position) + m.span;
  if (q.mode == streams::kLimitInsideElement) {
    // An element's plain start tags: some instance opened before the match
    // closes at or after its end (instances nest). Start tags with
    // conditions: the nearest instance opened before the match does.
    const Items& closes = items(q.children[2], text);
    if (q.children[1].kind != Kind::kAtom) {
      auto open = pick(items(q.children[1], text), m.position - 1, false);
      if (!open) return false;
      for (const Item& c : closes)
        if (c.lo >= open->m.position && c.elementId == open->elementId) return c.m.position >= end;
      return false;
    }
    for (const Item& open : items(q.children[1], text)) {
      if (open.m.position >= m.position) break;
      for (const Item& c : closes)
        if (c.lo >= open.m.position && c.elementId == open.elementId) {
          // For a match at 10 with end 12 and instances from 3 to 7 and from 8 to 14, the first
          // closes too early, the break moves on to the second, and that one passes.
          if (c.m.position >= end) return true;
          break;
        }
    }
    return false;
  }
  if (q.mode == streams::kLimitSpan) return m.ordinalSpan <= q.size;
  if (q.mode == streams::kLimitOutsideElement) {
    // No instance, from its start tag up to (not including) its end tag,
    // shares a position with the match; instances nest.
    const Items& ends = items(q.children[1], text);
    for (const Item& s : items(q.children[2], text)) {
      if (s.m.position >= end) break;
      std::int64_t close = INT64_MAX;
      for (const Item& e : ends)
        if (e.lo >= s.lo && e.elementId == s.elementId) {
          close = e.m.position;
          break;
        }
      // The instance starts before end, so it overlaps unless it closed by the match's start: for
      // a match at 10, a closer at 10 is accepted and one at 11 rejects it. An instance with no
      // closer counts as open to the end.
      if (close > m.position) return false;
    }
    return true;
  }
  return true;
}

std::vector<StreamMatch> NaiveEvaluator::Walk(const NaiveQuery& q, bool forward, int text) {
  std::vector<StreamMatch> out;
  std::int64_t a = forward ? -1 : corpus_.Size();
  while (auto m = Find(q, a, forward, text)) {
    // A find can answer with a start behind a; stepping on from there could repeat without end, so
    // the walk stops.
    if (forward ? m->position < a : m->position > a) break;
    out.push_back(*m);
    a = forward ? m->position + 1 : m->position - 1;
  }
  return out;
}

// The positions argument is the number of tokens, where a backward walk starts. ClearIds runs
// before every find, the first included, and the match is read only after find has succeeded.
std::vector<StreamMatch> walkStream(streams::CStream& s, std::int64_t positions, bool forward, int text) {
  std::vector<StreamMatch> out;
  std::int64_t a = forward ? -1 : positions;
  s.ClearIds();
  while (s.find(a, forward, text)) {
    const StreamMatch m = s.match();
    if (forward ? m.position < a : m.position > a) break;
    out.push_back(m);
    a = forward ? m.position + 1 : m.position - 1;
    s.ClearIds();
  }
  return out;
}

// Builds the children first and moves them into their parent's stream, so a null child is passed
// on as a null pointer. Negation, limit and idc must have a first child; a limit's tag children
// may be absent.
std::unique_ptr<streams::CStream> buildStreams(streams::StreamContext& context,
                                               const std::shared_ptr<streams::IdTable>& ids,
                                               const NaiveQuery& q) {
  using namespace streams;
  std::vector<std::unique_ptr<CStream>> children;
  for (const NaiveQuery& c : q.children) children.push_back(buildStreams(context, ids, c));
  switch (q.kind) {
    case Kind::kNull:
      return nullptr;
    case Kind::kAtom:
      return std::make_unique<CAtomStream>(context, ids, q.entry);
    case Kind::kMem: {
      OccurrenceCollector collect(context, context.MemoryStreamLimit());
      for (std::int32_t e : q.entries) collect.AddEntry(e);
      return std::make_unique<CMemStream>(context, ids, collect.Take());
    }
    case Kind::kAll:
      return std::make_unique<CAllStream>(context, ids);
    case Kind::kNeg:
      return std::make_unique<CNegStream>(context, ids, std::move(children[0]));
    case Kind::kOr:
      return std::make_unique<COrStream>(context, ids, std::move(children));
    case Kind::kAnd:
      return std::make_unique<CAndStream>(context, ids, std::move(children));
    case Kind::kSeq:
      return std::make_unique<CSeqStream>(context, ids, std::move(children));
    case Kind::kProd:
      return std::make_unique<CProdStream>(context, ids, std::move(children));
    case Kind::kBProd:
      return std::make_unique<CBProdStream>(context, ids, std::move(children));
    case Kind::kLimit:
      return std::make_unique<CLimitStream>(context, ids, std::move(children[0]), q.mode,
                                            children.size() > 1 ? std::move(children[1]) : nullptr,
                                            children.size() > 2 ? std::move(children[2]) : nullptr, q.size);
    case Kind::kIdc:
      return std::make_unique<CIDCStream>(context, ids, std::move(children[0]), q.value);
  }
  return nullptr;
}

}  // namespace server::testing
