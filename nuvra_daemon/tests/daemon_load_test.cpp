// Load and faults against the real nuvra_daemon on the sample corpus: many
// clients at once getting the single-client answers, thousands of short
// connections leaving nothing behind, stalled and vanishing peers,
// pipelined messages, and a process out of descriptors.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "nuvra_daemon/tests/support/daemon_process.h"
#include "nuvra_daemon/tests/support/wire_client.h"
#include "platform/file.h"
#include "platform/system.h"
#include "server/include/nuvro.h"
#include "server/tests/support/sample_corpus.h"
#include "xmlrpc/xmlrpc_writer.h"

namespace nuvra_daemon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using server::testing::SampleCorpus;
using testing::DaemonProcess;
using testing::firstString;
using testing::kGreeting;
using testing::methodCall;
using testing::processFigures;
using testing::WireClient;

const std::string kGreetingReply = "<?nuvra-server api='1203' name='Demo' url=''?>";

// One step of a conversation: a call, or a call on the handle of the
// conversation's last solve ("$h" in the text).
struct Step {
  std::string call;
  bool usesHandle = false;
};

std::vector<Step> mixedSteps() {
  const char* queries[] = {
      "<cql><phrase>the</phrase></cql>",
      "<cql><phrase>the sea</phrase></cql>",
      "<cql><pattern>sea.*</pattern></cql>",
      "<cql><or><phrase>harbour</phrase><phrase>tide</phrase></or></cql>",
      "<cql><element name=\"p\"/></cql>",
      "<cql><phrase>nosuchword</phrase></cql>",
      "<cql><seq><phrase>the</phrase><foo/></seq></cql>",
  };
  std::vector<Step> steps;
  for (int i = 0; steps.size() < 100; ++i) {
    const char* q = queries[i % (sizeof queries / sizeof *queries)];
    steps.push_back({methodCall(u"solve", q)});
    steps.push_back({methodCall(u"Solution_getCount", "$h"), true});
    steps.push_back({methodCall(u"Solution_getCorpusTextCount", "$h"), true});
    steps.push_back({i % 2 == 0 ? methodCall(u"getWordCount") : methodCall(u"Grammar_getElementCount")});
  }
  steps.resize(100);
  return steps;
}

// Runs the steps from `first` on, round the list; the replies with the
// handles of new solutions written as "sol(*)", so that conversations can
// be compared.
std::vector<std::string> converse(WireClient& c, const std::vector<Step>& steps, std::size_t first) {
  static const std::regex solHandle("sol\\(\\d+\\)");
  std::vector<std::string> replies(steps.size());
  std::string handle = "null";
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const std::size_t i = (first + k) % steps.size();
    std::string call = steps[i].call;
    if (steps[i].usesHandle) call.replace(call.find("$h"), 2, handle);
    const std::string reply = c.ask(call);
    if (i % 4 == 0) handle = firstString(reply).empty() ? "null" : firstString(reply);
    replies[i] = std::regex_replace(reply, solHandle, "sol(*)");
  }
  return replies;
}

class DaemonLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SampleCorpus::get().indexed());
    ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "nuvra-daemon-load-", dir_));
  }
  void TearDown() override {
    if (daemon_.pid() > 0) EXPECT_EQ(daemon_.stop(), 0) << "the daemon survived and stopped cleanly";
    if (HasFailure()) std::cerr << "daemon console:\n" << daemon_.console();
    fs::remove_all(dir_);
  }
  void start(const std::vector<std::string>& prefix = {}, const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"-p", SampleCorpus::get().parameterFile()};
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_TRUE(daemon_.start(args, dir_, prefix)) << daemon_.console();
  }
  // The daemon's figures once its connection threads have ended: the same
  // thread and descriptor counts five times in a row.
  testing::ProcessFigures idleFigures() {
    testing::ProcessFigures last = processFigures(daemon_.pid());
    for (int same = 0, i = 0; same < 5 && i < 500; ++i) {
      std::this_thread::sleep_for(20ms);
      const testing::ProcessFigures now = processFigures(daemon_.pid());
      same = now.threads == last.threads && now.descriptors == last.descriptors ? same + 1 : 0;
      last = now;
    }
    return last;
  }
  // Waits (bounded) until the daemon is back at its figures: connection
  // threads have ended and closed their sockets.
  testing::ProcessFigures settle(const testing::ProcessFigures& baseline) {
    testing::ProcessFigures now = processFigures(daemon_.pid());
    for (int i = 0; i < 3000 && (now.threads > baseline.threads || now.descriptors > baseline.descriptors); ++i) {
      std::this_thread::sleep_for(10ms);
      now = processFigures(daemon_.pid());
    }
    return now;
  }

  fs::path dir_;
  DaemonProcess daemon_;
};

TEST_F(DaemonLoadTest, AHundredClientsAtOnceGetTheSingleClientAnswers) {
  start();
  const std::vector<Step> steps = mixedSteps();
  std::vector<std::string> reference;
  {
    WireClient c(daemon_.port());
    ASSERT_EQ(c.ask(kGreeting), kGreetingReply);
    reference = converse(c, steps, 0);
  }
  // Sanity of the reference itself: counts, a compile error and a null.
  ASSERT_NE(reference[1].find("<i4>"), std::string::npos) << reference[1];
  ASSERT_NE(reference[24].find("<i4>2</i4>"), std::string::npos) << reference[24];

  std::atomic<int> mismatches{0}, clients{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 100; ++t)
    threads.emplace_back([&, t] {
      WireClient c(daemon_.port());
      if (c.ask(kGreeting) != kGreetingReply) {
        ++mismatches;
        return;
      }
      // Each client starts at another step, so the mix differs at any moment.
      const std::vector<std::string> got = converse(c, steps, static_cast<std::size_t>(t) * 4 % steps.size());
      for (std::size_t i = 0; i < steps.size(); ++i)
        if (got[i] != reference[i]) ++mismatches;
      ++clients;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(clients, 100);
  EXPECT_EQ(mismatches, 0);
}

// A conversation of solves and what is asked of their solutions (counts,
// hits, hit texts, word lists), with calls on nothing in particular
// between them; "$h" stands for the handle of the conversation's last solve.
struct HandleStep {
  std::string call;
  bool solves = false;  // its reply's handle becomes "$h"
};

std::vector<HandleStep> solutionSteps() {
  const char* queries[] = {
      "<cql><phrase>the sea</phrase></cql>",
      "<cql><pattern>sea.*</pattern></cql>",
      "<cql><or><phrase>harbour</phrase><phrase>tide</phrase></or></cql>",
      "<cql><element name=\"p\"/></cql>",
      "<cql><phrase>the</phrase></cql>",
  };
  auto onHandle = [](std::u16string_view method, std::initializer_list<xmlrpc::Param> more = {}) {
    std::vector<xmlrpc::Param> p{xmlrpc::Param::string(u"$h")};
    p.insert(p.end(), more.begin(), more.end());
    return HandleStep{xmlrpc::toWire(xmlrpc::xmlrpcMethodCall(method, static_cast<int>(p.size()), p.data()))};
  };
  const char16_t* patterns[] = {u"s.*"};
  std::vector<HandleStep> steps;
  for (const char* q : queries) {
    steps.push_back({methodCall(u"solve", q), true});
    steps.push_back(onHandle(u"Solution_getCount"));
    steps.push_back(onHandle(u"Solution_getCorpusTextCount"));
    for (int i = 0; i < 2; ++i) {
      steps.push_back(onHandle(u"Solution_getHit", {xmlrpc::Param::i4(i)}));
      steps.push_back(onHandle(u"Hit_getText", {xmlrpc::Param::i4(i), xmlrpc::Param::i4(1), xmlrpc::Param::i4(40)}));
    }
    steps.push_back({methodCall(u"getWordCount")});
    steps.push_back({methodCall(u"getWordList", {xmlrpc::Param::stringArray(1, patterns), xmlrpc::Param::string(u"lemma")})});
  }
  return steps;
}

// The replies of the steps, asked through `ask`, with the numbers of the
// record files written as "*" (each connection's results have numbers of
// their own).
std::vector<std::string> converseThrough(const std::function<std::string(const std::string&)>& ask,
                                         const std::vector<HandleStep>& steps) {
  static const std::regex number("(sol|wl)\\(\\d+");
  static const std::regex solHandle("sol\\(\\d+\\)");
  std::vector<std::string> replies;
  std::string handle = "null";
  for (const HandleStep& s : steps) {
    std::string call = s.call;
    if (const std::size_t at = call.find("$h"); at != std::string::npos) call.replace(at, 2, handle);
    const std::string reply = ask(call);
    if (s.solves) {
      std::smatch m;
      handle = std::regex_search(reply, m, solHandle) ? m[0].str() : "null";
    }
    replies.push_back(std::regex_replace(reply, number, "$1(*"));
  }
  return replies;
}

// Many clients at once on one daemon get what the server answers in this
// process, call for call (under the tsan preset too, where the daemon runs
// under ThreadSanitizer and a race would end it with a report).
TEST_F(DaemonLoadTest, ManyClientsAtOnceGetTheAnswersOfTheServerInProcess) {
  start();
  const std::vector<HandleStep> steps = solutionSteps();
  std::vector<std::string> inProcess;
  {
    const server::testing::ScratchDir temp;
    server::testing::RecordingMonitor monitor;
    const auto parameters = SampleCorpus::get().parameters(temp);
    const NUVRO_NAMESPACE::CNuvroIParameters record = parameters.record(&monitor);
    std::unique_ptr<NUVRO_NAMESPACE::CNuvroInterface> server(NUVRO_NAMESPACE::CNuvroImplementation::getServer(&record));
    ASSERT_TRUE(server) << monitor.all8();
    NUVRO_NAMESPACE::CNuvroIStubServer* stub = NUVRO_NAMESPACE::CNuvroImplementation::getStubServer(server.get());
    inProcess = converseThrough(
        [&](const std::string& call) {
          const std::unique_ptr<char, decltype(&std::free)> r(stub->Transport(call.c_str()), &std::free);
          return std::string(r.get());
        },
        steps);
    NUVRO_NAMESPACE::CNuvroImplementation::releaseStubServer(stub);
  }
  ASSERT_NE(inProcess[1].find("<i4>"), std::string::npos) << inProcess[1];
  ASSERT_EQ(inProcess[4].find("fault"), std::string::npos) << inProcess[4];

  constexpr int kClients = 64;
  std::atomic<int> differing{0}, done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kClients; ++t)
    threads.emplace_back([&] {
      WireClient c(daemon_.port());
      if (c.ask(kGreeting) != kGreetingReply) return;
      for (int round = 0; round < 2; ++round) {
        const std::vector<std::string> got =
            converseThrough([&](const std::string& call) { return c.ask(call); }, steps);
        for (std::size_t i = 0; i < steps.size(); ++i)
          if (got[i] != inProcess[i]) {
            if (differing++ == 0) ADD_FAILURE() << "step " << i << ": " << got[i] << "\nin process: " << inProcess[i];
          }
      }
      ++done;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(done, kClients);
  EXPECT_EQ(differing, 0);
}

TEST_F(DaemonLoadTest, ThousandsOfShortConnectionsLeaveNothingBehind) {
  // Under AddressSanitizer freed memory waits in a quarantine of 256 MB
  // before it is reused, which would look like growth; without it the
  // figures are the allocator's own. (A build without sanitizers ignores
  // the variable.)
  start({"env", "ASAN_OPTIONS=quarantine_size_mb=0:thread_local_quarantine_size_kb=0"});
  auto cycle = [&] {
    WireClient c(daemon_.port());
    return c.ask(kGreeting) == kGreetingReply;
  };
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(cycle());  // warm up: the allocator's pools
  const testing::ProcessFigures baseline = idleFigures();
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 250; ++i)
        if (cycle()) ++good;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(good, 2000);
  const testing::ProcessFigures after = settle(baseline);
  EXPECT_EQ(after.threads, baseline.threads);
  EXPECT_EQ(after.descriptors, baseline.descriptors);
  // Each connection's thread stack and buffers are returned; what may stay
  // is the allocator keeping freed memory for the next connections.
  EXPECT_LT(after.residentKiB, baseline.residentKiB + 16 * 1024)
      << "baseline " << baseline.residentKiB << " KiB, after " << after.residentKiB << " KiB";
}

TEST_F(DaemonLoadTest, FiftyStalledHalfMessagesWhileFiveClientsAreServed) {
  start();
  std::vector<std::unique_ptr<WireClient>> stalled;
  for (int i = 0; i < 50; ++i) {
    stalled.push_back(std::make_unique<WireClient>(daemon_.port()));
    ASSERT_EQ(stalled.back()->ask(kGreeting), kGreetingReply);
    stalled.back()->sendRaw("<methodCall><methodName>getWordC");  // and nothing more
  }
  std::string count;
  {
    WireClient c(daemon_.port());
    ASSERT_EQ(c.ask(kGreeting), kGreetingReply);
    count = c.ask(methodCall(u"getWordCount"));
    ASSERT_NE(count.find("<i4>"), std::string::npos) << count;
  }
  std::atomic<int> served{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 5; ++t)
    threads.emplace_back([&] {
      WireClient c(daemon_.port());
      bool ok = c.ask(kGreeting) == kGreetingReply;
      for (int i = 0; i < 20 && ok; ++i) ok = c.ask(methodCall(u"getWordCount")) == count;
      if (ok) ++served;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(served, 5);
  for (auto& s : stalled) s->sendRaw(std::string("ount</methodName></methodCall>\0", 31));
  for (auto& s : stalled) EXPECT_EQ(s->reply(), count) << "a stalled call is answered once it is whole";
}

TEST_F(DaemonLoadTest, PeersThatResetMidRequestOrMidReplyEndOnlyThemselves) {
  // On one processor: the daemon keeps one server and the server no
  // read-ahead threads, so that what the daemon keeps for later requests
  // (more servers under load, their helper threads) cannot be taken for
  // what a connection left behind.
  start({"taskset", "-c", "0"});
  const testing::ProcessFigures baseline = idleFigures();
  std::string batch;
  for (int i = 0; i < 500; ++i) batch += methodCall(u"solve", "<cql><phrase>the</phrase></cql>") + std::string(1, '\0');
  for (int round = 0; round < 20; ++round) {
    {
      WireClient c(daemon_.port());
      ASSERT_EQ(c.ask(kGreeting), kGreetingReply);
      c.send(methodCall(u"solve", "<cql><pattern>.*</pattern></cql>"));
      c.socket().resetAndClose();  // before any reply
    }
    {
      WireClient c(daemon_.port());
      ASSERT_EQ(c.ask(kGreeting), kGreetingReply);
      c.sendRaw(batch);
      c.reply();                   // one of the 500 replies, the daemon still sending
      c.socket().resetAndClose();  // in the middle of the others
    }
  }
  WireClient after(daemon_.port());
  EXPECT_EQ(after.ask(kGreeting), kGreetingReply);
  EXPECT_NE(after.ask(methodCall(u"getWordCount")).find("<i4>"), std::string::npos);
  after.socket().close();
  const testing::ProcessFigures now = settle(baseline);
  EXPECT_EQ(now.threads, baseline.threads);
  EXPECT_EQ(now.descriptors, baseline.descriptors);
}

TEST_F(DaemonLoadTest, PipelinedMessagesAreAnsweredInOrder) {
  start();
  WireClient one(daemon_.port());
  ASSERT_EQ(one.ask(kGreeting), kGreetingReply);
  const std::vector<Step> steps = mixedSteps();
  std::vector<std::string> sequential;
  std::string all;
  for (const Step& s : steps) {
    if (s.usesHandle) continue;
    sequential.push_back(std::regex_replace(one.ask(s.call), std::regex("sol\\(\\d+\\)"), "sol(*)"));
    all += s.call + std::string(1, '\0');
  }
  WireClient piped(daemon_.port());
  ASSERT_TRUE(piped.sendRaw(kGreeting + std::string(1, '\0') + all));
  EXPECT_EQ(piped.reply(), kGreetingReply);
  for (const std::string& expected : sequential)
    EXPECT_EQ(std::regex_replace(piped.reply(), std::regex("sol\\(\\d+\\)"), "sol(*)"), expected);
}

void printFigures(const char* when, const testing::ProcessFigures& f) {
  std::cout << when << ": " << f.residentKiB << " KiB resident, " << f.descriptors << " descriptors, " << f.threads
            << " threads\n";
}

// Before logging in a client may send only short messages: a hundred
// sockets sending a megabyte each without a NUL (before the greeting, and
// after it in place of a login) are closed after a few kilobytes, and the
// daemon ends where it began. A real client meanwhile logs in and is
// answered, and no session log line copies a long message.
TEST_F(DaemonLoadTest, PreLoginFloodsAreCutShort) {
  // A plain password in the file is hashed at start.
  ASSERT_TRUE(platform::replaceFileContents(
      dir_ / "nuvra_users.xml", "<nuvra_users><user><name>anna</name><pwd>horse</pwd></user></nuvra_users>", 0600));
  start({"env", "ASAN_OPTIONS=quarantine_size_mb=0:thread_local_quarantine_size_kb=0"},
        {"-u", "-d", dir_.string(), "-g"});
  auto login = [&](WireClient& c) {
    return c.ask(kGreeting).rfind("<?nuvra-server", 0) == 0 && c.ask("<?auth name='anna' pwd='horse'?>") == "<?auth status='ok'?>";
  };
  for (int i = 0; i < 20; ++i) {
    WireClient warm(daemon_.port());
    ASSERT_TRUE(login(warm));
  }
  const testing::ProcessFigures baseline = idleFigures();
  printFigures("before the floods", baseline);
  const std::string piece(64 * 1024, 'x');
  std::atomic<int> cut{0};
  std::vector<std::thread> floods;
  for (int t = 0; t < 10; ++t)
    floods.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        WireClient c(daemon_.port());
        if ((t + i) % 2 == 1 && c.ask(kGreeting).rfind("<?nuvra-server", 0) != 0) continue;
        std::size_t sent = 0;
        while (sent < (1u << 20) && c.sendRaw(piece)) sent += piece.size();
        if (c.reply() == "<closed>") ++cut;
      }
    });
  std::atomic<bool> answered{false};
  std::thread real([&] {
    WireClient c(daemon_.port());
    answered = login(c) && c.ask(methodCall(u"getWordCount")).find("<i4>") != std::string::npos;
  });
  for (std::thread& f : floods) f.join();
  real.join();
  EXPECT_EQ(cut, 100) << "every flood was closed";
  EXPECT_TRUE(answered);
  {
    // A long call after logging in is answered, and logged as an excerpt.
    WireClient c(daemon_.port());
    ASSERT_TRUE(login(c));
    const std::string longCall = methodCall(u"solve", "<cql><phrase>" + std::string(200000, 'a') + "</phrase></cql>");
    EXPECT_EQ(c.ask(longCall).rfind("<methodResponse>", 0), 0u);
  }
  const testing::ProcessFigures after = settle(baseline);
  printFigures("after the floods", after);
  EXPECT_EQ(after.threads, baseline.threads);
  EXPECT_EQ(after.descriptors, baseline.descriptors);
  EXPECT_LT(after.residentKiB, baseline.residentKiB + 64 * 1024)
      << "baseline " << baseline.residentKiB << " KiB, after " << after.residentKiB << " KiB";
  std::uintmax_t largestLog = 0;
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.path().filename().string().rfind("nuvra_session", 0) == 0)
      largestLog = std::max(largestLog, fs::file_size(e.path()));
  EXPECT_LT(largestLog, 16u * 1024) << "a log line holds an excerpt";
  const std::string access = testing::fileText(dir_ / "nuvra_access_log.txt");
  EXPECT_NE(access.find("a message before logging in was longer than 4096 bytes"), std::string::npos) << access;
}

// Silent sockets past the connection limit close the oldest of them that
// has not logged in, so a real client (nuvra_query -r) still gets its
// answer; connections that have logged in are never closed for room, and
// past the limit of them a newcomer gets a reply that says why, which the
// client shows.
TEST_F(DaemonLoadTest, SilentSocketsPastTheLimitMakeRoomAndLoggedInOnesAreRefusedReadably) {
  constexpr int kLimit = 40;
  start({}, {"--max-connections", std::to_string(kLimit)});
  const testing::ProcessFigures baseline = idleFigures();
  auto query = [&](const std::string& out) {
    platform::ProcessStreams streams;
    streams.output = dir_ / out;
    streams.error = dir_ / out;
    const platform::ProcessResult r = platform::runProcess(
        {testing::programPath("nuvra_query"), "-r", "127.0.0.1:" + std::to_string(daemon_.port()),
         "<cql><phrase>the sea</phrase></cql>"},
        dir_, streams);
    return std::make_pair(r.exitCode, testing::fileText(dir_ / out));
  };
  std::vector<std::unique_ptr<WireClient>> silent;
  for (int i = 0; i < 300; ++i) silent.push_back(std::make_unique<WireClient>(daemon_.port(), 60s));
  const auto [code, out] = query("query.txt");
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("2 hits in 2 texts"), std::string::npos) << out;
  const testing::ProcessFigures during = processFigures(daemon_.pid());
  printFigures("with 300 silent sockets", during);
  EXPECT_LE(during.descriptors, baseline.descriptors + 2 * kLimit + 8) << "not one a silent socket";
  silent.clear();
  settle(baseline);

  std::vector<std::unique_ptr<WireClient>> in;
  for (int i = 0; i < kLimit; ++i) {
    in.push_back(std::make_unique<WireClient>(daemon_.port(), 60s));
    ASSERT_EQ(in.back()->ask(kGreeting), kGreetingReply) << i;
  }
  WireClient late(daemon_.port(), 60s);
  EXPECT_EQ(late.ask(kGreeting),
            "<?nuvra-refused reason='The server is serving as many connections as it may (40); try again later'?>");
  const auto [refusedCode, refusedOut] = query("refused.txt");
  EXPECT_NE(refusedCode, 0);
  EXPECT_NE(refusedOut.find("The server refused the connection: The server is serving as many connections as it "
                            "may (40)"),
            std::string::npos)
      << refusedOut;
  for (auto& c : in) EXPECT_NE(c->ask(methodCall(u"getWordCount")).find("<i4>"), std::string::npos);
  const std::string access = testing::fileText(dir_ / "nuvra_access_log.txt");
  EXPECT_NE(access.find("Refused a connection from 127.0.0.1: 40 connections are served"), std::string::npos)
      << access;
  EXPECT_NE(access.find("Closed a connection that had not logged in, to make room"), std::string::npos) << access;
}

// A connection that has not logged in within its time, or that stays
// silent after it past the idle time, is closed, and the access log says
// why.
TEST_F(DaemonLoadTest, SilentConnectionsAreClosedAfterTheirTime) {
  // The idle time is well past the login time: the busy connection's first
  // request follows the silent one's close, and must come before its own
  // idle time ends even on a loaded machine.
  start({}, {"--login-timeout", "2", "--idle-timeout", "4"});
  WireClient silent(daemon_.port(), 120s), idle(daemon_.port(), 120s), busy(daemon_.port(), 120s);
  const double t0 = platform::steadySeconds();
  ASSERT_EQ(idle.ask(kGreeting), kGreetingReply);
  ASSERT_EQ(busy.ask(kGreeting), kGreetingReply);
  EXPECT_EQ(silent.reply(), "<closed>");
  EXPECT_GE(platform::steadySeconds() - t0, 1.9);
  // Asking now and then keeps a connection open.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(busy.ask(methodCall(u"getWordCount")).find("<i4>"), std::string::npos) << i;
    std::this_thread::sleep_for(1s);
  }
  EXPECT_EQ(idle.reply(), "<closed>");
  EXPECT_GE(platform::steadySeconds() - t0, 3.9);
  const std::string access = testing::fileText(dir_ / "nuvra_access_log.txt");
  EXPECT_NE(access.find("Closed the connection from 127.0.0.1: not logged in within 2 s"), std::string::npos) << access;
  EXPECT_NE(access.find("Closed the connection from 127.0.0.1: no request for 4 s"), std::string::npos) << access;
}

// The CPU time (in clock ticks) the process has used so far.
long long cpuTicks(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string f;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stoll(f);
    if (i == 15) stime = std::stoll(f);
  }
  return utime + stime;
}

TEST_F(DaemonLoadTest, OutOfDescriptorsTheDaemonWaitsInsteadOfSpinningAndRecovers) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' runtime checks need descriptors of their own (a pipe
  // per check) and end the process when there are none, and
  // ThreadSanitizer's own thread takes CPU time of the daemon's; the accept loop's
  // pause is tested in process with accept failing on command
  // (ServeTest.OutOfDescriptorsTheAcceptLoopPausesAndRecovers), and make
  // check runs this program again in the release build.
  GTEST_SKIP() << "needs a build without sanitizers";
#endif
  // A handful of descriptors beyond what the daemon holds once started.
  start({"prlimit", "--nofile=24:24"});
  std::vector<std::unique_ptr<WireClient>> hogs;
  for (int i = 0; i < 40; ++i) hogs.push_back(std::make_unique<WireClient>(daemon_.port(), 2s));
  // The system's queue holds the connections the daemon cannot accept;
  // accepting fails with EMFILE while they wait.
  const long long before = cpuTicks(daemon_.pid());
  std::this_thread::sleep_for(1s);
  const long long used = cpuTicks(daemon_.pid()) - before;
  EXPECT_LT(used, 30) << "a daemon retrying accept at once burns a whole second of CPU (100 ticks)";
  hogs.clear();
  WireClient after(daemon_.port(), 30s);
  EXPECT_EQ(after.ask(kGreeting), kGreetingReply) << "once descriptors are free again, it serves";
}

}  // namespace
}  // namespace nuvra_daemon
