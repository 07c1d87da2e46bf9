// vostel/tests/solve_test.cpp
//
// Queries of the legacy language solved through the protocol (SOLVE,
// SOLVEX) against the evaluator's oracle, hit for hit, and against the
// object-API server's counts for the same query text; the counts over
// solutions (SCCOUNT, COUNTCONTENT, CSCORE), pattern look-ups (RLOOKUP,
// RGET, at the match limit) and the collocation commands over solved
// hits, against brute force over the decoded index.
#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "index_core/dict_format.h"
#include "server/nuvro_server.h"
#include "server/tests/support/naive_eval.h"
#include "vostel/records.h"
#include "vostel/server.h"
#include "vostel/session.h"
#include "vostel/solutions.h"
#include "vostel/tests/legacy_oracle.h"
#include "vostel/tests/vostel_fixture.h"

namespace vostel {
namespace {

using testing::QueryTree;
using testing::ScratchDir;
using testing::u16;
using testing::u8;

std::vector<std::string> fields(const std::string& reply) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= reply.size()) {
    const std::size_t next = std::min(reply.find(' ', at), reply.size());
    out.push_back(reply.substr(at, next - at));
    at = next + 1;
  }
  return out;
}

std::string describe(const HitRecord& h) {
  return std::to_string(h.thread) + "/" + std::to_string(h.position) + " w" + std::to_string(h.word) + " e" +
         std::to_string(h.extent) + " o" + std::to_string(h.lastOffset) + " l" + std::to_string(h.length) +
         " t" + std::to_string(h.followingToken);
}

// Texts as the solution commands count them: changes of the thread.
std::int64_t threadChanges(const std::vector<HitRecord>& hits) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < hits.size(); ++i) n += i == 0 || hits[i].thread != hits[i - 1].thread ? 1 : 0;
  return n;
}

class Corpus {
 public:
  explicit Corpus(const testing::IndexedCorpus& corpus) {
    std::filesystem::create_directories(scratch_ / "temp");
    StartArguments a;
    a.parameterFile = corpus.parameterFile().string();
    a.tempDir = (scratch_ / "temp").string();
    a.startupLog = (scratch_ / "boot.txt").string();
    server_ = Server::Start(a);
    EXPECT_NE(server_, nullptr) << testing::readBytes(scratch_ / "boot.txt");
    session_ = server_->NewSession();
    EXPECT_TRUE(naive_.Load(corpus.index()));
    oracle_ = std::make_unique<testing::LegacyOracle>(naive_, corpus);
    std::map<std::u16string, std::size_t> counts;
    for (std::int32_t e = 0; e < naive_.EntryCount(); ++e)
      if (naive_.KindOf(e) == indexer::kContent) counts[naive_.KeyOf(e).texts[4]] += naive_.Positions(e).size();
    for (const auto& [k, n] : counts) {
      const bool letters = std::all_of(k.begin(), k.end(), [](char16_t c) { return c >= u'a' && c <= u'z'; });
      if (letters) byFrequency_.emplace_back(n, k);
    }
    std::stable_sort(byFrequency_.begin(), byFrequency_.end(),
                     [](const auto& x, const auto& y) { return x.first > y.first; });
    const std::string parameters = corpus.parameterFile().string();
    const std::string temp = (scratch_ / "temp").string();
    const std::string program = std::string(MF_BINARY_DIR) + "/bin";
    const NUVRO_NAMESPACE::CNuvroIParameters p{parameters.c_str(), nullptr, nullptr, temp.c_str(), program.c_str()};
    api_.reset(server::CNuvroServer::getServer());
    EXPECT_TRUE(api_->Init(p));
  }

  // A new session when test differs from the one the current session
  // was made for.
  void ConversationFor(const ::testing::TestInfo* test) {
    if (test == test_) return;
    test_ = test;
    session_.reset();
    session_ = server_->NewSession();
  }

  std::string run(std::u16string_view line) { return u8(session_->Request(line)); }
  std::string run(std::string_view line) { return run(u16(line)); }
  Session& session() { return *session_; }
  const server::testing::NaiveCorpus& naive() const { return naive_; }
  // The lower-case word of frequency rank r.
  const std::u16string& word(std::size_t r) const { return byFrequency_.at(r).second; }
  std::size_t frequency(std::size_t r) const { return byFrequency_.at(r).first; }
  std::size_t words() const { return byFrequency_.size(); }

  // A word as a case-insensitive phrase finds it: every entry of its key.
  QueryTree wordTree(std::u16string_view key) const {
    const std::vector<std::int32_t> entries = naive_.Entries(indexer::kContent, key);
    if (entries.size() == 1) return QueryTree::Entry(entries[0]);
    QueryTree q = QueryTree::Of(kStreamOr, {});
    for (std::int32_t e : entries) q.children.push_back(QueryTree::Entry(e));
    return q;
  }
  std::int32_t entry(std::int32_t kind, std::u16string_view key, std::u16string_view element = {}) const {
    for (std::int32_t e : naive_.Entries(kind, key))
      if (element.empty() || naive_.KeyOf(e).texts[3] == element) return e;
    ADD_FAILURE() << "no entry " << u8(key);
    return -1;
  }
  std::vector<HitRecord> oracle(const QueryTree& q) { return oracle_->Hits(q); }

  // The hit records of a solution's file.
  std::vector<HitRecord> records(const std::string& name) {
    std::vector<HitRecord> out;
    const std::optional<std::filesystem::path> path = session_->solutions().SolutionPath(name);
    if (!path) return out;
    ForEachHit(*path, [&](const HitRecord& h) {
      out.push_back(h);
      return true;
    });
    return out;
  }

  server::CNuvroServer& api() { return *api_; }
  // The object-API server's hits and texts of a query.
  std::pair<std::int64_t, std::int64_t> apiCounts(const std::u16string& query) {
    std::unique_ptr<NUVRO_NAMESPACE::CNuvroISolution> s(api_->solve(query.c_str()));
    if (!s) return {0, 0};
    return {s->getCount(), s->getCorpusTextCount()};
  }
  std::int64_t apiHits(const std::u16string& query) { return apiCounts(query).first; }
  // Texts as the evaluation counts them: changes of the hit's text.
  std::int64_t texts(const std::vector<HitRecord>& hits) {
    std::int64_t n = 0;
    for (std::size_t i = 0; i < hits.size(); ++i) {
      const std::int32_t t = session_->index().TextOfPosition(hits[i].thread, hits[i].position);
      n += i == 0 || t != session_->index().TextOfPosition(hits[i - 1].thread, hits[i - 1].position) ? 1 : 0;
    }
    return n;
  }

 private:
  ScratchDir scratch_;
  std::unique_ptr<Server> server_;
  std::unique_ptr<Session> session_;
  const ::testing::TestInfo* test_ = nullptr;
  server::testing::NaiveCorpus naive_;
  std::unique_ptr<testing::LegacyOracle> oracle_;
  std::vector<std::pair<std::size_t, std::u16string>> byFrequency_;
  std::unique_ptr<server::CNuvroServer> api_;
};

// One server over the generated corpus for the whole program, and a
// conversation of each test's own: a conversation's table holds 40
// solution names, and the tests together use more.
Corpus& generated() {
  static Corpus c(testing::generatedCorpus());
  c.ConversationFor(::testing::UnitTest::GetInstance()->current_test_info());
  return c;
}

// "OK n t" as n, with t checked against the file; 0 for "NO 0".
std::int64_t solved(Corpus& c, const std::string& name, const std::u16string& query) {
  const std::string reply = c.run(u"SOLVE " + u16(name) + u" " + query);
  if (reply == "NO 0") return 0;
  const std::vector<std::string> f = fields(reply);
  if (f.size() != 3 || f[0] != "OK") {
    ADD_FAILURE() << u8(query) << " gave " << reply;
    return -1;
  }
  const std::vector<HitRecord> hits = c.records(name);
  EXPECT_EQ(std::stoll(f[1]), static_cast<std::int64_t>(hits.size())) << u8(query);
  EXPECT_EQ(std::stoll(f[2]), c.texts(hits)) << u8(query);
  // The same counts when the solution is counted again.
  EXPECT_EQ(c.run(u"SOLVE " + u16(name)), reply) << u8(query);
  return std::stoll(f[1]);
}

TEST(SolveTest, QueriesAgreeWithTheOracleAndTheObjectApiServer) {
  Corpus& c = generated();
  ASSERT_GT(c.words(), 60u);
  const std::u16string a = c.word(0), b = c.word(1), d = c.word(2), mid = c.word(40);
  const QueryTree A = c.wordTree(a), B = c.wordTree(b), D = c.wordTree(d), M = c.wordTree(mid);
  const std::int32_t sStart = c.entry(indexer::kStart, u"s"), sEnd = c.entry(indexer::kEnd, u"s");
  const std::int32_t qStart = c.entry(indexer::kStart, u"q"), qEnd = c.entry(indexer::kEnd, u"q");
  const std::int32_t pStart = c.entry(indexer::kStart, u"p"), pEnd = c.entry(indexer::kEnd, u"p");
  auto P = [](const std::u16string& w) { return u"<phrase>" + w + u"</phrase>"; };
  std::u16string capital = a;
  capital[0] = static_cast<char16_t>(capital[0] - u'a' + u'A');
  using Q = QueryTree;
  Q divTypesC = Q::Of(kStreamOr, {});
  for (std::int32_t e = 0; e < c.naive().EntryCount(); ++e) {
    const indexer::EntryTexts& k = c.naive().KeyOf(e);
    if (c.naive().KindOf(e) == indexer::kLatt && k.texts[3] == u"div" && k.texts[1] == u"type" &&
        k.texts[4].rfind(u"c", 0) == 0)
      divTypesC.children.push_back(Q::Entry(e));
  }
  const struct {
    const char* name;
    std::u16string query;  // inside <cql>
    std::optional<QueryTree> tree;  // the oracle's, where it defines the hits
    bool api;                       // the object-API server defines the same hits
  } cases[] = {
      {"a frequent word", P(a), A, true},
      {"a word of middle rank", P(mid), M, true},
      {"a word with a capital", P(capital), A, true},
      {"two words", P(a + u" " + b), Q::Of(kStreamSeq, {A, B}), true},
      {"a word, any word, a word", P(a + u" _ " + b), Q::Of(kStreamSeq, {A, Q::Any(), B}), true},
      {"or", u"<or>" + P(a) + P(mid) + u"</or>", Q::Of(kStreamOr, {A, M}), true},
      {"or of a seq and a word", u"<or>" + P(a + u" " + b) + P(mid) + u"</or>",
       Q::Of(kStreamOr, {Q::Of(kStreamSeq, {A, B}), M}), true},
      {"and of a seq and its first word", u"<and>" + P(a + u" " + b) + P(a) + u"</and>",
       Q::Of(kStreamAnd, {Q::Of(kStreamSeq, {A, B}), A}), false},
      {"seq with neg inside", u"<seq>" + P(a) + u"<neg>" + P(b) + u"</neg>" + P(d) + u"</seq>",
       Q::Of(kStreamSeq, {A, Q::Neg(B), D}), true},
      {"seq with two negs inside", u"<seq>" + P(a) + u"<neg>" + P(b) + u"</neg><neg>" + P(a) + u"</neg>" + P(d) + u"</seq>",
       Q::Of(kStreamSeq, {A, Q::Neg(B), Q::Neg(A), D}), true},
      // The legacy library also places a final negation past the last word
      // of a text, the object-API server only on a word: not compared.
      {"seq ending in neg", u"<seq>" + P(a) + u"<neg>" + P(b) + u"</neg></seq>",
       Q::Of(kStreamSeq, {A, Q::Neg(B)}), false},
      {"prod in a thread", u"<prod>" + P(mid) + P(d) + u"</prod>", Q::Prod(kStreamProd, {M, D}, 0), false},
      {"prod in a window of 3", u"<scope><prod>" + P(a) + P(b) + u"</prod><span size=\"3\"/></scope>",
       Q::Prod(kStreamProd, {A, B}, 3), false},
      {"bprod in a window of 4", u"<scope><bprod>" + P(a) + P(d) + u"</bprod><span size=\"4\"/></scope>",
       Q::Prod(kStreamBprod, {A, D}, 4), false},
      {"prod in an s element", u"<scope><prod>" + P(a) + P(b) + u"</prod><element name=\"s\"/></scope>",
       Q::InElement(kStreamProd, {A, B}, sStart, sEnd), false},
      {"bprod in a p element", u"<scope><bprod>" + P(mid) + P(a) + u"</bprod><element name=\"p\"/></scope>",
       Q::InElement(kStreamBprod, {M, A}, pStart, pEnd), false},
      {"a word in a q element", u"<scope>" + P(a) + u"<element name=\"q\"/></scope>",
       Q::InElement(kStreamScope, {A}, qStart, qEnd), false},
      {"start tags", u"<element name=\"s\"/>", Q::Entry(sStart), false},
      {"end tags", u"<element name=\"q\" end=\"yes\"/>", Q::Entry(qEnd), false},
      {"an attribute value", u"<element name=\"div\"><attribute name=\"type\">chapter</attribute></element>",
       Q::Entry(c.entry(indexer::kLatt, u"chapter", u"div")), false},
      {"an attribute value checked", u"<element name=\"div\"><attribute name=\"n\" value=\"2\">n</attribute></element>",
       Q::Value(u"2", Q::Entry(c.entry(indexer::kLattv, u"n", u"div"))), false},
      // The object-API server alone defines these.
      {"a lemma", u"<lemma>" + mid + u"</lemma>", std::nullopt, true},
      {"a pattern", u"<pattern>" + a.substr(0, 1) + u".*s</pattern>", std::nullopt, true},
      {"a part of speech", u"<pos><word>_</word><poscode key=\"pos\">NOUN</poscode></pos>", std::nullopt, false},
      {"an attribute pattern",
       u"<element name=\"div\"><attribute name=\"type\" pattern=\"yes\">c.*</attribute></element>", divTypesC,
       false},
  };
  int n = 0;
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const std::u16string query = u"<cql>" + t.query + u"</cql>";
    const std::string name = "b" + std::to_string(n++);
    const std::int64_t hits = solved(c, name, query);
    EXPECT_GT(hits, 0) << u8(query);
    if (t.tree) {
      const std::vector<HitRecord> want = c.oracle(*t.tree), got = c.records(name);
      EXPECT_EQ(got.size(), want.size()) << t.tree->Describe();
      for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        if (!(got[i] == want[i])) {
          ADD_FAILURE() << "hit " << i << " is " << describe(got[i]) << ", the oracle's " << describe(want[i]);
          break;
        }
    }
    if (t.api) {
      const std::pair<std::int64_t, std::int64_t> api = c.apiCounts(query);
      EXPECT_EQ(hits, api.first) << u8(query);
      EXPECT_EQ(c.texts(c.records(name)), api.second) << u8(query);
    }
  }
}

// Word ordinals run on from one text into the next, but a phrase lies in
// one text: the last word of each text and the first of the next, as a
// phrase, finds only the places inside a text where the two stand
// together, on both servers and in the oracle.
TEST(SolveTest, APhraseDoesNotRunFromOneTextIntoTheNext) {
  Corpus& c = generated();
  const server::testing::NaiveCorpus& n = c.naive();
  auto letters = [](const std::u16string& k) {
    return !k.empty() && std::all_of(k.begin(), k.end(), [](char16_t ch) { return ch >= u'a' && ch <= u'z'; });
  };
  // Consecutive words: (key, key, whether they lie in one text).
  std::map<std::pair<std::u16string, std::u16string>, std::pair<int, int>> pairs;  // inside, across
  std::int64_t previous = -1;
  for (std::int64_t p = 0; p < n.Size(); ++p) {
    if (n.KindOf(n.Token(p).entry) != indexer::kContent) continue;
    if (previous >= 0) {
      auto& counts = pairs[{n.KeyOf(n.Token(previous).entry).texts[4], n.KeyOf(n.Token(p).entry).texts[4]}];
      ++(n.TextOf(previous) == n.TextOf(p) ? counts.first : counts.second);
    }
    previous = p;
  }
  int boundaries = 0;
  for (const auto& [words, counts] : pairs) {
    if (counts.second == 0 || !letters(words.first) || !letters(words.second)) continue;
    ++boundaries;
    SCOPED_TRACE(u8(words.first + u" " + words.second));
    const std::u16string query = u"<cql><phrase>" + words.first + u" " + words.second + u"</phrase></cql>";
    // One name for all ("NO 0" leaves the last solution in place).
    const std::int64_t hits = solved(c, "x", query);
    EXPECT_EQ(hits, counts.first);
    const auto oracle = c.oracle(QueryTree::Of(kStreamSeq, {c.wordTree(words.first), c.wordTree(words.second)}));
    EXPECT_EQ(hits > 0 ? c.records("x").size() : 0u, oracle.size());
    EXPECT_EQ(c.apiHits(query), counts.first);
  }
  EXPECT_GE(boundaries, 5);
}

TEST(SolveTest, RepliesOfEveryResult) {
  Corpus& c = generated();
  const std::u16string a = c.word(0);
  ASSERT_EQ(c.run(u"SOLVE r1 <cql><phrase>" + a + u"</phrase></cql>").rfind("OK ", 0), 0u);
  const std::string counts = c.run("SOLVE r1");
  EXPECT_EQ(counts, c.run("SOLVEX r1 <cql><this/></cql>"));
  EXPECT_EQ(fields(counts)[1], std::to_string(c.records("r1").size()));
  // Nothing found, a syntax error: the old solution stays as it was.
  EXPECT_EQ(c.run("SOLVE r1 <cql><phrase>qqqnowhere</phrase></cql>"), "NO 0");
  EXPECT_EQ(c.run("SOLVE r1"), counts);
  EXPECT_EQ(c.run("SOLVE r1 <cql><bprod><phrase>a</phrase></bprod></cql>"),
            "NO SYNTAX Wrong number of arguments for bprod");
  EXPECT_EQ(c.run("SOLVE r1 <cql><phrase>a</phrase>").rfind("NO SYNTAX Parser error: ", 0), 0u);
  EXPECT_EQ(c.run("SOLVE r1"), counts);
  EXPECT_EQ(c.run("SOLVEX r1 <cql><this/></cql>"), counts);
  // No temporary file survives.
  const std::filesystem::path dir = c.session().solutions().directory();
  for (const auto& f : std::filesystem::directory_iterator(dir))
    EXPECT_NE(f.path().filename().string().back(), 't') << f.path();
  EXPECT_EQ(c.run("SOLVE never"), "OK 0 0");
}

TEST(SolveTest, PatternHitFilesLiveAsLongAsTheirQuery) {
  ScratchDir scratch;
  std::unique_ptr<Corpus> c = std::make_unique<Corpus>(testing::sampleCorpus());
  const std::filesystem::path dir = c->session().solutions().directory();
  auto patternFiles = [&] {
    std::size_t n = 0;
    for (const auto& f : std::filesystem::directory_iterator(dir)) n += f.path().extension() == ".tvh" ? 1 : 0;
    return n;
  };
  ASSERT_EQ(c->run("SOLVE p1 <cql><or><pattern>t.*</pattern><pattern>s.*</pattern></or></cql>").rfind("OK ", 0),
            0u);
  EXPECT_EQ(patternFiles(), 2u);
  ASSERT_EQ(c->run("SOLVE p1 <cql><pattern>b.*</pattern></cql>").rfind("OK ", 0), 0u);
  EXPECT_EQ(patternFiles(), 1u) << "the last query's files are removed when the pool is emptied";
  EXPECT_EQ(c->run("LOGOUT"), "");
  EXPECT_EQ(patternFiles(), 0u);
}

// The words of the element around a hit: the content tokens between the
// nearest start tag before it and the end tag after that, in its thread.
std::int64_t elementWords(const server::testing::NaiveCorpus& n, std::int32_t start, std::int32_t end,
                          const HitRecord& h) {
  std::int64_t from = -1, to = -1;
  for (std::int32_t p : n.Positions(start)) {
    const indexer::LocRecord& t = n.Token(p);
    if (t.entity == h.thread && t.offset <= h.position) from = p;
  }
  if (from < 0) return 0;
  for (std::int32_t p : n.Positions(end))
    if (p > from && n.Token(p).entity == h.thread) {
      to = p;
      break;
    }
  if (to < 0 || n.Token(to).offset < h.position) return 0;
  std::int64_t words = 0;
  for (std::int64_t p = from; p < to; ++p) {
    const indexer::LocRecord& t = n.Token(p);
    words += t.entity == h.thread && n.KindOf(t.entry) == indexer::kContent ? 1 : 0;
  }
  return words;
}

TEST(SolveTest, CountsOfASolutionInAClass) {
  Corpus c(testing::generatedCorpus());
  const std::size_t texts = c.session().index().documents().size();
  ASSERT_GT(texts, 5u);
  // Every third text, by a classification of the test's own: class 3
  // (value 2) holds them, class 2 (value 1) the other texts, class 1
  // (value 0) the header.
  auto keep = [](int t) { return t % 3 == 1; };
  auto classOf = [&](int t) { return t == 0 ? 1 : keep(t) ? 3 : 2; };
  ASSERT_EQ(c.run("SCDEF pick texts chosen by a test"), "OK 1000");
  std::string values;
  for (std::size_t t = 1; t < texts; ++t) values += keep(static_cast<int>(t)) ? " 2" : " 1";
  ASSERT_EQ(c.run("SCADD pick" + values), "OK");
  const std::u16string w = c.word(3);
  ASSERT_GT(solved(c, "cc", u"<cql><phrase>" + w + u"</phrase></cql>"), 0);
  const std::vector<HitRecord> hits = c.records("cc");
  const server::testing::NaiveCorpus& n = c.naive();
  // The text of each hit: its word's token.
  std::vector<int> textOf;
  std::vector<std::int32_t> tokens;
  for (std::int32_t e : n.Entries(indexer::kContent, w))
    for (std::int32_t p : n.Positions(e)) tokens.push_back(p);
  std::sort(tokens.begin(), tokens.end());
  ASSERT_EQ(tokens.size(), hits.size());
  for (std::int32_t p : tokens) textOf.push_back(n.TextOf(p));
  const std::int32_t sStart = c.entry(indexer::kStart, u"s"), sEnd = c.entry(indexer::kEnd, u"s");
  for (int cls : {2, 3}) {
    SCOPED_TRACE(cls);
    std::int64_t in = 0, words = 0;
    std::set<int> inTexts;
    for (std::size_t i = 0; i < hits.size(); ++i) {
      if (classOf(textOf[i]) != cls) continue;
      ++in;
      inTexts.insert(textOf[i]);
      words += elementWords(n, sStart, sEnd, hits[i]);
    }
    EXPECT_GT(in, 0);
    const std::string k = std::to_string(cls);
    EXPECT_EQ(c.run("SCCOUNT cc pick " + k), "OK " + std::to_string(in) + " " + std::to_string(inTexts.size()));
    EXPECT_EQ(c.run("COUNTCONTENT cc pick " + k + " s"),
              "OK " + std::to_string(words) + " " + std::to_string(inTexts.size()));
  }
  // Class 0 is the whole corpus; an element the corpus lacks has no words.
  EXPECT_EQ(c.run("SCCOUNT cc pick 0"),
            "OK " + std::to_string(hits.size()) + " " + std::to_string(threadChanges(hits)));
  EXPECT_EQ(c.run("COUNTCONTENT cc pick 0 nowhere"), "OK 0 " + std::to_string(threadChanges(hits)));
  // Nothing to count.
  EXPECT_EQ(c.run("SCCOUNT missing pick 3"), "OK 0 0");
  EXPECT_EQ(c.run("SCCOUNT cc nosuchsubcorpus 3"), "OK 0 0");
  EXPECT_EQ(c.run("COUNTCONTENT missing pick 3 s"), "OK 0 0");
}

// Texts of a solution are texts, not threads: on the sample corpus, whose
// letter holds an external entity of its own, SOLVE counts what the
// object-API server counts, and in a class what SCCOUNT counts.
TEST(SolveTest, SolveCountsTextsAsSccountAndTheObjectApiDo) {
  namespace api = NUVRO_NAMESPACE;
  Corpus c(testing::sampleCorpus());
  const std::u16string query = u"<cql><phrase>the</phrase></cql>";
  const std::pair<std::int64_t, std::int64_t> all = c.apiCounts(query);
  ASSERT_GT(all.second, 0);
  EXPECT_EQ(c.run(u"SOLVE t " + query), "OK " + std::to_string(all.first) + " " + std::to_string(all.second));
  EXPECT_EQ(c.run("SOLVE t"), "OK " + std::to_string(all.first) + " " + std::to_string(all.second));

  // Hits and texts per class of the genre taxonomy, on the object API.
  const api::CNuvroIGrammar::Partition* root = c.api().getGrammar()->getRootPartition();
  ASSERT_NE(root, nullptr);
  const api::CNuvroIGrammar::Partition* genre = nullptr;
  for (int i = 0; i < root->getCount(); ++i)
    if (std::u16string_view(root->getDivision(i)->getName()) == u"genre") genre = root->getDivision(i);
  ASSERT_NE(genre, nullptr);
  std::unique_ptr<api::CNuvroICorpusTextList> list(c.api().getCorpusTextList());
  std::vector<int> classOf;
  for (int t = 0; t < list->getCount(); ++t) {
    std::unique_ptr<api::CNuvroICorpusText> text(list->getCorpusText(t));
    classOf.push_back(text->classify(genre));
  }
  std::unique_ptr<api::CNuvroISolution> sol(c.api().solve(query.c_str()));
  std::vector<int> hits(static_cast<std::size_t>(genre->getCount())), texts(hits.size());
  sol->getAnalysis(static_cast<int>(classOf.size()), classOf.data(), genre->getCount(), hits.data(), texts.data());
  // Class k + 2 of the legacy subcorpus is division k (class 1 holds the
  // header and the bibliography).
  bool entityCounted = false;
  for (int k = 0; k < genre->getCount(); ++k) {
    SCOPED_TRACE(k);
    if (hits[static_cast<std::size_t>(k)] == 0) continue;
    const std::string want =
        "OK " + std::to_string(hits[static_cast<std::size_t>(k)]) + " " + std::to_string(texts[static_cast<std::size_t>(k)]);
    ASSERT_EQ(c.run("SCSET genre " + std::to_string(k + 2)), "OK");
    EXPECT_EQ(c.run(u"SOLVE k " + query), want);
    EXPECT_EQ(c.run("SCCOUNT t genre " + std::to_string(k + 2)), want);
    ASSERT_EQ(c.run("SCSET genre 0"), "OK");
    const std::vector<HitRecord> in = c.records("k");
    entityCounted = entityCounted || threadChanges(in) != c.texts(in);
  }
  EXPECT_TRUE(entityCounted) << "a class whose hits run through an entity of their own";
}

TEST(SolveTest, CoOccurrencesOfALemmaAroundTheHits) {
  Corpus& c = generated();
  // Hits of a rare word far apart, so that no two windows overlap, and a
  // frequent lemma.
  const int window = 4;
  std::string name;
  std::vector<HitRecord> hits;
  for (std::size_t r = c.words() / 3; r < c.words() && hits.empty(); ++r) {
    if (c.frequency(r) < 3) continue;
    ASSERT_GT(solved(c, "cs", u"<cql><phrase>" + c.word(r) + u"</phrase></cql>"), 0);
    std::vector<HitRecord> h = c.records("cs");
    bool apart = true;
    for (std::size_t i = 1; i < h.size(); ++i)
      apart = apart && (h[i].thread != h[i - 1].thread || h[i].word - h[i - 1].word > 2 * window);
    if (apart) hits = h;
  }
  ASSERT_FALSE(hits.empty());
  for (std::size_t r : {0u, 1u, 5u}) {
    const std::u16string lemma = c.word(r);
    ASSERT_GT(solved(c, "lm", u"<cql><lemma>" + lemma + u"</lemma></cql>"), 0);
    const std::vector<HitRecord> occurrences = c.records("lm");
    std::int64_t together = 0;
    for (const HitRecord& o : occurrences)
      for (const HitRecord& h : hits)
        together += o.thread == h.thread && o.word != h.word && std::abs(o.word - h.word) <= window ? 1 : 0;
    EXPECT_EQ(c.run(u"CSCORE cs " + u16(std::to_string(window)) + u" " + lemma),
              "OK " + std::to_string(together) + " " + std::to_string(occurrences.size()))
        << u8(lemma);
  }
  EXPECT_EQ(c.run("CSCORE cs 4 qqqnowhere"), "OK 0 0");
  EXPECT_EQ(c.run(u"CSCORE missing 4 " + c.word(0)), "OK 0 0");
}

// "OK {word} count score" as its three parts.
struct TableEntry {
  std::string word;
  std::int64_t count = 0;
  std::string score;
};
TableEntry tableEntry(const std::string& reply) {
  TableEntry e;
  const std::size_t open = reply.find('{'), close = reply.find('}');
  if (reply.rfind("OK {", 0) != 0 || close == std::string::npos) return e;
  e.word = reply.substr(open + 1, close - open - 1);
  const std::vector<std::string> f = fields(reply.substr(close + 2));
  if (f.size() == 2) {
    e.count = std::stoll(f[0]);
    e.score = f[1];
  }
  return e;
}

TEST(SolveTest, CollocationTablesOverASolution) {
  Corpus& c = generated();
  ASSERT_GT(solved(c, "ct", u"<cql><phrase>" + c.word(30) + u"</phrase></cql>"), 0);
  const std::size_t hits = c.records("ct").size();
  EXPECT_EQ(c.run("CTABOPTIONS 0 0 1000000 0"), "OK");
  const std::vector<std::string> made = fields(c.run("CTAB ct 3 3 0 .*"));
  ASSERT_EQ(made.size(), 2u);
  ASSERT_EQ(made[0], "OK");
  const std::int64_t n = std::stoll(made[1]);
  ASSERT_GT(n, 3);
  std::vector<TableEntry> entries;
  for (std::int64_t i = 0; i < n; ++i) entries.push_back(tableEntry(c.run("CTABENTRY " + std::to_string(i))));
  EXPECT_EQ(c.run("CTABENTRY " + std::to_string(n)), "NO");
  // A table while one exists is refused; so is ACSCORE.
  EXPECT_EQ(c.run("CTAB ct 3 3 0 .*"), "NO");
  EXPECT_EQ(c.run("ACSCORE ct 3 3 0 " + entries[0].word), "NO");
  EXPECT_EQ(c.run("CTABFREE"), "OK");
  // Each entry: ACSCORE of that one collocate gives the same count and
  // score, and CTABTHIN finds that many hits with it in their window
  // (streams sought around each hit, not tokens gathered).
  for (std::size_t i = 0; i < entries.size(); i += std::max<std::size_t>(1, entries.size() / 6)) {
    const TableEntry& e = entries[i];
    SCOPED_TRACE(e.word);
    ASSERT_GT(e.count, 0);
    EXPECT_LE(e.count, static_cast<std::int64_t>(hits)) << "once per hit";
    EXPECT_EQ(c.run("ACSCORE ct 3 3 0 " + e.word), "OK " + std::to_string(e.count) + " " + e.score);
    EXPECT_EQ(c.run("CTABTHIN ct th 3 3 0 " + e.word), "OK " + std::to_string(e.count) + " 0");
    EXPECT_EQ(c.records("th").size(), static_cast<std::size_t>(e.count));
  }
  // A failed build leaves no table behind: the next one is made.
  EXPECT_EQ(c.run("CTAB missing 3 3 0 .*"), "NO");
  EXPECT_EQ(c.run("CTAB ct 3 3 0 .*"), "OK " + std::to_string(n));
  EXPECT_EQ(c.run("CTABENTRY 0"), c.run("CTABENTRY 0"));
  EXPECT_EQ(tableEntry(c.run("CTABENTRY 0")).word, entries[0].word);
  EXPECT_EQ(c.run("CTABFREE"), "OK");
  // In the sentence around each hit.
  const std::vector<std::string> inS = fields(c.run("CTABX ct s 0 .*"));
  ASSERT_EQ(inS.size(), 2u);
  EXPECT_EQ(inS[0], "OK");
  EXPECT_GT(std::stoll(inS[1]), n) << "sentences are wider than three words each side";
  const TableEntry top = tableEntry(c.run("CTABENTRY 0"));
  EXPECT_EQ(c.run("CTABFREE"), "OK");
  EXPECT_EQ(c.run("CTABTHINX ct tx s 0 " + top.word), "OK " + std::to_string(top.count) + " 0");
}

// Mutual information is log2(N·O/(F·H)) on both servers: each object-API
// score is that hand computation from the corpus's words N, the
// collocate's co-occurrences O and frequency F and the hits H, and where
// the legacy table counts a collocate alike (once per hit, so where it
// never stands twice in one window) its score is the same.
TEST(SolveTest, MutualInformationIsOneScoreOnBothServers) {
  Corpus& c = generated();
  const std::u16string query = u"<cql><phrase>" + c.word(30) + u"</phrase></cql>";
  ASSERT_GT(solved(c, "mi", query), 0);
  const double H = static_cast<double>(c.records("mi").size());
  ASSERT_EQ(c.run("CTABOPTIONS 1 0 1000000 0"), "OK");
  const std::vector<std::string> made = fields(c.run("CTAB mi 3 3 0 .*"));
  ASSERT_EQ(made.size(), 2u);
  ASSERT_EQ(made[0], "OK");
  std::map<std::string, TableEntry> legacy;
  for (std::int64_t i = 0; i < std::stoll(made[1]); ++i) {
    const TableEntry e = tableEntry(c.run("CTABENTRY " + std::to_string(i)));
    legacy[e.word] = e;
  }
  EXPECT_EQ(c.run("CTABFREE"), "OK");

  namespace api = NUVRO_NAMESPACE;
  std::unique_ptr<api::CNuvroISolution> sol(c.api().solve(query.c_str()));
  ASSERT_TRUE(sol);
  ASSERT_EQ(sol->getCount(), static_cast<int>(H));
  const double N = c.api().getWordCount();
  const api::CNuvroICollocationTable::_cwin window{false, 3, 3, nullptr, nullptr};
  std::unique_ptr<api::CNuvroICollocationTable> table(
      sol->makeCollocationTable(u".*", u"", api::CNuvroICollocationTable::CM_MI, window, 1000000, -1e300, 1e300, 0));
  ASSERT_TRUE(table);
  int compared = 0;
  for (int i = 0; i < table->getCount(); ++i) {
    std::unique_ptr<api::CNuvroICollocate> col(table->getCollocate(i));
    std::unique_ptr<api::CNuvroIWord> w(col->getWord());
    const std::string word = u8(w->getNorm(0));
    const double O = col->getHits(), F = w->getFrequency();
    const double want = std::log2(N * O / (F * H));
    EXPECT_NEAR(col->getScore(), want, 1e-9 * std::max(1.0, std::fabs(want))) << word;
    const auto it = legacy.find(word);
    if (it == legacy.end() || it->second.count != col->getHits()) continue;
    EXPECT_NEAR(std::stod(it->second.score), col->getScore(), 1e-5) << word;
    ++compared;
  }
  EXPECT_GE(compared, 10) << "collocates counted alike on both servers";
}

TEST(SolveTest, PatternLookUpsListTheMatchingWords) {
  Corpus& c = generated();
  // Brute force: the distinct word keys that the whole pattern matches,
  // case-insensitively.
  std::map<std::u16string, std::int64_t> keys;
  for (std::int32_t e = 0; e < c.naive().EntryCount(); ++e)
    if (c.naive().KindOf(e) == indexer::kContent)
      keys[c.naive().KeyOf(e).texts[4]] += static_cast<std::int64_t>(c.naive().Positions(e).size());
  const std::string first = u8(c.word(0).substr(0, 1));
  std::string upper = first;
  upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
  // The last two take their candidates from every entry, and match
  // whatever the case.
  for (const std::string& pattern : {first + ".*", first + "[a-z]*s", std::string("[a-z]{3}"), upper + ".*E.*"}) {
    SCOPED_TRACE(pattern);
    const std::regex re(pattern, std::regex::icase);
    std::map<std::string, std::int64_t> want;
    for (const auto& [k, f] : keys)
      if (std::regex_match(u8(k), re)) want[u8(k)] = f;
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(c.run("RLOOKUP " + pattern), "OK " + std::to_string(want.size()));
    std::map<std::string, std::int64_t> got;
    for (std::size_t i = 0; i < want.size(); ++i) {
      const std::vector<std::string> f = fields(c.run("RGET " + std::to_string(i)));
      ASSERT_EQ(f.size(), 4u);
      ASSERT_EQ(f[0], "OK");
      got[f[3]] = std::stoll(f[1]);
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(c.run("RGET " + std::to_string(want.size())), "NO");
  }
  EXPECT_EQ(c.run("RLOOKUP qqq.*"), "NO 0");
  EXPECT_EQ(c.run("RLOOKUP " + first), first == u8(c.word(0)) ? "OK 1" : "NO 0") << "whole words only";
  EXPECT_EQ(c.run("RLOOKUP ([a"), "NO 0");
  EXPECT_EQ(c.run("RGET 0"), "NO");
}

// "_" on its own is every word of the corpus: the hits of a pattern that
// matches every word, as many as the object-API server counts words.
TEST(SolveTest, ALoneWildcardIsEveryWord) {
  Corpus& c = generated();
  EXPECT_EQ(solved(c, "u", u"<cql><phrase>_</phrase></cql>"), c.api().getWordCount());
  ASSERT_GT(solved(c, "v", u"<cql><pattern>.*</pattern></cql>"), 0);
  EXPECT_TRUE(c.records("u") == c.records("v"));
}

// A pos term with a word names a lemma scheme by its key: an additional
// key of that name (the sample's "pos") builds nothing; with the word "_"
// the key is an additional key's name.
TEST(SolveTest, APosKeyWithAWordNamesALemmaScheme) {
  Corpus c(testing::sampleCorpus());
  EXPECT_EQ(c.run(u"SOLVE p1 <cql><pos><word>sea</word><poscode key=\"pos\">NOUN</poscode></pos></cql>"), "NO 0");
  const std::string sea = c.run(u"SOLVE p2 <cql><phrase>sea</phrase></cql>");
  ASSERT_EQ(sea.rfind("OK ", 0), 0u) << sea;
  EXPECT_EQ(c.run(u"SOLVE p3 <cql><pos><word>sea</word><poscode key=\"lemma\">sea</poscode></pos></cql>"), sea);
  const std::string nouns = c.run(u"SOLVE p4 <cql><pos><word>_</word><poscode key=\"pos\">NOUN</poscode></pos></cql>");
  EXPECT_EQ(nouns.rfind("OK ", 0), 0u) << nouns;
}

// The window of a hit in an element the index lacks is marked by the end
// tags of "TXT0": from the one before the hit to the one after it.
TEST(SolveTest, ElementWindowsFallBackToTheEndTagsOfTxt0) {
  ScratchDir scratch;
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<text class=\"essay c20\"><body><p>"
      "<TXT0/> alpha zebrafish beta <TXT0/> gamma zebrafish delta <TXT0/></p></body></text>\n";
  Corpus c(testing::sampleWithTexts(scratch / "txt0", {{"txt0.xml", text}}));
  ASSERT_EQ(c.run("SOLVE z <cql><phrase>zebrafish</phrase></cql>"), "OK 2 1");
  ASSERT_EQ(c.run("CTABOPTIONS 2 0 1000 0"), "OK");  // scored by frequency
  auto table = [&](const std::string& command) {
    std::set<std::string> entries;
    const std::vector<std::string> made = fields(c.run(command));
    EXPECT_EQ(made[0], "OK") << command;
    for (std::int64_t i = 0; made.size() == 2 && i < std::stoll(made[1]); ++i)
      entries.insert(c.run("CTABENTRY " + std::to_string(i)));
    EXPECT_EQ(c.run("CTABFREE"), "OK");
    return entries;
  };
  const std::set<std::string> oneEachSide = table("CTAB z 1 1 0 .*");
  EXPECT_EQ(oneEachSide.size(), 4u);
  EXPECT_EQ(table("CTABX z nosuchelement 0 .*"), oneEachSide);
  // Without TXT0 in the index such an element gives no window at all.
  Corpus sample(testing::sampleCorpus());
  ASSERT_EQ(sample.run("SOLVE s <cql><phrase>sea</phrase></cql>").rfind("OK ", 0), 0u);
  EXPECT_EQ(sample.run("CTABX s nosuchelement 0 .*"), "OK 0");
}

// The class of a text is indexed only as the class each text matched in
// each taxonomy: asked of a taxonomy it is found; asked as a plain value
// the query is refused, with the form that works.
TEST(SolveTest, ATaxonomyCodedAttributeIsAskedOfItsTaxonomy) {
  Corpus c(testing::sampleCorpus());
  EXPECT_EQ(c.run(u"SOLVE a <cql><element name=\"text\"><attribute name=\"class\" value=\"verse\">genre</attribute>"
                  u"</element></cql>"),
            "OK 1 1");
  EXPECT_EQ(c.run(u"SOLVE b <cql><element name=\"text\"><attribute name=\"class\">c19</attribute></element></cql>"),
            "NO SYNTAX Attribute class of text holds classes of the taxonomies genre, period: ask for a class with "
            "<attribute name=\"class\" value=\"c19\">period</attribute>");
  // An attribute indexed as it stands: a value it lacks finds nothing.
  EXPECT_EQ(c.run(u"SOLVE d <cql><element name=\"div\"><attribute name=\"type\">nosuch</attribute></element></cql>"),
            "NO 0");
}

TEST(SolveTest, PatternLookUpsStopAtTheirLimit) {
  // 100,000 words "zq" and six digits, and "zqx".
  ScratchDir scratch;
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<text class=\"essay c20\"><body><p>";
  char word[16];
  for (int i = 0; i < 100000; ++i) {
    std::snprintf(word, sizeof word, "zq%06d ", i);
    text += word;
  }
  text += "zqx</p></body></text>\n";
  const testing::IndexedCorpus corpus = testing::sampleWithTexts(scratch / "many", {{"many.xml", text}});
  Corpus c(corpus);
  EXPECT_EQ(c.run("RLOOKUP zq[0-9]+"), "OK 100000");
  EXPECT_EQ(fields(c.run("RGET 99999")).back(), "zq099999");
  EXPECT_EQ(c.run("RLOOKUP zq.*"), "NO TOOMANY 100000");
  EXPECT_EQ(c.run("RGET 0"), "NO") << "the list of a look-up with too many matches is not usable";
}

}  // namespace
}  // namespace vostel
