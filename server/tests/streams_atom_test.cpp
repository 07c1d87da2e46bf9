// server/tests/streams_atom_test.cpp
//
// Atoms over an index of several occurrence blocks whose frequent entries
// have accelerator rows: every find against the decoded positions, the
// cost of a find in blocks inflated, the counts per text and per range,
// the bound on occurrences held in memory, and or-streams of atoms walked
// across blocks through a cache too small to hold them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <tuple>

#include "index_core/dict_format.h"
#include "platform/workers.h"
#include "server/streams/atom_stream.h"
#include "server/streams/mem_stream.h"
#include "server/streams/or_stream.h"
#include "server/streams/stream_context.h"
#include "server/tests/support/naive_eval.h"
#include "server/tests/support/stream_fixture.h"
#include "server/tests/test_support.h"

namespace server::testing {
namespace {

class StreamAtomTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    StreamFixtureOptions o;
    o.seed = 3;
    o.documents = 50;
    o.wordsPerDocument = 1000;
    o.vocabulary = 3;
    writeStreamFixture(dir_->path() / "index", o);
    corpus_ = new NaiveCorpus;
    ASSERT_TRUE(corpus_->Load(dir_->path() / "index"));
  }
  static void TearDownTestSuite() {
    delete corpus_;
    delete dir_;
  }
  // The most frequent entry (it has an accelerator row) and a rare word.
  static std::int32_t frequent() {
    std::int32_t best = 0;
    for (std::int32_t e = 0; e < corpus_->EntryCount(); ++e)
      if (corpus_->Positions(e).size() > corpus_->Positions(best).size()) best = e;
    return best;
  }
  static std::int32_t rareWord() {
    std::int32_t best = -1;
    for (std::int32_t e = 0; e < corpus_->EntryCount(); ++e)
      if (corpus_->KindOf(e) == indexer::kContent &&
          (best < 0 || corpus_->Positions(e).size() < corpus_->Positions(best).size()))
        best = e;
    return best;
  }
  // The nearest occurrence at or after (before) a inside [lo, hi].
  static std::optional<std::int32_t> expected(std::int32_t e, std::int64_t a, bool forward, std::int64_t lo,
                                              std::int64_t hi) {
    const auto& p = corpus_->Positions(e);
    if (forward) {
      auto it = std::lower_bound(p.begin(), p.end(), std::max(a, lo));
      if (it == p.end() || *it > hi) return std::nullopt;
      return *it;
    }
    auto it = std::upper_bound(p.begin(), p.end(), std::min(a, hi));
    if (it == p.begin() || *(it - 1) < lo) return std::nullopt;
    return *(it - 1);
  }

  static ScratchDir* dir_;
  static NaiveCorpus* corpus_;
};

ScratchDir* StreamAtomTest::dir_ = nullptr;
NaiveCorpus* StreamAtomTest::corpus_ = nullptr;

TEST_F(StreamAtomTest, FindsTheNearestOccurrenceFromEveryPosition) {
  OpenedIndex index(dir_->path() / "index");
  ASSERT_TRUE(index.ok());
  ASSERT_GT(index.readers().occurrences.File().BlockCount(), 2);
  const std::int64_t n = corpus_->Size();
  const auto& starts = corpus_->TextStarts();
  for (std::int32_t e : {frequent(), rareWord()}) {
    SCOPED_TRACE("entry " + std::to_string(e));
    if (e == frequent()) { ASSERT_GT(index.readers().dictionary.Entry(e).accelerator, 0); }
    auto ids = std::make_shared<streams::IdTable>();
    streams::CAtomStream atom(index.streams(), ids, e);
    for (bool forward : {true, false})
      for (std::int64_t a = -1; a <= n; ++a) {
        auto want = expected(e, a, forward, 0, n - 1);
        ASSERT_EQ(atom.find(a, forward, -1), want.has_value()) << a << (forward ? " forward" : " backward");
        if (want) { ASSERT_EQ(atom.match().position, *want) << a << (forward ? " forward" : " backward"); }
      }
    // Jumps back and forth by every distance, from wherever the last find
    // left the stream.
    std::mt19937 rng(11);
    for (int k = 0; k < 4000; ++k) {
      const bool forward = rng() % 2 == 0;
      const std::int64_t a = static_cast<std::int64_t>(rng() % static_cast<unsigned>(n + 2)) - 1;
      (void)atom.find(std::clamp<std::int64_t>(a + static_cast<std::int64_t>(rng() % 9000) - 4500, -1, n), true, -1);
      auto want = expected(e, a, forward, 0, n - 1);
      ASSERT_EQ(atom.find(a, forward, -1), want.has_value()) << a << (forward ? " forward" : " backward");
      if (want) { ASSERT_EQ(atom.match().position, *want) << a << (forward ? " forward" : " backward"); }
    }
    // Inside texts, from inside them and from both sides of them.
    for (std::size_t t = 0; t < starts.size(); t += 3) {
      const std::int64_t lo = starts[t];
      const std::int64_t hi = t + 1 < starts.size() ? starts[t + 1] - 1 : n - 1;
      for (bool forward : {true, false})
        for (std::int64_t a = lo - 40; a <= hi + 40; a += 7) {
          auto want = expected(e, a, forward, lo, hi);
          ASSERT_EQ(atom.find(a, forward, static_cast<int>(t)), want.has_value())
              << a << " in text " << t << (forward ? " forward" : " backward");
          if (want) {
            ASSERT_EQ(atom.match().position, *want) << a << " in text " << t;
            const indexer::LocRecord& r = corpus_->Token(*want);
            EXPECT_EQ(atom.match(), (streams::StreamMatch{r.location, 1, r.value, 1, r.entity, r.offset, r.length}));
            EXPECT_EQ(atom.getElementId(), r.scope);
          }
        }
    }
  }
}

// A text's first and last positions hold the tokens that open a text
// (the document marker, and the next text's file tag and names): searched
// inside one text from beyond its end, they are not "at or after" (or
// "at or before") the position asked for.
TEST_F(StreamAtomTest, AFindInsideATextNeverAnswersFromTheWrongSide) {
  OpenedIndex index(dir_->path() / "index");
  ASSERT_TRUE(index.ok());
  const auto& starts = corpus_->TextStarts();
  ASSERT_GE(starts.size(), 3u);
  auto ids = std::make_shared<streams::IdTable>();
  struct Case { const char* why; std::int64_t at; bool forward; std::int64_t from; int text; };
  const Case cases[] = {
      {"forward from past the text's last position", starts[2] - 1, true, starts[2], 1},
      {"forward from far past it", starts[2] - 1, true, starts[2] + 5, 1},
      {"backward from before the text's first position", starts[1], false, starts[1] - 1, 1},
      {"backward from far before it", starts[1], false, starts[1] - 5, 1},
  };
  for (const Case& c : cases) {
    streams::CAtomStream atom(index.streams(), ids, corpus_->Token(c.at).entry);
    EXPECT_FALSE(atom.find(c.from, c.forward, c.text)) << c.why;
    // From inside the text the same occurrence is found.
    ASSERT_TRUE(atom.find(c.at, c.forward, c.text)) << c.why;
    EXPECT_EQ(atom.match().position, c.at) << c.why;
  }
}

TEST_F(StreamAtomTest, AFindInflatesAboutOneBlock) {
  const std::int32_t e = frequent();
  const auto& starts = corpus_->TextStarts();
  struct Case { const char* why; std::size_t text; bool bound; };
  const Case cases[] = {
      {"inside a late text", starts.size() - 3, true},
      {"in any text, from a position in a middle text", starts.size() / 2, false},
  };
  for (const Case& c : cases) {
    OpenedIndex index(dir_->path() / "index");
    ASSERT_TRUE(index.ok());
    auto ids = std::make_shared<streams::IdTable>();
    streams::CAtomStream atom(index.streams(), ids, e);
    const std::uint64_t before = index.readers().occurrences.Cache().Inflations();
    ASSERT_TRUE(atom.find(starts[c.text] + 5, true, c.bound ? static_cast<int>(c.text) : -1)) << c.why;
    EXPECT_LE(index.readers().occurrences.Cache().Inflations() - before, 2u) << c.why;
  }
}

TEST_F(StreamAtomTest, CountsPerTextAndPerRange) {
  OpenedIndex index(dir_->path() / "index");
  ASSERT_TRUE(index.ok());
  const std::int32_t e = frequent();
  auto ids = std::make_shared<streams::IdTable>();
  streams::CAtomStream atom(index.streams(), ids, e);
  const auto& positions = corpus_->Positions(e);

  // Every third text is selected; the last texts have no flag.
  const std::size_t flagged = corpus_->TextStarts().size() - 4;
  std::unique_ptr<bool[]> flags(new bool[flagged]);
  for (std::size_t t = 0; t < flagged; ++t) flags[t] = t % 3 == 1;
  std::int64_t inTexts = 0;
  for (std::int32_t p : positions) {
    const int t = corpus_->TextOf(p);
    inTexts += t >= 0 && static_cast<std::size_t>(t) < flagged && flags[static_cast<std::size_t>(t)];
  }
  EXPECT_EQ(atom.CountInSelectedTexts({flags.get(), flagged}), inTexts);

  struct Case { const char* why; std::vector<std::int32_t> bounds; };
  const std::int32_t n = static_cast<std::int32_t>(corpus_->Size());
  const Case cases[] = {
      {"no boundaries", {}},
      {"two ranges", {100, 5000, 20000, 40000}},
      {"an odd count runs to the end", {100, 5000, 60000}},
      {"a range past every occurrence", {0, 10, n + 5}},
  };
  for (const Case& c : cases) {
    std::int64_t want = 0;
    for (std::int32_t p : positions)
      for (std::size_t i = 0; i < c.bounds.size(); i += 2)
        want += p >= c.bounds[i] && (i + 1 == c.bounds.size() || p < c.bounds[i + 1]);
    EXPECT_EQ(atom.CountInRanges(c.bounds), want) << c.why;
  }

  auto r = atom.OccurrenceAt(7);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->location, positions[7]);
  EXPECT_EQ(atom.CurrentIndex(), 7);
  EXPECT_FALSE(atom.OccurrenceAt(static_cast<std::int64_t>(positions.size())).has_value());
}

TEST_F(StreamAtomTest, MemoryStreamsStayWithinTheirBound) {
  OpenedIndex index(dir_->path() / "index");
  ASSERT_TRUE(index.ok());
  const std::int32_t e = frequent(), r = rareWord();
  const std::size_t count = corpus_->Positions(e).size();
  streams::OccurrenceCollector tight(index.streams(), count - 1);
  EXPECT_FALSE(tight.AddEntry(e)) << "one occurrence too many is refused";
  EXPECT_EQ(tight.Count(), 0u);
  streams::OccurrenceCollector room(index.streams(), count + corpus_->Positions(r).size());
  ASSERT_TRUE(room.AddEntry(r));
  ASSERT_TRUE(room.AddEntry(e));
  auto ids = std::make_shared<streams::IdTable>();
  streams::CMemStream mem(index.streams(), ids, room.Take());
  std::vector<std::int32_t> want = corpus_->Positions(e);
  want.insert(want.end(), corpus_->Positions(r).begin(), corpus_->Positions(r).end());
  std::sort(want.begin(), want.end());
  std::vector<std::int32_t> got;
  for (const auto& m : walkStream(mem, corpus_->Size(), true, -1)) got.push_back(m.position);
  EXPECT_EQ(got, want);
}

// Records sorted in buckets on several threads, or by position in radix
// passes on one, or by the runs they came in on several, answer every
// search as the nearest record in position order, equal positions (in one
// run or in several) ordered by entry and then the other fields, whatever
// the number of threads; positions spread wide take several passes.
TEST_F(StreamAtomTest, MemoryStreamsSortedOnThreadsAnswerAsOnOne) {
  OpenedIndex index(dir_->path() / "index");
  ASSERT_TRUE(index.ok());
  auto key = [](const indexer::LocRecord& r) {
    return std::tie(r.location, r.entry, r.entity, r.value, r.offset, r.length, r.scope);
  };
  auto ids = std::make_shared<streams::IdTable>();
  for (std::int32_t spread : {1, 600001}) {
    for (bool inRuns : {false, true}) {
      std::mt19937 rng(7);
      std::vector<indexer::LocRecord> records(3000);
      for (auto& r : records) {
        r.location = static_cast<std::int32_t>(rng() % 200) * spread;  // many equal positions
        r.entry = static_cast<std::int32_t>(rng() % 4);
        r.entity = static_cast<std::int32_t>(rng() % 3);
        r.value = static_cast<std::int32_t>(rng() % 3);
        r.offset = static_cast<std::int32_t>(rng() % 3);
        r.length = static_cast<std::int32_t>(rng() % 3);
      }
      if (inRuns) {
        // As gathered entry by entry: each entry's records in position
        // order, entries in no order, several holding one position.
        const std::int32_t order[] = {2, 0, 3, 1};
        std::stable_sort(records.begin(), records.end(), [&](const auto& x, const auto& y) {
          return std::pair(order[x.entry], x.location) < std::pair(order[y.entry], y.location);
        });
      }
      std::vector<indexer::LocRecord> sorted = records;
      std::sort(sorted.begin(), sorted.end(), [&](const auto& x, const auto& y) { return key(x) < key(y); });
      for (unsigned threads : {1u, 3u, 8u}) {
        platform::setWorkerCountForTesting(threads);
        if (inRuns && threads > 1) {
          // Sorted range by range, each handed on as it is sorted: the
          // ranges hold the sorted records in order, no position in two.
          streams::CMemStream ranged(index.streams(), ids, records);
          ASSERT_GT(ranged.RangesToSort(), 1u);
          std::vector<std::vector<indexer::LocRecord>> parts(ranged.RangesToSort());
          ranged.SortInRanges([&](std::size_t k, std::span<const indexer::LocRecord> part) {
            parts[k].assign(part.begin(), part.end());
          });
          EXPECT_EQ(ranged.RangesToSort(), 0u);
          std::vector<indexer::LocRecord> joined;
          for (const auto& part : parts) {
            if (!part.empty() && !joined.empty()) EXPECT_LT(joined.back().location, part.front().location);
            joined.insert(joined.end(), part.begin(), part.end());
          }
          EXPECT_TRUE(std::equal(joined.begin(), joined.end(), sorted.begin(), sorted.end())) << threads << " threads";
          EXPECT_TRUE(std::equal(ranged.Records().begin(), ranged.Records().end(), sorted.begin(), sorted.end()));
        }
        streams::CMemStream mem(index.streams(), ids, records);
        ASSERT_TRUE(std::equal(mem.Records().begin(), mem.Records().end(), sorted.begin(), sorted.end()))
            << threads << " threads, " << (inRuns ? "in runs" : "in no order");
        if (inRuns) continue;  // the same order answers the same
        for (std::int64_t k = -1; k <= 200; ++k) {
          for (std::int64_t d : {-1, 0, 1}) {
            const std::int64_t p = k * spread + d;
            for (bool forward : {true, false}) {
              // The first record at or after p, or the last one at or before it.
              const indexer::LocRecord* want = nullptr;
              for (const auto& r : records) {
                if (forward ? r.location < p : r.location > p) continue;
                if (want == nullptr || (forward ? key(r) < key(*want) : key(*want) < key(r))) want = &r;
              }
              ASSERT_EQ(mem.find(p, forward, -1), want != nullptr) << threads << " threads, " << p;
              if (want == nullptr) continue;
              const streams::StreamMatch& m = mem.match();
              EXPECT_EQ(std::tie(m.position, m.ordinal, m.entity, m.byteOffset, m.byteLength),
                        std::tie(want->location, want->value, want->entity, want->offset, want->length))
                  << threads << " threads, " << (forward ? "forward from " : "backward from ") << p;
            }
          }
        }
      }
    }
  }
  platform::setWorkerCountForTesting(0);
}

// An or-stream of positional children merges them while the searches move
// forward in any text; every other search asks each child. Both must give
// the oracle's answers, also when the children's blocks keep replacing one
// another in a two-block cache.
TEST_F(StreamAtomTest, OrStreamsOfAtomsAcrossBlocksMatchTheOracle) {
  using Q = NaiveQuery;
  using K = NaiveQuery::Kind;
  index::CacheOptions tiny;
  tiny.occurrenceBytes = 3 * indexer::kLocBlockBytes;
  OpenedIndex index(dir_->path() / "index", tiny);
  ASSERT_TRUE(index.ok());
  ASSERT_LT(index.readers().occurrences.Cache().SlotCount(), static_cast<std::size_t>(index.readers().occurrences.File().BlockCount()));
  std::vector<Q> words, ends;
  Q starts;
  starts.kind = K::kMem;
  for (std::int32_t e = 0; e < corpus_->EntryCount(); ++e) {
    if (corpus_->KindOf(e) == indexer::kContent) words.push_back(Q::atom(e));
    if (corpus_->KindOf(e) == indexer::kStart) starts.entries.push_back(e);
    if (corpus_->KindOf(e) == indexer::kEnd) ends.push_back(Q::atom(e));
  }
  ASSERT_GE(words.size(), 3u);
  ASSERT_FALSE(ends.empty());
  const Q q = Q::of(K::kOr, {Q::of(K::kOr, words), starts, ends[0]});
  auto ids = std::make_shared<streams::IdTable>();
  std::unique_ptr<streams::CStream> s = buildStreams(index.streams(), ids, q);
  ASSERT_TRUE(static_cast<streams::COrStream*>(s.get())->IsPositional());
  NaiveEvaluator oracle(*corpus_);
  const std::int64_t n = corpus_->Size();
  // Walks forward broken by searches backward, inside a text, or from
  // elsewhere.
  std::mt19937 rng(17);
  const int texts = static_cast<int>(corpus_->TextStarts().size());
  std::int64_t a = -1;
  for (int step = 0; step < 600; ++step) {
    bool forward = true;
    int text = -1;
    const unsigned r = rng() % 20;
    if (r == 0) {
      forward = false;
    } else if (r == 1) {
      text = static_cast<int>(rng() % texts);
    } else if (r == 2) {
      a = std::uniform_int_distribution<std::int64_t>(-1, n)(rng);
    } else if (r < 6) {
      a += rng() % 400;
    }
    const auto want = oracle.Find(q, a, forward, text);
    ASSERT_EQ(s->find(a, forward, text), want.has_value())
        << "step " << step << " from " << a << (forward ? " forward" : " backward") << " text " << text;
    if (want) { ASSERT_EQ(s->match(), *want) << "step " << step << " from " << a; }
    // The driver's step: on from just after the match.
    a = want && forward ? want->position + 1 : a;
    if (a > n) a = -1;
  }
  EXPECT_GT(index.readers().occurrences.Cache().Inflations(), 10u) << "the children's blocks took turns";
}

}  // namespace
}  // namespace server::testing
