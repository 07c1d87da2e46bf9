// vostel/tests/sessions_test.cpp
#include "vostel/session.h"

#include <thread>

#include <gtest/gtest.h>

#include "vostel/server.h"
#include "vostel/tests/vostel_fixture.h"

namespace vostel {
namespace {

using testing::Hit;
using testing::numberedHits;
using testing::ScratchDir;
using testing::u16;
using testing::u8;

// Texts of hits as SOLVE counts them: changes of the hit's text.
std::string textsOf(const Session& s, const std::vector<Hit>& hits) {
  int n = 0;
  // The first hit counts as one, then each hit whose text differs from that of the hit before it.
  // Texts A, A, B, A give 3, so this equals the number of distinct texts only when hits of one
  // text lie together.
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const std::int32_t t = s.index().TextOfPosition(hits[i].thread, hits[i].position);
    n += i == 0 || t != s.index().TextOfPosition(hits[i - 1].thread, hits[i - 1].position) ? 1 : 0;
  }
  return std::to_string(n);
}

// Gives each test a server of its own on the sample corpus, with temporary files in a scratch
// directory. Members are destroyed in reverse order, so the server goes before the directory it
// writes to.
class SessionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(scratch_ / "temp");
    StartArguments a;
    a.parameterFile = testing::sampleCorpus().parameterFile().string();
    a.logFlag = true;
    a.tempDir = (scratch_ / "temp").string();
    a.startupLog = (scratch_ / "boot.txt").string();
    a.options.pageSlots = 8;
    server_ = Server::Start(a);
    // A fatal failure here keeps the test body from running with a null server; the start-up log
    // is printed as the reason.
    ASSERT_NE(server_, nullptr) << testing::readBytes(scratch_ / "boot.txt");
  }
  // Returns the reply as a string of its own, so a test can keep it while the session answers
  // further requests.
  static std::string run(Session& s, std::string_view line) { return u8(s.Request(u16(line))); }
  std::string syslog() { return testing::readBytes(scratch_ / "temp" / "syslog.txt"); }

  ScratchDir scratch_;
  std::unique_ptr<Server> server_;
};

TEST_F(SessionsTest, TwoConversationsInterleavedDoNotMix) {
  auto a = server_->NewSession();
  auto b = server_->NewSession();
  ASSERT_NE(a->solutions().directory(), b->solutions().directory());
  testing::writeHits(a->solutions().FilePath("q1"), numberedHits(10, 4));
  EXPECT_EQ(run(*a, "OPEN q1"), "OK 10");
  EXPECT_EQ(run(*b, "OPEN q1"), "NO NOFILE");  // a's file is not b's
  std::vector<Hit> mine = numberedHits(6, 1);
  // The shift makes the sessions' hits differ by position, so an answer taken from the wrong
  // session shows in LOC.
  for (Hit& h : mine) h.position += 5000;
  testing::writeHits(b->solutions().FilePath("q1"), mine);
  EXPECT_EQ(run(*b, "OPEN q1"), "OK 6");
  // The first three of a's hits all lie in thread 0, as there are four to a thread: 3 hits, 1
  // thread.
  EXPECT_EQ(run(*a, "THIN q1 q2 0 3 0"), "OK 3 1");
  // Here each hit has a thread of its own, so keeping one per thread keeps all six.
  EXPECT_EQ(run(*b, "THIN q1 q2 2 0 0"), "OK 6 6");
  EXPECT_EQ(run(*a, "LOC q2 2"), "OK 0 20 2");
  // Hit 2 of b lies in thread 2 at 20 + 5000, where the same request to a gave thread 0 and
  // position 20.
  EXPECT_EQ(run(*b, "LOC q2 2"), "OK 2 5020 2");
  // THIN counts threads, SOLVE texts.
  const std::vector<Hit> ten = numberedHits(10, 4);
  EXPECT_EQ(run(*a, "SOLVE q2"), "OK 3 " + textsOf(*a, {ten.begin(), ten.begin() + 3}));
  EXPECT_EQ(run(*b, "SOLVE q2"), "OK 6 " + textsOf(*b, mine));
  // Query names are never handed out twice, whichever session asks.
  EXPECT_EQ(run(*a, "QNAME"), "OK hq000000");
  // The counter runs on across sessions: a took 000000, so b gets 000001 though it never asked
  // before.
  EXPECT_EQ(run(*b, "QNAME"), "OK hq000001");
  // One client's LOGOUT logs out only that client.
  EXPECT_EQ(run(*a, "LOGOUT"), "");
  EXPECT_EQ(run(*a, "LOC q2 0"), "NO LOGIN");
  EXPECT_FALSE(std::filesystem::exists(a->solutions().FilePath("q2")));  // not permanent
  EXPECT_TRUE(std::filesystem::exists(a->solutions().FilePath("q1")));   // opened: permanent
  // Session b has a q2 of its own, which must survive a's LOGOUT deleting the file of the same
  // name.
  EXPECT_EQ(run(*b, "LOC q2 5"), "OK 5 5050 5");
  EXPECT_TRUE(std::filesystem::exists(b->solutions().FilePath("q2")));
  // INFO is answered without a login, so it still works on a session that has logged out.
  EXPECT_EQ(run(*a, "INFO x"), "OK 600 0 950 931 2 Demo");
  EXPECT_NE(syslog().find(" [0]:  logged out\r\n"), std::string::npos);
}

TEST_F(SessionsTest, SessionsRunOnThreadsAtOnce) {
  constexpr int kSessions = 4;
  std::vector<std::unique_ptr<Session>> sessions;
  for (int i = 0; i < kSessions; ++i) {
    sessions.push_back(server_->NewSession());
    // Each session gets a different number of hits, 50 to 53, so a reply that belongs to another
    // session doesn't match.
    testing::writeHits(sessions.back()->solutions().FilePath("base"), numberedHits(50 + i, 3));
    ASSERT_EQ(run(*sessions.back(), "OPEN base"), "OK " + std::to_string(50 + i));
  }
  // Each thread writes only the element with its own number, so no lock is needed. The main thread
  // reads them after the joins.
  std::vector<std::string> failures(kSessions);
  std::vector<std::string> solved(kSessions);
  // The expected replies are worked out before the threads start, which then only read them.
  for (int i = 0; i < kSessions; ++i)
    solved[static_cast<std::size_t>(i)] =
        "OK " + std::to_string(50 + i) + " " + textsOf(*sessions[static_cast<std::size_t>(i)], numberedHits(50 + i, 3));
  std::vector<std::thread> threads;
  for (int i = 0; i < kSessions; ++i)
    threads.emplace_back([&, i] {
      Session& s = *sessions[static_cast<std::size_t>(i)];
      for (int round = 0; round < 40; ++round) {
        const std::string n = std::to_string(round % 7 + 1);
        // With three hits to a thread, the first n hits touch n / 3 threads rounded up: n = 4
        // gives (4 + 2) / 3 = 2, so the reply is "OK 4 2".
        if (run(s, "THIN base t " + std::string("0 ") + n + " 0") != "OK " + n + " " + std::to_string((std::stoi(n) + 2) / 3))
          failures[static_cast<std::size_t>(i)] = "THIN round " + std::to_string(round);
        // Asks for the last hit. In session 1 that is hit 50: thread 50 / 3 = 16, position 500 and
        // 50 % 7 = 1, so "OK 16 500 1".
        if (run(s, "LOC base " + std::to_string(49 + i)) !=
            "OK " + std::to_string((49 + i) / 3) + " " + std::to_string(10 * (49 + i)) + " " +
                std::to_string((49 + i) % 7))
          failures[static_cast<std::size_t>(i)] = "LOC round " + std::to_string(round);
        // THIN writes to t, so base has to give the same counts in every round.
        if (run(s, "SOLVE base") != solved[static_cast<std::size_t>(i)])
          failures[static_cast<std::size_t>(i)] = "SOLVE round " + std::to_string(round);
      }
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kSessions; ++i) EXPECT_EQ(failures[static_cast<std::size_t>(i)], "") << i;
}

// Writes `hits` hits of thread 1 (or fails with `result`).
class FakeEvaluator : public QueryEvaluator {
 public:
  std::int64_t result = 0;
  std::u16string query;
  std::int64_t Evaluate(Session&, std::u16string_view q, const std::filesystem::path& file,
                        std::string& message) override {
    // Copied, because the view may not outlive the call and the test looks at the query
    // afterwards.
    query = q;
    // A failing run writes a file too, with three hits. If the session took it over as the
    // solution, the test would read 3 hits where the old solution has 5.
    testing::writeHits(file, result > 0 ? numberedHits(static_cast<int>(result), 2) : numberedHits(3, 1));
    // Set whatever the result is, so the test can see that only the syntax error reply carries the
    // message.
    message = "unexpected <x>";
    return result;
  }
};

TEST_F(SessionsTest, SolvingReplacesTheSolutionOnlyOnSuccess) {
  auto s = server_->NewSession();
  FakeEvaluator evaluator;
  s->SetEvaluator(&evaluator);
  evaluator.result = 5;
  // Five hits, two to a thread, lie in threads 0, 0, 1, 1 and 2, hence 3.
  EXPECT_EQ(run(*s, "SOLVEX q1 <cql><phrase>the sea</phrase></cql>"), "OK 5 3");
  EXPECT_EQ(evaluator.query, u"<cql><phrase>the sea</phrase></cql>");
  const auto file = s->solutions().FilePath("q1");
  EXPECT_EQ(testing::readHits(file).size(), 5u);
  // The result is written under a temporary name first; after success nothing may be left there.
  EXPECT_FALSE(std::filesystem::exists(SolutionTable::TempSolutionPath(file)));
  EXPECT_EQ(run(*s, "SOLVEX q1 <cql><this/></cql>"), "OK 5 3");  // the solution itself
  EXPECT_EQ(run(*s, "SOLVE q1"), "OK 5 3");
  const struct {
    std::int64_t result;
    const char* reply;
  } failures[] = {{0, "NO 0"}, {-1, "NO SYNTAX unexpected <x>"}, {-2, "NO SPACE"},
                  {-3, "NO ABORT"}, {-4, "NO STREAMS"}};
  for (const auto& f : failures) {
    evaluator.result = f.result;
    EXPECT_EQ(run(*s, "SOLVE q1 <cql/>"), f.reply);
    EXPECT_EQ(testing::readHits(file).size(), 5u) << f.reply;  // the old solution stays
    EXPECT_FALSE(std::filesystem::exists(SolutionTable::TempSolutionPath(file))) << f.reply;
  }
  EXPECT_EQ(run(*s, "SOLVE ../q1 <cql/>"), "NO FILES");
  // Without a query, a solution that doesn't exist counts as empty and is no error.
  EXPECT_EQ(run(*s, "SOLVE nothere"), "OK 0 0");
}

TEST_F(SessionsTest, RemoveFreesTheTableForMoreQueries) {
  auto s = server_->NewSession();
  testing::writeHits(s->solutions().FilePath("base"), numberedHits(5, 1));
  ASSERT_EQ(run(*s, "OPEN base"), "OK 5");
  // Sixty names are more than the table holds, so the loop passes only if REMOVE gives each entry
  // back.
  for (int i = 0; i < 60; ++i) {
    // Cuts off "OK " to leave the bare name.
    const std::string name = run(*s, "QNAME").substr(3);
    ASSERT_EQ(run(*s, "SQTABLE base " + name + " 1 2"), "OK 2 2") << "query " << i;
    // INFO puts a known reply in place, so an unchanged reply after REMOVE can be recognised.
    const std::string previous = run(*s, "INFO");
    EXPECT_EQ(run(*s, "REMOVE " + name), previous);  // no reply of its own
    EXPECT_FALSE(std::filesystem::exists(s->solutions().FilePath(name)));
  }
  // Only base is left. It and the 39 solutions made next fill the table's 40 entries, so k39 finds
  // no room.
  EXPECT_EQ(s->solutions().EntriesInUse(), 1);
  // Without REMOVE the table fills.
  for (int i = 0; i < 39; ++i) ASSERT_EQ(run(*s, "SQTABLE base k" + std::to_string(i) + " 1"), "OK 1 1");
  EXPECT_EQ(run(*s, "SQTABLE base k39 1"), "NO FILES");
}

// A host that serves one conversation after another in one process (the
// daemon) must not run short of names or leave files behind: each session
// has the whole table, and what it wrote goes when it ends, whatever it was
// (a solution, an opened one, a query name never solved, a saved subcorpus).
TEST_F(SessionsTest, ConversationsOneAfterAnotherEachHaveTheWholeTableAndLeaveNothing) {
  std::filesystem::path home;  // the server's own directory, which holds the sessions'
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("conversation " + std::to_string(round));
    auto s = server_->NewSession();
    // A copy, since the path is still needed after the session is gone.
    const std::filesystem::path dir = s->solutions().directory();
    home = dir.parent_path();
    testing::writeHits(s->solutions().FilePath("base"), numberedHits(5, 1));
    ASSERT_EQ(run(*s, "OPEN base"), "OK 5");
    // One entry fewer than the table holds, because base already takes one.
    for (int i = 0; i < SolutionTable::kEntries - 1; ++i)
      ASSERT_EQ(run(*s, "SQTABLE base k" + std::to_string(i) + " 1"), "OK 1 1") << i;
    EXPECT_EQ(run(*s, "SQTABLE base full 1"), "NO FILES");
    // A query name is handed out even while the table is full.
    EXPECT_EQ(run(*s, "QNAME").rfind("OK hq", 0), 0u);
    EXPECT_EQ(run(*s, "SCSAVE").rfind("OK ", 0), 0u);
    // Every other conversation logs out first, so cleaning up is tested both with and without a
    // LOGOUT.
    if (round % 2 == 1) {
      EXPECT_EQ(run(*s, "LOGOUT"), "");
    }
    // Destroying the session must remove its directory with everything in it, also the opened
    // base, which LOGOUT alone would keep.
    s.reset();
    EXPECT_FALSE(std::filesystem::exists(dir));
  }
  EXPECT_TRUE(std::filesystem::is_empty(home));
}

TEST_F(SessionsTest, APasswordNeverReachesTheLog) {
  auto s = server_->NewSession();
  EXPECT_EQ(run(*s, "PWD someone s3cret"), "OK 600 0 950 931 2 Demo");
  // Leading blanks, lower case and a quoted password with a blank inside must not get past the
  // masking.
  EXPECT_EQ(run(*s, "  pwd   \"s3cret too\""), "OK 600 0 950 931 2 Demo");
  // LOG writes no reply of its own: the previous one comes again.
  EXPECT_EQ(run(*s, "LOG anna s3cret"), "OK 600 0 950 931 2 Demo");
  EXPECT_EQ(run(*s, "log anna \"s3cret with blanks\""), "OK 600 0 950 931 2 Demo");
  const std::string log = syslog();
  // The request lines are UTF-16LE.
  auto wide = [](const std::string& text) {
    // Adds a zero high byte to each character, which is right for ASCII text only.
    std::string out;
    for (char c : text) {
      out.push_back(c);
      out.push_back('\0');
    }
    return out;
  };
  // The search has to use the wide form: a plain search for the password would find nothing even
  // if a request line held it.
  EXPECT_EQ(log.find(wide("s3cret")), std::string::npos);
  EXPECT_EQ(log.find(wide("anna")), std::string::npos);
  // Shows that the requests were logged at all, without which the two searches above would prove
  // nothing. The command word stays as the client typed it, in either case.
  EXPECT_NE(log.find(wide("Client sent string PWD ***")), std::string::npos);
  EXPECT_NE(log.find(wide("Client sent string LOG ***")), std::string::npos);
  EXPECT_NE(log.find(wide("Client sent string log ***")), std::string::npos);
}

}  // namespace
}  // namespace vostel
