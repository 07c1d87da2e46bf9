// A pattern announced as a process's one query is worked on while the
// corpus opens: what the quick look takes for such a query, and solutions
// of servers opened with an announcement against those of plain servers,
// on the generated corpus (several occurrence blocks, read on threads).
#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "index_core/index_codec.h"
#include "platform/file.h"
#include "platform/workers.h"
#include "server/cql/stream_factory.h"
#include "index_core/occurrence_reader.h"
#include "server/include/nuvro_host.h"
#include "server/include/nuvro_owned_error.h"
#include "server/nuvro_solution.h"
#include "server/one_query.h"
#include "server/server_parameters.h"
#include "server/streams/stream_context.h"
#include "server/tests/support/opened_corpus.h"
#include "server/tests/support/truth_corpus.h"

namespace server {
namespace {

namespace fs = std::filesystem;
using server::testing::cqlOf;
using server::testing::Opened;
using server::testing::ScratchDir;
using server::testing::TruthCorpus;
using server::testing::u8;

TEST(PlainPatternTest, OnlyThePlainestPatternQueryIsTaken) {
  struct Case {
    std::u16string query;
    std::optional<std::u16string> text;  // nothing: left to the parser
    bool caseSensitive = false;
  };
  const Case cases[] = {
      {u"<cql><pattern>paiz.*</pattern></cql>", u"paiz.*"},
      {u"<cql><pattern case=\"yes\">Th.*</pattern></cql>", u"Th.*", true},
      {u"<cql><pattern  case = 'yes' >a|b</pattern></cql>", u"a|b", true},
      {u"<cql><pattern case=\"no\">x</pattern></cql>", u"x"},
      {u"<cql><pattern case=\"Yes\">x</pattern></cql>", u"x"},  // the factory reads "yes" only
      {u"<cql><pattern case=\" yes\">x</pattern></cql>", u"x"},
      {u"<cql><pattern >a>b\tc\nd</pattern></cql>", u"a>b\tc\nd"},
      {u"<cql><pattern>\u00e9t\u00e9 \U0001F600</pattern></cql>", u"\u00e9t\u00e9 \U0001F600"},
      // Left to the parser.
      {u"<cql><pattern></pattern></cql>", {}},
      {u"<cql><pattern/></cql>", {}},
      {u"<?xml version=\"1.0\"?><cql><pattern>a</pattern></cql>", {}},
      {u"<!DOCTYPE cql><cql><pattern>a</pattern></cql>", {}},
      {u" <cql><pattern>a</pattern></cql>", {}},
      {u"<cql> <pattern>a</pattern></cql>", {}},
      {u"<cql><pattern>a</pattern></cql>\n", {}},
      {u"<cql><pattern>a&amp;b</pattern></cql>", {}},
      {u"<cql><pattern>&#97;</pattern></cql>", {}},
      {u"<cql><pattern><![CDATA[a]]></pattern></cql>", {}},
      {u"<cql><pattern>a<!-- b --></pattern></cql>", {}},
      {u"<cql><pattern>a]]>b</pattern></cql>", {}},
      {u"<cql><pattern>a\rb</pattern></cql>", {}},
      {u"<cql><pattern>a\x01</pattern></cql>", {}},
      {std::u16string(u"<cql><pattern>a") + char16_t(0xD800) + u"</pattern></cql>", {}},
      {u"<cql><pattern>a</pattern><pattern>b</pattern></cql>", {}},
      {u"<cql><pattern>a</pattern></cql><cql><pattern>b</pattern></cql>", {}},
      {u"<cql><pattern ls=\"x\">a</pattern></cql>", {}},
      {u"<cql><pattern case=\"yes\" case=\"no\">a</pattern></cql>", {}},
      {u"<cql><pattern case=yes>a</pattern></cql>", {}},
      {u"<cql><pattern case=\"a&amp;b\">a</pattern></cql>", {}},
      {u"<cql><pattern case=\"y\tes\">a</pattern></cql>", {}},
      {u"<cql><pattern case=\"yes\"a</pattern></cql>", {}},
      {u"<cql><patterns>a</patterns></cql>", {}},
      {u"<cql><phrase>a</phrase></cql>", {}},
      {u"<cql><seq><pattern>a</pattern></seq></cql>", {}},
      {u"<cql x=\"1\"><pattern>a</pattern></cql>", {}},
  };
  for (const Case& c : cases) {
    const std::optional<PlainPattern> p = plainPattern(c.query);
    EXPECT_EQ(p.has_value(), c.text.has_value()) << u8(c.query);
    if (!p || !c.text) continue;
    EXPECT_EQ(p->text, *c.text) << u8(c.query);
    EXPECT_EQ(p->caseSensitive, c.caseSensitive) << u8(c.query);
  }
}

class PatternAheadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(TruthCorpus::get().ready()); }
  void TearDown() override {
    announceOneQuery(std::nullopt);
    setOpenAwaitsPatternAheadForTesting(false);
  }

  struct Solved {
    std::vector<HitRecord> records;
    int hits = 0;
    int texts = 0;
    std::string error;  // "code: message" of what the solve threw
    bool operator==(const Solved&) const = default;
  };
  static Solved solvedOn(CNuvroServer& s, const std::u16string& query) {
    Solved out;
    try {
      std::unique_ptr<NUVRO_NAMESPACE::CNuvroISolution> sol(s.solve(query.c_str()));
      if (!sol) return out;
      out.hits = sol->getCount();
      out.texts = sol->getCorpusTextCount();
      auto* own = static_cast<CNuvroSolution*>(sol.get());
      HitRecord h;
      for (int i = 0; own->Record(i, h); ++i) out.records.push_back(h);
    } catch (NUVRO_NAMESPACE::CNuvroIError* thrown) {
      const NUVRO_NAMESPACE::OwnedError e(thrown);
      out.error = std::to_string(e->getCode()) + ": " + u8(e->getMessage());
    }
    return out;
  }
  // A server opened with the query announced (none: a plain server); with
  // `done`, the work begun aside is done before the open goes on, so that
  // the query finds it whatever the threads' timing.
  static std::unique_ptr<Opened> opened(const fs::path& parameters, std::optional<std::u16string> announced,
                                        bool done = true) {
    announceOneQuery(std::move(announced));
    setOpenAwaitsPatternAheadForTesting(done);
    auto s = std::make_unique<Opened>(parameters);
    setOpenAwaitsPatternAheadForTesting(false);
    announceOneQuery(std::nullopt);
    EXPECT_TRUE(*s) << s->monitor().all8();
    return s;
  }
  static fs::path parameters() { return TruthCorpus::get().parameterFile(); }
  static std::u16string patternQuery(std::u16string_view text, bool caseSensitive) {
    return cqlOf((caseSensitive ? u"<pattern case=\"yes\">" : u"<pattern>") + std::u16string(text) + u"</pattern>");
  }
  // A copy of the corpus whose last occurrence block does not inflate:
  // no query but a pattern over the whole corpus reads it.
  static void copyWithDamagedLastBlock(const fs::path& dir) {
    fs::copy(parameters().parent_path(), dir / "corpus", fs::copy_options::recursive);
    const fs::path locs = dir / "corpus" / "index" / "nvdblocs";
    std::string b;
    ASSERT_TRUE(platform::readWholeFile(locs, b));
    // The header's block count, then each block's part, start and length.
    const auto* bytes = reinterpret_cast<const unsigned char*>(b.data());
    const std::int32_t blocks = indexer::getI32(bytes + 8);
    ASSERT_GT(blocks, 2);
    ASSERT_EQ(indexer::getI32(bytes + 20 + 12 * (blocks - 1)), 0) << "in the first part";
    const std::int32_t last = indexer::getI32(bytes + 20 + 12 * (blocks - 1) + 4);
    ASSERT_GT(b.size(), static_cast<std::size_t>(last) + 6);
    b[static_cast<std::size_t>(last) + 6] ^= 0x5a;
    std::ofstream out(locs, std::ios::binary | std::ios::trunc);
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
    ASSERT_TRUE(out.good());
  }
};

// Patterns with and without case, with a literal prefix and without, of
// many words, of one and of none: the prepared work gives the plain
// server's records, hits and texts, on the machine's threads and on two,
// done before the query comes or while it waits, and is taken at most once
// for the query announced (once when it was done before).
TEST_F(PatternAheadTest, APreparedPatternSolvesAsThePlainPathDoes) {
  struct Case {
    std::u16string text;
    bool caseSensitive;
    bool hits;
  };
  const Case cases[] = {
      {u"th.*", false, true},      {u"Th.*", true, true},    {u".*e", false, true},
      {u".*E.*|Of", true, true},   {u"st\u00f6.*", false, true}, {u"the", true, true},
      {u"zzqx.*", false, false},
  };
  auto plain = opened(parameters(), std::nullopt);
  for (const Case& c : cases) {
    const std::u16string q = patternQuery(c.text, c.caseSensitive);
    const Solved expected = solvedOn(**plain, q);
    ASSERT_EQ(expected.error, "") << u8(q);
    ASSERT_EQ(!expected.records.empty(), c.hits) << u8(q);
    for (const auto& [workers, done] : {std::pair(0u, true), std::pair(2u, true), std::pair(0u, false)}) {
      SCOPED_TRACE(u8(q) + " on " + std::to_string(workers) + " workers, " + (done ? "done before" : "as it comes"));
      platform::setWorkerCountForTesting(workers);
      auto s = opened(parameters(), q, done);
      const std::uint64_t before = cql::patternsTakenAheadForTesting();
      EXPECT_EQ(solvedOn(**s, q), expected);
      const std::uint64_t taken = cql::patternsTakenAheadForTesting() - before;
      EXPECT_EQ(taken, done ? 1u : std::min<std::uint64_t>(taken, 1u));
      EXPECT_EQ(solvedOn(**s, q), expected) << "the second time, as a plain server";
      EXPECT_EQ(cql::patternsTakenAheadForTesting() - before, taken);
      platform::setWorkerCountForTesting(0);
    }
  }
}

// Queries other than the one announced do the work as a plain server
// does: the same text in the other case, another pattern, the same
// pattern inside another operator, a word; the announced query still
// finds its work ready afterwards.
TEST_F(PatternAheadTest, OnlyTheAnnouncedPatternAndCaseTakeThePreparedWork) {
  const std::u16string announced = patternQuery(u"th.*", false);
  const std::u16string others[] = {
      patternQuery(u"th.*", true),
      patternQuery(u"t.*", false),
      cqlOf(u"<or><pattern>th.*</pattern><phrase>of</phrase></or>"),
      cqlOf(u"<phrase>the</phrase>"),
  };
  auto plain = opened(parameters(), std::nullopt);
  const Solved wanted = solvedOn(**plain, announced);
  for (const std::u16string& other : others) {
    SCOPED_TRACE(u8(other));
    const Solved expected = solvedOn(**plain, other);
    ASSERT_EQ(expected.error, "");
    ASSERT_NE(expected, wanted) << "the test could not tell them apart";
    auto s = opened(parameters(), announced);
    const std::uint64_t before = cql::patternsTakenAheadForTesting();
    EXPECT_EQ(solvedOn(**s, other), expected);
    EXPECT_EQ(cql::patternsTakenAheadForTesting(), before);
    EXPECT_EQ(solvedOn(**s, announced), wanted);
    EXPECT_EQ(cql::patternsTakenAheadForTesting() - before, 1u);
  }
}

// The guessed index is opened aside and the work begins on it, but the
// parsed parameter file names another index: the work is dropped, stopped
// or done, and the server answers from the index the file names.
TEST_F(PatternAheadTest, WorkOnAGuessedIndexThatIsNotKeptIsDropped) {
  ScratchDir dir;
  fs::copy(parameters().parent_path(), dir.path() / "corpus", fs::copy_options::recursive);
  // The guess is made to name the index of another, smaller corpus (as
  // when the file is replaced between the guess and the read).
  ScratchDir ghost;
  const platform::ProcessResult gen = platform::runProcess({testing::bin("mf_corpus_gen"), "--out",
                                                            (ghost.path() / "corpus").string(), "--seed", "7",
                                                            "--words", "4000", "--texts", "5"});
  ASSERT_TRUE(gen.started && gen.exitCode == 0) << gen.error;
  ASSERT_EQ(testing::runIndexer(ghost.path() / "corpus"), 0);
  const fs::path file = dir.path() / "corpus" / "corpus_parameters.xml";
  const std::string ghostIndex = (ghost.path() / "corpus" / "index").string();
  testing::writeBytes(file, "<corpus_parameters><parameter name=\"indexpath\">index</parameter></corpus_parameters>");
  // A pattern the other corpus lacks, so that its work there ends soon,
  // before the open has read which index the file names.
  const std::u16string q = patternQuery(u"st\u00f6.*", false);
  auto plain = opened(file, std::nullopt);
  const Solved expected = solvedOn(**plain, q);
  ASSERT_EQ(expected.error, "");
  ASSERT_FALSE(expected.records.empty());
  ASSERT_TRUE(solvedOn(*Opened(ghost.path() / "corpus" / "corpus_parameters.xml"), q).records.empty());
  for (bool done : {false, true}) {
    SCOPED_TRACE(done ? "done before the index is chosen" : "as it comes");
    CServerParameters::SetGuessedIndexForTesting(platform::utf8ToUtf16(ghostIndex));
    auto s = opened(file, q, done);
    CServerParameters::SetGuessedIndexForTesting(std::nullopt);
    const std::uint64_t before = cql::patternsTakenAheadForTesting();
    EXPECT_EQ(solvedOn(**s, q), expected);
    EXPECT_EQ(cql::patternsTakenAheadForTesting(), before);
  }
}

// What the prepared work cannot do is done again by the pattern, which
// fails with its own message: a block only the pattern reads is damaged; a
// regexp that does not compile; a pattern past the limit on records held
// in memory (lowered after the open, when the work has read them).
TEST_F(PatternAheadTest, WhatThePreparedWorkCannotDoFailsAsThePlainPathFails) {
  ScratchDir damaged;
  copyWithDamagedLastBlock(damaged.path());
  const fs::path damagedFile = damaged.path() / "corpus" / "corpus_parameters.xml";
  struct Case {
    const char* why;
    fs::path file;
    std::u16string query;
    std::size_t limit;  // 0: the default
    std::string error;
  };
  const Case cases[] = {
      {"a damaged block", damagedFile, patternQuery(u".*", false), 0, "nvdblocs is damaged: block "},
      {"a bad regexp", parameters(), patternQuery(u"th(", false), 0, "7: Badly formed regexp"},
      {"past the limit", parameters(), patternQuery(u"th.*", false), 10,
       "4: Pattern matches too many occurrences (more than 10)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<Solved> solved;
    for (const std::optional<std::u16string>& announced : {std::optional<std::u16string>(), std::optional(c.query)}) {
      auto s = opened(c.file, announced);  // the work done first: it meets the fault
      if (c.limit != 0) (*s)->streamContext().SetMemoryStreamLimit(c.limit);
      const std::uint64_t before = cql::patternsTakenAheadForTesting();
      solved.push_back(solvedOn(**s, c.query));
      EXPECT_NE(solved.back().error.find(c.error), std::string::npos) << solved.back().error;
      EXPECT_EQ(solvedOn(**s, c.query), solved.back()) << "and again";
      EXPECT_EQ(cql::patternsTakenAheadForTesting(), before);
    }
    EXPECT_EQ(solved[0], solved[1]);
  }
}

// A server closed right after its open, or whose open fails after the
// index was kept (no temporary directory), stops the work and leaves no
// thread reading the index. The close meets the work at any step: the
// word list's search for a literal prefix (begun on a thread of its own,
// ended by the work), the bulk read, or none begun; under ThreadSanitizer
// a close that ended the search while the work still ran was a race.
TEST_F(PatternAheadTest, AServerClosedEarlyLeavesNoWorkRunning) {
  for (const std::u16string pattern : {u".*", u"th.*", u"zzqx.*"}) {
    SCOPED_TRACE(u8(pattern));
    const std::u16string q = patternQuery(pattern, false);
    for (int round = 0; round < 4; ++round) {
      announceOneQuery(q);
      { Opened s(parameters()); }
      EXPECT_EQ(cql::patternWorkRunningForTesting(), 0);
      announceOneQuery(q);
      {
        ScratchDir temp;
        const std::string p = parameters().string(), missing = (temp.path() / "nosuch").string(),
                          program = std::string(MF_BINARY_DIR) + "/bin";
        testing::RecordingMonitor monitor;
        const NUVRO_NAMESPACE::CNuvroIParameters record{p.c_str(), &monitor, nullptr, missing.c_str(),
                                                        program.c_str()};
        std::unique_ptr<CNuvroServer> s(CNuvroServer::getServer());
        EXPECT_FALSE(s->Init(record));
      }
      EXPECT_EQ(cql::patternWorkRunningForTesting(), 0);
    }
  }
}

// A host tells its one query through the object API's host header: the
// server opened next takes the query, whose prepared work the query then
// finds, and the occurrence readers start with room for few blocks; a host
// that names no query gets the small caches only. The answers are the
// plain server's.
TEST_F(PatternAheadTest, AHostTellsItsOneQueryThroughTheHostHeader) {
  const std::u16string q = patternQuery(u"th.*", false);
  auto plain = opened(parameters(), std::nullopt);
  const Solved expected = solvedOn(**plain, q);
  ASSERT_FALSE(expected.records.empty());
  struct Case {
    const char16_t* query;
    std::uint64_t taken;  // the prepared work the query finds
  };
  for (const Case& c : {Case{q.c_str(), 1}, Case{nullptr, 0}}) {
    SCOPED_TRACE(c.query == nullptr ? "no query named" : "the query named");
    NUVRO_NAMESPACE::announceOneQueryProcess(c.query);
    setOpenAwaitsPatternAheadForTesting(true);
    Opened s(parameters());
    setOpenAwaitsPatternAheadForTesting(false);
    EXPECT_EQ(index::oneQueryProcessSlots(), 48u);
    index::setOneQueryProcess(false);
    ASSERT_TRUE(s) << s.monitor().all8();
    EXPECT_FALSE(takeAnnouncedQuery()) << "the open takes the query";
    const std::uint64_t before = cql::patternsTakenAheadForTesting();
    EXPECT_EQ(solvedOn(*s, q), expected);
    EXPECT_EQ(cql::patternsTakenAheadForTesting() - before, c.taken);
  }
}

}  // namespace
}  // namespace server
