// vostel/tests/legacy_oracle.cpp
#include "vostel/tests/legacy_oracle.h"

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "index_core/dict_format.h"
#include "platform/text.h"
#include "vostel/evaluator.h"
#include "vostel/session.h"

namespace vostel::testing {

// Works out the hits a query tree should give by plain list searches over the decoded tokens, and
// builds the same tree as real stream nodes. The constructor first derives where each included
// entity sits, because compare needs that to order points of different threads. Hits then runs
// compute, which calls itself on the children and hands runs, products and scopes to their own
// methods. Lists are searched by lastAtOrBefore, a binary search, so they must stay in compare's
// order. Occurrence lists of single entries are kept in entries_ for the oracle's lifetime.
std::string QueryTree::Describe() const {
  static const char* const names[] = {"none", "entry", "or", "neg", "_", "seq", "file", "and",
                                      "prod", "scope", "10", "var", "value", "bprod"};
  // The number of the kind is the index into the table, so the names must stay in the order of the
  // enum, and the bound 13 must grow with them. Any number outside gives "?". A prod with window 5
  // over entries 3 and 7 reads "prod/5(entry#3, entry#7)".
  std::string s = kind >= 0 && kind <= 13 ? names[kind] : "?";
  if (kind == kStreamEntry) s += "#" + std::to_string(entry);
  if (scope == kScopeWordWindow) s += "/" + std::to_string(window);
  if (scope == kScopeElement) s += "<#" + std::to_string(startTag) + ">";
  if (kind == kStreamVariable) s += "$" + std::to_string(variable);
  if (kind == kStreamValueCheck) s += "=" + platform::utf16ToUtf8(value);
  if (!children.empty()) {
    s += "(";
    for (std::size_t i = 0; i < children.size(); ++i) s += (i ? ", " : "") + children[i].Describe();
    s += ")";
  }
  return s;
}

// Builds depth first and gives up with null as soon as any node below cannot be made. Nodes taken
// until then are not given back here. An entry goes straight to MakeEntryNode, so scope, window,
// variable and value of an entry tree are not carried over.
StreamNode* BuildNodes(Session& session, const QueryTree& q) {
  StreamPool& pool = session.pool();
  StreamContext& context = session.walker().context();
  if (q.kind == kStreamEntry) return MakeEntryNode(context, pool, q.entry);
  StreamNode* n = pool.NewStream();
  if (n == nullptr) return nullptr;
  n->kind = q.kind;
  n->scopeKind = q.scope;
  n->windowSize = q.window;
  n->variable = q.variable;
  n->value = q.value;
  if (q.kind == kStreamOr) n->hit.wordLength = 1;
  // The two tag streams hang on the node's scope fields, not among its children, so childCount and
  // the child order stay those of the query.
  if (q.scope == kScopeElement) {
    n->scopeStart = MakeEntryNode(context, pool, q.startTag);
    n->scopeEnd = MakeEntryNode(context, pool, q.endTag);
    if (n->scopeStart == nullptr || n->scopeEnd == nullptr) return nullptr;
  }
  for (const QueryTree& c : q.children) {
    StreamNode* child = BuildNodes(session, c);
    if (child == nullptr) return nullptr;
    n->children[static_cast<std::size_t>(n->childCount++)] = child;
  }
  return n;
}

// Entities found are paired with described ones by index alone. The description must therefore
// list its entities in ascending thread order, the order in which the map yields them.
std::vector<Inclusion> describedInclusions(const server::testing::NaiveCorpus& corpus,
                                           const IndexedCorpus& described) {
  // The first and last token of each thread, in location order: a thread
  // whose tokens lie between two of another's is an entity that one
  // includes (the innermost such).
  std::map<std::int32_t, std::pair<std::int64_t, std::int64_t>> span;
  // The first token of a thread sets both ends of its span; later ones move only the last, which
  // works because p rises.
  for (std::int64_t p = 0; p < corpus.Size(); ++p) {
    auto [at, fresh] = span.try_emplace(corpus.Token(p).entity, p, p);
    if (!fresh) at->second.second = p;
  }
  std::vector<Inclusion> found;
  std::vector<std::int64_t> firstToken;
  for (const auto& [thread, range] : span) {
    std::int32_t parent = -1;
    std::int64_t parentFirst = -1;
    // Among the threads that enclose this one, the latest to start is the innermost. With spans A
    // 0-99, B 10-50 and C 20-30, both A and B enclose C, and B wins because 10 > 0. The
    // comparisons are strict, so a parent needs a token of its own on both sides of the entity.
    for (const auto& [other, around] : span)
      if (other != thread && around.first < range.first && range.second < around.second && around.first > parentFirst) {
        parent = other;
        parentFirst = around.first;
      }
    // A thread that no other encloses is a text of its own and has no inclusion.
    if (parent < 0) continue;
    // Word -1 means not yet known; the search below stops at the first content token that replaces
    // it.
    found.push_back({thread, parent, 0, -1});
    firstToken.push_back(range.first);
  }
  // A mismatch is reported but does not stop the function, so the loop after it is bounded by both
  // sizes.
  EXPECT_EQ(found.size(), described.entities.size()) << "the included entities the tokens show";
  for (std::size_t i = 0; i < found.size() && i < described.entities.size(); ++i) {
    Inclusion& in = found[i];
    // The words go on counting across the reference: the entity's first
    // word has the number the parent's next word would have had.
    for (std::int64_t p = firstToken[i]; p < corpus.Size() && in.word < 0; ++p)
      if (corpus.Token(p).entity == in.thread && corpus.KindOf(corpus.Token(p).entry) == indexer::kContent)
        in.word = corpus.Token(p).value;
    // The reference's byte offset in the including file (one-based, as
    // token positions are) lies between the parent's tokens before and
    // after the entity's.
    const std::string bytes = readBytes(described.root / described.entities[i].file);
    // The first occurrence in the file counts, so the reference text must not appear earlier in
    // it. Found at byte index 41, it gives offset 42.
    const std::size_t at = bytes.find(described.entities[i].reference);
    EXPECT_NE(at, std::string::npos) << described.entities[i].file;
    in.offset = static_cast<std::int64_t>(at) + 1;
    // The two scans walk outwards from the entity's first token to the nearest parent token on
    // each side, with -1 standing for none.
    std::int64_t before = -1, after = -1;
    for (std::int64_t p = firstToken[i]; p-- > 0 && before < 0;)
      if (corpus.Token(p).entity == in.parent) before = corpus.Token(p).offset;
    for (std::int64_t p = firstToken[i]; p < corpus.Size() && after < 0; ++p)
      if (corpus.Token(p).entity == in.parent) after = corpus.Token(p).offset;
    EXPECT_LT(before, in.offset) << described.entities[i].reference << " lies after the tokens before it";
    EXPECT_TRUE(after < 0 || after > in.offset) << described.entities[i].reference << " lies before the tokens after it";
  }
  return found;
}

// The corpus is held by reference and must outlive the oracle; the description is read only during
// construction.
LegacyOracle::LegacyOracle(const server::testing::NaiveCorpus& corpus, const IndexedCorpus& described)
    : corpus_(corpus), inclusions_(describedInclusions(corpus, described)) {}

// Say thread 5 is included in thread 2 at offset 42. Then (5, 10) against (2, 50) compares 42 with
// 50 and comes before, while against (2, 42) it yields 0. A result of 0 thus does not prove that
// the threads are equal, and callers check the thread themselves.
int LegacyOracle::compare(std::int32_t ta, std::int64_t a, std::int32_t tb, std::int64_t b, bool byWord) const {
  // Each point's way up to its text: (thread, offset) at every level, the
  // text's first. The two ways are walked down together; a point at an
  // entity's reference is where the entity is.
  auto way = [&](std::int32_t t, std::int64_t x) {
    std::vector<std::pair<std::int32_t, std::int64_t>> up{{t, x}};
    // The climb ends at a thread that no inclusion names, the text itself. It cannot circle,
    // because a parent's first token always lies before its entity's.
    for (auto in = inclusions_.end(); (in = std::find_if(inclusions_.begin(), inclusions_.end(), [&](const Inclusion& i) {
                                         return i.thread == up.back().first;
                                       })) != inclusions_.end();)
      up.push_back({in->parent, byWord ? in->word : in->offset});
    return std::vector(up.rbegin(), up.rend());
  };
  const auto wa = way(ta, a), wb = way(tb, b);
  // Points of different texts are ordered by the thread numbers of those texts.
  if (wa[0].first != wb[0].first) return wa[0].first < wb[0].first ? -1 : 1;
  // The walk goes on only while both ways are in the same thread. Running out of levels, or
  // parting into two threads at the same reference, leaves the points equal.
  for (std::size_t level = 0; level < wa.size() && level < wb.size() && wa[level].first == wb[level].first; ++level)
    if (wa[level].second != wb[level].second) return wa[level].second < wb[level].second ? -1 : 1;
  return 0;
}

// The list must already be sorted by the same order, offset or word, that is asked for. With
// positions 10, 20, 20, 30 and key 20 the answer is index 2, the last of the equals. The hit found
// may belong to an earlier thread.
std::int64_t LegacyOracle::lastAtOrBefore(const Hits_& list, std::int32_t thread, std::int32_t key,
                                          bool byWord) const {
  auto after = std::partition_point(list.begin(), list.end(), [&](const Hit& h) {
    return (byWord ? compare(h.thread, h.word, thread, key, true) : compare(h.thread, h.position, thread, key)) <= 0;
  });
  return static_cast<std::int64_t>(after - list.begin()) - 1;
}

// Filled on first use. The reference returned stays good while other entries are added, since a
// std::map does not move its elements; element relies on this when it holds two lists at once.
const LegacyOracle::Hits_& LegacyOracle::entry(std::int32_t e) const {
  auto cached = entries_.find(e);
  if (cached != entries_.end()) return cached->second;
  Hits_& out = entries_[e];
  const std::int32_t kind = corpus_.KindOf(e);
  const bool wordLike = kind == indexer::kContent || kind == indexer::kAk || kind == indexer::kGatt ||
                        kind == indexer::kLatt;
  // The token's value goes into both word and item: runs and windows read it as a word number,
  // variables and value checks as the item to compare. The location p is kept so that Hits can
  // find the text.
  for (std::int32_t p : corpus_.Positions(e)) {
    const indexer::LocRecord& r = corpus_.Token(p);
    out.push_back({r.entity, r.offset, r.value, r.length, 0, r.location + 1, wordLike ? 1 : 0, r.value, p});
  }
  return out;
}

// If the word is taken, the last hit at or before it must sit on it; an earlier word, another
// thread or -1 all mean no.
bool LegacyOracle::onWord(const Hits_& hits, std::int32_t thread, std::int32_t word) const {
  const std::int64_t i = lastAtOrBefore(hits, thread, word, true);
  return i >= 0 && hits[static_cast<std::size_t>(i)].thread == thread &&
         hits[static_cast<std::size_t>(i)].word == word;
}

// The first child that is neither "_" nor neg is the anchor: each of its hits fixes the word every
// other child must be on.
LegacyOracle::Hits_ LegacyOracle::seq(const QueryTree& q) {
  const std::size_t k = q.children.size();
  std::vector<Hits_> lists(k);
  std::vector<bool> placed(k, false);
  std::size_t firstSolid = k, lastSolid = 0;
  for (std::size_t j = 0; j < k; ++j) {
    const QueryTree& c = q.children[j];
    placed[j] = c.kind == kStreamAnyWord || c.kind == kStreamNeg;
    // For neg the list holds the hits of the child inside it, which are tested for absence further
    // down.
    if (c.kind == kStreamNeg) lists[j] = compute(c.children[0], nullptr);
    else if (c.kind != kStreamAnyWord) lists[j] = compute(c, nullptr);
    if (!placed[j]) {
      firstSolid = std::min(firstSolid, j);
      lastSolid = j;
    }
  }
  Hits_ out;
  // With only "_" and neg children there is no anchor to start from, so the result is empty.
  if (firstSolid == k) return out;
  for (const Hit& h : lists[firstSolid]) {
    const std::int32_t t = h.thread;
    // If the anchor is child 1 and its hit is on word 12, the run starts on word 11 and child 2
    // must be on word 13.
    const std::int32_t w0 = h.word - static_cast<std::int32_t>(firstSolid);
    std::vector<Hit> at(k);
    bool ok = true;
    for (std::size_t j = 0; j < k && ok; ++j) {
      const std::int32_t w = w0 + static_cast<std::int32_t>(j);
      const QueryTree& c = q.children[j];
      if (c.kind == kStreamAnyWord) {
        at[j] = {t, 0, w, 0, 0, 0, 1, 0, 0};
      } else if (c.kind == kStreamNeg) {
        ok = !onWord(lists[j], t, w);
        at[j] = {t, 0, w, 0, 0, 0, 1, 0, 0};
      } else {
        // The first hit on the word.
        std::int64_t i = lastAtOrBefore(lists[j], t, w, true);
        while (i > 0 && lists[j][static_cast<std::size_t>(i - 1)].thread == t &&
               lists[j][static_cast<std::size_t>(i - 1)].word == w)
          --i;
        ok = i >= 0 && lists[j][static_cast<std::size_t>(i)].thread == t &&
             lists[j][static_cast<std::size_t>(i)].word == w;
        if (ok) at[j] = lists[j][static_cast<std::size_t>(i)];
      }
    }
    if (!ok) continue;
    // Placed children take their positions from the last entry child.
    for (std::size_t j = lastSolid + 1; j < k; ++j) at[j].position = at[j - 1].position + 1;
    // Runs right to left so that neighbouring placeholders each find the position to their right
    // already set. With entries at 100 and 106 in "_ a b _", the last place gets 107 and the first
    // 99.
    for (std::size_t j = lastSolid; j-- > 0;)
      if (placed[j]) at[j].position = at[j + 1].position - 1;
    const Hit& last = at[lastSolid];
    Hit r = at[0];
    r.thread = t;
    r.word = w0;
    // Measured from the first child, placeholder or not, to the end of the last entry child. With
    // the first place at 99 and the last entry at 106, 4 long, the extent is 11 and lastOffset 7.
    // A trailing placeholder adds to wordLength but not to the extent.
    r.extent = last.position + last.extent - at[0].position;
    r.lastOffset = last.position - at[0].position;
    r.tokenAfter = last.tokenAfter;
    r.wordLength = static_cast<std::int32_t>(k);
    // Placeholders carry location 0, so the token must come from the anchor for Hits to look up
    // the right text.
    r.location = at[firstSolid].location;
    // Several anchor hits on one word lead to the same run, which is kept once.
    if (!out.empty() && out.back().word == r.word && out.back().thread == r.thread) continue;
    out.push_back(r);
  }
  return out;
}

bool LegacyOracle::element(const QueryTree& q, std::int32_t thread, std::int32_t position, Hit& start,
                           Hit& end) {
  const Hits_& starts = entry(q.startTag);
  const Hits_& ends = entry(q.endTag);
  const std::int64_t i = lastAtOrBefore(starts, thread, position, false);
  if (i < 0) return false;
  const Hit* s = &starts[static_cast<std::size_t>(i)];
  // One past the last end tag at or before the start tag is the first end tag after it. With
  // starts at 10 and 30 and ends at 50 and 70, a point at 60 takes 30 and 50 and is outside; the
  // outer pair is not tried.
  const std::int64_t j = lastAtOrBefore(ends, s->thread, s->position, false) + 1;
  if (j >= static_cast<std::int64_t>(ends.size())) return false;
  const Hit* e = &ends[static_cast<std::size_t>(j)];
  if (e->thread != thread || e->position < position) return false;
  start = *s;
  end = *e;
  return true;
}

// Serves both prod and bprod. Each hit of the last child is tried once, and each earlier child
// offers a single candidate for it; when that fails, no earlier one is tried.
LegacyOracle::Hits_ LegacyOracle::prod(const QueryTree& q) {
  const std::size_t k = q.children.size();
  std::vector<Hits_> lists(k);
  for (std::size_t j = 0; j < k; ++j) {
    const QueryTree& c = q.children[j];
    // A variable is unwrapped to the list of its child, because binding takes place in the loop
    // below.
    lists[j] = compute(c.kind == kStreamVariable ? c.children[0] : c, nullptr);
  }
  const bool element = q.scope == kScopeElement;
  const bool window = q.scope == kScopeWordWindow;
  const std::int64_t n = q.window;
  Hits_ out;
  for (const Hit& last : lists[k - 1]) {
    const std::int32_t t = last.thread;
    std::int32_t from = 0, to = kOpenBound;
    Hit s, e;
    if (element) {
      if (!this->element(q, t, last.position, s, e)) continue;
      from = s.position;
      to = e.position;
    }
    if (last.position > to) continue;
    // Variables: the last child binds first, then each earlier child in
    // turn binds the numbers still free.
    std::map<std::int32_t, std::int32_t> bound;
    if (q.children[k - 1].kind == kStreamVariable) bound[q.children[k - 1].variable] = last.item;
    std::vector<Hit> chosen(k);
    chosen[k - 1] = last;
    bool ok = true;
    for (std::size_t j = k - 1; j-- > 0 && ok;) {
      const QueryTree& c = q.children[j];
      const bool isVar = c.kind == kStreamVariable;
      const bool boundHere = isVar && bound.count(c.variable) != 0;
      const Hit& after = chosen[j + 1];
      const Hit* pick = nullptr;
      // A prod child must lie before the one chosen to its right, hence position - 1. A bprod
      // child may also follow the last child, up to n words on, or up to the element's end or the
      // open bound.
      std::int64_t i = q.kind == kStreamProd ? lastAtOrBefore(lists[j], after.thread, after.position - 1, false)
                       : window ? lastAtOrBefore(lists[j], t, static_cast<std::int32_t>(last.word + n), true)
                                : lastAtOrBefore(lists[j], t, to, false);
      // A bound variable walks back within the thread to its value.
      while (boundHere && i >= 0 && lists[j][static_cast<std::size_t>(i)].thread == t &&
             lists[j][static_cast<std::size_t>(i)].item != bound[c.variable])
        --i;
      if (i >= 0) pick = &lists[j][static_cast<std::size_t>(i)];
      // Lists cover all threads, so the nearest hit may come from another one, which counts as
      // none.
      if (pick == nullptr || pick->thread != t) {
        ok = false;
        break;
      }
      const Hit& h = *pick;
      if (q.kind == kStreamProd) {
        // With n = 5 and the last child on word 20, prod admits words from 16 on, while the bprod
        // test below admits 15 as well and leaves the exact width to the span check.
        ok = h.position >= from && (!window || h.word > last.word - n) && (!element || e.position >= h.position);
      } else if (window) {
        ok = h.word >= last.word - n;
      } else {
        ok = h.position >= from;
      }
      // Bound only once the hit has passed its bounds; children further left with the same
      // variable must then match this item.
      if (ok && isVar && !boundHere) bound[c.variable] = h.item;
      chosen[j] = h;
    }
    if (!ok) continue;
    if (q.kind == kStreamBprod && window) {
      std::int32_t lo = last.word, hi = last.word;
      for (const Hit& h : chosen) {
        lo = std::min(lo, h.word);
        hi = std::max(hi, h.word);
      }
      // Both end words count: words 16 to 20 span 5 and fit a window of 5, words 15 to 20 span 6
      // and do not.
      if (n < static_cast<std::int64_t>(hi) - lo + 1) continue;
    }
    // The hit reported is the last child's own, unchanged; the earlier children only decide
    // whether it stands.
    out.push_back(last);
  }
  return out;
}

LegacyOracle::Hits_ LegacyOracle::scope(const QueryTree& q) {
  Hits_ out;
  // Only whether an element is found matters here; its tags are dropped and the child's order is
  // kept.
  for (const Hit& h : compute(q.children[0], nullptr)) {
    Hit s, e;
    if (element(q, h.thread, h.position, s, e)) out.push_back(h);
  }
  return out;
}

// Whatever a case returns may be searched by lastAtOrBefore in the caller, so a new case must
// deliver its list in point order too.
LegacyOracle::Hits_ LegacyOracle::compute(const QueryTree& q, const Hit*) {
  switch (q.kind) {
    case kStreamEntry:
      return entry(q.entry);
    case kStreamOr: {
      // Per point, the earliest child's hit.
      std::vector<std::pair<Hit, std::size_t>> all;
      for (std::size_t i = 0; i < q.children.size(); ++i)
        for (const Hit& h : compute(q.children[i], nullptr)) all.emplace_back(h, i);
      // Equal points fall back to the child index, which puts the earliest child's hit first for
      // the loop below to keep.
      std::stable_sort(all.begin(), all.end(), [&](const auto& a, const auto& b) {
        const int c = compare(a.first.thread, a.first.position, b.first.thread, b.first.position);
        return c != 0 ? c < 0 : a.second < b.second;
      });
      Hits_ out;
      for (const auto& [h, i] : all)
        if (out.empty() || out.back().thread != h.thread || out.back().position != h.position) out.push_back(h);
      return out;
    }
    case kStreamAnd: {
      std::vector<Hits_> lists;
      for (const QueryTree& c : q.children) lists.push_back(compute(c, nullptr));
      Hits_ out;
      for (const Hit& h : lists[0]) {
        bool all = true;
        for (std::size_t i = 1; i < lists.size() && all; ++i) {
          // The search gives only the nearest hit at or before the point, so thread and position
          // are then checked for an exact match.
          const std::int64_t k = lastAtOrBefore(lists[i], h.thread, h.position, false);
          all = k >= 0 && lists[i][static_cast<std::size_t>(k)].thread == h.thread &&
                lists[i][static_cast<std::size_t>(k)].position == h.position;
        }
        if (all && (out.empty() || out.back().thread != h.thread || out.back().position != h.position))
          out.push_back(h);
      }
      return out;
    }
    case kStreamSeq:
      return seq(q);
    case kStreamProd:
    case kStreamBprod:
      return prod(q);
    case kStreamScope:
      return scope(q);
    // The text behind the hit's item must equal the value exactly.
    case kStreamValueCheck: {
      Hits_ out;
      for (const Hit& h : compute(q.children[0], nullptr))
        if (corpus_.Checker().Text(h.item) == q.value) out.push_back(h);
      return out;
    }
    case kStreamVariable:
      // Alone a variable binds every hit it meets.
      return compute(q.children[0], nullptr);
    // "_" and neg end here with no hits, since they have meaning only inside a run, where seq
    // handles them itself.
    default:
      return {};
  }
}

// The class test goes by the text that holds the hit's token. The record lists word before
// position, the reverse of Hit, so the fields are given one by one.
std::vector<HitRecord> LegacyOracle::Hits(const QueryTree& q, const std::function<bool(int)>& inClass) {
  std::vector<HitRecord> out;
  for (const Hit& h : compute(q, nullptr)) {
    if (inClass && !inClass(corpus_.TextOf(h.location))) continue;
    out.push_back({h.thread, h.word, h.position, h.extent, h.lastOffset, h.wordLength, 0, h.tokenAfter});
  }
  return out;
}

}  // namespace vostel::testing
