// Solutions of a generated corpus thinned, restricted to texts, analysed
// and collocated, each against a brute-force count over the generator's
// truth file (every word of every text, in reading order).
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "platform/format.h"
#include "platform/workers.h"
#include "index_core/accel_format.h"
#include "server/cql/entry_lookup.h"
#include "server/cql/stream_factory.h"
#include "server/direct_solve.h"
#include "server/division_classes.h"
#include "server/nuvro_grammar.h"
#include "server/nuvro_lists.h"
#include "server/nuvro_solution.h"
#include "server/shared_blocks.h"
#include "server/stream_pieces.h"
#include "server/tests/support/opened_corpus.h"
#include "server/tests/support/truth_corpus.h"

namespace server {
namespace {

using namespace server::testing;
namespace fs = std::filesystem;
namespace api = NUVRO_NAMESPACE;
using Window = api::CNuvroICollocationTable::_cwin;
using IGrammarPartition = api::CNuvroIGrammar::Partition;

// A division of a given number of words, as collocation scores see it.
class FewWords : public DivisionClasses, public api::CNuvroIGrammar::Partition {
 public:
  explicit FewWords(int words) : words_(words) {}
  int DivisionIndex() const override { return 0; }
  int ParentClassOf(int) const override { return 0; }
  const char16_t* getName() const override { return u"few"; }
  const char16_t* getDescription() const override { return u""; }
  int getCount() const override { return 0; }
  const api::CNuvroIGrammar::Partition* getDivision(int) const override { return nullptr; }
  bool hasClasses() const override { return false; }
  int getWordCount() const override { return words_; }
  int getIndex() const override { return 0; }

 private:
  int words_;
};

// Answers true from its (after + 1)-th poll on once armed.
class ArmedInterrupt : public api::CNuvroIInterruptHandler {
 public:
  bool isInterrupted() override { return armed && polls++ >= after; }
  bool armed = false;
  int after = 0, polls = 0;
};

class SolutionOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TruthCorpus::get().ready());
    server_ = std::make_unique<Opened>(TruthCorpus::get().parameterFile());
    ASSERT_TRUE(*server_) << server_->monitor().all8();
  }

  const std::vector<TruthCorpus::Word>& words() const { return TruthCorpus::get().words(); }

  // The first key (in key order) that the truth has 50 to 100 times: hits
  // enough for a table, few enough for windows as wide as their texts.
  std::u16string rareWord() const {
    std::map<std::u16string, int> counts;
    for (const TruthCorpus::Word& w : words()) ++counts[w.key];
    for (const auto& [key, n] : counts)
      if (n >= 50 && n <= 100) return key;
    return u"of";
  }

  // The truth's words whose key is the given one, in order: the hits of a
  // phrase query of that word.
  std::vector<int> occurrences(std::u16string_view key) const {
    std::vector<int> out;
    for (std::size_t i = 0; i < words().size(); ++i)
      if (words()[i].key == key) out.push_back(static_cast<int>(i));
    return out;
  }

  // The hits of a word in the corpus texts (the header and the
  // bibliography, texts 0 and 1, are not in the truth).
  std::unique_ptr<CNuvroSolution> solve(std::u16string_view word) {
    return solveQuery(u"<phrase>" + std::u16string(word) + u"</phrase>");
  }
  std::unique_ptr<CNuvroSolution> solveQuery(const std::u16string& query) {
    const std::u16string q = cqlOf(query);
    std::unique_ptr<api::CNuvroISolution> all((*server_)->solve(q.c_str()));
    if (!all) return nullptr;
    std::unique_ptr<api::CNuvroICorpusTextList> list((*server_)->getCorpusTextList());
    std::vector<int> flags(static_cast<std::size_t>(list->getCount()), 1);
    flags[0] = flags[1] = 0;
    std::unique_ptr<api::CNuvroICorpusTextFilter> texts(list->getCorpusTextFilter(list->getCount(), flags.data()));
    return std::unique_ptr<CNuvroSolution>(dynamic_cast<CNuvroSolution*>(all->thinCorpusTextFilter(texts.get())));
  }

  static std::vector<HitRecord> records(api::CNuvroISolution* s) {
    std::vector<HitRecord> out;
    auto* own = dynamic_cast<CNuvroSolution*>(s);
    if (own == nullptr) return out;
    HitRecord h;
    for (int i = 0; own->Record(i, h); ++i) out.push_back(h);
    return out;
  }

  // Which hits of `all` the solution holds, by index, in its order.
  static std::vector<int> indexesIn(const std::vector<HitRecord>& all, api::CNuvroISolution* s) {
    std::vector<int> out;
    for (const HitRecord& h : records(s)) {
      std::size_t i = 0;
      while (i < all.size() && !(all[i] == h)) ++i;
      out.push_back(i < all.size() ? static_cast<int>(i) : -1);
    }
    return out;
  }

  // A copy of the truth corpus in dir whose accelerator rows lie: in row
  // r, the cells of the texts after from(r) up to text last say that
  // their occurrences begin where those of text from(r) do.
  static void copyWithLyingRows(const fs::path& dir, const std::function<std::int32_t(std::int32_t)>& from,
                                std::int32_t last) {
    fs::copy(TruthCorpus::get().parameterFile().parent_path(), dir / "corpus", fs::copy_options::recursive);
    const fs::path accel = dir / "corpus" / "index" / indexer::kAccelFileName;
    std::fstream f(accel, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char head[8];
    f.read(reinterpret_cast<char*>(head), 8);
    const std::int32_t width = indexer::getI32(head), rows = indexer::getI32(head + 4);
    ASSERT_GT(width, last);
    ASSERT_GT(rows, 2);
    auto cellAt = [&](std::int32_t r, std::int32_t t) { return 8 + 4 * (static_cast<std::int64_t>(r) * width + t); };
    for (std::int32_t r = 0; r < rows; ++r) {
      unsigned char cell[4];
      f.seekg(cellAt(r, from(r)));
      f.read(reinterpret_cast<char*>(cell), 4);
      for (std::int32_t t = from(r) + 1; t <= last; ++t) {
        f.seekp(cellAt(r, t));
        f.write(reinterpret_cast<const char*>(cell), 4);
      }
    }
    ASSERT_TRUE(f.good());
  }

  struct Solved {
    std::vector<HitRecord> records;
    int texts = 0;
  };
  static Solved solvedOn(CNuvroServer& s, const std::u16string& q) {
    Solved out;
    std::unique_ptr<api::CNuvroISolution> sol(s.solve(cqlOf(q).c_str()));
    if (!sol) return out;
    out.records = records(sol.get());
    out.texts = sol->getCorpusTextCount();
    return out;
  }
  // On a server of its own: its cache holds no block yet, so pieces
  // inflate every block they read.
  static Solved solvedOnFresh(const fs::path& parameters, const std::u16string& q, bool pieces) {
    Opened s(parameters);
    EXPECT_TRUE(s) << s.monitor().all8();
    if (!s) return {};
    s->setDirectSolve(pieces);
    return solvedOn(*s, q);
  }

  std::unique_ptr<Opened> server_;
};

// Words, tags and phrases whose hits are made in pieces on several threads
// (pieces small enough for this corpus) give the stream tree's records
// byte for byte, with the same hit and text counts; also with one buffer
// for the blocks the pieces share, and when the accelerator rows say that the occurrences of a text begin earlier than
// they do (a damaged file whose rows still ascend: the pieces then find
// out that they do not begin where they should, and what is left is read
// in order). The phrases' parts have rows of both kinds, so a piece that
// trusted them would lose the hits of a text to its neighbour.
TEST_F(SolutionOpsTest, WordsSolvedInPiecesAreTheStreamsSolves) {
  const std::vector<std::u16string> queries = {
      u"<phrase>the</phrase>",
      u"<phrase case=\"yes\">the</phrase>",
      u"<element name=\"s\"/>",
      u"<element name=\"s\" end=\"yes\"/>",
      u"<or><element name=\"s\"/><element name=\"s\" end=\"yes\"/></or>",
      u"<or><phrase>the</phrase><element name=\"s\"/></or>",
      u"<phrase>the of</phrase>",
      u"<phrase>of the</phrase>",
      u"<phrase case=\"yes\">of the</phrase>",
      u"<phrase>the the</phrase>",
      u"<phrase>the of the</phrase>",
      u"<seq><or><phrase>of</phrase><phrase>in</phrase></or><phrase>the</phrase></seq>",
  };
  ScratchDir lying;
  // Even rows say text 20 begins where text 19 does, odd rows that texts
  // 19 and 20 begin where text 18 does: the rows of a union disagree.
  ASSERT_NO_FATAL_FAILURE(copyWithLyingRows(lying.path(), [](std::int32_t r) { return r % 2 == 0 ? 19 : 18; }, 20));
  Opened lyingServer(lying.path() / "corpus" / "corpus_parameters.xml");
  ASSERT_TRUE(lyingServer) << lyingServer.monitor().all8();

  setPieceHitsForTesting(97);
  for (const std::u16string& q : queries) {
    SCOPED_TRACE(u8(q));
    (*server_)->setDirectSolve(false);
    const Solved streams = solvedOn(**server_, q);
    (*server_)->setDirectSolve(true);
    ASSERT_GT(streams.records.size(), 10u);
    const std::uint64_t before = solvedInPiecesForTesting();
    // The pieces are held as they were made, or (budget 0) written as they
    // come; held ones reach the file whole when a handle is given out.
    CTempStore& store = (*server_)->tempStore();
    const std::size_t budget = store.memoryBudget();
    for (std::size_t b : {budget, std::size_t{0}}) {
      store.setMemoryBudget(b);
      std::unique_ptr<api::CNuvroISolution> sol((*server_)->solve(cqlOf(q).c_str()));
      ASSERT_TRUE(sol);
      EXPECT_EQ(store.Holds(static_cast<CNuvroSolution*>(sol.get())->File()), b > 0);
      EXPECT_TRUE(records(sol.get()) == streams.records) << "budget " << b;
      EXPECT_EQ(sol->getCorpusTextCount(), streams.texts);
      sol->serialize();
      EXPECT_TRUE(records(sol.get()) == streams.records) << "from the file, budget " << b;
    }
    store.setMemoryBudget(budget);
    // With one buffer the pieces' blocks give it up to each other.
    setSharedBlockBuffersForTesting(1);
    const Solved starved = solvedOn(**server_, q);
    setSharedBlockBuffersForTesting(0);
    EXPECT_TRUE(starved.records == streams.records);
    EXPECT_EQ(starved.texts, streams.texts);
    const Solved lied = solvedOn(*lyingServer, q);
    EXPECT_TRUE(lied.records == streams.records);
    EXPECT_EQ(lied.texts, streams.texts);
    EXPECT_EQ(solvedInPiecesForTesting() - before, 4u) << "all four solved in pieces";
  }
  setPieceHitsForTesting(0);
}

// Scopes over words walked in pieces of whole texts on several threads
// give the one walk's records byte for byte, with the same hit and text
// counts: pieces of one text (the header and the bibliography hold no s,
// so the nearest s start of a word after them lies in a text before) and
// of several, on one thread (the caller makes every piece) and on three,
// with one buffer (blocks give theirs up and are read again);
// inside an element, inside one inside another, outside one (whose end
// tags are rare, so the search for the one before a word crosses texts),
// within a span; a word too rare for an accelerator row, whose pieces are
// found by reading it. Also when the accelerator rows lie (the blocks each
// piece is expected to read are then wrong). A scope over a phrase is not
// taken and is walked as before.
TEST_F(SolutionOpsTest, ScopesSolvedInPiecesAreTheWalksSolves) {
  const std::u16string inS = u"<element name=\"s\"/>";
  std::map<std::u16string, int> counts;
  for (const auto& w : words()) ++counts[w.key];
  std::u16string rare;
  for (const auto& [key, n] : counts)
    if (n >= 30 && n <= 60 && key.find_first_not_of(u"abcdefghijklmnopqrstuvwxyz") == std::u16string::npos) {
      rare = key;
      break;
    }
  ASSERT_FALSE(rare.empty());
  const std::u16string chapter = u"<element name=\"div\"><attribute name=\"type\">chapter</attribute></element>";
  struct Case {
    std::u16string query;
    bool pieced;
  };
  const Case cases[] = {
      {u"<scope><scope><phrase>the</phrase>" + inS + u"</scope>" + chapter + u"</scope>", true},
      {u"<scope><phrase>the</phrase><element name=\"q\"/></scope>", true},
      {u"<scope><or><phrase>of</phrase><phrase>and</phrase></or><element name=\"hi\"/></scope>", true},
      {u"<scope><phrase>the</phrase><element name=\"q\" end=\"yes\"/></scope>", true},
      {u"<scope><phrase>of</phrase><span size=\"1\"/></scope>", true},
      {u"<scope><scope><phrase>" + rare + u"</phrase>" + inS + u"</scope>" + chapter + u"</scope>", true},
      {u"<scope><phrase>of the</phrase>" + inS + u"</scope>", false},
  };
  ScratchDir lying;
  // Every row says that the occurrences of texts 10 to 20 begin where
  // those of text 9 do.
  ASSERT_NO_FATAL_FAILURE(copyWithLyingRows(lying.path(), [](std::int32_t) { return 9; }, 20));
  const fs::path sound = TruthCorpus::get().parameterFile();
  const fs::path lied = lying.path() / "corpus" / "corpus_parameters.xml";
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.query));
    const Solved walked = solvedOnFresh(sound, c.query, false);
    ASSERT_GT(walked.records.size(), 10u);
    struct Pieces {
      int texts;
      unsigned workers;
      std::size_t buffers;
    };
    for (const Pieces& p : {Pieces{1, 3, 0}, Pieces{3, 1, 0}, Pieces{7, 3, 0}, Pieces{2, 1, 1}}) {
      SCOPED_TRACE(platform::format8("%d texts a piece, %d threads, %d buffers", p.texts, static_cast<int>(p.workers),
                                     static_cast<int>(p.buffers)));
      setStreamPieceTextsForTesting(p.texts);
      setSharedBlockBuffersForTesting(p.buffers);
      platform::setWorkerCountForTesting(p.workers);
      const std::uint64_t before = solvedStreamsInPiecesForTesting();
      const Solved pieced = solvedOnFresh(sound, c.query, true);
      const Solved misled = solvedOnFresh(lied, c.query, true);
      platform::setWorkerCountForTesting(0);
      setStreamPieceTextsForTesting(0);
      setSharedBlockBuffersForTesting(0);
      EXPECT_EQ(solvedStreamsInPiecesForTesting() - before, c.pieced ? 2u : 0u);
      EXPECT_TRUE(pieced.records == walked.records);
      EXPECT_EQ(pieced.texts, walked.texts);
      EXPECT_TRUE(misled.records == walked.records);
      EXPECT_EQ(misled.texts, walked.texts);
    }
  }
}

// With few buffers among many pieces, blocks give their buffers up to
// others and are inflated again when a later piece reads them (or, with
// the rows lying, a piece not expected to: every row says that the texts
// after text 3 begin where it does), on one thread and on several: the
// pieces still give the one walk's records and text count.
TEST_F(SolutionOpsTest, ScopePiecesReadBlocksAgainAfterGivingUpTheirBuffers) {
  ScratchDir lying;
  const auto lastText = static_cast<std::int32_t>(TruthCorpus::get().texts().size()) + 1;  // and the two before them
  ASSERT_NO_FATAL_FAILURE(copyWithLyingRows(lying.path(), [](std::int32_t) { return 3; }, lastText));
  const fs::path sound = TruthCorpus::get().parameterFile();
  const fs::path lied = lying.path() / "corpus" / "corpus_parameters.xml";
  const std::u16string queries[] = {
      u"<scope><scope><phrase>the</phrase><element name=\"s\"/></scope><element name=\"div\"/></scope>",
      u"<scope><or><phrase>of</phrase><phrase>and</phrase></or><element name=\"hi\"/></scope>",
      u"<scope><phrase>the</phrase><element name=\"q\" end=\"yes\"/></scope>",
  };
  struct Pieces {
    int texts;
    unsigned workers;
    std::size_t buffers;
  };
  const std::uint64_t readAgain = sharedBlocksReadAgainForTesting();
  for (const std::u16string& q : queries) {
    SCOPED_TRACE(u8(q));
    const Solved walked = solvedOnFresh(sound, q, false);
    ASSERT_GT(walked.records.size(), 10u);
    for (const Pieces& p : {Pieces{1, 1, 1}, Pieces{1, 4, 2}, Pieces{2, 3, 1}, Pieces{1, 8, 3}}) {
      SCOPED_TRACE(platform::format8("%d texts a piece, %d threads, %d buffers", p.texts, static_cast<int>(p.workers),
                                     static_cast<int>(p.buffers)));
      setStreamPieceTextsForTesting(p.texts);
      setSharedBlockBuffersForTesting(p.buffers);
      platform::setWorkerCountForTesting(p.workers);
      const Solved pieced = solvedOnFresh(sound, q, true);
      const Solved misled = solvedOnFresh(lied, q, true);
      platform::setWorkerCountForTesting(0);
      setStreamPieceTextsForTesting(0);
      setSharedBlockBuffersForTesting(0);
      EXPECT_TRUE(pieced.records == walked.records);
      EXPECT_EQ(pieced.texts, walked.texts);
      EXPECT_TRUE(misled.records == walked.records);
      EXPECT_EQ(misled.texts, walked.texts);
    }
  }
  EXPECT_GT(sharedBlocksReadAgainForTesting() - readAgain, 0u) << "no block was read again";
}

// A damaged occurrence block that only a later piece reads (the last of
// the s end tags) fails the query with the message the one walk gives,
// and so does the next query.
TEST_F(SolutionOpsTest, ADamagedBlockFailsAScopeInPiecesAsItFailsTheWalk) {
  ScratchDir copy;
  fs::copy(TruthCorpus::get().parameterFile().parent_path(), copy.path() / "corpus", fs::copy_options::recursive);
  const std::int32_t ends = (*server_)->streamFactory().Lookup().Tag(u"s", u"", cql::kKindEndTag);
  ASSERT_GE(ends, 0);
  const index::DictEntry e = (*server_)->readers().dictionary.Entry(ends);
  const std::int32_t block = (*server_)->readers().occurrences.BlockOf(static_cast<std::int64_t>(e.first) + e.frequency - 1);
  ASSERT_GT(block, (*server_)->readers().occurrences.BlockOf(e.first)) << "the list spans blocks";
  const fs::path locs = copy.path() / "corpus" / "index" / "nvdblocs";
  std::string b;
  ASSERT_TRUE(platform::readWholeFile(locs, b));
  const std::int32_t at = indexer::getI32(reinterpret_cast<const unsigned char*>(b.data()) + 20 + block * 12 + 4);
  ASSERT_GT(b.size(), static_cast<std::size_t>(at) + 6);
  b[static_cast<std::size_t>(at) + 6] ^= 0x5a;
  {
    std::ofstream out(locs, std::ios::binary | std::ios::trunc);
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
    ASSERT_TRUE(out.good());
  }
  const std::u16string q = cqlOf(u"<scope><phrase>the</phrase><element name=\"s\"/></scope>");
  auto failure = [&](bool pieces) {
    Opened damaged(copy.path() / "corpus" / "corpus_parameters.xml");
    EXPECT_TRUE(damaged) << damaged.monitor().all8();
    if (!damaged) return std::string();
    damaged->setDirectSolve(pieces);
    std::string first, second;
    EXPECT_EQ(codeOf([&] { delete damaged->solve(q.c_str()); }, &first), 0);
    EXPECT_EQ(codeOf([&] { delete damaged->solve(q.c_str()); }, &second), 0);
    EXPECT_EQ(first, second);
    return first;
  };
  const std::string walked = failure(false);
  EXPECT_NE(walked.find(platform::format8("nvdblocs is damaged: block %d", block)), std::string::npos) << walked;
  setStreamPieceTextsForTesting(2);
  const std::uint64_t before = solvedStreamsInPiecesForTesting();
  EXPECT_EQ(failure(true), walked);
  EXPECT_EQ(solvedStreamsInPiecesForTesting() - before, 2u);
  setStreamPieceTextsForTesting(0);
}

TEST_F(SolutionOpsTest, ThinningKeepsTheRightHits) {
  std::unique_ptr<CNuvroSolution> sol = solve(u"the");
  ASSERT_TRUE(sol);
  const std::vector<int> truth = occurrences(u"the");
  ASSERT_EQ(sol->getCount(), static_cast<int>(truth.size()));
  ASSERT_GT(sol->getCount(), 1001);
  const std::vector<HitRecord> all = records(sol.get());

  std::unique_ptr<api::CNuvroISolution> first(sol->thinInit(100));
  EXPECT_EQ(indexesIn(all, first.get()).size(), 100u);
  EXPECT_EQ(indexesIn(all, first.get()).back(), 99);
  for (int n : {0, -5}) {
    std::unique_ptr<api::CNuvroISolution> none(sol->thinInit(n));
    ASSERT_TRUE(none) << "an empty solution is still a solution";
    EXPECT_EQ(none->getCount(), 0);
  }
  std::unique_ptr<api::CNuvroISolution> copy(sol->copy());
  EXPECT_EQ(records(copy.get()), all);
  EXPECT_NE(u8(copy->serialize()), u8(sol->serialize()));

  // The C runtime's generator: golden picks among 100 hits.
  struct Golden {
    int n, seed;
    std::vector<int> picks;
  };
  const Golden golden[] = {{5, 1, {0, 19, 56, 58, 80}},
                           {7, 12345, {17, 23, 58, 67, 71, 78, 83}},
                           {10, -7, {0, 6, 21, 24, 52, 59, 61, 79, 83, 93}}};
  for (const Golden& g : golden) {
    std::unique_ptr<api::CNuvroISolution> r(first->thinRand(g.n, g.seed));
    EXPECT_EQ(indexesIn(all, r.get()), g.picks) << "seed " << g.seed;
  }
  // All but one of them: the generator reaches every pick.
  std::unique_ptr<api::CNuvroISolution> most(first->thinRand(99, 3));
  EXPECT_EQ(most->getCount(), 99);
  std::unique_ptr<api::CNuvroISolution> r1(sol->thinRand(1000, 42)), r2(sol->thinRand(1000, 42));
  EXPECT_EQ(records(r1.get()), records(r2.get()));
  const std::vector<int> picked = indexesIn(all, r1.get());
  EXPECT_EQ(std::set<int>(picked.begin(), picked.end()).size(), 1000u);
  EXPECT_TRUE(std::is_sorted(picked.begin(), picked.end())) << "kept in solution order";
  std::unique_ptr<api::CNuvroISolution> whole(first->thinRand(1000, 9));
  EXPECT_EQ(records(whole.get()), records(first.get())) << "n >= count: a copy";
  std::unique_ptr<api::CNuvroISolution> zero(sol->thinRand(-3, 9));
  EXPECT_EQ(zero->getCount(), 0);
  std::string message;
  EXPECT_EQ(codeOf([&] { sol->thinRand(1001, 1); }, &message), 12);
  EXPECT_EQ(message, "Too many random solutions");

  // One per text: the first hit of each text that has hits.
  std::unique_ptr<api::CNuvroISolution> one(sol->thinOnePerText());
  std::vector<int> expected;
  for (std::size_t k = 0; k < truth.size(); ++k)
    if (k == 0 || words()[static_cast<std::size_t>(truth[k])].text != words()[static_cast<std::size_t>(truth[k - 1])].text)
      expected.push_back(static_cast<int>(k));
  EXPECT_EQ(indexesIn(all, one.get()), expected);
  EXPECT_EQ(one->getCorpusTextCount(), sol->getCorpusTextCount());
  EXPECT_EQ(one->getCount(), sol->getCorpusTextCount());

  // A selection, in the order given; indexes outside are passed over.
  const int count = sol->getCount();
  const int picks[] = {5, 0, 5, -1, count, 2, INT_MAX};
  std::unique_ptr<api::CNuvroISolution> chosen(sol->thinSelection(7, picks));
  EXPECT_EQ(indexesIn(all, chosen.get()), (std::vector<int>{5, 0, 5, 2}));
  std::unique_ptr<api::CNuvroISolution> two(sol->thinSelection(2, picks));
  EXPECT_EQ(indexesIn(all, two.get()), (std::vector<int>{5, 0}));
  std::unique_ptr<api::CNuvroISolution> noneChosen(sol->thinSelection(-2, picks));
  EXPECT_EQ(noneChosen->getCount(), 0);
  std::unique_ptr<api::CNuvroISolution> nullChosen(sol->thinSelection(3, nullptr));
  EXPECT_EQ(nullChosen->getCount(), 0);
}

TEST_F(SolutionOpsTest, ClassRestrictionAndAnalysisAgreeWithTheTexts) {
  std::unique_ptr<CNuvroSolution> sol = solve(u"and");
  ASSERT_TRUE(sol);
  const std::vector<int> truth = occurrences(u"and");
  ASSERT_EQ(sol->getCount(), static_cast<int>(truth.size()));
  const IGrammarPartition* genre = (*server_)->getGrammar()->getRootPartition()->getDivision(0);
  ASSERT_EQ(u8(genre->getName()), "genre");
  std::map<int, std::string> classesOf;
  for (const auto& t : TruthCorpus::get().texts()) classesOf[t.index] = t.classes;
  std::unique_ptr<api::CNuvroICorpusTextList> list((*server_)->getCorpusTextList());
  const int classes = genre->getCount();
  for (int d = 0; d < classes; ++d) {
    int expected = 0;
    for (int w : truth) expected += TruthCorpus::classIn(classesOf[words()[static_cast<std::size_t>(w)].text], 0) == d;
    std::unique_ptr<api::CNuvroICorpusTextFilter> filter(list->getCorpusTextFilter(genre, d));
    std::unique_ptr<api::CNuvroISolution> in(sol->thinCorpusTextFilter(filter.get()));
    EXPECT_EQ(in ? in->getCount() : 0, expected) << "class " << d;
    if (expected == 0) {
      EXPECT_EQ(in, nullptr);
    }
  }
  EXPECT_EQ(sol->thinCorpusTextFilter(nullptr), nullptr);

  // Hits and texts per class of the genre taxonomy, and of a made-up
  // partition.
  const int n = list->getCount();
  std::vector<int> byTruth(static_cast<std::size_t>(n), -1), madeUp(static_cast<std::size_t>(n));
  for (const auto& t : TruthCorpus::get().texts()) byTruth[static_cast<std::size_t>(t.index)] = TruthCorpus::classIn(t.classes, 0);
  for (int t = 0; t < n; ++t) madeUp[static_cast<std::size_t>(t)] = t % 3 == 0 ? 7 : t % 3;  // 7: no class
  for (const auto& [name, table, k] :
       {std::tuple{"genre", byTruth, classes}, std::tuple{"made up", madeUp, 3}, std::tuple{"short table", byTruth, 2}}) {
    std::vector<int> hits(static_cast<std::size_t>(k), -1), texts(hits), scopes(hits), scopeTexts(hits);
    std::vector<int> wantHits(hits.size(), 0), wantTexts(hits.size(), 0), wantScopes(hits.size(), 0);
    int lastText = -1;
    for (int w : truth) {
      const TruthCorpus::Word& word = words()[static_cast<std::size_t>(w)];
      const int c = table[static_cast<std::size_t>(word.text)];
      if (c < 0 || c >= k) continue;
      ++wantHits[static_cast<std::size_t>(c)];
      if (word.text != lastText) ++wantTexts[static_cast<std::size_t>(c)];
      lastText = word.text;
      if (word.sentence >= 0) wantScopes[static_cast<std::size_t>(c)] += TruthCorpus::get().sentenceWords()[static_cast<std::size_t>(word.sentence)];
    }
    sol->getAnalysis(n, table.data(), k, hits.data(), texts.data());
    EXPECT_EQ(hits, wantHits) << name;
    EXPECT_EQ(texts, wantTexts) << name;
    sol->getAnalysisScope(n, table.data(), k, scopes.data(), scopeTexts.data(), u"s");
    EXPECT_EQ(scopes, wantScopes) << name << ": words of the sentence of each hit";
    EXPECT_EQ(scopeTexts, wantTexts) << name;
  }
  // Negative counts are none; an absurd number of classes is refused.
  std::vector<int> hits(3, -1), texts(3, -1);
  sol->getAnalysis(-4, byTruth.data(), 3, hits.data(), texts.data());
  EXPECT_EQ(hits[0], sol->getCount()) << "no table: every text is in class 0";
  sol->getAnalysis(n, byTruth.data(), -3, hits.data(), texts.data());
  std::string message;
  EXPECT_EQ(codeOf([&] { sol->getAnalysis(n, byTruth.data(), kMaxAnalysisClasses + 1, hits.data(), texts.data()); },
                   &message),
            4);
  EXPECT_EQ(message, platform::utf16ToUtf8(platform::format(u"Too many classes for an analysis (%d, at most %d)",
                                                            kMaxAnalysisClasses + 1, kMaxAnalysisClasses)));
  std::vector<int> none(3, -1);
  sol->getAnalysisScope(n, byTruth.data(), 3, none.data(), texts.data(), u"nosuchelement");
  EXPECT_EQ(none, std::vector<int>(3, 0)) << "an element without tags adds nothing";
}

// What a collocation table of a query should hold: per collocate key its
// co-occurrences, and the number of window words.
struct Windows {
  std::map<std::u16string, int> hits;
  std::int64_t words = 0;
};

Windows countWindows(const std::vector<TruthCorpus::Word>& words, const std::vector<int>& hits, int left, int right,
                     bool bySentence) {
  Windows w;
  for (int h : hits) {
    const TruthCorpus::Word& hit = words[static_cast<std::size_t>(h)];
    auto take = [&](int i) {
      if (i < 0 || static_cast<std::size_t>(i) >= words.size()) return false;
      const TruthCorpus::Word& x = words[static_cast<std::size_t>(i)];
      if (x.text != hit.text) return false;  // the end of a document ends the window
      if (bySentence && x.sentence != hit.sentence) return false;
      ++w.hits[x.key];
      ++w.words;
      return true;
    };
    if (bySentence && hit.sentence < 0) continue;
    for (int k = 1; k <= left && take(h - k); ++k) {
    }
    for (int k = 1; k <= right && take(h + k); ++k) {
    }
  }
  return w;
}

TEST_F(SolutionOpsTest, CollocationCountsAndScoresAgreeWithABruteForceWindowCount) {
  std::unique_ptr<CNuvroSolution> sol = solve(u"of");
  ASSERT_TRUE(sol);
  const std::vector<int> truth = occurrences(u"of");
  ASSERT_EQ(sol->getCount(), static_cast<int>(truth.size()));
  const double N = (*server_)->getWordCount();
  const double H = static_cast<double>(truth.size());
  for (const auto& [name, window] : {std::pair{"5/5", Window{false, 5, 5, nullptr, nullptr}},
                                     std::pair{"2/0", Window{false, 2, 0, nullptr, nullptr}},
                                     std::pair{"sentence", Window{true, 99, 99, u"s", u""}}}) {
    const Windows want = countWindows(words(), truth, window.left, window.right, window.byElement);
    for (auto method : {api::CNuvroICollocationTable::CM_Z, api::CNuvroICollocationTable::CM_MI}) {
      std::unique_ptr<api::CNuvroICollocationTable> table(
          sol->makeCollocationTable(u".*", u"", method, window, 1000000, -1e300, 1e300, 0));
      ASSERT_TRUE(table) << name;
      ASSERT_EQ(table->getCount(), static_cast<int>(want.hits.size())) << name;
      double previous = INFINITY;
      for (int i = 0; i < table->getCount(); ++i) {
        std::unique_ptr<api::CNuvroICollocate> c(table->getCollocate(i));
        std::unique_ptr<api::CNuvroIWord> w(c->getWord());
        const std::u16string key = w->getNorm(0);
        ASSERT_EQ(want.hits.count(key), 1u) << name << " " << u8(key);
        EXPECT_EQ(c->getHits(), want.hits.at(key)) << name << " " << u8(key);
        const double O = c->getHits(), F = w->getFrequency(), p = F / N;
        const double score = method == api::CNuvroICollocationTable::CM_Z
                                 ? (O - p * want.words) / std::sqrt(p * want.words * (1 - p))
                                 : std::log2(N * O / (F * H));
        EXPECT_NEAR(c->getScore(), score, 1e-9 * std::max(1.0, std::fabs(score))) << name << " " << u8(key);
        EXPECT_LE(c->getScore(), previous) << "highest first";
        previous = c->getScore();
      }
      EXPECT_EQ(table->getCollocate(table->getCount()), nullptr);
      EXPECT_EQ(table->getCollocate(-1), nullptr);
    }
  }

  // Limits: the frequency threshold leaves out a collocate of exactly that
  // frequency; the score bounds keep one at exactly a bound.
  const Window five{false, 5, 5, nullptr, nullptr};
  std::unique_ptr<api::CNuvroICollocationTable> all(
      sol->makeCollocationTable(u".*", u"", api::CNuvroICollocationTable::CM_Z, five, 1000000, -1e300, 1e300, 0));
  ASSERT_TRUE(all);
  std::unique_ptr<api::CNuvroICollocate> third(all->getCollocate(2)), fourth(all->getCollocate(3));
  std::unique_ptr<api::CNuvroIWord> thirdWord(third->getWord());
  const int f = thirdWord->getFrequency();
  std::unique_ptr<api::CNuvroICollocationTable> above(
      sol->makeCollocationTable(u".*", u"", api::CNuvroICollocationTable::CM_Z, five, 1000000, -1e300, 1e300, f));
  for (int i = 0; i < above->getCount(); ++i) {
    std::unique_ptr<api::CNuvroICollocate> c(above->getCollocate(i));
    std::unique_ptr<api::CNuvroIWord> w(c->getWord());
    EXPECT_GT(w->getFrequency(), f);
  }
  std::unique_ptr<api::CNuvroICollocationTable> bounded(sol->makeCollocationTable(
      u".*", u"", api::CNuvroICollocationTable::CM_Z, five, 1000000, fourth->getScore(), third->getScore(), 0));
  ASSERT_TRUE(bounded);
  std::unique_ptr<api::CNuvroICollocate> top(bounded->getCollocate(0));
  EXPECT_EQ(top->getScore(), third->getScore()) << "the maximum is inclusive";
  std::unique_ptr<api::CNuvroICollocate> bottom(bounded->getCollocate(bounded->getCount() - 1));
  EXPECT_EQ(bottom->getScore(), fourth->getScore()) << "the minimum is inclusive";
  std::unique_ptr<api::CNuvroICollocationTable> three(
      sol->makeCollocationTable(u".*", u"", api::CNuvroICollocationTable::CM_Z, five, 3, -1e300, 1e300, 0));
  EXPECT_EQ(three->getCount(), 3);
  // A pattern selects the collocates; one that does not compile, another
  // method, or an element that is not indexed give no table.
  std::unique_ptr<api::CNuvroICollocationTable> th(
      sol->makeCollocationTable(u"TH.*", u"", api::CNuvroICollocationTable::CM_MI, five, 1000, -1e300, 1e300, 0));
  ASSERT_TRUE(th);
  for (int i = 0; i < th->getCount(); ++i) {
    std::unique_ptr<api::CNuvroICollocate> c(th->getCollocate(i));
    std::unique_ptr<api::CNuvroIWord> w(c->getWord());
    EXPECT_EQ(u8(w->getNorm(0)).rfind("th", 0), 0u) << "case-insensitive";
  }
  EXPECT_EQ(sol->makeCollocationTable(u"(", u"", api::CNuvroICollocationTable::CM_Z, five, 10, -1e300, 1e300, 0), nullptr);
  EXPECT_EQ(sol->makeCollocationTable(u".*", u"", static_cast<api::CNuvroICollocationTable::cmeth>(2), five, 10, -1e300,
                                      1e300, 0),
            nullptr);
  const Window noSuch{true, 0, 0, u"nosuchelement", u""};
  EXPECT_EQ(sol->makeCollocationTable(u".*", u"", api::CNuvroICollocationTable::CM_Z, noSuch, 10, -1e300, 1e300, 0),
            nullptr);
  EXPECT_EQ(sol->makeCollocationTable(u"zzzzzz.*", u"", api::CNuvroICollocationTable::CM_Z, five, 10, -1e300, 1e300, 0),
            nullptr);

  // Collocates of a lemma scheme are its entries: headword and part of speech.
  std::unique_ptr<api::CNuvroICollocationTable> lemmas(
      sol->makeCollocationTable(u".*", u"lemma", api::CNuvroICollocationTable::CM_Z, five, 1000000, -1e300, 1e300, 0));
  ASSERT_TRUE(lemmas);
  std::unique_ptr<api::CNuvroICollocate> l0(lemmas->getCollocate(0));
  std::unique_ptr<api::CNuvroIWord> w0(l0->getWord());
  EXPECT_NE(w0->getNorm(1), nullptr) << "two columns";
  EXPECT_EQ(w0->getNorm(2), nullptr);
}

// Every word of the texts as a hit, counted on three threads: more hits
// than are read in one go, and more window words than a thread holds
// before it merges them into its counts.
TEST_F(SolutionOpsTest, CollocationOfManyHitsAgreesWithABruteForceWindowCount) {
  std::unique_ptr<CNuvroSolution> sol = solveQuery(u"<pattern>.*</pattern>");
  ASSERT_TRUE(sol);
  ASSERT_EQ(sol->getCount(), static_cast<int>(words().size()));
  ASSERT_GT(sol->getCount(), 2 * 65536);
  std::vector<int> every(words().size());
  for (std::size_t i = 0; i < every.size(); ++i) every[i] = static_cast<int>(i);
  const Windows want = countWindows(words(), every, 5, 5, false);
  for (unsigned workers : {3u, 1u}) {
    platform::setWorkerCountForTesting(workers);
    std::unique_ptr<api::CNuvroICollocationTable> table(sol->makeCollocationTable(
        u".*", u"", api::CNuvroICollocationTable::CM_Z, Window{false, 5, 5, nullptr, nullptr}, 1000000, -1e300, 1e300, 0));
    platform::setWorkerCountForTesting(0);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->getCount(), static_cast<int>(want.hits.size())) << workers;
    for (int i = 0; i < table->getCount(); ++i) {
      std::unique_ptr<api::CNuvroICollocate> c(table->getCollocate(i));
      std::unique_ptr<api::CNuvroIWord> w(c->getWord());
      const std::u16string key = w->getNorm(0);
      ASSERT_EQ(want.hits.count(key), 1u) << u8(key);
      EXPECT_EQ(c->getHits(), want.hits.at(key)) << workers << " " << u8(key);
    }
  }
}

// A window as wide as a number can make reaches over the whole text of
// its hit and no further; what is counted is what a brute-force count of
// the truth gives, however the hits are shared out (the workers take the
// windows of the hits in batches of bounded cost, several here).
TEST_F(SolutionOpsTest, WideWindowsReachOverTheirTextAndAgreeWithABruteForceCount) {
  const std::u16string word = rareWord();
  std::unique_ptr<CNuvroSolution> sol = solve(word);
  ASSERT_TRUE(sol);
  const std::vector<int> truth = occurrences(word);
  ASSERT_EQ(sol->getCount(), static_cast<int>(truth.size()));
  setCollocationBatchForTesting(50000);
  for (const auto& [name, window] : {std::pair{"all/all", Window{false, INT_MAX, INT_MAX, nullptr, nullptr}},
                                     std::pair{"all/0", Window{false, INT_MAX, 0, nullptr, nullptr}},
                                     std::pair{"3/all", Window{false, 3, INT_MAX, nullptr, nullptr}},
                                     std::pair{"2000/2000", Window{false, 2000, 2000, nullptr, nullptr}}}) {
    const Windows want = countWindows(words(), truth, window.left, window.right, false);
    for (unsigned workers : {3u, 1u}) {
      platform::setWorkerCountForTesting(workers);
      std::unique_ptr<api::CNuvroICollocationTable> table(sol->makeCollocationTable(
          u".*", u"", api::CNuvroICollocationTable::CM_Z, window, 1000000, -1e300, 1e300, 0));
      platform::setWorkerCountForTesting(0);
      ASSERT_TRUE(table) << name;
      ASSERT_EQ(table->getCount(), static_cast<int>(want.hits.size())) << name << " " << workers;
      for (int i = 0; i < table->getCount(); ++i) {
        std::unique_ptr<api::CNuvroICollocate> c(table->getCollocate(i));
        std::unique_ptr<api::CNuvroIWord> w(c->getWord());
        const std::u16string key = w->getNorm(0);
        ASSERT_EQ(want.hits.count(key), 1u) << name << " " << u8(key);
        EXPECT_EQ(c->getHits(), want.hits.at(key)) << name << " " << workers << " " << u8(key);
      }
    }
  }
  // Thinning by a collocate anywhere in the hit's text.
  const std::u16string near = words()[static_cast<std::size_t>(truth[truth.size() / 2] + 1)].key;
  std::size_t kept = 0;
  for (int h : truth) {
    const int text = words()[static_cast<std::size_t>(h)].text;
    bool found = false;
    for (int i = h - 1; !found && i >= 0 && words()[static_cast<std::size_t>(i)].text == text; --i)
      found = words()[static_cast<std::size_t>(i)].key == near;
    for (int i = h + 1; !found && i < static_cast<int>(words().size()) && words()[static_cast<std::size_t>(i)].text == text; ++i)
      found = words()[static_cast<std::size_t>(i)].key == near;
    kept += found;
  }
  const char16_t* collocates[] = {near.c_str()};
  std::unique_ptr<api::CNuvroISolution> thinned(
      sol->thinCollocation(u"", Window{false, INT_MAX, INT_MAX, nullptr, nullptr}, 1, collocates));
  ASSERT_TRUE(thinned);
  EXPECT_EQ(thinned->getCount(), static_cast<int>(kept));
  setCollocationBatchForTesting(0);
}

// The interrupt is asked while the windows are read, not only between
// chunks of hits: a wide window over the hits of one word (one chunk of
// hits) stops at the handler's second answer.
TEST_F(SolutionOpsTest, WideWindowsStopWhenInterrupted) {
  // A server of its own: one with an interrupt handler solves otherwise.
  ArmedInterrupt interrupts;
  server_ = std::make_unique<Opened>(TruthCorpus::get().parameterFile(), std::string(MF_BINARY_DIR) + "/bin",
                                     &interrupts);
  ASSERT_TRUE(*server_) << server_->monitor().all8();
  std::unique_ptr<CNuvroSolution> sol = solve(rareWord());
  ASSERT_TRUE(sol);
  ASSERT_LT(sol->getCount(), 65536);
  setCollocationBatchForTesting(50000);
  const Window widest{false, INT_MAX, INT_MAX, nullptr, nullptr};
  const char16_t* collocates[] = {u"of"};
  interrupts.armed = true;
  interrupts.after = 1;
  std::string message;
  EXPECT_EQ(codeOf([&] {
              delete sol->makeCollocationTable(u".*", u"", api::CNuvroICollocationTable::CM_Z, widest, 10, -1e300,
                                               1e300, 0);
            }, &message),
            1);
  EXPECT_EQ(message, "Interrupt");
  interrupts.polls = 0;
  EXPECT_EQ(codeOf([&] { delete sol->thinCollocation(u"", widest, 1, collocates); }), 1);
  interrupts.armed = false;
  std::unique_ptr<api::CNuvroICollocationTable> table(
      sol->makeCollocationTable(u".*", u"", api::CNuvroICollocationTable::CM_Z, widest, 10, -1e300, 1e300, 0));
  EXPECT_TRUE(table) << "the next table is made whole";
  setCollocationBatchForTesting(0);
  table.reset();
  sol.reset();
  server_.reset();  // before the handler goes
}

TEST_F(SolutionOpsTest, ScoresThatAreNoNumbersTakeTheLowestScoreAndSortInAFixedPlace) {
  std::unique_ptr<CNuvroSolution> sol = solve(u"of");
  ASSERT_TRUE(sol);
  const Window five{false, 5, 5, nullptr, nullptr};
  // The same hits in a division of no words: every score is 0/0 or a
  // logarithm of 0.
  CNuvroServer& s = **server_;
  const auto* root = dynamic_cast<const CNuvroGrammar::Partition*>(s.getGrammar()->getRootPartition());
  ASSERT_EQ(root->getWordCount(), 0);
  CNuvroSolution empty(s, s.tempStore().Attach(sol->File().number(), kHitRecordSize), root);
  for (auto method : {api::CNuvroICollocationTable::CM_Z, api::CNuvroICollocationTable::CM_MI}) {
    std::unique_ptr<api::CNuvroICollocationTable> plain(
        sol->makeCollocationTable(u".*", u"", method, five, 1000000, -1e300, 1e300, 0));
    std::unique_ptr<api::CNuvroICollocationTable> table(
        empty.makeCollocationTable(u".*", u"", method, five, 1000000, -5, 1e300, 0));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->getCount(), plain->getCount());
    // All tied at the lowest score, in table order: the same table twice.
    std::unique_ptr<api::CNuvroICollocationTable> again(
        empty.makeCollocationTable(u".*", u"", method, five, 1000000, -5, 1e300, 0));
    std::string previous;
    for (int i = 0; i < table->getCount(); ++i) {
      std::unique_ptr<api::CNuvroICollocate> c(table->getCollocate(i)), d(again->getCollocate(i));
      EXPECT_EQ(c->getScore(), -5);
      std::unique_ptr<api::CNuvroIWord> cw(c->getWord()), dw(d->getWord());
      EXPECT_EQ(u8(cw->getNorm(0)), u8(dw->getNorm(0)));
      const std::string key = u8(cw->getNorm(0));
      EXPECT_LT(previous, key) << "the base table is in key order";
      previous = key;
    }
    // No lowest score asked for: the lowest there is.
    std::unique_ptr<api::CNuvroICollocationTable> unbounded(
        empty.makeCollocationTable(u".*", u"", method, five, 10, NAN, NAN, 0));
    ASSERT_TRUE(unbounded);
    std::unique_ptr<api::CNuvroICollocate> c(unbounded->getCollocate(0));
    EXPECT_EQ(c->getScore(), -INFINITY);
  }
  // A division of fewer words than the most frequent collocates: those
  // score no number and follow every scored row.
  std::unique_ptr<api::CNuvroICollocationTable> plain(
      sol->makeCollocationTable(u".*", u"", api::CNuvroICollocationTable::CM_Z, five, 1000000, -1e300, 1e300, 0));
  int most = 0;
  for (int i = 0; i < plain->getCount(); ++i) {
    std::unique_ptr<api::CNuvroICollocate> c(plain->getCollocate(i));
    std::unique_ptr<api::CNuvroIWord> w(c->getWord());
    most = std::max(most, w->getFrequency());
  }
  FewWords division(most / 2);
  CNuvroSolution small(s, s.tempStore().Attach(sol->File().number(), kHitRecordSize), &division);
  std::unique_ptr<api::CNuvroICollocationTable> table(
      small.makeCollocationTable(u".*", u"", api::CNuvroICollocationTable::CM_Z, five, 1000000, -1e9, 1e300, 0));
  ASSERT_TRUE(table);
  int floored = 0, scored = 0;
  for (int i = 0; i < table->getCount(); ++i) {
    std::unique_ptr<api::CNuvroICollocate> c(table->getCollocate(i));
    std::unique_ptr<api::CNuvroIWord> w(c->getWord());
    const bool degenerate = w->getFrequency() >= most / 2;
    if (degenerate) {
      EXPECT_EQ(c->getScore(), -1e9) << u8(w->getNorm(0));
      ++floored;
    } else {
      EXPECT_EQ(floored, 0) << "a scored row after a floored one: " << u8(w->getNorm(0));
      ++scored;
    }
  }
  EXPECT_GT(floored, 0);
  EXPECT_GT(scored, 0);
}

TEST_F(SolutionOpsTest, ThinningByCollocatesAndByKeyValues) {
  std::unique_ptr<CNuvroSolution> sol = solve(u"the");
  ASSERT_TRUE(sol);
  const std::vector<int> truth = occurrences(u"the");
  const std::vector<HitRecord> all = records(sol.get());
  // Hits with "a" or "of" among the three words on each side.
  std::vector<int> expected;
  for (std::size_t k = 0; k < truth.size(); ++k) {
    const Windows w = countWindows(words(), {truth[k]}, 3, 3, false);
    if (w.hits.count(u"a") > 0 || w.hits.count(u"of") > 0) expected.push_back(static_cast<int>(k));
  }
  const char16_t* near[] = {u"a", u"of", u"nosuchwordhere", nullptr};
  const Window three{false, 3, 3, nullptr, nullptr};
  std::unique_ptr<api::CNuvroISolution> kept(sol->thinCollocation(u"", three, 4, near));
  ASSERT_TRUE(kept);
  EXPECT_EQ(indexesIn(all, kept.get()), expected);
  const char16_t* none[] = {u"nosuchwordhere"};
  EXPECT_EQ(sol->thinCollocation(u"", three, 1, none), nullptr);
  EXPECT_EQ(sol->thinCollocation(u"", three, 0, near), nullptr);
  // By sentence.
  std::vector<int> inSentence;
  for (std::size_t k = 0; k < truth.size(); ++k) {
    const Windows w = countWindows(words(), {truth[k]}, 1 << 20, 1 << 20, true);
    if (w.hits.count(u"a") > 0) inSentence.push_back(static_cast<int>(k));
  }
  const Window sentence{true, 0, 0, u"s", u""};
  std::unique_ptr<api::CNuvroISolution> bySentence(sol->thinCollocation(u"", sentence, 1, near));
  EXPECT_EQ(indexesIn(all, bySentence.get()), inSentence);

  // The first word's part of speech.
  for (const auto& [values, n] : {std::pair{std::vector<const char16_t*>{u"DET"}, 1},
                                  std::pair{std::vector<const char16_t*>{u"X", u"NOUN"}, 2}}) {
    std::unique_ptr<api::CNuvroIAddkeyFilter> filter((*server_)->getAddkeyFilter(u"pos", n, values.data()));
    std::vector<int> want;
    for (std::size_t k = 0; k < truth.size(); ++k)
      for (const char16_t* v : values)
        if (words()[static_cast<std::size_t>(truth[k])].pos == u8(v)) want.push_back(static_cast<int>(k));
    std::unique_ptr<api::CNuvroISolution> byKey(sol->thinAddkeyFilter(filter.get()));
    ASSERT_TRUE(byKey);
    EXPECT_EQ(indexesIn(all, byKey.get()), want) << u8(values[0]);
  }
  // Values the corpus does not hold, and keys it does not have, match nothing.
  const char16_t* unknown[] = {u"NOSUCHPOS"};
  std::unique_ptr<api::CNuvroIAddkeyFilter> nothing((*server_)->getAddkeyFilter(u"pos", 1, unknown));
  EXPECT_EQ(sol->thinAddkeyFilter(nothing.get()), nullptr);
  const char16_t* det[] = {u"DET"};
  std::unique_ptr<api::CNuvroIAddkeyFilter> noKey((*server_)->getAddkeyFilter(u"nosuchkey", 1, det));
  EXPECT_EQ(sol->thinAddkeyFilter(noKey.get()), nullptr);
  EXPECT_EQ(sol->thinAddkeyFilter(nullptr), nullptr);
}

}  // namespace
}  // namespace server
