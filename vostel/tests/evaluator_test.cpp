// vostel/tests/evaluator_test.cpp
//
// The evaluator against the oracle: hand-built trees of every kind and
// seeded random trees, on a generated corpus (several pages of
// occurrences read through a cache of few slots) and on the sample
// corpus (an external entity: points of two threads), compared hit for
// hit with what WriteSolution writes; subcorpus restriction; abort and a
// failing disk.
#include "vostel/evaluator.h"

#include <algorithm>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "index_core/dict_format.h"
#include "platform/file.h"
#include "vostel/server.h"
#include "vostel/session.h"
#include "vostel/subcorpora.h"
#include "vostel/tests/legacy_oracle.h"
#include "vostel/tests/vostel_fixture.h"

namespace vostel {
namespace {

using testing::QueryTree;
using testing::ScratchDir;

int abortAfter = -1;  // polls left before the callback asks to stop; −1 never
int countingAbort() {
  if (abortAfter < 0) return 0;
  return abortAfter-- == 0 ? 1 : 0;
}

std::string describe(const HitRecord& h) {
  return std::to_string(h.thread) + "/" + std::to_string(h.position) + " w" + std::to_string(h.word) + " e" +
         std::to_string(h.extent) + " o" + std::to_string(h.lastOffset) + " l" + std::to_string(h.length) +
         " t" + std::to_string(h.followingToken);
}

std::vector<HitRecord> readRecords(const std::filesystem::path& file) {
  std::vector<HitRecord> out;
  const std::string bytes = testing::readBytes(file);
  for (std::size_t at = 0; at + kHitRecordSize <= bytes.size(); at += kHitRecordSize)
    out.push_back(decodeHitRecord(reinterpret_cast<const unsigned char*>(bytes.data() + at)));
  return out;
}

class Corpus {
 public:
  Corpus(const testing::IndexedCorpus& corpus, std::size_t pageSlots) {
    std::filesystem::create_directories(scratch_ / "temp");
    StartArguments a;
    a.parameterFile = corpus.parameterFile().string();
    a.abort = countingAbort;
    a.tempDir = (scratch_ / "temp").string();
    a.startupLog = (scratch_ / "boot.txt").string();
    a.options.pageSlots = pageSlots;
    server_ = Server::Start(a);
    EXPECT_NE(server_, nullptr) << testing::readBytes(scratch_ / "boot.txt");
    session_ = server_->NewSession();
    EXPECT_TRUE(naive_.Load(corpus.index())) << "naive corpus";
    oracle_ = std::make_unique<testing::LegacyOracle>(naive_, corpus);
    for (std::int32_t e = 0; e < naive_.EntryCount(); ++e)
      if (naive_.KindOf(e) == indexer::kContent) words_.push_back(e);
    std::stable_sort(words_.begin(), words_.end(), [&](std::int32_t a, std::int32_t b) {
      return naive_.Positions(a).size() > naive_.Positions(b).size();
    });
  }

  Session& session() { return *session_; }
  const server::testing::NaiveCorpus& naive() const { return naive_; }
  // The word entry of frequency rank r.
  std::int32_t word(std::size_t r) const { return words_.at(r); }
  std::size_t words() const { return words_.size(); }
  // The first entry of a kind whose key is key (and element, for
  // attributes of an element).
  std::int32_t entry(std::int32_t kind, std::u16string_view key, std::u16string_view element = {}) const {
    for (std::int32_t e : naive_.Entries(kind, key))
      if (element.empty() || naive_.KeyOf(e).texts[3] == element) return e;
    ADD_FAILURE() << "no entry " << testing::u8(key);
    return -1;
  }

  // WriteSolution's records for a tree.
  std::vector<HitRecord> solve(const QueryTree& q, std::int64_t* result = nullptr) {
    session_->pool().FreeAllStreams();
    StreamNode* root = testing::BuildNodes(*session_, q);
    EXPECT_NE(root, nullptr) << q.Describe();
    if (root == nullptr) return {};
    const std::filesystem::path file = scratch_ / ("s" + std::to_string(files_++) + ".tvt");
    std::int64_t texts = 0;
    const std::int64_t n = session_->walker().WriteSolution(*root, file, texts);
    if (result != nullptr) *result = n;
    std::vector<HitRecord> hits = readRecords(file);
    if (n >= 0) {
      EXPECT_EQ(n, static_cast<std::int64_t>(hits.size())) << q.Describe();
      // The texts, counted as the hits change text.
      std::int64_t changes = 0;
      std::int32_t last = -2;
      for (const HitRecord& h : hits) {
        const std::int32_t t = server_->index().TextOfPosition(h.thread, h.position);
        changes += t != last ? 1 : 0;
        last = t;
      }
      EXPECT_EQ(texts, changes) << q.Describe();
    }
    return hits;
  }

  // Expects the oracle's hits; returns how many there were.
  std::size_t expectOracle(const QueryTree& q, const std::function<bool(int)>& inClass = {}) {
    const std::vector<HitRecord> want = oracle_->Hits(q, inClass);
    const std::vector<HitRecord> got = solve(q);
    EXPECT_EQ(got.size(), want.size()) << q.Describe();
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
      if (!(got[i] == want[i])) {
        ADD_FAILURE() << q.Describe() << ": hit " << i << " is " << describe(got[i]) << ", the oracle's "
                      << describe(want[i]);
        break;
      }
    return want.size();
  }

 private:
  ScratchDir scratch_;
  std::unique_ptr<Server> server_;
  std::unique_ptr<Session> session_;
  server::testing::NaiveCorpus naive_;
  std::unique_ptr<testing::LegacyOracle> oracle_;
  std::vector<std::int32_t> words_;
  int files_ = 0;
};

Corpus& generated() {
  // Eight slots: the runs of one query read more pages than the cache holds.
  static Corpus c(testing::generatedCorpus(), 8);
  return c;
}

QueryTree E(std::int32_t e) { return QueryTree::Entry(e); }
QueryTree Of(StreamKind k, std::vector<QueryTree> c) { return QueryTree::Of(k, std::move(c)); }

TEST(EvaluatorTest, HandBuiltTreesAgreeWithTheOracle) {
  Corpus& c = generated();
  const QueryTree a = E(c.word(0)), b = E(c.word(1)), d = E(c.word(2));
  const QueryTree rare = E(c.word(c.words() / 2)), mid = E(c.word(40));
  const std::int32_t sStart = c.entry(indexer::kStart, u"s"), sEnd = c.entry(indexer::kEnd, u"s");
  const std::int32_t pStart = c.entry(indexer::kStart, u"p"), pEnd = c.entry(indexer::kEnd, u"p");
  const std::int32_t qStart = c.entry(indexer::kStart, u"q"), qEnd = c.entry(indexer::kEnd, u"q");
  const QueryTree divType = E(c.entry(indexer::kLattv, u"type", u"div"));
  const QueryTree divN = E(c.entry(indexer::kLattv, u"n", u"div"));
  const QueryTree divStart = E(c.entry(indexer::kStart, u"div"));
  const struct {
    const char* name;
    QueryTree q;
    bool hits;  // the tree must have hits for the test to say anything
  } cases[] = {
      {"frequent entry", a, true},
      {"rare entry", rare, true},
      {"start tags", E(sStart), true},
      {"or of two words", Of(kStreamOr, {a, b}), true},
      {"or of a word with itself", Of(kStreamOr, {a, a}), true},
      {"or of tags", Of(kStreamOr, {E(sStart), E(pStart), E(qEnd)}), true},
      {"and at one point", Of(kStreamAnd, {divStart, divType}), true},
      {"and with nothing in common", Of(kStreamAnd, {a, b}), false},
      {"seq of two words", Of(kStreamSeq, {a, b}), true},
      {"seq of three words", Of(kStreamSeq, {b, a, d}), false},
      {"seq with _ between", Of(kStreamSeq, {a, QueryTree::Any(), b}), true},
      {"seq with _ first", Of(kStreamSeq, {QueryTree::Any(), mid}), true},
      {"seq with _ last", Of(kStreamSeq, {mid, QueryTree::Any()}), true},
      {"seq ending in neg", Of(kStreamSeq, {a, QueryTree::Neg(b)}), true},
      {"seq starting with neg", Of(kStreamSeq, {QueryTree::Neg(a), b}), true},
      {"seq of or and word", Of(kStreamSeq, {Of(kStreamOr, {a, b}), d}), true},
      {"or of a seq and a word", Of(kStreamOr, {Of(kStreamSeq, {a, b}), mid}), true},
      {"and of a seq and its first word", Of(kStreamAnd, {Of(kStreamSeq, {a, b}), a}), true},
      {"prod in a thread", QueryTree::Prod(kStreamProd, {rare, mid}, 0), true},
      {"prod in a window of 3", QueryTree::Prod(kStreamProd, {a, b}, 3), true},
      {"prod of three in a window of 5", QueryTree::Prod(kStreamProd, {a, b, d}, 5), true},
      {"prod of a seq and a word", QueryTree::Prod(kStreamProd, {Of(kStreamSeq, {a, b}), mid}, 8), true},
      {"prod of an or and a word", QueryTree::Prod(kStreamProd, {Of(kStreamOr, {b, d}), a}, 4), true},
      {"bprod in a window of 3", QueryTree::Prod(kStreamBprod, {a, b}, 3), true},
      {"bprod in a thread", QueryTree::Prod(kStreamBprod, {rare, mid}, 0), true},
      {"prod in an s element", QueryTree::InElement(kStreamProd, {a, b}, sStart, sEnd), true},
      {"bprod in a p element", QueryTree::InElement(kStreamBprod, {mid, a}, pStart, pEnd), true},
      {"word in a q element", QueryTree::InElement(kStreamScope, {a}, qStart, qEnd), true},
      {"word in an s element", QueryTree::InElement(kStreamScope, {mid}, sStart, sEnd), true},
      {"divisions of one type in turn",
       QueryTree::Prod(kStreamProd, {QueryTree::Variable(0, divType), QueryTree::Variable(0, divType)}, 0), true},
      {"divisions of one number in turn (numbers are unique)",
       QueryTree::Prod(kStreamProd, {QueryTree::Variable(3, divN), QueryTree::Variable(3, divN)}, 0), false},
      {"a division, then one of another number",
       QueryTree::Prod(kStreamProd, {QueryTree::Variable(3, divN), divN}, 0), true},
      {"value check", QueryTree::Value(u"chapter", divType), true},
      {"value check that nothing has", QueryTree::Value(u"nothing", divType), false},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const std::size_t n = c.expectOracle(t.q);
    if (t.hits) {
      EXPECT_GT(n, 0u) << t.q.Describe();
    }
  }
}

TEST(EvaluatorTest, ThePointsOfAnIncludedEntityOrderByTheThreadTree) {
  Corpus c(testing::sampleCorpus(), 0);
  // The letter includes an external entity: its words lie in a thread of
  // their own, inside the letter's, before the end tags that close the
  // letter's division.
  QueryTree words = Of(kStreamOr, {});
  for (std::size_t r = 0; r < 6 && r < c.words(); ++r) words.children.push_back(E(c.word(r)));
  const std::int32_t pStart = c.entry(indexer::kStart, u"p"), pEnd = c.entry(indexer::kEnd, u"p");
  const std::int32_t divStart = c.entry(indexer::kStart, u"div"), divEnd = c.entry(indexer::kEnd, u"div");
  const QueryTree trees[] = {
      words,
      Of(kStreamSeq, {E(c.word(0)), QueryTree::Any()}),
      QueryTree::Prod(kStreamProd, {E(c.word(1)), E(c.word(0))}, 0),
      QueryTree::InElement(kStreamScope, {words}, pStart, pEnd),
      QueryTree::InElement(kStreamScope, {words}, divStart, divEnd),
      Of(kStreamOr, {words, E(divEnd)}),
  };
  for (const QueryTree& q : trees) EXPECT_GT(c.expectOracle(q), 0u) << q.Describe();
}

// A random tree of the kinds whose hits the oracle defines, over a few
// word entries.
QueryTree randomTree(std::mt19937& rng, Corpus& c, int depth) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto word = [&] { return E(c.word(static_cast<std::size_t>(pick(12)) * (pick(3) == 0 ? 7 : 1))); };
  auto wordOrOr = [&] {
    if (pick(3) != 0) return word();
    return Of(kStreamOr, {word(), word()});
  };
  switch (depth > 0 ? pick(6) : 0) {
    case 0:
      return wordOrOr();
    case 1: {
      std::vector<QueryTree> parts{wordOrOr()};
      const int k = 1 + pick(3);
      for (int i = 0; i < k; ++i) {
        const int r = pick(6);
        parts.push_back(r == 0 ? QueryTree::Any() : r == 1 ? QueryTree::Neg(word()) : wordOrOr());
      }
      std::shuffle(parts.begin(), parts.end(), rng);
      if (std::all_of(parts.begin(), parts.end(), [](const QueryTree& p) {
            return p.kind == kStreamAnyWord || p.kind == kStreamNeg;
          }))
        parts.push_back(word());
      return Of(kStreamSeq, std::move(parts));
    }
    case 2:
      return Of(kStreamOr, {randomTree(rng, c, depth - 1), randomTree(rng, c, depth - 1)});
    case 3: {
      QueryTree w = wordOrOr();
      return Of(kStreamAnd, {Of(kStreamSeq, {w, word()}), w});
    }
    case 4: {
      // Earlier children of a prod are sought backwards, which prod and
      // bprod do not serve.
      QueryTree first = randomTree(rng, c, depth - 1);
      if (first.kind == kStreamProd || first.kind == kStreamBprod) first = wordOrOr();
      return QueryTree::Prod(pick(2) == 0 ? kStreamProd : kStreamBprod, {std::move(first), wordOrOr()},
                             pick(3) == 0 ? 0 : 2 + pick(6));
    }
    default:
      return QueryTree::Prod(kStreamProd, {word(), word(), wordOrOr()}, 3 + pick(8));
  }
}

TEST(EvaluatorTest, SeededRandomTreesAgreeWithTheOracle) {
  Corpus& c = generated();
  std::mt19937 rng(20261228);
  int withHits = 0;
  for (int i = 0; i < 60; ++i) {
    const QueryTree q = randomTree(rng, c, 2);
    // Bprod in a window seeks its earlier children by word, which a seq
    // does not serve: those trees are left out.
    if (q.kind == kStreamBprod && q.scope == kScopeWordWindow && q.children[0].kind != kStreamEntry &&
        q.children[0].kind != kStreamOr)
      continue;
    SCOPED_TRACE(i);
    withHits += c.expectOracle(q) > 0 ? 1 : 0;
  }
  EXPECT_GT(withHits, 20);
}

TEST(EvaluatorTest, ASubcorpusClassRestrictsTheHitsToItsTexts) {
  Corpus& c = generated();
  Session& s = c.session();
  SubcorpusRegister& reg = s.subcorpora();
  ASSERT_GT(reg.NamedCount(), 0);
  const std::string genre = reg.Record(1).name;
  // Words (merged by token), start tags and an or of both (walked, with
  // the texts outside the class passed over by seeks), and combinators.
  const QueryTree sStart = E(c.entry(indexer::kStart, u"s"));
  const QueryTree trees[] = {E(c.word(0)),
                             Of(kStreamOr, {E(c.word(4)), E(c.word(9))}),
                             sStart,
                             Of(kStreamOr, {sStart, E(c.word(2))}),
                             Of(kStreamSeq, {E(c.word(0)), E(c.word(1))}),
                             QueryTree::Prod(kStreamProd, {E(c.word(3)), E(c.word(1))}, 4)};
  std::size_t restricted = 0, whole = 0;
  std::vector<std::int32_t> classes{0};
  for (std::int32_t v : reg.Record(1).values)
    if (std::find(classes.begin(), classes.end(), v + 1) == classes.end()) classes.push_back(v + 1);
  ASSERT_GT(classes.size(), 3u);
  for (std::int32_t cls : classes) {
    ASSERT_TRUE(reg.Select(genre, cls));
    for (const QueryTree& q : trees) {
      const std::size_t n = c.expectOracle(q, [&](int text) { return reg.TextInSelectedClass(text); });
      (cls == 0 ? whole : restricted) += n;
    }
  }
  EXPECT_GT(restricted, 0u);
  EXPECT_EQ(restricted, whole) << "the classes of one classification split the texts";
  // The fixed subcorpus: class 1 is texts 0 and 1 (the header and the
  // bibliography), class 2 the texts after them.
  ASSERT_TRUE(reg.Select("all", 1));
  EXPECT_EQ(c.expectOracle(trees[0], [&](int text) { return text <= 1; }), 0u);
  ASSERT_TRUE(reg.Select("all", 2));
  EXPECT_GT(c.expectOracle(trees[0], [&](int text) { return text > 1; }), 0u);
  ASSERT_TRUE(reg.Select("all", 0));
}

TEST(EvaluatorTest, AnAbortEmptiesTheSolution) {
  Corpus& c = generated();
  std::int64_t result = 0;
  abortAfter = 50;
  const std::vector<HitRecord> hits = c.solve(E(c.word(0)), &result);
  abortAfter = -1;
  EXPECT_EQ(result, -3);
  EXPECT_TRUE(hits.empty());
  // The flag stays until the next evaluation clears it.
  EXPECT_EQ(c.session().PollAbort(), 1);
  c.session().ClearAbort();
  EXPECT_GT(c.solve(E(c.word(0)), &result).size(), 0u);
}

TEST(EvaluatorTest, AFailingDiskEmptiesTheSolution) {
  Corpus& c = generated();
  std::int64_t result = 0;
  {
    platform::fault::ScopedWriteFault fault([](const std::filesystem::path& p) { return p.extension() == ".tvt"; });
    EXPECT_TRUE(c.solve(E(c.word(0)), &result).empty());
  }
  EXPECT_EQ(result, -2);
}

TEST(EvaluatorTest, ALargeResultIsWrittenWholeOrNotAtAll) {
  Corpus& c = generated();
  // Ors of ors of the most frequent words: megabytes of hits, written in
  // many pieces. With the start tags of s beside them the tree is no
  // longer one of word runs only: both ways of writing are tried.
  QueryTree words = Of(kStreamOr, {});
  std::size_t expected = 0;
  for (std::size_t r = 0; r < 300 && r < c.words(); ++r) {
    if (r % 50 == 0) words.children.push_back(Of(kStreamOr, {}));
    words.children.back().children.push_back(E(c.word(r)));
    expected += c.naive().Positions(c.word(r)).size();
  }
  ASSERT_GT(expected, 60000u) << "a result of many pieces";
  QueryTree mixed = words;
  mixed.children.push_back(E(c.entry(indexer::kStart, u"s")));
  for (const QueryTree& q : {words, mixed}) {
    SCOPED_TRACE(q.children.size());
    EXPECT_GE(c.expectOracle(q), expected);
    std::int64_t result = 0;
    {
      platform::fault::ScopedWriteFault fault([](const std::filesystem::path& p) { return p.extension() == ".tvt"; });
      EXPECT_TRUE(c.solve(q, &result).empty());
    }
    EXPECT_EQ(result, -2);
    abortAfter = 30000;
    EXPECT_TRUE(c.solve(q, &result).empty());
    abortAfter = -1;
    EXPECT_EQ(result, -3);
    c.session().ClearAbort();
  }
}

TEST(EvaluatorTest, TreesThatCannotBeWalkedHaveNoHits) {
  Corpus& c = generated();
  const QueryTree trees[] = {QueryTree::Any(), QueryTree::Neg(E(c.word(0))),
                             Of(kStreamOr, {QueryTree::Any(), E(c.word(0))}),
                             Of(kStreamSeq, {QueryTree::Any(), QueryTree::Neg(E(c.word(1)))})};
  for (const QueryTree& q : trees) {
    std::int64_t result = -1;
    EXPECT_TRUE(c.solve(q, &result).empty()) << q.Describe();
    EXPECT_EQ(result, 0) << q.Describe();
  }
}

}  // namespace
}  // namespace vostel
