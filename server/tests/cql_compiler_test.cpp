// Tests of the query compiler: compiled queries against the oracle's
// reading of CQL over generated indexes, every compile message, the phrase
// words, literal prefixes of patterns, variables and their id tables.
#include "server/cql/stream_factory.h"

#include <atomic>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "index_core/dict_format.h"
#include "platform/text.h"
#include "platform/workers.h"
#include "server/cql/query_normaliser.h"
#include "server/cql/regexp.h"
#include "server/include/nuvro_owned_error.h"
#include "server/nuvro_error.h"
#include "server/streams/stream_context.h"
#include "server/tests/cql_support/naive_cql.h"
#include "server/tests/support/naive_eval.h"
#include "server/tests/support/stream_fixture.h"
#include "server/tests/test_support.h"

namespace server::cql {
namespace {

using server::testing::NaiveCorpus;
using server::testing::NaiveCql;
using server::testing::NaiveEvaluator;
using server::testing::NaiveQuery;
using server::testing::ScratchDir;
using streams::StreamMatch;

// MF_BINARY_DIR comes from the build as a string literal, and the schema is read at run time, so
// the build must have put cql.xsd under bin before these tests run.
std::string schemaPath() { return std::string(MF_BINARY_DIR) + "/bin/cql.xsd"; }
// Supplies the root element the compiler insists on. Cases about the root itself, such as a bare
// phrase or broken XML, pass their text without it.
std::u16string cql(std::u16string_view body) { return u"<cql>" + std::u16string(body) + u"</cql>"; }
std::string u8(std::u16string_view s) { return platform::utf16ToUtf8(s); }

// One generated index, opened for the compiler and decoded for the oracle.
class CompilerTest : public ::testing::Test {
 protected:
  // The order matters: the fixture is written first, then opened twice from the same directory,
  // once as a real index and once as the oracle's decoded corpus. Both sides therefore read the
  // same data. The fixed seed keeps that data the same from run to run, which the lower bounds on
  // compared_ and the non-empty checks in the tests rely on.
  static void SetUpTestSuite() {
    dir_ = new ScratchDir();
    server::testing::StreamFixtureOptions o;
    o.seed = 11;
    o.documents = 6;
    o.wordsPerDocument = 80;
    server::testing::writeStreamFixture(dir_->path(), o);
    index_ = new server::testing::OpenedIndex(dir_->path());
    corpus_ = new NaiveCorpus();
    platform::Status s = corpus_->Load(dir_->path());
    ASSERT_TRUE(s) << s.message();
  }
  // Runs in reverse order of creation, so the directory object outlives the index and the corpus
  // that were loaded from it.
  static void TearDownTestSuite() {
    delete corpus_;
    delete index_;
    delete dir_;
  }
  // The normaliser and factory are new for each test, but the index is shared by the whole suite.
  // A test that changes a setting on its streams, such as the memory limit, has to put it back
  // itself.
  void SetUp() override {
    // SetUpTestSuite does not check that the index opened, so a failure to open it shows up here,
    // before a test can use it.
    ASSERT_TRUE(index_->ok());
    ASSERT_TRUE(normaliser_.SetLocale("#def", index_->server()));
    factory_ = std::make_unique<CStreamFactory>(index_->streams(), normaliser_, schemaPath());
  }

  // The matches that solving the query would write: from −1 forward, then
  // from one past each match's start. Null streams match nothing.
  std::vector<StreamMatch> solveWalk(std::u16string_view query, std::u16string& message) {
    // Parse returns null both for a query it rejects and for one that can match nothing. Only the
    // message tells them apart, so callers must look at it as well as at the matches.
    StreamPtr root = factory_->Parse(query, message);
    std::vector<StreamMatch> out;
    if (!root) return out;
    std::int64_t from = -1;
    // The last two arguments are the same ones expectOracle gives to the oracle's Walk. Change one
    // pair without the other and the two lists are no longer comparable.
    while (root->find(from, true, -1)) {
      out.push_back(root->match());
      // A match at position 5 makes the next search start at 6, so overlapping matches with
      // different starts are all found. The position is widened before the addition, so adding one
      // cannot overflow a narrower type.
      from = static_cast<std::int64_t>(root->match().position) + 1;
      // Variables bound while finding this match would otherwise still constrain the next one.
      root->ClearIds();
    }
    return out;
  }

  // Compares the compiled query with the oracle; false when the oracle
  // cannot decide it.
  void expectOracle(std::u16string_view query) {
    std::u16string message;
    const std::vector<StreamMatch> actual = solveWalk(query, message);
    // A query whose words are absent must still compile silently, so any message is a failure
    // here, even when no match is expected. The ASSERTs in this helper return from the helper
    // only; the caller's loop goes on to its next query.
    ASSERT_TRUE(message.empty()) << u8(query) << ": " << u8(message);
    std::string unsupported;
    NaiveCql naive(*corpus_);
    const NaiveQuery q = naive.Translate(query, unsupported);
    ASSERT_TRUE(unsupported.empty()) << u8(query) << ": " << unsupported;
    NaiveEvaluator eval(*corpus_);
    std::vector<StreamMatch> expected;
    // For a null query the walk is skipped and the expected list stays empty, so the compiled
    // query must find nothing either.
    if (q.kind != NaiveQuery::Kind::kNull) expected = eval.Walk(q, true, -1);
    // The oracle found the query outside what it can judge. It is neither passed nor failed, and
    // it is not counted, which is why the callers check compared_ at the end.
    if (!eval.DomainError().empty()) return;
    // This must stop the helper on a mismatch: the loop below uses one index for both vectors and
    // would read past the end of a shorter expected list.
    ASSERT_EQ(actual.size(), expected.size()) << u8(query) << "\n" << q.Describe();
    for (std::size_t i = 0; i < actual.size(); ++i)
      ASSERT_EQ(actual[i], expected[i]) << u8(query) << " match " << i;
    // Reached only when every match agreed, so the counter holds real comparisons and not mere
    // attempts.
    ++compared_;
  }

  static ScratchDir* dir_;
  static server::testing::OpenedIndex* index_;
  static NaiveCorpus* corpus_;
  // Declared before factory_, which is built with it, so that it is destroyed after the factory.
  CQueryNormaliser normaliser_;
  std::unique_ptr<CStreamFactory> factory_;
  // GoogleTest builds a new fixture object for each test, so the count starts at zero every time.
  int compared_ = 0;
};

// The static pointers stay null until SetUpTestSuite fills them, and are shared by all tests of
// the suite.
ScratchDir* CompilerTest::dir_ = nullptr;
server::testing::OpenedIndex* CompilerTest::index_ = nullptr;
NaiveCorpus* CompilerTest::corpus_ = nullptr;

TEST_F(CompilerTest, QueriesMatchWhatTheOracleReads) {
  const char16_t* const queries[] = {
      u"<phrase>ka</phrase>",
      u"<phrase>Ka</phrase>",
      u"<phrase case=\"yes\">Ka</phrase>",
      u"<phrase>ka lo</phrase>",
      u"<phrase>ka _ lo</phrase>",
      u"<phrase>ka lo mi ne ru</phrase>",
      u"<phrase>zzz</phrase>",
      u"<phrase>ka zzz</phrase>",
      u"<phrase>_</phrase>",
      u"<seq><phrase>ka</phrase><phrase>lo</phrase></seq>",
      u"<seq><phrase>ka</phrase></seq>",
      u"<or><phrase>ka</phrase><phrase>lo</phrase><phrase>zzz</phrase></or>",
      u"<or><phrase>zzz</phrase><phrase>yyy</phrase></or>",
      u"<and><phrase>ka</phrase><pos><word>_</word><poscode key=\"pos\">c1</poscode></pos></and>",
      u"<and><phrase>ka</phrase><phrase>zzz</phrase></and>",
      u"<prod><phrase>ka</phrase><phrase>lo</phrase></prod>",
      u"<prod><phrase>ka</phrase><phrase>mi</phrase><phrase>ne</phrase></prod>",
      u"<bprod><phrase>mi</phrase><phrase>ka</phrase></bprod>",
      u"<bprod><phrase>ne</phrase><phrase>mi</phrase><phrase>ka</phrase></bprod>",
      u"<neg><phrase>ka</phrase></neg>",
      u"<or><neg><phrase>ka</phrase></neg><phrase>lo</phrase></or>",
      u"<lemma>ka</lemma>",
      u"<lemma ls=\"nosuch\">lo</lemma>",
      u"<lemma>Ka</lemma>",
      u"<pos><word>ka</word><poscode key=\"pos\">NN</poscode></pos>",
      u"<pos><word>ka</word><poscode key=\"pos\">NN</poscode><poscode key=\"lemma\">ka</poscode></pos>",
      u"<pos><word>ka</word><poscode key=\"nosuch\">NN</poscode></pos>",
      u"<pos><word>_</word><poscode key=\"pos\">c0</poscode></pos>",
      u"<pos><word>_</word><poscode key=\"pos\">c0</poscode><poscode key=\"pos\">c2</poscode></pos>",
      u"<element name=\"p\"/>",
      u"<element name=\"p\" end=\"yes\"/>",
      u"<element name=\"nosuch\"/>",
      u"<element name=\"p\"><attribute name=\"n\">1</attribute></element>",
      u"<element name=\"s\"><attribute name=\"n\">1</attribute><attribute name=\"n\">2</attribute></element>",
      u"<element name=\"s\"><attribute name=\"n\">1</attribute><attribute name=\"type\">a</attribute></element>",
      u"<element name=\"q\"><attribute name=\"n\" pattern=\"yes\">[12]</attribute></element>",
      u"<element name=\"hi\"><attribute name=\"n\" pattern=\"yes\" var=\"yes\">[0-9]</attribute></element>",
      u"<element name=\"p\"><attribute name=\"n\" value=\"2\">n</attribute></element>",
      u"<element name=\"p\"><attribute name=\"n\">9</attribute></element>",
      u"<element><attribute name=\"lang\" ns=\"http://www.w3.org/XML/1998/namespace\">en</attribute></element>",
      u"<element/>",
      u"<pattern>k.</pattern>",
      u"<pattern case=\"yes\">K.</pattern>",
      u"<pattern>kax?</pattern>",
      u"<pattern>lo|ka</pattern>",
      u"<pattern>ka*</pattern>",
      u"<pattern>m  i # free spacing and a comment\n</pattern>",
      u"<pattern>.*o</pattern>",
      u"<pattern>zz.*</pattern>",
      u"<scope><phrase>ka</phrase><element name=\"s\"/></scope>",
      u"<scope><phrase>ka lo</phrase><element name=\"p\"><attribute name=\"n\">1</attribute></element></scope>",
      u"<scope><phrase>ka</phrase><element name=\"q\" end=\"yes\"/></scope>",
      u"<scope><phrase>ka _ lo</phrase><span size=\"2\"/></scope>",
      u"<scope><prod><phrase>ka</phrase><phrase>lo</phrase></prod><span size=\"4\"/></scope>",
      u"<scope><phrase>ka</phrase><element name=\"nosuch\"/></scope>",
  };
  for (const char16_t* q : queries) {
    SCOPED_TRACE(u8(q));
    expectOracle(cql(q));
  }
  // Guards against a test that passes because the oracle declined most of the list. Of the 55
  // queries above, at least 41 must have been compared in full.
  EXPECT_GT(compared_, 40);
}

// Patterns matched in slices on several threads, and their records sorted
// in buckets on several threads, find what one thread finds.
TEST_F(CompilerTest, PatternsOnSeveralThreadsMatchTheOracle) {
  const char16_t* queries[] = {
      u"<pattern>k.</pattern>",
      u"<pattern>.*o</pattern>",
      u"<pattern>lo|ka</pattern>",
      u"<pattern case=\"yes\">[A-Z].*</pattern>",
      u"<pattern>.*</pattern>",
      u"<seq><pattern>.*a.*</pattern><pattern>[k-z].*</pattern></seq>",
      u"<element name=\"q\"><attribute name=\"n\" pattern=\"yes\">[12]</attribute></element>",
  };
  // Seven queries at three worker counts make 21 comparisons, and the check at the end wants at
  // least 16 of them decided.
  for (unsigned workers : {2u, 3u, 8u}) {
    platform::setWorkerCountForTesting(workers);
    for (const char16_t* q : queries) {
      SCOPED_TRACE(u8(q) + ", " + std::to_string(workers) + " threads");
      expectOracle(cql(q));
    }
  }
  // The count is set through a free function, not on the fixture, so it outlasts this test. Failed
  // ASSERTs inside expectOracle do not skip this line, because they leave only that helper.
  platform::setWorkerCountForTesting(0);
  EXPECT_GT(compared_, 15);
}

// Seeded random queries over every operator.
TEST_F(CompilerTest, RandomQueriesMatchTheOracle) {
  // The fixed seed lets a build generate the same sixty queries on every run, so a failure can be
  // repeated. SCOPED_TRACE below prints the query itself.
  std::mt19937 rng(20240601);
  auto pick = [&](std::initializer_list<const char16_t*> xs) {
    return std::u16string(xs.begin()[rng() % xs.size()]);
  };
  std::function<std::u16string(int)> gen = [&](int depth) -> std::u16string {
    // Choices 0 to 3 are leaves, 4 to 8 fall through to the default operator case and 9 is a
    // scope. At depth zero only leaves can be drawn, which ends the recursion: gen(2) nests
    // operators at most two deep, with leaves below them.
    const int choice = depth <= 0 ? static_cast<int>(rng() % 4) : static_cast<int>(rng() % 10);
    switch (choice) {
      case 0: return u"<phrase>" + pick({u"ka", u"lo", u"mi", u"ne", u"ka lo", u"lo ka", u"mi _ ka"}) + u"</phrase>";
      case 1: return u"<pattern>" + pick({u"k.", u"l.|m.", u"ne?", u"[a-z]a"}) + u"</pattern>";
      case 2: return u"<element name=\"" + pick({u"p", u"s", u"q", u"hi"}) + u"\"" +
                     pick({u"/>", u"><attribute name=\"n\">1</attribute></element>",
                           u"><attribute name=\"type\">a</attribute></element>"});
      case 3: return u"<pos><word>_</word><poscode key=\"pos\">" + pick({u"c0", u"c1"}) + u"</poscode></pos>";
      // The second argument is drawn from elements and spans instead of from gen, because the
      // compiler refuses a phrase there with "Bad second argument in scope", and expectOracle
      // fails on any message.
      case 9: return u"<scope>" + gen(depth - 1) +
                     pick({u"<element name=\"p\"/>", u"<element name=\"s\" end=\"yes\"/>", u"<span size=\"3\"/>"}) +
                     u"</scope>";
      default: {
        const std::u16string op = pick({u"or", u"and", u"prod", u"bprod", u"seq"});
        std::u16string s = u"<" + op + u">";
        // Two or three operands, each generated one level shallower.
        const int n = 2 + static_cast<int>(rng() % 2);
        for (int i = 0; i < n; ++i) s += gen(depth - 1);
        return s + u"</" + op + u">";
      }
    }
  };
  for (int i = 0; i < 60; ++i) {
    const std::u16string q = cql(gen(2));
    SCOPED_TRACE(u8(q));
    expectOracle(q);
  }
  // Random queries fall outside the oracle's reach more often than hand-picked ones, so only 21 of
  // the 60 have to be decided.
  EXPECT_GT(compared_, 20);
}

TEST_F(CompilerTest, EveryCompileMessage) {
  // Three ways to reach the same limit: a hundred operands, a hundred words in one phrase and a
  // hundred attributes on one element must all give "Too many substreams".
  std::u16string many = u"<or>";
  for (int i = 0; i < 100; ++i) many += u"<phrase>ka</phrase>";
  many += u"</or>";
  std::u16string longPhrase = u"<phrase>";
  for (int i = 0; i < 100; ++i) longPhrase += u"ka ";
  longPhrase += u"</phrase>";
  // Once deep enough to overflow the stack while compiling.
  std::u16string deep;
  // Every level opens an or with one phrase and puts the next level in as its second operand. The
  // 5000 closing tags are added afterwards, so the text is well-formed XML and only its depth is
  // at fault.
  for (int i = 0; i < 5000; ++i) deep += u"<or><phrase>ka</phrase>";
  deep += u"<phrase>lo</phrase>";
  for (int i = 0; i < 5000; ++i) deep += u"</or>";
  // 199 seq elements around one phrase make 200 levels below the root, the deepest query allowed.
  // The last case in the table wraps it once more, making 201, and expects a refusal, so the limit
  // is tested from both sides.
  std::u16string deepest = u"<phrase>ka</phrase>";
  for (int i = 0; i < 199; ++i) deepest = u"<seq>" + deepest + u"</seq>";
  std::u16string manyConditions = u"<element name=\"p\">";
  for (int i = 0; i < 100; ++i) manyConditions += u"<attribute name=\"n\">1</attribute>";
  manyConditions += u"</element>";
  // A message that ends in a blank is a prefix only; the loop below reads the blank as that mark.
  struct Case {
    std::u16string query;
    std::u16string message;
  };
  const Case cases[] = {
      {u"<cql><phrase>ka</cql>", u"Parse error in cql at "},
      {u"<phrase>ka</phrase>", u"Bad document type"},
      {cql(u""), u"<cql> tag must have just one child"},
      {cql(u"<phrase>ka</phrase><phrase>lo</phrase>"), u"<cql> tag must have just one child"},
      {cql(u"<?pi x?>"), u"<cql> content is not a query"},
      {cql(u"<foo/>"), u"Unknown tag foo"},
      {cql(u"<seq><phrase>ka</phrase><bar/></seq>"), u"Unknown tag bar"},
      {cql(u"<neg><phrase>ka</phrase><phrase>lo</phrase></neg>"), u"Wrong number of arguments for neg"},
      {cql(u"<lemma/>"), u"Wrong number of arguments for lemma"},
      {cql(u"<pattern/>"), u"Wrong number of arguments for pattern"},
      {cql(u"<word/>"), u"Wrong number of arguments for word"},
      {cql(u"<form/>"), u"Wrong number of arguments for form"},
      {cql(u"<scope><phrase>ka</phrase></scope>"), u"Wrong number of arguments for scope"},
      {cql(u"<neg><?pi x?></neg>"), u"Bad arg in neg"},
      {cql(u"<pos><poscode key=\"pos\">NN</poscode></pos>"), u"Bad word arg in pos"},
      {cql(u"<pos/>"), u"Bad word arg in pos"},
      {cql(u"<pos><word>ka</word><word>lo</word></pos>"), u"Bad postag arg in pos"},
      {cql(u"<pos><word>_</word></pos>"), u"In pos the word _ must have at least one tag"},
      {cql(u"<phrase>  </phrase>"), u"Empty phrase"},
      {cql(u"<phrase/>"), u"Empty phrase"},
      {cql(many), u"Too many substreams"},
      {cql(longPhrase), u"Too many substreams"},
      {cql(manyConditions), u"Too many substreams"},
      {cql(u"<phrase>_ ka</phrase>"), u"Illegal sequence"},
      {cql(u"<phrase>ka _</phrase>"), u"Illegal sequence"},
      {cql(u"<seq><phrase>_</phrase><phrase>ka</phrase></seq>"), u"Illegal sequence"},
      {cql(u"<element name=\"p\"><phrase>ka</phrase></element>"), u"Unrecognised attribute specifier"},
      {cql(u"<scope><?pi x?><span size=\"1\"/></scope>"), u"Bad first arg in scope"},
      {cql(u"<scope><phrase>ka</phrase><?pi x?></scope>"), u"Bad second arg in scope"},
      {cql(u"<scope><phrase>ka</phrase><phrase>lo</phrase></scope>"), u"Bad second argument in scope"},
      {cql(u"<element name=\"p\"><attribute name=\"n\" var=\"yes\">16</attribute></element>"),
       u"Bad variable number 16 (0 to 15)"},
      {cql(u"<element name=\"p\"><attribute name=\"n\" var=\"yes\">-1</attribute></element>"),
       u"Bad variable number -1 (0 to 15)"},
      {cql(u"<element name=\"p\"><attribute name=\"n\" var=\"yes\">x</attribute></element>"),
       u"Bad variable number x (0 to 15)"},
      {cql(deep), u"Query nested deeper than 200 levels"},
      {cql(u"<seq>" + deepest + u"</seq>"), u"Query nested deeper than 200 levels"},
  };
  for (const Case& c : cases) {
    std::u16string message;
    EXPECT_FALSE(factory_->Parse(c.query, message)) << u8(c.query);
    // substr cuts to the shorter length without throwing, so an empty or short message fails the
    // comparison cleanly and is printed.
    EXPECT_EQ(message.substr(0, c.message.size()), c.message) << u8(c.query) << " gave " << u8(message);
    // The parse error goes on with details after its prefix, so its length is left open. For the
    // other messages an equal prefix and an equal length together mean an equal string.
    if (c.message.back() != u' ') {
      EXPECT_EQ(message.size(), c.message.size()) << u8(message);
    }
  }
  // Two hundred levels are still a query.
  std::u16string message;
  EXPECT_TRUE(factory_->Parse(cql(deepest), message)) << u8(message);
}

// The counterpart of the table of messages: here Parse must also return null, but with the message
// left empty. The cases cover absent words, absent elements and keys, an empty seq, and a seq
// holding nothing but a processing instruction. The same instruction inside neg is an error
// instead.
TEST_F(CompilerTest, NothingToMatchIsNoError) {
  const char16_t* const queries[] = {
      u"<phrase>zzz</phrase>",         u"<seq/>",
      u"<seq><?pi x?></seq>",          u"<form>ka</form>",
      u"<word>ka</word>",              u"<element/>",
      u"<lemma>zzz</lemma>",           u"<pos><word>ka</word><poscode key=\"nosuch\">NN</poscode></pos>",
      u"<scope><phrase>ka</phrase><element name=\"nosuch\"/></scope>",
  };
  for (const char16_t* q : queries) {
    std::u16string message;
    EXPECT_FALSE(factory_->Parse(cql(q), message)) << u8(q);
    EXPECT_TRUE(message.empty()) << u8(q) << ": " << u8(message);
  }
}

TEST_F(CompilerTest, ASpanTooLargeForAnIntegerLimitsNothing) {
  std::u16string message;
  const std::vector<StreamMatch> all = solveWalk(cql(u"<phrase>ka lo</phrase>"), message);
  // Without this, two empty lists would compare equal and the test would prove nothing.
  ASSERT_FALSE(all.empty());
  // Twenty nines exceed even the largest unsigned 64-bit value, about 1.8e19, so no built-in
  // 64-bit type can hold this size. The scope must then give the same matches as the bare phrase,
  // and no message.
  const std::vector<StreamMatch> limited = solveWalk(
      cql(u"<scope><phrase>ka lo</phrase><span size=\"99999999999999999999\"/></scope>"), message);
  EXPECT_TRUE(message.empty()) << u8(message);
  EXPECT_EQ(limited, all);
}

// Errors in a pattern, and results too large to hold, leave Parse as exceptions and not through
// its message argument, so callers have to handle both routes.
TEST_F(CompilerTest, PatternFailuresThrow) {
  struct Case {
    std::u16string query;
    NUVRO_NAMESPACE::CNuvroIError::code code;
  };
  const Case cases[] = {
      {cql(u"<pattern>(ka</pattern>"), NUVRO_NAMESPACE::CNuvroIError::regexp},
      {cql(u"<element name=\"p\"><attribute name=\"n\" pattern=\"yes\">[</attribute></element>"),
       NUVRO_NAMESPACE::CNuvroIError::regexp},
      {cql(u"<pattern>.*</pattern>"), NUVRO_NAMESPACE::CNuvroIError::memory},
  };
  // A limit below the corpus's word count: materialising every word passes it.
  index_->streams().SetMemoryStreamLimit(10);
  for (const Case& c : cases) {
    std::u16string message;
    try {
      factory_->Parse(c.query, message);
      // Runs only if Parse returned normally, which is itself the failure.
      ADD_FAILURE() << u8(c.query) << " did not throw";
    } catch (NUVRO_NAMESPACE::CNuvroIError* thrown) {
      // The error is thrown as a pointer, so the catch names a pointer type, and the object is
      // handed to an OwnedError before the check reads from it.
      const NUVRO_NAMESPACE::OwnedError e(thrown);
      EXPECT_EQ(e->getCode(), c.code) << u8(c.query) << ": " << u8(e->getMessage());
    }
  }
  // The index is shared, so a limit of 10 left in place would make later tests with broad patterns
  // throw.
  index_->streams().SetMemoryStreamLimit(1u << 30);
}

// The bound on occurrences held in memory is the query's: repeating a
// pattern that fits must not multiply what one query may hold.
TEST_F(CompilerTest, TheMemoryBoundHoldsForAWholeQuery) {
  std::size_t ka = 0;
  // Adds up the oracle's positions over every entry it lists for the content key "ka", which gives
  // the number of occurrences the pattern has to hold.
  for (std::int32_t e : corpus_->Entries(indexer::kContent, u"ka")) ka += corpus_->Positions(e).size();
  ASSERT_GT(ka, 0u);
  // The bound is exactly the size of one such pattern, so a query that just fits must pass. With
  // 20 occurrences, one pattern needs 20 of 20 and passes, while two need 40 and must fail.
  index_->streams().SetMemoryStreamLimit(ka);
  const std::u16string one = cql(u"<pattern>ka</pattern>");
  // The phrase stands between the two patterns, so the bound has to add them up across the
  // operands of the or, and not only between neighbours.
  const std::u16string two = cql(u"<or><pattern>ka</pattern><phrase>lo</phrase><pattern>ka</pattern></or>");
  std::u16string message;
  EXPECT_TRUE(factory_->Parse(one, message)) << u8(message);
  // Each query starts with the whole bound again.
  EXPECT_TRUE(factory_->Parse(one, message)) << u8(message);
  try {
    factory_->Parse(two, message);
    ADD_FAILURE() << "two patterns of " << ka << " occurrences each passed a bound of " << ka;
  } catch (NUVRO_NAMESPACE::CNuvroIError* thrown) {
    const NUVRO_NAMESPACE::OwnedError e(thrown);
    EXPECT_EQ(e->getCode(), NUVRO_NAMESPACE::CNuvroIError::memory) << u8(e->getMessage());
  }
  // A query that ran out must leave nothing charged against the next one.
  EXPECT_TRUE(factory_->Parse(one, message)) << u8(message);
  index_->streams().SetMemoryStreamLimit(1u << 30);
}

TEST_F(CompilerTest, VariablesCrossReferenceElementsInTheirOwnQuery) {
  // An s with some n before a p in the same text with the same n.
  const std::u16string crossRef = cql(
      u"<bprod><element name=\"s\"><attribute name=\"n\" var=\"yes\">3</attribute></element>"
      u"<element name=\"p\"><attribute name=\"n\" var=\"yes\">3</attribute></element></bprod>");
  std::u16string message;
  // Kept alive and not yet walked while the second query is compiled and run, which is the
  // situation in which a shared table would show.
  StreamPtr first = factory_->Parse(crossRef, message);
  ASSERT_TRUE(first) << u8(message);
  // A second query compiled before the first is walked must not share its
  // variables.
  StreamPtr second = factory_->Parse(
      cql(u"<element name=\"s\"><attribute name=\"n\" var=\"yes\">3</attribute></element>"), message);
  ASSERT_TRUE(second);
  EXPECT_NE(first->idTable(), second->idTable());
  // Had this binding reached the first query's table, its s and p would be held to a value it
  // never chose, and the walk below would give other positions than expected.
  ASSERT_TRUE(second->find(-1, true, -1));  // binds variable 3 in its own table only

  // Expected, from the token sequence: the p start tags whose n value also
  // stands on an earlier s start tag of the same text and entity.
  const indexer::IndexChecker& ix = corpus_->Checker();
  // Gives the value of attribute n on the tag at p, or -1 if the tag has none. The tokens for a
  // tag's attributes directly follow it at the same offset and entity, so the scan stops at the
  // first token that stands elsewhere.
  auto valueOn = [&](std::int64_t p, std::u16string_view element) -> std::int32_t {
    // The attribute-by-name token that shares the tag's spot.
    for (std::int64_t k = p + 1; k < corpus_->Size(); ++k) {
      const auto& t = corpus_->Token(k);
      if (t.offset != corpus_->Token(p).offset || t.entity != corpus_->Token(p).entity) break;
      const indexer::EntryTexts texts = ix.EntryKeyTexts(t.entry);
      // For this kind of entry text 1 is compared as the attribute's name and text 3 as its
      // element. In isStart, whose entries are of kind 1, the element name is text 4.
      if (corpus_->KindOf(t.entry) == 7 && texts.texts[1] == u"n" && texts.texts[3] == element) return t.value;
    }
    return -1;
  };
  auto isStart = [&](std::int64_t p, std::u16string_view name) {
    const auto& t = corpus_->Token(p);
    return corpus_->KindOf(t.entry) == 1 && ix.EntryKeyTexts(t.entry).texts[4] == name;
  };
  std::vector<std::int32_t> expected;
  for (std::int64_t p = 0; p < corpus_->Size(); ++p) {
    if (!isStart(p, u"p")) continue;
    const std::int32_t v = valueOn(p, u"p");
    if (v < 0) continue;
    // Walks back from the p and ends at the start of its text, so an s in an earlier text cannot
    // count.
    for (std::int64_t k = p - 1; k >= 0 && corpus_->TextOf(k) == corpus_->TextOf(p); --k) {
      if (isStart(k, u"s") && corpus_->Token(k).entity == corpus_->Token(p).entity && valueOn(k, u"s") == v) {
        expected.push_back(static_cast<std::int32_t>(p));
        // One earlier s is enough. Without the break, a p with two matching s tags would be listed
        // twice, while the walk reports it once.
        break;
      }
    }
  }
  // If the fixture held no such pair, an empty result would pass for a correct one.
  ASSERT_FALSE(expected.empty()) << "the fixture has no cross-reference";
  std::vector<std::int32_t> actual;
  first->ClearIds();
  // The same walk as solveWalk, written out because that helper compiles its own query, and this
  // stream has to be the one compiled before the second. The positions collected are those of the
  // p, the later element of the bprod.
  for (std::int64_t from = -1; first->find(from, true, -1); from = first->match().position + 1) {
    actual.push_back(first->match().position);
    first->ClearIds();
  }
  EXPECT_EQ(actual, expected);
  // A pretty-printed query: white space around the variable numbers.
  const std::vector<StreamMatch> spaced = solveWalk(
      cql(u"<bprod><element name=\"s\"><attribute name=\"n\" var=\"yes\">\n\t3\n</attribute></element>"
          u"<element name=\"p\"><attribute name=\"n\" var=\"yes\"> 3\r\n</attribute></element></bprod>"),
      message);
  EXPECT_TRUE(message.empty()) << u8(message);
  std::vector<std::int32_t> spacedStarts;
  for (const StreamMatch& m : spaced) spacedStarts.push_back(m.position);
  // Tabs, line ends and blanks around the 3 must still name variable 3, so the positions are the
  // same as for the compact query.
  EXPECT_EQ(spacedStarts, expected);
}

// Outside brackets the locale's word breaker splits the text; inside them only spaces do. In
// "[[x]] [a[[b]]c]" the doubled brackets of the first part come out as words of their own around
// x, while inside the group they stay within the single word "a[b]c".
TEST(PhraseWordsTest, SplitsAsTheRulesSay) {
  ServerContext context;
  CQueryNormaliser normaliser;
  // SplitPhrase is given this normaliser, so its locale has to be set first.
  ASSERT_TRUE(normaliser.SetLocale("#def", context));
  struct Case {
    const char* why;
    std::u16string text;
    std::vector<std::u16string> words;
  };
  const Case cases[] = {
      {"two blanks give no word", u"  ", {}},
      {"a word and its full stop are two words", u"dog.", {u"dog", u"."}},
      {"the word breaker splits outside brackets", u"the cat's, tail", {u"the", u"cat's", u",", u"tail"}},
      {"a bracketed group is split at spaces only", u"a [b.c d] e", {u"a", u"b.c", u"d", u"e"}},
      {"an empty piece between two spaces is a word", u"[x  y]", {u"x", u"", u"y"}},
      {"doubled brackets are literal brackets", u"[[x]] [a[[b]]c]", {u"[", u"x", u"]", u"a[b]c"}},
      {"an open bracket takes the rest", u"a [b c", {u"a", u"b", u"c"}},
      {"two groups", u"[a] b [c d]", {u"a", u"b", u"c", u"d"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitPhrase(c.text, normaliser), c.words) << c.why;
}

TEST(QueryNormaliserTest, KeysAndLocales) {
  ServerContext context;
  server::testing::RecordingMonitor monitor;
  // The monitor is passed in so that the test can see whether the unknown locale below causes any
  // message.
  NUVRO_NAMESPACE::CNuvroIParameters p{"", &monitor, nullptr, "", ""};
  context.Setup(p);
  CQueryNormaliser normaliser;
  EXPECT_EQ(normaliser.Locale(), "#def");
  // An id ICU does not know falls back without an error.
  EXPECT_TRUE(normaliser.SetLocale("xx-Nowhere", context));
  EXPECT_TRUE(monitor.messages.empty());
  // Keys can be longer than the text they come from: the sharp s becomes two letters, and so does
  // the fi ligature. Offsets into a key are therefore not offsets into the original text.
  EXPECT_EQ(CQueryNormaliser::Key(u"Stra\u00dfe"), u"strasse");
  EXPECT_EQ(CQueryNormaliser::Key(u"\ufb01sh"), u"fish");
  EXPECT_EQ(CQueryNormaliser::Normalise(u"\ufb01sh"), u"fish");
  EXPECT_EQ(CQueryNormaliser::FoldCase(u"\u0130"), u"i\u0307");
}

// Every match has to begin with the prefix, so one that is too long would lose matches. "colou?r"
// also matches "color", so its prefix must stop at "colo". Blanks and comments vanish under free
// spacing, so in "ab#x\n?" the question mark applies to the b and only "a" remains.
TEST(RegexpTest, LiteralPrefixStopsWhereMatchesMayDiffer) {
  struct Case {
    const char* why;
    std::u16string pattern;
    std::u16string prefix;
  };
  const Case cases[] = {
      {"letters then a wildcard", u"colo.*", u"colo"},
      {"an optional letter is not part of the prefix", u"colou?r", u"colo"},
      {"nor a starred one", u"abc*", u"ab"},
      {"nor one with a counted repeat", u"abc{0,2}", u"ab"},
      {"a plus keeps the letter", u"abc+", u"abc"},
      {"free spacing before a quantifier", u"ab c ?", u"ab"},
      {"a comment before a quantifier", u"ab#x\n?", u"a"},
      {"an inline comment before a quantifier", u"ab(?#x)?", u"a"},
      {"a left-to-right mark, which free spacing ignores, before a quantifier", u"ab\u200e?", u"a"},
      {"a group after the letters is not a comment", u"ab(?:c)?", u"ab"},
      {"an alternation gives no prefix", u"dog|cat", u""},
      {"an alternation inside a group too", u"do(g|c)", u""},
      {"at most nine letters", u"abcdefghijklm", u"abcdefghi"},
      {"a non-letter first", u".og", u""},
  };
  for (const Case& c : cases) {
    CRegexp re;
    ASSERT_TRUE(re.Compile(c.pattern, false)) << c.why;
    // The argument is one more than the longest prefix returned: 10 gives at most nine letters, as
    // the "abcdefghijklm" case shows.
    EXPECT_EQ(re.LiteralPrefix(10), c.prefix) << c.why;
  }
  CRegexp re;
  // An empty or malformed pattern makes Compile return false; it does not throw.
  EXPECT_FALSE(re.Compile(u"", false));
  EXPECT_FALSE(re.Compile(u"(", false));
  // Free spacing drops the blank, and a match must cover the whole text, so "dog" fits and "dogs"
  // does not. The same object is then compiled again with case respected.
  ASSERT_TRUE(re.Compile(u"Do g", false));
  EXPECT_TRUE(re.Matches(u"dog"));
  EXPECT_FALSE(re.Matches(u"dogs"));
  ASSERT_TRUE(re.Compile(u"Dog", true));
  EXPECT_FALSE(re.Matches(u"dog"));
}

// ".*" is answered without the engine, with the engine's answers: "."
// takes any character but the seven line terminators.
TEST(RegexpTest, AnyTextMatchesAsTheEngineSays) {
  CRegexp fast, engine;
  ASSERT_TRUE(fast.Compile(u".*", false));
  // The group leaves the meaning unchanged but is not the plain ".*" that is answered directly, so
  // this object gives the engine's own answers to compare with.
  ASSERT_TRUE(engine.Compile(u"(?:.*)", false));
  std::unique_ptr<CRegexp::Matcher> fastMatcher = fast.NewMatcher(), engineMatcher = engine.NewMatcher();
  // These seven texts hold no line terminator and must all match. U+2027 is there because it is
  // the neighbour of the terminator U+2028, where a range check would be off by one.
  std::vector<std::u16string> texts = {u"", u"sea", u"a b", u"\t", u"\u00a0", u"\U0001F600", u"x\u2027"};
  for (char16_t c : {u'\n', u'\v', u'\f', u'\r', u'\u0085', u'\u2028', u'\u2029'}) {
    texts.push_back(std::u16string(1, c));
    texts.push_back(u"sea" + std::u16string(1, c) + u"side");
  }
  int matched = 0;
  for (const std::u16string& t : texts) {
    const bool want = engine.Matches(t);
    matched += want;
    EXPECT_EQ(fast.Matches(t), want) << u8(t);
    EXPECT_EQ(fastMatcher->Matches(t), engineMatcher->Matches(t)) << u8(t);
  }
  // Fixes the absolute result too: agreement alone would also hold if both sides were wrong in the
  // same way. None of the 14 texts with a terminator may match, not even one that consists of it.
  EXPECT_EQ(matched, 7);
}

// Letters then ".*" are answered without the engine where the text lets
// them be, with the engine's answers: ignoring case, the engine folds
// fully (sharp s, the Kelvin sign, long s, ligatures, dotted capital I).
// Every matcher, on threads at once, asks the engine it compiles then.
TEST(RegexpTest, LettersThenAnythingMatchAsTheEngineSays) {
  const std::u16string patterns[] = {u"paiz.*", u"PaIz.*", u"k.*", u"s.*", u"ss.*", u"st.*",
                                     u"i.*",    u"I.*",    u"fi.*", u"ffi.*", u"kelvin.*"};
  // The list mixes characters whose case folding changes their length or leaves ASCII, such as the
  // Kelvin sign for k and sharp s for ss, with near misses, a lone surrogate and texts shorter
  // than the letters of the pattern.
  std::vector<std::u16string> texts = {
      u"", u"p", u"pai", u"paiz", u"PAIZ", u"paizo", u"Paiz\u00e9", u"pa\u00efz", u"paiz\U0001F600",
      u"paiz\xd800", u"paiz\u00a0x", u"k", u"K", u"\u212a", u"\u212ael", u"kelvin\u212a", u"s", u"S",
      u"\u017f", u"\u017fs", u"s\u017f", u"ss", u"SS", u"\u00df", u"\u00dfe", u"S\u00df", u"\u1e9e",
      u"st", u"\ufb05", u"\ufb06x", u"i", u"\u0130", u"\u0130x", u"i\u0307", u"\u0131", u"fi",
      u"FI", u"\ufb01", u"\ufb01sh", u"\ufb03", u"f\ufb01", u"ffix", u"I", u"PaIz", u"\u00e9paiz"};
  for (char16_t c : {u'\n', u'\v', u'\f', u'\r', u'\u0085', u'\u2028', u'\u2029'}) {
    texts.push_back(u"paiz" + std::u16string(1, c));
    texts.push_back(u"kelvin" + std::u16string(1, c) + u"x");
    texts.push_back(u"\u212a" + std::u16string(1, c));
    texts.push_back(std::u16string(1, c) + u"paiz");
  }
  // About the longest answered here, and past it.
  for (std::size_t n : {252, 253, 400}) {
    texts.push_back(u"paiz" + std::u16string(n, u'a'));
    texts.push_back(u"paiz" + std::u16string(n - 1, u'a') + u"\n");
  }
  for (bool caseSensitive : {true, false}) {
    for (const std::u16string& pattern : patterns) {
      CRegexp fast, engine;
      ASSERT_TRUE(fast.Compile(pattern, caseSensitive));
      ASSERT_TRUE(engine.Compile(u"(?:" + pattern + u")", caseSensitive));
      std::vector<bool> want;
      int matched = 0;
      for (const std::u16string& t : texts) {
        want.push_back(engine.Matches(t));
        matched += want.back();
        EXPECT_EQ(fast.Matches(t), want.back()) << u8(pattern) << " " << caseSensitive << " " << u8(t);
      }
      // Shows that a pattern's agreement with the engine was not just a run of refusals on both
      // sides.
      EXPECT_GT(matched, 0) << u8(pattern);
      // A fresh object, not one that has already matched, so that the first use comes from the
      // threads.
      CRegexp threaded;
      ASSERT_TRUE(threaded.Compile(pattern, caseSensitive));
      std::vector<std::unique_ptr<CRegexp::Matcher>> matchers;
      for (int i = 0; i < 4; ++i) matchers.push_back(threaded.NewMatcher());
      // A vector of bool would pack neighbouring answers into one word, and writing them from
      // several threads would be a data race. Optional elements are separate objects, and one that
      // was never filled differs from both answers.
      std::vector<std::optional<bool>> got(texts.size());
      platform::runParallel(4, [&](std::size_t i) {
        // Text k belongs to matcher k % 4, so no matcher is used by two tasks and no answer is
        // written twice.
        for (std::size_t k = 0; k < texts.size(); ++k)
          if (k % 4 == i) got[k] = matchers[i]->Matches(texts[k]);
      });
      for (std::size_t k = 0; k < texts.size(); ++k)
        EXPECT_EQ(got[k], std::optional<bool>(want[k])) << u8(pattern) << " " << caseSensitive << " " << u8(texts[k]);
    }
  }
  // The engine spends nothing on the texts answered without it, however
  // many: the budget runs out where it did.
  CRegexp engine;
  ASSERT_TRUE(engine.Compile(u"(?:paiz.*)", false));
  engine.SetTickBudget(0);
  // There is no EXPECT here because Matches reports an exhausted budget by throwing, which would
  // fail the test. Texts longer than 256 units are left out.
  for (int round = 0; round < 200; ++round)
    for (const std::u16string& t : texts)
      if (t.size() <= 256) (void)engine.Matches(t);
}

TEST(RegexpTest, ACostlyPatternIsAnErrorNotAHang) {
  // Catastrophic backtracking: seconds per word without a budget.
  const std::u16string word = std::u16string(28, u'a') + u"c";
  CRegexp re;
  // Set before Compile here and after it further down; the test relies on Compile keeping the
  // limit.
  re.SetTickBudget(5);
  ASSERT_TRUE(re.Compile(u"(.*a){12}b", false));
  EXPECT_FALSE(re.Matches(u"ac")) << "a cheap match spends nothing";
  try {
    re.Matches(word);
    ADD_FAILURE() << "no error";
  } catch (NUVRO_NAMESPACE::CNuvroIError* thrown) {
    const NUVRO_NAMESPACE::OwnedError e(thrown);
    EXPECT_EQ(e->getCode(), NUVRO_NAMESPACE::CNuvroIError::regexp);
    EXPECT_EQ(u8(e->getMessage()), "Badly formed regexp (too costly to match)");
  }
  // The budget is spent across the matches since the last Compile.
  ASSERT_TRUE(re.Compile(u"((.?){10}){10}x", false));
  re.SetTickBudget(60);
  int matched = 0;
  try {
    // The counter goes up only after Matches returns, so it holds the number of matches that
    // completed before the budget ran out.
    for (; matched < 10; ++matched) re.Matches(u"ka");
  } catch (NUVRO_NAMESPACE::CNuvroIError* thrown) {
    const NUVRO_NAMESPACE::OwnedError e(thrown);
  }
  // At least one match fits the budget, so it was the sum that ran out and not a single costly
  // match. Staying below 10 shows that the error did come.
  EXPECT_GT(matched, 0);
  EXPECT_LT(matched, 10);
}

// Matchers of one pattern, on one thread or several, spend one budget:
// they run out exactly where the pattern's own matches would.
TEST(RegexpTest, MatchersShareThePatternsBudget) {
  // Measures the reference first: how many matches one pattern object completes under a budget of
  // 400. The rest of the test expects that same number from matchers that share the budget.
  CRegexp serial;
  ASSERT_TRUE(serial.Compile(u"((.?){10}){10}x", false));
  serial.SetTickBudget(400);
  int alone = 0;
  try {
    for (; alone < 40; ++alone) serial.Matches(u"ka");
  } catch (NUVRO_NAMESPACE::CNuvroIError* thrown) {
    const NUVRO_NAMESPACE::OwnedError e(thrown);
  }
  // With only one match the alternation below would never test the second matcher, and at 40 the
  // budget would not have run out at all.
  ASSERT_GT(alone, 1);
  ASSERT_LT(alone, 40);
  CRegexp shared;
  ASSERT_TRUE(shared.Compile(u"((.?){10}){10}x", false));
  shared.SetTickBudget(400);
  auto a = shared.NewMatcher();
  auto b = shared.NewMatcher();
  ASSERT_TRUE(a && b);
  int together = 0;
  for (; together < 40; ++together) {
    // A matcher reports an exhausted budget as an empty optional, where the pattern's own Matches
    // throws. If a and b had a budget each, this loop would get about twice as far as alone.
    const std::optional<bool> m = (together % 2 == 0 ? a : b)->Matches(u"ka");
    if (!m) break;
    EXPECT_FALSE(*m);
  }
  EXPECT_EQ(together, alone);
  // On threads: the texts that one matcher could match all get answers,
  // and one more text runs out, whichever thread it falls to.
  for (int texts : {alone, alone + 1}) {
    CRegexp threaded;
    ASSERT_TRUE(threaded.Compile(u"((.?){10}){10}x", false));
    threaded.SetTickBudget(400);
    std::vector<std::unique_ptr<CRegexp::Matcher>> matchers;
    for (int i = 0; i < 4; ++i) matchers.push_back(threaded.NewMatcher());
    std::atomic<int> answered{0};
    platform::runParallel(4, [&](std::size_t i) {
      // Worker i takes texts i, i + 4, i + 8 and so on, so each text is tried by one worker at
      // most. With alone equal to 7, worker 0 gets texts 0 and 4, and worker 3 gets only text 3.
      for (int k = static_cast<int>(i); k < texts; k += 4) {
        // An exhausted budget ends this worker's share. The others find out for themselves when
        // they next ask.
        if (!matchers[i]->Matches(u"ka")) return;
        ++answered;
      }
    });
    if (texts == alone) {
      EXPECT_EQ(answered.load(), alone);
    } else {
      // Only the total is certain. Which thread meets the empty budget, and how many texts it
      // still had to do, depends on scheduling, so the test asks for fewer answers than texts and
      // not for an exact count.
      EXPECT_LT(answered.load(), texts);
    }
  }
  CRegexp uncompiled;
  // Without a successful Compile there is no pattern to match, so callers get null and have to
  // check for it.
  EXPECT_EQ(uncompiled.NewMatcher(), nullptr);
}

}  // namespace
}  // namespace server::cql
