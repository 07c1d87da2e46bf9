// Tests of the in-process server: solve against the oracle on corpora
// indexed by the real indexer, start-up failures, interrupts, solutions in
// divisions and the corpus-level operations.
#include "server/nuvro_server.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "index_core/index_codec.h"
#include "platform/file.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/workers.h"
#include "server/include/nuvro_owned_error.h"
#include "server/nuvro_solution.h"
#include "server/server_parameters.h"
#include "server/tests/cql_support/naive_cql.h"
#include "server/tests/support/naive_eval.h"
#include "server/tests/support/opened_corpus.h"
#include "server/tests/support/stream_fixture.h"
#include "server/tests/test_support.h"

namespace server {

std::ostream& operator<<(std::ostream& o, const HitRecord& h) {
  return o << "{pos " << h.position << " span " << h.span << " ord " << h.ordinal << " ent " << h.entity
           << " bytes " << h.byteOffset << "+" << h.byteLength << "}";
}

namespace {

namespace fs = std::filesystem;
using NUVRO_NAMESPACE::CNuvroIError;
using NUVRO_NAMESPACE::OwnedError;
using NUVRO_NAMESPACE::CNuvroIInterruptHandler;
using NUVRO_NAMESPACE::CNuvroIParameters;
using server::testing::NaiveCorpus;
using server::testing::NaiveCql;
using server::testing::NaiveEvaluator;
using server::testing::NaiveQuery;
using server::testing::RecordingMonitor;
using server::testing::ScratchDir;

std::string bin(const char* program) { return std::string(MF_BINARY_DIR) + "/bin/" + program; }
std::string u8(std::u16string_view s) { return platform::utf16ToUtf8(s); }
std::u16string cql(std::u16string_view body) { return u"<cql>" + std::u16string(body) + u"</cql>"; }

// Indexes the corpus project in root with the real indexer, its console
// output kept in root/indexer.txt; the exit code.
int runIndexer(const fs::path& root) {
  const std::string command = "cd '" + root.string() + "' && '" + bin("nuvra-indexer") +
                              "' -p corpus_parameters.xml > indexer.txt 2>&1";
  platform::ProcessResult r = platform::runProcess({"/bin/sh", "-c", command});
  return r.started ? r.exitCode : -1;
}

// A generated corpus project, indexed by the real indexer.
void makeIndexedCorpus(const fs::path& root, const char* seed, const char* words, const char* texts) {
  platform::ProcessResult gen = platform::runProcess(
      {bin("mf_corpus_gen"), "--out", root.string(), "--seed", seed, "--words", words, "--texts", texts});
  ASSERT_TRUE(gen.started && gen.exitCode == 0) << gen.error;
  ASSERT_EQ(runIndexer(root), 0);
}

// The numbers of the record files in a temporary directory.
std::set<int> recordFiles(const fs::path& dir) {
  std::set<int> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n.size() == 12 && n[0] == 'x' && n.ends_with(".tmp")) out.insert(std::stoi(n.substr(1, 7)));
  }
  return out;
}

std::vector<HitRecord> readRecords(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<HitRecord> out;
  unsigned char b[kHitRecordSize];
  while (in.read(reinterpret_cast<char*>(b), sizeof b)) out.push_back(decodeHitRecord(b));
  return out;
}


class ServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new ScratchDir();
    makeIndexedCorpus(root_->path() / "corpus", "7", "4000", "5");
    corpus_ = new NaiveCorpus();
    platform::Status s = corpus_->Load(root_->path() / "corpus" / "index");
    ASSERT_TRUE(s) << s.message();
  }
  static void TearDownTestSuite() {
    delete corpus_;
    delete root_;
  }
  void SetUp() override {
    temp_ = std::make_unique<ScratchDir>();
    server_.reset(open(parameterFile(), temp_->path().string(), &monitor_));
    ASSERT_TRUE(server_) << monitor_.all8();
  }

  static std::string parameterFile() { return (root_->path() / "corpus" / "corpus_parameters.xml").string(); }

  static CNuvroServer* open(const std::string& parameters, const std::string& temp, RecordingMonitor* monitor,
                            CNuvroIInterruptHandler* interrupt = nullptr,
                            const std::string& program = std::string(MF_BINARY_DIR) + "/bin") {
    const CNuvroIParameters p{parameters.c_str(), monitor, interrupt, temp.c_str(), program.c_str()};
    std::unique_ptr<CNuvroServer> s(CNuvroServer::getServer());
    if (!s->Init(p)) return nullptr;
    return s.release();
  }

  // The records solve wrote for a query; empty when it returned null.
  std::vector<HitRecord> solved(std::u16string_view query) {
    CNuvroISolution* sol = server_->solve(std::u16string(query).c_str());
    if (sol == nullptr) return {};
    std::unique_ptr<CNuvroISolution> owned(sol);
    auto* s = static_cast<CNuvroSolution*>(sol);
    sol->serialize();  // the file is named, so it holds the records
    return readRecords(temp_->path() / platform::format8("x%07d.tmp", s->File().number()));
  }

  void expectOracle(std::u16string_view query) {
    std::vector<HitRecord> actual;
    try {
      actual = solved(query);
    } catch (CNuvroIError* thrown) {
      const OwnedError e(thrown);
      ADD_FAILURE() << u8(query) << ": error " << e->getCode() << " " << u8(e->getMessage());
      return;
    }
    std::string unsupported;
    NaiveCql naive(*corpus_, {u"lemma"});
    const NaiveQuery q = naive.Translate(query, unsupported);
    ASSERT_TRUE(unsupported.empty()) << unsupported;
    NaiveEvaluator eval(*corpus_);
    std::vector<HitRecord> expected;
    if (q.kind != NaiveQuery::Kind::kNull)
      for (const auto& m : eval.Walk(q, true, -1))
        expected.push_back({m.entity, m.span, m.byteOffset, m.byteLength, m.ordinal, m.position, 0});
    if (!eval.DomainError().empty()) return;
    ASSERT_EQ(actual.size(), expected.size()) << u8(query) << "\n" << q.Describe();
    for (std::size_t i = 0; i < actual.size(); ++i) ASSERT_EQ(actual[i], expected[i]) << u8(query) << " hit " << i;
    ++compared_;
  }

  // Frequent lower-case forms of the corpus, most frequent first.
  static std::vector<std::u16string> frequentWords(std::size_t n) {
    std::vector<std::pair<std::size_t, std::u16string>> words;
    for (std::int32_t e = 0; e < corpus_->EntryCount(); ++e) {
      const auto& t = corpus_->KeyOf(e);
      bool ascii = !t.texts[5].empty();
      for (char16_t c : t.texts[5]) ascii = ascii && c >= u'a' && c <= u'z';
      if (corpus_->KindOf(e) == 0 && ascii) words.emplace_back(corpus_->Positions(e).size(), t.texts[5]);
    }
    std::sort(words.rbegin(), words.rend());
    std::vector<std::u16string> out;
    for (const auto& w : words)
      if (out.size() < n && std::find(out.begin(), out.end(), w.second) == out.end()) out.push_back(w.second);
    return out;
  }

  static ScratchDir* root_;
  static NaiveCorpus* corpus_;
  std::unique_ptr<ScratchDir> temp_;
  RecordingMonitor monitor_;
  std::unique_ptr<CNuvroServer> server_;
  int compared_ = 0;
};

ScratchDir* ServerTest::root_ = nullptr;
NaiveCorpus* ServerTest::corpus_ = nullptr;

TEST_F(ServerTest, SolveWritesWhatTheOracleFinds) {
  const std::vector<std::u16string> w = frequentWords(8);
  ASSERT_EQ(w.size(), 8u);
  const std::u16string queries[] = {
      u"<phrase>" + w[0] + u"</phrase>",
      u"<phrase>" + w[0] + u" " + w[1] + u"</phrase>",
      u"<phrase>" + w[2] + u" _ " + w[0] + u"</phrase>",
      u"<or><phrase>" + w[3] + u"</phrase><phrase>" + w[4] + u"</phrase></or>",
      // The same word twice in an or, nested ors: each position once.
      u"<or><phrase>" + w[3] + u"</phrase><or><phrase>" + w[0] + u"</phrase><phrase>" + w[3] +
          u"</phrase></or></or>",
      u"<phrase case=\"yes\">" + w[0] + u"</phrase>",
      u"<and><phrase>" + w[1] + u"</phrase><pos><word>_</word><poscode key=\"pos\">DET</poscode></pos></and>",
      u"<prod><phrase>" + w[2] + u"</phrase><phrase>" + w[5] + u"</phrase></prod>",
      u"<bprod><phrase>" + w[6] + u"</phrase><phrase>" + w[7] + u"</phrase></bprod>",
      u"<or><neg><phrase>" + w[0] + u"</phrase></neg><phrase>" + w[1] + u"</phrase></or>",
      u"<lemma>" + w[3] + u"</lemma>",
      u"<lemma ls=\"lemma\">be</lemma>",
      u"<lemmas ls=\"lemma\"><word>be</word><word>AUX</word></lemmas>",
      u"<pos><word>_</word><poscode key=\"pos\">NOUN</poscode></pos>",
      u"<pos><word>" + w[0] + u"</word><poscode key=\"pos\">DET</poscode></pos>",
      u"<element name=\"div\"><attribute name=\"type\">chapter</attribute></element>",
      u"<element name=\"div\"><attribute name=\"type\">chapter</attribute><attribute name=\"type\">section</attribute></element>",
      u"<element name=\"q\"><attribute name=\"lang\" ns=\"http://www.w3.org/XML/1998/namespace\">de</attribute></element>",
      u"<element name=\"div\"><attribute name=\"n\" pattern=\"yes\">[12]</attribute></element>",
      u"<element name=\"hi\" end=\"yes\"/>",
      u"<pattern>th.*</pattern>",
      u"<pattern case=\"yes\">[A-Z].*</pattern>",
      u"<pattern>" + w[0].substr(0, 2) + u"x?" + w[0].substr(2) + u"</pattern>",
      u"<pattern>" + w[4] + u"|" + w[5] + u"</pattern>",
      u"<scope><phrase>" + w[0] + u"</phrase><element name=\"q\"/></scope>",
      u"<scope><phrase>" + w[0] + u"</phrase><element name=\"s\" end=\"yes\"/></scope>",
      // q and div nest in the generated texts: outside means outside the outer instance too.
      u"<scope><phrase>" + w[0] + u"</phrase><element name=\"q\" end=\"yes\"/></scope>",
      u"<scope><phrase>" + w[1] + u"</phrase><element name=\"div\" end=\"yes\"/></scope>",
      u"<scope><prod><phrase>" + w[0] + u"</phrase><phrase>" + w[1] + u"</phrase></prod><span size=\"5\"/></scope>",
  };
  for (const auto& q : queries) {
    SCOPED_TRACE(u8(q));
    expectOracle(cql(q));
  }
  EXPECT_GT(compared_, 18);
}

// Words, unions and phrases read straight from the occurrence lists give
// the stream tree's solution files byte for byte: phrases of two to four
// words taken from the corpus (so most have hits), the same words in other
// orders (most have none), with and without case; pairs of words that
// follow each other in ordinals across a change of entity or text (a hit
// only where they also stand together inside one); a word repeated; seqs of
// lemmas, patterns and ors; and the near forms that must go through the
// streams (a wildcard, a tag, a nested seq, a pos, a scope, a division).
TEST_F(ServerTest, DirectSolvesAreTheStreamsSolves) {
  std::mt19937 rng(11);
  std::vector<std::u16string> queries;
  std::vector<std::u16string> words;
  std::vector<std::int64_t> wordAt;  // the positions of the corpus's words, in order
  for (std::int64_t p = 0; p < corpus_->Size(); ++p) {
    const std::int32_t e = corpus_->Token(p).entry;
    if (corpus_->KindOf(e) != 0) continue;
    wordAt.push_back(p);
    if (words.size() < 400) words.push_back(corpus_->KeyOf(e).texts[5]);
  }
  ASSERT_GT(words.size(), 100u);
  for (int i = 0; i < 24; ++i) {
    const std::size_t n = 2 + static_cast<std::size_t>(i % 3);
    const std::size_t at = rng() % (words.size() - n);
    std::u16string run, shuffled;
    for (std::size_t k = 0; k < n; ++k) {
      run += (k ? u" " : u"") + words[at + k];
      shuffled += (k ? u" " : u"") + words[rng() % words.size()];
    }
    queries.push_back(u"<phrase>" + run + u"</phrase>");
    queries.push_back(u"<phrase case=\"yes\">" + run + u"</phrase>");
    queries.push_back(u"<phrase>" + shuffled + u"</phrase>");
  }
  int crossings = 0;
  for (std::size_t i = 0; i + 1 < wordAt.size() && crossings < 12; ++i) {
    const indexer::LocRecord& a = corpus_->Token(wordAt[i]);
    const indexer::LocRecord& b = corpus_->Token(wordAt[i + 1]);
    if (a.entity == b.entity && corpus_->TextOf(wordAt[i]) == corpus_->TextOf(wordAt[i + 1])) continue;
    queries.push_back(u"<phrase case=\"yes\">" + corpus_->KeyOf(a.entry).texts[5] + u" " +
                      corpus_->KeyOf(b.entry).texts[5] + u"</phrase>");
    ++crossings;
  }
  EXPECT_GE(crossings, 4);  // at least the texts' boundaries
  // A tag between two words: the tag takes no ordinal of its own.
  for (std::int64_t p = 0, found = 0; p + 2 < corpus_->Size() && found < 3; ++p) {
    const std::int32_t a = corpus_->Token(p).entry, t = corpus_->Token(p + 1).entry, b = corpus_->Token(p + 2).entry;
    if (corpus_->KindOf(a) != 0 || corpus_->KindOf(b) != 0 || (corpus_->KindOf(t) != 1 && corpus_->KindOf(t) != 2))
      continue;
    queries.push_back(u"<seq><phrase case=\"yes\">" + corpus_->KeyOf(a).texts[5] + u"</phrase><element name=\"" +
                      corpus_->KeyOf(t).texts[4] + u"\"" + (corpus_->KindOf(t) == 2 ? u" end=\"yes\"" : u"") +
                      u"/><phrase case=\"yes\">" + corpus_->KeyOf(b).texts[5] + u"</phrase></seq>");
    ++found;
  }
  const std::vector<std::u16string> w = frequentWords(4);
  for (const std::u16string& f : w) queries.push_back(u"<phrase>" + f + u" " + f + u"</phrase>");
  queries.push_back(u"<phrase>" + w[0] + u" " + w[1] + u" " + w[0] + u"</phrase>");
  queries.push_back(u"<lemma>" + w[0] + u"</lemma>");
  queries.push_back(u"<seq><lemma>" + w[1] + u"</lemma><phrase>" + w[0] + u"</phrase></seq>");
  queries.push_back(u"<seq><pattern>" + w[0].substr(0, 1) + u".*</pattern><phrase>" + w[2] + u"</phrase></seq>");
  queries.push_back(u"<seq><or><phrase>" + w[0] + u"</phrase><phrase>" + w[1] + u"</phrase></or><phrase>" + w[2] +
                    u"</phrase><or><phrase>" + w[3] + u"</phrase><phrase>" + w[0] + u"</phrase></or></seq>");
  queries.push_back(u"<phrase>" + w[0] + u" _ " + w[1] + u"</phrase>");
  queries.push_back(u"<seq><phrase>" + w[0] + u"</phrase><element name=\"s\" end=\"yes\"/></seq>");
  queries.push_back(u"<seq><phrase>" + w[1] + u" " + w[0] + u"</phrase><phrase>" + w[2] + u"</phrase></seq>");
  queries.push_back(u"<seq><pos><word>_</word><poscode key=\"pos\">DET</poscode></pos><phrase>" + w[1] +
                    u"</phrase></seq>");
  queries.push_back(u"<scope><phrase>" + w[0] + u" " + w[1] + u"</phrase><element name=\"s\"/></scope>");
  std::size_t hits = 0;
  for (const std::u16string& q : queries) {
    SCOPED_TRACE(u8(q));
    server_->setDirectSolve(true);
    const std::vector<HitRecord> direct = solved(cql(q));
    server_->setDirectSolve(false);
    const std::vector<HitRecord> streams = solved(cql(q));
    server_->setDirectSolve(true);
    EXPECT_EQ(direct, streams);
    hits += direct.size();
  }
  EXPECT_GT(hits, 1000u);
}

// "be" is written both tagged (lemma be, pos AUX) and untagged (the
// defaults: lemma be, pos X), so the scheme lists it under two key
// combinations; the headword alone stands for both.
TEST_F(ServerTest, ALemmaFindsEveryKeyCombinationOfItsHeadword) {
  auto count = [&](std::u16string_view q) { return solved(cql(q)).size(); };
  const std::size_t all = count(u"<lemma ls=\"lemma\">be</lemma>");
  const std::size_t aux = count(u"<lemmas ls=\"lemma\"><word>be</word><word>AUX</word></lemmas>");
  const std::size_t untagged = count(u"<lemmas ls=\"lemma\"><word>be</word><word>X</word></lemmas>");
  ASSERT_GT(aux, 0u);
  ASSERT_GT(untagged, 0u);
  EXPECT_EQ(all, aux + untagged);
  EXPECT_EQ(count(u"<lemmas ls=\"lemma\"><word>be</word></lemmas>"), all);
}

TEST_F(ServerTest, SeededRandomQueriesMatchTheOracle) {
  const std::vector<std::u16string> w = frequentWords(12);
  std::mt19937 rng(77);
  auto word = [&] { return w[rng() % w.size()]; };
  std::function<std::u16string(int)> gen = [&](int depth) -> std::u16string {
    switch (depth <= 0 ? rng() % 4 : rng() % 9) {
      case 0: return u"<phrase>" + word() + (rng() % 3 == 0 ? u" " + word() : u"") + u"</phrase>";
      case 1: return u"<element name=\"" + std::u16string(rng() % 2 ? u"s" : u"w") + u"\"/>";
      case 2: return u"<pos><word>_</word><poscode key=\"pos\">" + std::u16string(rng() % 2 ? u"NOUN" : u"VERB") +
                     u"</poscode></pos>";
      case 3: return u"<pattern>" + word().substr(0, 1) + u".</pattern>";
      case 8: return u"<scope>" + gen(depth - 1) + (rng() % 2 ? u"<element name=\"p\"/>" : u"<span size=\"3\"/>") +
                     u"</scope>";
      default: {
        const char16_t* ops[] = {u"or", u"and", u"prod", u"bprod"};
        const std::u16string op = ops[rng() % 4];
        return u"<" + op + u">" + gen(depth - 1) + gen(depth - 1) + u"</" + op + u">";
      }
    }
  };
  for (int i = 0; i < 40; ++i) {
    const std::u16string q = cql(gen(2));
    SCOPED_TRACE(u8(q));
    expectOracle(q);
  }
  EXPECT_GT(compared_, 10);
}

TEST_F(ServerTest, CorpusLevelOperations) {
  EXPECT_EQ(u8(server_->getVersion()), "Nuvra-server version 1.22.12.24 built Dec 24 2006");
  std::int64_t words = 0;
  for (std::int32_t e = 0; e < corpus_->EntryCount(); ++e)
    if (corpus_->KindOf(e) == 0) words += static_cast<std::int64_t>(corpus_->Positions(e).size());
  EXPECT_EQ(server_->getWordCount(), words);
  ASSERT_NE(server_->getCorpusName(), nullptr);
  EXPECT_EQ(u8(server_->getCorpusName()), "generated");
  EXPECT_EQ(u8(server_->getDefaultLanguage()), "en");
  EXPECT_EQ(server_->context().textStarts(), corpus_->TextStarts());
  EXPECT_EQ(server_->textEntities().Get(2).parent, -1);
  EXPECT_EQ(server_->textEntities().RootOf(2), 2);
  // The grammar's binding: the base table is keyed by the entry key, each
  // key's table by its key, the scheme "lemma" by (lemma, pos).
  const CNuvroGrammar& g = server_->grammar();
  ASSERT_EQ(g.getAddkeyCount(), 2);
  EXPECT_EQ(u8(g.getAddkey(0)->getName()), "pos");
  EXPECT_EQ(u8(g.getAddkey(1)->getName()), "lemma");
  EXPECT_EQ(g.ColumnKeys(-1), std::vector<int>{-1});
  EXPECT_EQ(g.ColumnKeys(0), std::vector<int>{0});
  EXPECT_EQ(g.ColumnKeys(1), std::vector<int>{1});
  EXPECT_EQ(g.ColumnKeys(2), (std::vector<int>{1, 0}));
  EXPECT_EQ(g.SchemeNames(), std::vector<std::u16string>{u"lemma"});
  EXPECT_EQ(server_->readers().words.SchemeIndex(u"lemma"), 2);
}

TEST_F(ServerTest, AnIndexWithoutTextEntitiesDoesNotStart) {
  // An index written without the entity markers, with the grammar of the
  // generated corpus beside it, less its lemma scheme (the fixture's word
  // list has none).
  ScratchDir copy;
  fs::copy(root_->path() / "corpus", copy.path() / "corpus", fs::copy_options::recursive);
  const fs::path index = copy.path() / "corpus" / "index";
  for (const auto& e : fs::directory_iterator(index))
    if (e.path().filename() != "nvgrammar.xml") fs::remove(e.path());
  server::testing::writeStreamFixture(index, {});
  {
    std::ifstream in(index / "nvgrammar.xml", std::ios::binary);
    std::string grammar((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t from = grammar.find("<lemmascheme ");
    const std::size_t to = grammar.find("</lemmascheme>");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    grammar.erase(from, to + 14 - from);
    server::testing::writeBytes(index / "nvgrammar.xml", grammar);
  }
  RecordingMonitor monitor;
  std::unique_ptr<CNuvroServer> s(
      open((copy.path() / "corpus" / "corpus_parameters.xml").string(), temp_->path().string(), &monitor));
  EXPECT_FALSE(s);
  EXPECT_EQ(monitor.all8(), "No text entities found");
}

// The entity table is read when an entity is first asked for: damage in it
// does not stop the corpus from opening, and is reported then.
TEST_F(ServerTest, ADamagedEntityTableIsReportedWhenFirstRead) {
  ScratchDir copy;
  fs::copy(root_->path() / "corpus", copy.path() / "corpus", fs::copy_options::recursive);
  // Every top-level text's attach value is the word-list text "/": make it
  // "?" where it lies in nvdbwl.
  const fs::path wl = copy.path() / "corpus" / "index" / "nvdbwl";
  std::string b;
  ASSERT_TRUE(platform::readWholeFile(wl, b));
  auto at = [&](std::uint64_t o) { return indexer::getI32(reinterpret_cast<const unsigned char*>(b.data()) + o); };
  const std::uint64_t words = static_cast<std::uint64_t>(at(8)), buckets = static_cast<std::uint64_t>(at(12));
  const std::uint64_t records = 40 + 12 * static_cast<std::uint64_t>(at(24)) + 8 * static_cast<std::uint64_t>(at(32)) +
                                4 * buckets;
  std::uint64_t text = records + 12 * words;
  bool found = false;
  for (std::uint64_t id = 0; id < words && !found; ++id) {
    const std::uint64_t length = static_cast<std::uint64_t>(at(records + 12 * id));
    if (length == 1 && b[text] == '/' && b[text + 1] == 0) {
      b[text] = '?';
      found = true;
    }
    text += 2 * length;
  }
  ASSERT_TRUE(found);
  {
    std::ofstream out(wl, std::ios::binary | std::ios::trunc);
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
    ASSERT_TRUE(out.good());
  }
  RecordingMonitor monitor;
  std::unique_ptr<CNuvroServer> s(
      open((copy.path() / "corpus" / "corpus_parameters.xml").string(), temp_->path().string(), &monitor));
  ASSERT_TRUE(s) << monitor.all8();
  EXPECT_EQ(s->textEntities().Count(), server_->textEntities().Count());
  try {
    (void)s->textEntities().Get(2);
    ADD_FAILURE() << "no error";
  } catch (CNuvroIError* thrown) {
    const OwnedError e(thrown);
    EXPECT_EQ(e->getCode(), CNuvroIError::general);
    EXPECT_EQ(u8(e->getMessage()).rfind("Text entity table damaged: entity ", 0), 0u) << u8(e->getMessage());
  }
}

// The sample corpus includes an external entity in one of its texts.
TEST(ServerEntitiesTest, AnIncludedEntityKnowsItsParent) {
  ScratchDir dir;
  fs::copy(fs::path(MF_SOURCE_DIR) / "samples" / "demo", dir.path() / "corpus", fs::copy_options::recursive);
  ASSERT_EQ(runIndexer(dir.path() / "corpus"), 0);
  ScratchDir temp;
  RecordingMonitor monitor;
  const std::string params = (dir.path() / "corpus" / "corpus_parameters.xml").string();
  const std::string program = std::string(MF_BINARY_DIR) + "/bin";
  const std::string tempText = temp.path().string();
  const CNuvroIParameters p{params.c_str(), &monitor, nullptr, tempText.c_str(), program.c_str()};
  std::unique_ptr<CNuvroServer> s(CNuvroServer::getServer());
  ASSERT_TRUE(s->Init(p)) << monitor.all8();
  const CTextEntities& entities = s->textEntities();
  int included = 0;
  for (std::int32_t e = 0; e < entities.Count(); ++e) {
    const CTextEntities::Entity& x = entities.Get(e);
    if (x.parent < 0) {
      EXPECT_EQ(entities.RootOf(e), e);
      continue;
    }
    ++included;
    EXPECT_TRUE(u8(x.path).ends_with("postscript.ent")) << u8(x.path);
    EXPECT_TRUE(u8(entities.Get(x.parent).path).ends_with("letter.xml")) << u8(entities.Get(x.parent).path);
    EXPECT_GT(x.attachOffset, 0);
    EXPECT_EQ(entities.RootOf(e), x.parent);
    EXPECT_TRUE(u8(entities.FilePath(e, s->context())).ends_with("texts/postscript.ent"))
        << u8(entities.FilePath(e, s->context()));
  }
  EXPECT_EQ(included, 1);
  EXPECT_EQ(u8(entities.FilePath(0, s->context())), u8(s->context().parameters().RootDirectory()) + "corpushdr.xml");
}

// A phrase lies in one text and one entity: the sample's bibliography ends
// with "marou", harbour.xml begins with "The"; letter.xml's "ardle" comes
// right before its external entity, which begins with "P.S.".
TEST(ServerEntitiesTest, APhraseLiesInOneTextAndOneEntity) {
  ScratchDir dir;
  fs::copy(fs::path(MF_SOURCE_DIR) / "samples" / "demo", dir.path() / "corpus", fs::copy_options::recursive);
  ASSERT_EQ(runIndexer(dir.path() / "corpus"), 0);
  ScratchDir temp;
  RecordingMonitor monitor;
  const std::string params = (dir.path() / "corpus" / "corpus_parameters.xml").string();
  const std::string program = std::string(MF_BINARY_DIR) + "/bin";
  const std::string tempText = temp.path().string();
  const CNuvroIParameters p{params.c_str(), &monitor, nullptr, tempText.c_str(), program.c_str()};
  std::unique_ptr<CNuvroServer> s(CNuvroServer::getServer());
  ASSERT_TRUE(s->Init(p)) << monitor.all8();
  auto count = [&](std::u16string_view query) {
    std::unique_ptr<CNuvroISolution> sol(s->solve(cql(query).c_str()));
    return sol ? sol->getCount() : 0;
  };
  for (std::u16string_view word : {u"marou", u"the", u"ardle", u"p.s"})
    EXPECT_GT(count(u"<phrase>" + std::u16string(word) + u"</phrase>"), 0) << u8(word);
  EXPECT_EQ(count(u"<phrase>marou the</phrase>"), 0);
  EXPECT_EQ(count(u"<phrase>ardle p.s</phrase>"), 0);
  EXPECT_EQ(count(u"<seq><phrase>marou</phrase><phrase>the</phrase></seq>"), 0);
}

// A pattern as a server's first query has the text starts read on another
// thread while it reads its occurrences: its hits and the texts they lie
// in are the oracle's. When the occurrence block is damaged, both reads
// fail; the query gives the damage, and so does the next one.
TEST_F(ServerTest, APatternAsAServersFirstQueryCountsItsTexts) {
  const std::u16string w = frequentWords(1)[0];
  for (const std::u16string& pattern : {w.substr(0, 1) + u".*", u".*" + w.substr(w.size() - 1), w}) {
    const std::u16string q = cql(u"<pattern>" + pattern + u"</pattern>");
    SCOPED_TRACE(u8(q));
    server_.reset(open(parameterFile(), temp_->path().string(), &monitor_));
    ASSERT_TRUE(server_);
    std::unique_ptr<CNuvroISolution> sol(server_->solve(q.c_str()));
    ASSERT_TRUE(sol);
    EXPECT_EQ(server_->context().textStarts(), corpus_->TextStarts());
    const std::vector<HitRecord> hits = solved(q);
    ASSERT_EQ(sol->getCount(), static_cast<int>(hits.size()));
    std::set<int> texts;
    for (const auto& h : hits) texts.insert(corpus_->TextOf(h.position));
    EXPECT_EQ(sol->getCorpusTextCount(), static_cast<int>(texts.size()));
    expectOracle(q);
  }

  ScratchDir copy;
  fs::copy(root_->path() / "corpus", copy.path() / "corpus", fs::copy_options::recursive);
  const fs::path locs = copy.path() / "corpus" / "index" / "nvdblocs";
  std::string b;
  ASSERT_TRUE(platform::readWholeFile(locs, b));
  // The first block's compressed bytes start where the directory says.
  const std::int32_t first = indexer::getI32(reinterpret_cast<const unsigned char*>(b.data()) + 20 + 4);
  ASSERT_GT(b.size(), static_cast<std::size_t>(first) + 6);
  b[static_cast<std::size_t>(first) + 6] ^= 0x5a;
  {
    std::ofstream out(locs, std::ios::binary | std::ios::trunc);
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
    ASSERT_TRUE(out.good());
  }
  RecordingMonitor monitor;
  std::unique_ptr<CNuvroServer> damaged(
      open((copy.path() / "corpus" / "corpus_parameters.xml").string(), temp_->path().string(), &monitor));
  ASSERT_TRUE(damaged) << monitor.all8();
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      std::unique_ptr<CNuvroISolution> sol(damaged->solve(cql(u"<pattern>" + w.substr(0, 1) + u".*</pattern>").c_str()));
      ADD_FAILURE() << "no error";
    } catch (CNuvroIError* thrown) {
      const OwnedError e(thrown);
      EXPECT_NE(u8(e->getMessage()).find("nvdblocs is damaged: block 0"), std::string::npos) << u8(e->getMessage());
    }
  }
}

// A pattern's hits are made in pieces on several threads: however many
// pieces (cut inside texts too), they are the walk's record for record,
// counted in as many texts, for patterns of many entries, of two, and of
// one.
TEST_F(ServerTest, APatternsHitsMadeInPiecesAreTheWalks) {
  const std::vector<std::u16string> w = frequentWords(2);
  auto solve = [&](const std::u16string& q, int& texts) {
    std::unique_ptr<CNuvroISolution> sol(server_->solve(q.c_str()));
    if (!sol) return std::vector<HitRecord>{};
    texts = sol->getCorpusTextCount();
    sol->serialize();
    return readRecords(temp_->path() / platform::format8("x%07d.tmp", static_cast<CNuvroSolution*>(sol.get())->File().number()));
  };
  for (const std::u16string& pattern : {std::u16string(u".*"), w[0].substr(0, 1) + u".*", w[0] + u"|" + w[1], w[1]}) {
    const std::u16string q = cql(u"<pattern>" + pattern + u"</pattern>");
    server_->setDirectSolve(false);
    int walkTexts = -1;
    const std::vector<HitRecord> walk = solve(q, walkTexts);
    server_->setDirectSolve(true);
    ASSERT_FALSE(walk.empty()) << u8(q);
    for (unsigned workers : {1u, 2u, 7u, 16u}) {
      SCOPED_TRACE(u8(q) + " in " + std::to_string(workers) + " pieces");
      platform::setWorkerCountForTesting(workers);
      int texts = -1;
      const std::vector<HitRecord> pieces = solve(q, texts);
      platform::setWorkerCountForTesting(0);
      EXPECT_EQ(pieces, walk);
      EXPECT_EQ(texts, walkTexts);
    }
  }
}

TEST_F(ServerTest, NothingToMatchAndNoMatch) {
  // Compiles to nothing: null, no file.
  EXPECT_EQ(server_->solve(cql(u"<phrase>zzzzqqq</phrase>").c_str()), nullptr);
  EXPECT_TRUE(recordFiles(temp_->path()).empty());
  // Compiles, finds nothing: null, and the empty file it was made in is
  // gone with it (no handle can name it).
  EXPECT_EQ(server_->solve(cql(u"<and><element name=\"p\"/><element name=\"s\"/></and>").c_str()), nullptr);
  EXPECT_TRUE(recordFiles(temp_->path()).empty());
  // A compile error is code 2 with the compiler's message.
  try {
    server_->solve(cql(u"<foo/>").c_str());
    ADD_FAILURE() << "no error";
  } catch (CNuvroIError* thrown) {
    const OwnedError e(thrown);
    EXPECT_EQ(e->getCode(), CNuvroIError::query);
    EXPECT_EQ(u8(e->getMessage()), "Unknown tag foo");
  }
}

TEST_F(ServerTest, SolutionCountsAndHandles) {
  const std::u16string q = cql(u"<phrase>" + frequentWords(1)[0] + u"</phrase>");
  std::unique_ptr<CNuvroISolution> sol(server_->solve(q.c_str()));
  ASSERT_TRUE(sol);
  const std::vector<HitRecord> hits = solved(q);
  EXPECT_EQ(sol->getCount(), static_cast<int>(hits.size()));
  std::set<int> texts;
  for (const auto& h : hits) texts.insert(corpus_->TextOf(h.position));
  EXPECT_EQ(sol->getCorpusTextCount(), static_cast<int>(texts.size()));
  const std::string handle = u8(sol->serialize());
  EXPECT_EQ(handle.rfind("sol(", 0), 0u);

  std::unique_ptr<CNuvroISolution> again(
      static_cast<CNuvroISolution*>(server_->deserialize(platform::utf8ToUtf16(handle).c_str())));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->getCount(), sol->getCount());
  EXPECT_EQ(server_->deserialize(u"abc(1)"), nullptr);
  // Only the form the server writes names a file; anything else is no
  // object at all.
  for (const char16_t* forged : {u"solx", u"sol", u"sol(1", u"sol(1)2", u"sol(-3)", u"sol(007)", u"ctf(x)", u"ctf"})
    EXPECT_EQ(server_->deserialize(forged), nullptr) << u8(forged);
}

// The class of each text in a made-up partition.
class Division : public DivisionClasses {
 public:
  Division(std::vector<int> classes, int index) : classes_(std::move(classes)), index_(index) {}
  int DivisionIndex() const override { return index_; }
  int ParentClassOf(int t) const override {
    return t >= 0 && static_cast<std::size_t>(t) < classes_.size() ? classes_[static_cast<std::size_t>(t)] : -1;
  }

 private:
  std::vector<int> classes_;
  int index_;
};

TEST_F(ServerTest, ADivisionKeepsTheHitsOfItsTexts) {
  const int n = static_cast<int>(corpus_->TextStarts().size());
  ASSERT_GE(n, 4);
  // The first and the last text are in division 1, the others in 0.
  std::vector<int> classes(static_cast<std::size_t>(n), 0);
  classes.front() = classes.back() = 1;
  const std::vector<std::u16string> w = frequentWords(2);
  for (const std::u16string& q : {cql(u"<phrase>" + w[0] + u"</phrase>"),
                                  cql(u"<phrase>" + w[1] + u" " + w[0] + u"</phrase>")}) {
    SCOPED_TRACE(u8(q));
    const std::vector<HitRecord> all = solved(q);
    for (int index : {0, 1}) {
      const Division division(classes, index);
      std::vector<HitRecord> expected;
      for (const auto& h : all)
        if (const int t = corpus_->TextOf(h.position); t >= 0 && classes[static_cast<std::size_t>(t)] == index)
          expected.push_back(h);
      ASSERT_FALSE(expected.empty());
      std::unique_ptr<CNuvroISolution> sol(server_->solveIn(q, &division));
      ASSERT_TRUE(sol);
      auto* s = static_cast<CNuvroSolution*>(sol.get());
      sol->serialize();
      EXPECT_EQ(readRecords(temp_->path() / platform::format8("x%07d.tmp", s->File().number())), expected)
          << "division " << index;
    }
  }
}

class InterruptOnFirstPoll : public CNuvroIInterruptHandler {
 public:
  bool isInterrupted() override {
    ++polls;
    return true;
  }
  int polls = 0;
};

// The interrupt is asked while a hit is being sought, not only after one:
// a search that finds nothing can be stopped.
TEST_F(ServerTest, AnInterruptStopsASearchThatFindsNothing) {
  const std::vector<std::u16string> w = frequentWords(2);
  // Two words never stand at one spot; the and-stream tries every
  // occurrence of both.
  ASSERT_GT(corpus_->Positions(corpus_->Entries(0, w[0])[0]).size(), 300u);
  // And the most frequent word repeated as often as the corpus never has
  // it: the phrase tries each of its occurrences in turn.
  std::u16string repeated = w[0];
  while (!solved(cql(u"<phrase>" + repeated + u"</phrase>")).empty()) {
    repeated += u" " + w[0];
    ASSERT_LT(repeated.size(), 10 * w[0].size());
  }
  for (const std::u16string& q : {cql(u"<and><phrase>" + w[0] + u"</phrase><phrase>" + w[1] + u"</phrase></and>"),
                                  cql(u"<phrase>" + repeated + u"</phrase>")}) {
    SCOPED_TRACE(u8(q));
    EXPECT_TRUE(solved(q).empty());
    InterruptOnFirstPoll interrupt;
    ScratchDir temp;
    RecordingMonitor monitor;
    std::unique_ptr<CNuvroServer> s(open(parameterFile(), temp.path().string(), &monitor, &interrupt));
    ASSERT_TRUE(s) << monitor.all8();
    try {
      delete s->solve(q.c_str());
      ADD_FAILURE() << "not interrupted";
    } catch (CNuvroIError* thrown) {
      const OwnedError e(thrown);
      EXPECT_EQ(e->getCode(), CNuvroIError::interrupt);
    }
    EXPECT_EQ(interrupt.polls, 1);
  }
}

// Nested and, prod and neg answer in time linear in their depth: each
// stream answers each position once. The work is counted by the polls of
// the interrupt handler (one per hit and one per 256 search steps); nested
// 40 deep, the old searches took about 2^40 steps.
TEST_F(ServerTest, NestedOperatorsCostTimeLinearInTheirDepth) {
  class CountingInterrupt : public CNuvroIInterruptHandler {
   public:
    bool isInterrupted() override { return ++polls > 100000; }
    int polls = 0;
  };
  const std::u16string word = u"<phrase>" + frequentWords(1)[0] + u"</phrase>";
  auto nested = [&](const std::u16string& op, int depth) {
    std::u16string q = word;
    for (int d = 0; d < depth; ++d)
      q = op == u"neg" ? u"<neg>" + q + u"</neg>" : u"<" + op + u">" + word + q + u"</" + op + u">";
    return cql(q);
  };
  for (const auto& [op, depth] : {std::pair<std::u16string, int>{u"and", 40}, {u"prod", 30}, {u"neg", 41},
                                  {u"neg", 60}}) {
    CountingInterrupt interrupt;
    ScratchDir temp;
    RecordingMonitor monitor;
    std::unique_ptr<CNuvroServer> s(open(parameterFile(), temp.path().string(), &monitor, &interrupt));
    ASSERT_TRUE(s) << monitor.all8();
    const std::u16string q = nested(op, depth);
    try {
      std::unique_ptr<CNuvroISolution> sol(s->solve(q.c_str()));
      if (op != u"prod") {
        EXPECT_TRUE(sol != nullptr) << u8(op) << " " << depth;
      }
    } catch (CNuvroIError* thrown) {
      const OwnedError e(thrown);
      ADD_FAILURE() << u8(op) << " " << depth << ": " << u8(e->getMessage()) << " after " << interrupt.polls
                    << " polls";
    }
  }
  // And the answers are the plain ones.
  expectOracle(nested(u"and", 12));
  expectOracle(nested(u"prod", 3));
}

TEST_F(ServerTest, AnInterruptStopsAfterTheFirstHitAndKeepsIt) {
  InterruptOnFirstPoll interrupt;
  ScratchDir temp;
  RecordingMonitor monitor;
  std::unique_ptr<CNuvroServer> s(open(parameterFile(), temp.path().string(), &monitor, &interrupt));
  ASSERT_TRUE(s) << monitor.all8();
  const std::u16string q = cql(u"<phrase>" + frequentWords(1)[0] + u"</phrase>");
  try {
    s->solve(q.c_str());
    ADD_FAILURE() << "not interrupted";
  } catch (CNuvroIError* thrown) {
    const OwnedError e(thrown);
    EXPECT_EQ(e->getCode(), CNuvroIError::interrupt);
    EXPECT_EQ(u8(e->getMessage()), "Interrupt");
  }
  EXPECT_EQ(interrupt.polls, 1);
  const std::set<int> files = recordFiles(temp.path());
  ASSERT_EQ(files.size(), 1u);
  const std::vector<HitRecord> partial = readRecords(temp.path() / platform::format8("x%07d.tmp", *files.begin()));
  ASSERT_EQ(partial.size(), 1u);
  EXPECT_EQ(partial[0], solved(q).at(0));
}

// Each start-up failure reaches the boot monitor and leaves no server.
TEST_F(ServerTest, StartUpFailuresAreReportedAndGiveNoServer) {
  struct Case {
    const char* why;
    std::function<void(const fs::path& root)> damage;
    std::string message;  // the start of one of the messages
    bool otherProgramPath = false;
    bool missingTemp = false;
  };
  const Case cases[] = {
      {"no parameter file", [](const fs::path& r) { fs::remove(r / "corpus_parameters.xml"); },
       "corpus_parameters.xml does not exist\n"},
      {"a folder as the parameter file",
       [](const fs::path& r) {
         fs::remove(r / "corpus_parameters.xml");
         fs::create_directory(r / "corpus_parameters.xml");
       },
       "corpus_parameters.xml is not a file\n"},
      {"a parameter file of another kind",
       [](const fs::path& r) { server::testing::writeBytes(r / "corpus_parameters.xml", "<other/>"); },
       "Parameter file has wrong document element: other"},
      {"no word list", [](const fs::path& r) { fs::remove(r / "index" / "nvdbwl"); }, "The file nvdbwl is missing"},
      {"no dictionary", [](const fs::path& r) { fs::remove(r / "index" / "nvdbdict"); }, "The dictionary is missing"},
      {"a lemma table missing", [](const fs::path& r) { fs::remove(r / "index" / "nvdblemma2"); },
       "The file nvdblemma2 is missing"},
      {"a truncated occurrence file",
       [](const fs::path& r) { fs::resize_file(r / "index" / "nvdblocs", fs::file_size(r / "index" / "nvdblocs") / 2); },
       ""},
      {"a temporary directory that does not exist", [](const fs::path&) {}, "Cannot write temporary directory",
       false, true},
  };
  for (const Case& c : cases) {
    ScratchDir copy;
    fs::copy(root_->path() / "corpus", copy.path() / "corpus", fs::copy_options::recursive);
    c.damage(copy.path() / "corpus");
    ScratchDir program;  // empty: no schemas
    RecordingMonitor monitor;
    const std::string temp = c.missingTemp ? (copy.path() / "nosuch").string() : temp_->path().string();
    std::unique_ptr<CNuvroServer> s(
        open((copy.path() / "corpus" / "corpus_parameters.xml").string(), temp, &monitor, nullptr,
             c.otherProgramPath ? program.path().string() : std::string(MF_BINARY_DIR) + "/bin"));
    EXPECT_FALSE(s) << c.why;
    ASSERT_FALSE(monitor.messages.empty()) << c.why;
    EXPECT_NE(monitor.all8().find(c.message), std::string::npos) << c.why << ": " << monitor.all8();
  }
}


// The index that the parameter file most likely names is opened while the
// XML parser library starts; what the parsed file names decides. A guess
// led astray (the file replaced between the two reads) opens the index the
// file names, and reports what an open of that index alone reports, word
// for word.
TEST_F(ServerTest, TheParameterFileDecidesWhichIndexOpens) {
  auto parameters = [](const std::string& body) { return "<corpus_parameters>" + body + "</corpus_parameters>"; };
  auto named = [](const std::string& dir) { return "<parameter name=\"indexpath\">" + dir + "</parameter>"; };
  struct Case {
    const char* why;
    std::string file;
    std::u16string guess;  // what the guess is made to say
    bool opens;
  };
  const Case cases[] = {
      {"the guess is a decoy", parameters(named("index")), u"ghost", true},
      {"the guess is the index, the file names another", parameters(named("ghost")), u"index", false},
      {"a file that does not parse", "<corpus_parameters>" + named("index"), u"index", false},
      {"a file the guess declines: the reader's rule decides",
       parameters(named("ghost") + "<old>" + named("index") + "</old>"), u"", true},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<std::u16string>> messages;
    for (const bool led : {true, false}) {
      ScratchDir copy;
      fs::copy(root_->path() / "corpus", copy.path() / "corpus", fs::copy_options::recursive);
      server::testing::writeBytes(copy.path() / "corpus" / "corpus_parameters.xml", c.file);
      if (led && !c.guess.empty()) CServerParameters::SetGuessedIndexForTesting(c.guess);
      RecordingMonitor monitor;
      std::unique_ptr<CNuvroServer> s(
          open((copy.path() / "corpus" / "corpus_parameters.xml").string(), temp_->path().string(), &monitor));
      CServerParameters::SetGuessedIndexForTesting(std::nullopt);
      EXPECT_EQ(s != nullptr, c.opens) << c.why << ": " << monitor.all8();
      if (s) {
        EXPECT_EQ(s->getWordCount(), server_->getWordCount()) << c.why;
      }
      messages.push_back(monitor.messages);
    }
    EXPECT_EQ(messages[0], messages[1]) << c.why;
    EXPECT_EQ(messages[0].empty(), c.opens) << c.why;
  }
}

// The text starts are read on a thread of their own once the guessed index
// is open. What the first query then gives, hits or an error of a damaged
// block, is what an open without them read ahead (a decoy guess) gives.
TEST_F(ServerTest, TextStartsReadWhileTheCorpusOpensAreThePlainReads) {
  const std::string plain = "<corpus_parameters><parameter name=\"indexpath\">index</parameter></corpus_parameters>";
  for (const bool damaged : {false, true}) {
    std::vector<std::string> outcomes;
    for (const bool decoy : {false, true}) {
      const std::string& file = plain;
      ScratchDir copy;
      fs::copy(root_->path() / "corpus", copy.path() / "corpus", fs::copy_options::recursive);
      const fs::path index = copy.path() / "corpus" / "index";
      server::testing::writeBytes(copy.path() / "corpus" / "corpus_parameters.xml", file);
      if (damaged) {
        // Every block, the document marker's among them: the first byte
        // after each zlib header (header 20 bytes, 12 per block entry).
        std::string locs;
        ASSERT_TRUE(platform::readWholeFile(index / "nvdblocs", locs));
        const auto* bytes = reinterpret_cast<const unsigned char*>(locs.data());
        const std::int32_t blocks = indexer::getI32(bytes + 8);
        ASSERT_GT(blocks, 0);
        std::string spoilt = locs;
        for (std::int32_t b = 0; b < blocks; ++b)
          spoilt[static_cast<std::size_t>(indexer::getI32(bytes + 20 + 12 * b + 4)) + 6] ^= 0x5A;
        server::testing::writeBytes(index / "nvdblocs", spoilt);
      }
      RecordingMonitor monitor;
      if (decoy) CServerParameters::SetGuessedIndexForTesting(u"ghost");
      std::unique_ptr<CNuvroServer> s(open((copy.path() / "corpus" / "corpus_parameters.xml").string(),
                                           temp_->path().string(), &monitor));
      CServerParameters::SetGuessedIndexForTesting(std::nullopt);
      ASSERT_TRUE(s) << monitor.all8();
      std::string outcome;
      try {
        std::unique_ptr<NUVRO_NAMESPACE::CNuvroISolution> hits(s->solve(u"<cql><phrase>the</phrase></cql>"));
        ASSERT_TRUE(hits);
        outcome = std::to_string(hits->getCount()) + " hits in " + std::to_string(hits->getCorpusTextCount());
        for (std::int32_t start : s->context().textStarts()) outcome += " " + std::to_string(start);
      } catch (CNuvroIError* thrown) {
        const OwnedError e(thrown);
        outcome = std::to_string(static_cast<int>(e->getCode())) + ": " + u8(e->getMessage());
      }
      // The copies lie in directories of their own.
      for (std::size_t at; (at = outcome.find(copy.path().string())) != std::string::npos;)
        outcome.replace(at, copy.path().string().size(), "COPY");
      outcomes.push_back(outcome);
    }
    EXPECT_EQ(outcomes[0], outcomes[1]) << "damaged " << damaged;
    EXPECT_EQ(outcomes[0].find("damaged") != std::string::npos, damaged) << outcomes[0];
  }
}

// The grammar is read when first needed: a corpus whose grammar is bad
// opens and answers queries that do not need it; the host's first request
// for it, a query naming a lemma scheme and every later request get code 9
// with the start-up message of the fault.
TEST_F(ServerTest, AGrammarFaultComesWhenTheGrammarIsFirstNeeded) {
  {
    // A sound grammar: the first scheme look-up reads it.
    RecordingMonitor monitor;
    std::unique_ptr<CNuvroServer> s(
        open((root_->path() / "corpus" / "corpus_parameters.xml").string(), temp_->path().string(), &monitor));
    ASSERT_TRUE(s) << monitor.all8();
    EXPECT_EQ(s->readers().words.SchemeIndex(u"lemma"), 2);
    EXPECT_EQ(s->grammar().SchemeNames(), std::vector<std::u16string>{u"lemma"});
  }
  struct Case {
    const char* why;
    std::function<void(const fs::path& root)> damage;
    std::string message;  // the start of the message
    bool otherProgramPath = false;
  };
  const Case cases[] = {
      {"no grammar", [](const fs::path& r) { fs::remove(r / "index" / "nvgrammar.xml"); }, "Parser error in "},
      {"a grammar that does not validate",
       [](const fs::path& r) {
         server::testing::writeBytes(r / "index" / "nvgrammar.xml",
                                     "<nvgrammar xmlns=\"http://www.marrowfen.org/ns/1.0\"><bogus/></nvgrammar>");
       },
       "Parser error in "},
      {"a grammar with a DOCTYPE",
       [](const fs::path& r) {
         server::testing::writeBytes(r / "index" / "nvgrammar.xml",
                                     "<!DOCTYPE x [<!ENTITY e SYSTEM \"/etc/passwd\">]><x>&e;</x>");
       },
       "Parser error in "},
      {"a grammar naming more lemma schemes than the word list",
       [](const fs::path& r) {
         std::ifstream in(r / "index" / "nvgrammar.xml", std::ios::binary);
         std::string g((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         const std::size_t from = g.find("<lemmascheme ");
         std::string copy = g.substr(from, g.find("</lemmascheme>") + 14 - from);
         copy.replace(copy.find("id=\"id"), 14, "id=\"idFFFFFFFF");
         g.insert(from, copy);
         server::testing::writeBytes(r / "index" / "nvgrammar.xml", g);
       },
       "The grammar names 2 lemma schemes, the word list 1"},
      {"no grammar schema beside the program", [](const fs::path&) {}, "Parser error in ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ScratchDir copy;
    fs::copy(root_->path() / "corpus", copy.path() / "corpus", fs::copy_options::recursive);
    c.damage(copy.path() / "corpus");
    ScratchDir program;  // cql.xsd only
    fs::copy(std::string(MF_BINARY_DIR) + "/bin/cql.xsd", program.path() / "cql.xsd");
    RecordingMonitor monitor;
    std::unique_ptr<CNuvroServer> s(
        open((copy.path() / "corpus" / "corpus_parameters.xml").string(), temp_->path().string(), &monitor, nullptr,
             c.otherProgramPath ? program.path().string() : std::string(MF_BINARY_DIR) + "/bin"));
    ASSERT_TRUE(s) << monitor.all8();
    std::unique_ptr<NUVRO_NAMESPACE::CNuvroISolution> hits(s->solve(u"<cql><phrase>the</phrase></cql>"));
    ASSERT_TRUE(hits);
    EXPECT_GT(hits->getCount(), 0);
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::string message;
      EXPECT_EQ(server::testing::codeOf([&] { s->getGrammar(); }, &message), 9);
      EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
      message.clear();
      EXPECT_EQ(server::testing::codeOf([&] { delete s->solve(u"<cql><lemma ls=\"lemma\">the</lemma></cql>"); },
                                        &message),
                9);
      EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    }
  }
}

}  // namespace
}  // namespace server
