// The real nuvra_daemon serving the indexed sample corpus over loopback:
// the greeting, XML-RPC calls, handles bound to their connection, hostile
// requests, logins with their pause, logs, a port in use and a clean stop.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "nuvra_daemon/password_hash.h"
#include "nuvra_daemon/tests/support/daemon_process.h"
#include "nuvra_daemon/tests/support/wire_client.h"
#include "platform/file.h"
#include "platform/system.h"
#include "platform/text.h"
#include "server/tests/support/sample_corpus.h"
#include "server/tests/support/truth_corpus.h"

namespace nuvra_daemon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using server::testing::SampleCorpus;
using testing::DaemonProcess;
using testing::firstString;
using testing::kGreeting;
using testing::methodCall;
using testing::WireClient;

std::string readAll(const fs::path& p) { return testing::fileText(p); }

const std::string kGreetingReply = "<?nuvra-server api='1203' name='Demo' url=''?>";
const std::string kSolveThe = methodCall(u"solve", "<cql><phrase>the</phrase></cql>");

class DaemonE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SampleCorpus::get().indexed());
    ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "nuvra-daemon-e2e-", dir_));
  }
  void TearDown() override {
    daemon_.stop();
    if (HasFailure()) std::cerr << "daemon console:\n" << daemon_.console();
    fs::remove_all(dir_);
  }
  void start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"-p", SampleCorpus::get().parameterFile()};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(daemon_.start(args, dir_)) << daemon_.console();
  }
  // A connection that has greeted.
  std::unique_ptr<WireClient> greeted() {
    auto c = std::make_unique<WireClient>(daemon_.port());
    EXPECT_EQ(c->ask(kGreeting), kGreetingReply);
    return c;
  }

  fs::path dir_;
  DaemonProcess daemon_;
};

TEST_F(DaemonE2eTest, AnswersXmlRpcCallsOnTheSampleCorpus) {
  start();
  auto c = greeted();
  EXPECT_EQ(c->ask(methodCall(u"getCorpusName")),
            "<methodResponse><params><param><value><string>Demo</string></value></param></params></methodResponse>");
  const std::string count = c->ask(methodCall(u"getWordCount"));
  EXPECT_NE(count.find("<i4>"), std::string::npos) << count;
  const std::string handle = firstString(c->ask(kSolveThe));
  ASSERT_EQ(handle.rfind("sol(", 0), 0u) << handle;
  const std::string hits = c->ask(methodCall(u"Solution_getCount", handle));
  EXPECT_NE(hits.find("<i4>"), std::string::npos) << hits;
  EXPECT_EQ(hits.find("<i4>0</i4>"), std::string::npos) << "\"the\" occurs in the sample";
  EXPECT_EQ(firstString(c->ask(methodCall(u"solve", "<cql><phrase>nosuchwordatall</phrase></cql>"))), "null");
  const std::string bad = c->ask(methodCall(u"solve", "<cql><foo/></cql>"));
  EXPECT_NE(bad.find("<name>faultCode</name><value><i4>2</i4>"), std::string::npos) << bad;
  EXPECT_NE(c->ask(methodCall(u"getwordcount")).find("RPC: unknown method"), std::string::npos);
}

TEST_F(DaemonE2eTest, AConnectionUsesOnlyTheHandlesItWasGiven) {
  start();
  auto owner = greeted();
  const std::string handle = firstString(owner->ask(kSolveThe));
  ASSERT_EQ(handle.rfind("sol(", 0), 0u) << handle;
  const std::string count = owner->ask(methodCall(u"Solution_getCount", handle));

  auto other = greeted();
  const std::string refused = other->ask(methodCall(u"Solution_getCount", handle));
  EXPECT_NE(refused.find("<i4>8</i4>"), std::string::npos) << refused;
  EXPECT_NE(refused.find("Null key accessed"), std::string::npos) << refused;
  EXPECT_NE(other->ask(methodCall(u"Solution_getCount", "sol(12345)")).find("Null key accessed"),
            std::string::npos)
      << "a guessed handle is refused the same way";
  EXPECT_EQ(owner->ask(methodCall(u"Solution_getCount", handle)), count) << "the owner still may";

  owner.reset();
  auto later = greeted();
  EXPECT_NE(later->ask(methodCall(u"Solution_getCount", handle)).find("Null key accessed"), std::string::npos)
      << "the handles went with their connection";
}

// The record files in the daemon's temporary directory, sorted.
std::vector<std::string> recordFiles(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n.size() > 5 && n[0] == 'x' && n.compare(n.size() - 4, 4, ".tmp") == 0) names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A connection's record files go when it ends (no handle can name them
// then); another's stay and still answer; files the daemon did not make
// are left alone.
// The folder of this instance's own in the temporary directory whose
// name begins with prefix and the daemon's pid; empty when there is none.
fs::path instanceFolder(const fs::path& tmp, const std::string& prefix, int pid) {
  std::error_code ec;
  for (auto it = fs::directory_iterator(tmp, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->path().filename().string().rfind(prefix + std::to_string(pid) + "-", 0) == 0) return it->path();
  return fs::path();
}

TEST_F(DaemonE2eTest, AConnectionsRecordFilesAreRemovedWhenItEnds) {
  const fs::path shared = dir_ / "tmp";
  fs::create_directories(shared);
  ASSERT_TRUE(platform::replaceFileContents(shared / "x0000000.tmp", "an earlier run's"));
  start();
  // The record files lie in a folder of the daemon's own.
  const fs::path tmp = instanceFolder(shared, "nuvra_daemon-", daemon_.pid());
  ASSERT_FALSE(tmp.empty());
  auto keeper = greeted();
  const std::string kept = firstString(keeper->ask(kSolveThe));
  ASSERT_EQ(kept.rfind("sol(", 0), 0u) << kept;
  const std::string keptCount = keeper->ask(methodCall(u"Solution_getCount", kept));
  const std::vector<std::string> before = recordFiles(tmp);
  ASSERT_EQ(before.size(), 1u);

  auto leaver = greeted();
  const std::string solution = firstString(leaver->ask(kSolveThe));
  ASSERT_EQ(solution.rfind("sol(", 0), 0u) << solution;
  const std::string thinned = firstString(leaver->ask(methodCall(
      u"Solution_thinInit", {xmlrpc::Param::string(platform::utf8ToUtf16(solution).c_str()), xmlrpc::Param::i4(1)})));
  EXPECT_EQ(thinned.rfind("sol(", 0), 0u) << thinned;
  EXPECT_EQ(firstString(leaver->ask(methodCall(u"solve", "<cql><phrase>sea sea sea sea sea</phrase></cql>"))), "null");
  EXPECT_EQ(recordFiles(tmp).size(), before.size() + 2) << "two solutions; the empty one no handle names left none";

  leaver.reset();
  std::vector<std::string> after;
  for (int i = 0; i < 3000 && (after = recordFiles(tmp)) != before; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(after, before);
  EXPECT_EQ(keeper->ask(methodCall(u"Solution_getCount", kept)), keptCount) << "the other connection's file stays";

  keeper.reset();
  EXPECT_EQ(daemon_.stop(), 0);
  EXPECT_FALSE(fs::exists(tmp)) << "the daemon's folder goes when it stops";
  EXPECT_EQ(recordFiles(shared), std::vector<std::string>{"x0000000.tmp"});
  EXPECT_EQ(readAll(shared / "x0000000.tmp"), "an earlier run's");
}

// A cleaner of old temporary files that takes the daemon's folder does not
// stop it: the folder is made again for the next result.
TEST_F(DaemonE2eTest, ARecordFolderTakenFromOutsideIsMadeAgain) {
  start();
  const fs::path folder = instanceFolder(dir_ / "tmp", "nuvra_daemon-", daemon_.pid());
  ASSERT_FALSE(folder.empty());
  auto c = greeted();
  ASSERT_EQ(firstString(c->ask(kSolveThe)).rfind("sol(", 0), 0u);
  fs::remove_all(folder);
  const std::string again = firstString(c->ask(kSolveThe));
  EXPECT_EQ(again.rfind("sol(", 0), 0u) << again;
  EXPECT_NE(c->ask(methodCall(u"Solution_getCount", again)).find("<i4>"), std::string::npos);
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

// A daemon killed (SIGKILL) with open connections leaves its folder of
// record files (or, with -s, of solution files) and its pid file; the next
// daemon with the same log directory removes exactly those, and says so.
TEST_F(DaemonE2eTest, ARestartRemovesWhatAKilledDaemonLeftAndNothingElse) {
  const fs::path tmp = dir_ / "tmp";
  fs::create_directories(tmp);
  // Others' files in the shared temporary directory, a running process's
  // folder (this test's own pid) among them.
  const fs::path live = tmp / ("nuvra_daemon-" + std::to_string(platform::processId()) + "-1");
  fs::create_directories(live);
  ASSERT_TRUE(platform::replaceFileContents(tmp / "x0000000.tmp", "someone's"));
  ASSERT_TRUE(platform::replaceFileContents(live / "x0000000.tmp", "a live one's"));
  auto killDaemon = [&] {
    ASSERT_EQ(platform::runProcess({"kill", "-KILL", std::to_string(daemon_.pid())}).exitCode, 0);
    EXPECT_EQ(daemon_.stop(), -1) << "it ended on the signal";
  };

  start();
  const int first = daemon_.pid();
  const fs::path records = instanceFolder(tmp, "nuvra_daemon-", first);
  ASSERT_FALSE(records.empty());
  auto c = greeted();
  ASSERT_EQ(firstString(c->ask(kSolveThe)).rfind("sol(", 0), 0u);
  ASSERT_FALSE(recordFiles(records).empty());
  killDaemon();
  c.reset();
  EXPECT_TRUE(fs::exists(records)) << "killed, it removed nothing";
  EXPECT_EQ(readAll(dir_ / "nuvra_daemon.pid"), std::to_string(first) + "\n");

  start({"-s"});
  const int second = daemon_.pid();
  EXPECT_FALSE(fs::exists(records)) << "the first daemon's record files";
  EXPECT_NE(daemon_.console().find("Removed what the stopped nuvra_daemon of process " + std::to_string(first) + " left"),
            std::string::npos)
      << daemon_.console();
  {
    WireClient legacy(daemon_.port());
    EXPECT_EQ(legacy.ask("SOLVEX s <cql><phrase>the</phrase></cql>").rfind("OK ", 0), 0u);
  }
  const fs::path solutions = instanceFolder(tmp, "vostel-", second);
  ASSERT_FALSE(solutions.empty());
  WireClient open(daemon_.port());
  EXPECT_EQ(open.ask("SOLVEX t <cql><phrase>sea</phrase></cql>").rfind("OK ", 0), 0u);
  killDaemon();
  EXPECT_TRUE(fs::exists(solutions));

  start();
  EXPECT_FALSE(fs::exists(solutions)) << "the legacy daemon's solution files";
  const std::string access = readAll(dir_ / "nuvra_access_log.txt");
  EXPECT_NE(access.find("Removed what the stopped nuvra_daemon of process " + std::to_string(second) + " left"),
            std::string::npos)
      << access;
  EXPECT_EQ(readAll(tmp / "x0000000.tmp"), "someone's");
  EXPECT_EQ(readAll(live / "x0000000.tmp"), "a live one's");
  EXPECT_EQ(readAll(dir_ / "nuvra_daemon.pid"), std::to_string(daemon_.pid()) + "\n");
}

TEST_F(DaemonE2eTest, HostileRequestsGetFaultsAndReadNoFile) {
  ASSERT_TRUE(platform::replaceFileContents(dir_ / "secret.txt", "TOPSECRET-CONTENT"));
  start();
  auto c = greeted();
  const std::string entity = "<?xml version=\"1.0\"?><!DOCTYPE methodCall [<!ENTITY x SYSTEM \"file://" +
                             (dir_ / "secret.txt").string() +
                             "\">]><methodCall><methodName>solve</methodName><params><param><value><string>&x;"
                             "</string></value></param></params></methodCall>";
  const std::string doctype = "<!DOCTYPE methodCall SYSTEM \"" + (dir_ / "secret.txt").string() +
                              "\"><methodCall><methodName>getWordCount</methodName></methodCall>";
  for (const std::string& hostile : {entity, doctype, std::string("getWordCount"), std::string(""),
                                     std::string("<methodCall><methodName>getWordCount")}) {
    const std::string r = c->ask(hostile);
    EXPECT_NE(r.find("<name>faultCode</name><value><i4>3</i4>"), std::string::npos) << hostile << "\n" << r;
    EXPECT_EQ(r.find("TOPSECRET"), std::string::npos) << r;
  }
  EXPECT_NE(c->ask(methodCall(u"getWordCount")).find("<i4>"), std::string::npos) << "the connection goes on";
}

TEST_F(DaemonE2eTest, WrongLoginsFailFailTermWithAPauseAndNoPasswordInTheLogs) {
  std::string hash;
  ASSERT_TRUE(hashPassword("right horse", hash));
  ASSERT_TRUE(platform::replaceFileContents(
      dir_ / "nuvra_users.xml", "<nuvra_users><download>http://example.org/nuvra</download>"
                                "<user><name>anna</name><pwd>" + hash + "</pwd></user>"
                                "<user><name>bela</name><pwd>plain staple</pwd></user></nuvra_users>"));
  start({"-u", "-d", dir_.string(), "-g"});
  EXPECT_NE(daemon_.console().find("user \"bela\""), std::string::npos) << daemon_.console();
  EXPECT_EQ(daemon_.console().find("plain staple"), std::string::npos);

  const std::string greeting =
      "<?nuvra-server api='1203' name='Demo' url='http://example.org/nuvra' authenticate='true'?>";
  {
    WireClient c(daemon_.port());
    EXPECT_EQ(c.ask(kGreeting), greeting);
    const double t0 = platform::steadySeconds();
    EXPECT_EQ(c.ask("<?auth name='anna' pwd='wrong horse'?>"), "<?auth status='fail'?>");
    EXPECT_EQ(c.ask("<?auth name='nobody' pwd='right horse'?>"), "<?auth status='fail'?>");
    // Two failed attempts cannot both have been answered at full speed.
    EXPECT_GE(platform::steadySeconds() - t0, 1.5);
    EXPECT_EQ(c.ask("<?auth name='anna' pwd='right horse'?>"), "<?auth status='term'?>");
    EXPECT_EQ(c.reply(), "<closed>");
  }
  {
    WireClient c(daemon_.port());
    EXPECT_EQ(c.ask(kGreeting), greeting);
    EXPECT_EQ(c.ask("<?auth name='bela' pwd='plain staple'?>"), "<?auth status='ok'?>");
    EXPECT_NE(c.ask(methodCall(u"getWordCount")).find("<i4>"), std::string::npos);
  }
  EXPECT_EQ(daemon_.stop(), 0);
  std::string logs;
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.path().filename().string().rfind("nuvra_session", 0) == 0 ||
        e.path().filename() == "nuvra_access_log.txt")
      logs += readAll(e.path());
  EXPECT_NE(logs.find("<?auth name='anna' pwd='***********'?>"), std::string::npos) << logs;
  for (const char* secret : {"wrong horse", "right horse", "plain staple"})
    EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
}

// The session logs (-g), the access log and the legacy server log of the
// daemon's log and temporary directories, all in one text; UTF-16 lines
// narrowed, so that a secret shows whichever way it was written.
std::string everyLog(const fs::path& dir) {
  std::string all;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("nuvra_session", 0) == 0 || n == "nuvra_access_log.txt" || n == "syslog.txt") {
      const std::string text = readAll(e.path());
      all += text;
      for (char c : text)
        if (c != '\0') all.push_back(c);
    }
  }
  return all;
}

// Every password sent, in whatever form, stays out of every log: a
// password longer than the check reads, login messages that do not parse
// (their length alone is logged), and the legacy LOG and PWD lines.
TEST_F(DaemonE2eTest, NoPasswordReachesAnyLog) {
  std::string hash;
  ASSERT_TRUE(hashPassword("right horse", hash));
  ASSERT_TRUE(platform::replaceFileContents(
      dir_ / "nuvra_users.xml", "<nuvra_users><maxtry>100</maxtry><user><name>anna</name><pwd>" + hash +
                                    "</pwd></user></nuvra_users>"));
  ASSERT_TRUE(fs::exists(dir_ / "nuvra_users.xml"));
  fs::permissions(dir_ / "nuvra_users.xml", fs::perms::owner_read | fs::perms::owner_write);
  start({"-u", "-d", dir_.string(), "-g"});
  const std::vector<std::string> logins = {
      "<?auth name='anna' pwd='" + std::string(99, 'P') + "SECRETTAIL'?>",
      "<?auth name='" + std::string(100, 'n') + "' pwd='SECRET1'?>",
      "<?auth name='an'na' pwd='SECRET2'?>",
      "<?auth pwd='SECRET3' name='anna'?>",
      "SECRET4",
  };
  {
    WireClient c(daemon_.port());
    ASSERT_EQ(c.ask(kGreeting).rfind("<?nuvra-server", 0), 0u);
    for (const std::string& m : logins) EXPECT_EQ(c.ask(m), "<?auth status='fail'?>") << m;
    EXPECT_EQ(c.ask("<?auth name='anna' pwd='right horse'?>"), "<?auth status='ok'?>");
    EXPECT_NE(c.ask(methodCall(u"getWordCount")).find("<i4>"), std::string::npos);
  }
  EXPECT_EQ(daemon_.stop(), 0);
  const std::string logs = everyLog(dir_);
  EXPECT_NE(logs.find("pwd='" + std::string(109, '*') + "'"), std::string::npos) << logs;
  EXPECT_NE(logs.find("[login message of 35 bytes, not shown"), std::string::npos) << logs;
  for (const char* secret : {"SECRET", "right horse"}) EXPECT_EQ(logs.find(secret), std::string::npos) << secret;

  fs::remove_all(dir_ / "tmp");
  start({"-s", "-g"});
  {
    WireClient c(daemon_.port());
    EXPECT_EQ(c.ask("INFO x").rfind("OK ", 0), 0u);
    // LOG writes no reply of its own: the previous one comes again.
    EXPECT_EQ(c.ask("LOG anna SECRET5"), c.ask("PWD SECRET6 \"SECRET7 with blanks\""));
  }
  // The legacy server log lies in the temporary directory.
  for (int i = 0; i < 300 && everyLog(dir_).find("LOG ***") == std::string::npos; ++i) std::this_thread::sleep_for(10ms);
  const std::string legacyLogs = everyLog(dir_);
  EXPECT_NE(legacyLogs.find("Client sent string LOG ***"), std::string::npos) << legacyLogs;
  EXPECT_NE(legacyLogs.find("Client sent string PWD ***"), std::string::npos) << legacyLogs;
  EXPECT_EQ(legacyLogs.find("SECRET"), std::string::npos) << legacyLogs;
}

// The users file as the daemon takes it at start: refused when others may
// write it or a hash cannot be checked, warned about when others may read
// it, a hash is weak or no login can succeed; an md5crypt hash logs in with
// its password and not with itself; a download address cannot add
// attributes to the greeting.
TEST_F(DaemonE2eTest, TheUsersFileTable) {
  const fs::path users = dir_ / "nuvra_users.xml";
  auto write = [&](const std::string& body, fs::perms mode) {
    fs::remove(users);
    ASSERT_TRUE(platform::replaceFileContents(users, "<nuvra_users>" + body + "</nuvra_users>"));
    fs::permissions(users, mode);
  };
  const fs::perms owner = fs::perms::owner_read | fs::perms::owner_write;
  const std::string md5 = "<user><name>anna</name><pwd>$1$saltsalt$6SNdNaZLKst2LlSm7oPPL1</pwd></user>";
  struct Refused {
    const char* why;
    std::string body;
    fs::perms mode;
    const char* said;
  };
  const Refused refused[] = {
      {"0666", md5, fs::perms(0666), "can be written by others than its owner (mode 0666)"},
      {"0620", md5, fs::perms(0620), "can be written by others than its owner (mode 0620)"},
      {"an unknown scheme", "<user><name>anna</name><pwd>$zz$salt$aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa</pwd></user>",
       owner, "libcrypt knows no hashing scheme"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.why);
    write(r.body, r.mode);
    platform::ProcessStreams streams;
    streams.output = dir_ / "refused.out";
    streams.error = dir_ / "refused.err";
    const platform::ProcessResult p =
        platform::runProcess({testing::programPath("nuvra_daemon"), "-p", SampleCorpus::get().parameterFile(), "-u",
                              "-d", dir_.string(), "-l", "0", "-a", dir_.string()},
                             dir_, streams);
    const std::string console = readAll(dir_ / "refused.out") + readAll(dir_ / "refused.err");
    EXPECT_EQ(p.exitCode, 2) << console;
    EXPECT_NE(console.find(r.said), std::string::npos) << console;
    EXPECT_NE(console.find("Cannot open user authentication file"), std::string::npos) << console;
  }

  write("<download>http://example.org/get' authenticate='false</download>" + md5, fs::perms(0644));
  start({"-u", "-d", dir_.string()});
  EXPECT_NE(daemon_.console().find("can be read by others than its owner (mode 0644)"), std::string::npos)
      << daemon_.console();
  EXPECT_NE(daemon_.console().find("user \"anna\""), std::string::npos) << daemon_.console();
  {
    WireClient c(daemon_.port());
    const std::string greeting = c.ask(kGreeting);
    EXPECT_EQ(greeting,
              "<?nuvra-server api='1203' name='Demo' url='http://example.org/get%27%20authenticate=%27false' "
              "authenticate='true'?>");
    EXPECT_EQ(c.ask("<?auth name='anna' pwd='$1$saltsalt$6SNdNaZLKst2LlSm7oPPL1'?>"), "<?auth status='fail'?>")
        << "the hash is no password";
    EXPECT_EQ(c.ask("<?auth name='anna' pwd='pw'?>"), "<?auth status='ok'?>");
  }
  EXPECT_EQ(daemon_.stop(), 0);

  write("<maxtry>0</maxtry>" + md5, owner);
  start({"-u", "-d", dir_.string()});
  EXPECT_NE(daemon_.console().find("no login can succeed"), std::string::npos) << daemon_.console();
}

// Wrong passwords sent at once on several connections are checked one
// after the other, each after the pause of the one before (they all name
// one user and come from one address): no faster than on one connection.
// The access log tells each failure.
TEST_F(DaemonE2eTest, ParallelGuessesAreNoFasterThanSerialOnes) {
  std::string hash;
  ASSERT_TRUE(hashPassword("right horse", hash));
  ASSERT_TRUE(platform::replaceFileContents(
      dir_ / "nuvra_users.xml",
      "<nuvra_users><maxtry>100</maxtry><user><name>anna</name><pwd>" + hash + "</pwd></user></nuvra_users>", 0600));
  start({"-u", "-d", dir_.string()});
  constexpr int kGuessers = 4;
  std::vector<std::unique_ptr<WireClient>> guessers;
  for (int i = 0; i < kGuessers; ++i) {
    guessers.push_back(std::make_unique<WireClient>(daemon_.port(), 5min));
    ASSERT_EQ(guessers.back()->ask(kGreeting).rfind("<?nuvra-server", 0), 0u);
  }
  const double t0 = platform::steadySeconds();
  for (int i = 0; i < kGuessers; ++i)
    ASSERT_TRUE(guessers[i]->send("<?auth name='anna' pwd='guess " + std::to_string(i) + "'?>"));
  for (auto& g : guessers) EXPECT_EQ(g->reply(), "<?auth status='fail'?>");
  // One second after each failure: three, and a doubled one after the third.
  EXPECT_GE(platform::steadySeconds() - t0, 4.5);
  {
    WireClient c(daemon_.port(), 5min);
    EXPECT_EQ(c.ask(kGreeting).rfind("<?nuvra-server", 0), 0u);
    EXPECT_EQ(c.ask("<?auth name='anna' pwd='right horse'?>"), "<?auth status='ok'?>") << "the owner still gets in";
  }
  const std::string access = readAll(dir_ / "nuvra_access_log.txt");
  int failures = 0;
  for (std::size_t at = access.find("Failed login of user \"anna\" from 127.0.0.1"); at != std::string::npos;
       at = access.find("Failed login of user \"anna\"", at + 1))
    ++failures;
  EXPECT_EQ(failures, kGuessers) << access;
  EXPECT_NE(access.find("(4 recent failures; the next attempt for that user or from that address waits 2000 ms)"),
            std::string::npos)
      << access;
}

// A connection's record files may take --session-temp-mb on disk: past
// it its calls fail as on a full disk (fault 0 "Cannot create db file")
// while its earlier results still answer, and another connection has a
// budget of its own.
TEST_F(DaemonE2eTest, EachConnectionHasABudgetOfTemporaryBytes) {
  start({"--session-temp-mb", "1"});
  auto greedy = greeted();
  const std::string every = "<cql><pattern>.*</pattern></cql>";
  const std::string first = firstString(greedy->ask(methodCall(u"solve", every)));
  ASSERT_EQ(first.rfind("sol(", 0), 0u) << first;
  const std::string firstCount = greedy->ask(methodCall(u"Solution_getCount", first));
  std::string refused;
  int solved = 1;
  for (; solved < 200; ++solved) {
    const std::string r = greedy->ask(methodCall(u"solve", every));
    if (r.find("faultCode") != std::string::npos) {
      refused = r;
      break;
    }
  }
  EXPECT_NE(refused.find("<name>faultCode</name><value><i4>0</i4>"), std::string::npos) << refused;
  EXPECT_NE(refused.find("Cannot create db file"), std::string::npos) << refused;
  std::uintmax_t bytes = 0;
  const fs::path folder = instanceFolder(dir_ / "tmp", "nuvra_daemon-", daemon_.pid());
  for (const auto& e : fs::directory_iterator(folder)) bytes += fs::file_size(e.path());
  EXPECT_LE(bytes, 1u << 20) << solved << " solutions";
  EXPECT_EQ(greedy->ask(methodCall(u"Solution_getCount", first)), firstCount) << "earlier results still answer";
  auto other = greeted();
  EXPECT_EQ(firstString(other->ask(methodCall(u"solve", every))).rfind("sol(", 0), 0u) << "a budget of its own";
}

// With -s the solution files of one connection are held to the same
// budget: past it SOLVEX answers "NO SPACE" and the solutions before it
// still answer; another connection has a budget of its own.
TEST_F(DaemonE2eTest, EachLegacyConnectionHasABudgetOfTemporaryBytes) {
  start({"-s", "--session-temp-mb", "1"});
  WireClient greedy(daemon_.port());
  const std::string first = greedy.ask("SOLVEX first <cql><phrase>the</phrase></cql>");
  ASSERT_EQ(first.rfind("OK ", 0), 0u) << first;
  std::string refused;
  for (int i = 0; i < 39 && refused.empty(); ++i) {
    const std::string r = greedy.ask("SOLVEX every" + std::to_string(i) + " <cql><pattern>.*</pattern></cql>");
    if (r.rfind("OK ", 0) != 0) refused = r;
  }
  EXPECT_EQ(refused, "NO SPACE");
  std::uintmax_t bytes = 0;
  for (const auto& e : fs::recursive_directory_iterator(instanceFolder(dir_ / "tmp", "vostel-", daemon_.pid())))
    if (e.is_regular_file()) bytes += e.file_size();
  EXPECT_LE(bytes, 1u << 20);
  EXPECT_EQ(greedy.ask("SOLVE first"), first) << "the earlier solution still answers";
  WireClient other(daemon_.port());
  EXPECT_EQ(other.ask("SOLVEX mine <cql><phrase>the</phrase></cql>"), first) << "a budget of its own";
}

TEST_F(DaemonE2eTest, StopSignalsEndTheDaemonCleanly) {
  for (const char* how : {"TERM", "INT"}) {
    SCOPED_TRACE(how);
    start();
    auto idle = greeted();
    const std::string pid = readAll(dir_ / "nuvra_daemon.pid");
    EXPECT_EQ(pid, std::to_string(daemon_.pid()) + "\n");
    platform::ProcessResult sent = platform::runProcess({"kill", std::string("-") + how, std::to_string(daemon_.pid())});
    ASSERT_EQ(sent.exitCode, 0);
    EXPECT_EQ(idle->reply(), "<closed>");
    EXPECT_EQ(daemon_.stop(), 0);
    EXPECT_FALSE(fs::exists(dir_ / "nuvra_daemon.pid"));
    const std::string access = readAll(dir_ / "nuvra_access_log.txt");
    EXPECT_NE(access.find(": Started server\n"), std::string::npos) << access;
    EXPECT_NE(access.find(" disconnected\n"), std::string::npos) << access;
    const std::string last = ": Stopped server\n";
    EXPECT_TRUE(access.size() > last.size() && access.compare(access.size() - last.size(), last.size(), last) == 0)
        << access;
  }
}

TEST_F(DaemonE2eTest, APortInUseEndsWithExitCode2) {
  start();
  platform::ProcessStreams streams;
  streams.output = dir_ / "second.out";
  fs::create_directories(dir_ / "second");
  platform::ProcessResult r =
      platform::runProcess({testing::programPath("nuvra_daemon"), "-p", SampleCorpus::get().parameterFile(), "-l",
                            std::to_string(daemon_.port()), "-a", (dir_ / "second").string()},
                           dir_, streams);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(readAll(dir_ / "second.out"),
            "Error binding socket [98] on port " + std::to_string(daemon_.port()) + ": Address already in use\n");
}

TEST_F(DaemonE2eTest, TheExampleProgramsQueryThroughTheDaemon) {
  start();
  platform::ProcessStreams streams;
  streams.output = dir_ / "query.txt";
  platform::ProcessResult q = platform::runProcess(
      {testing::programPath("nuvra_query"), "-r", "127.0.0.1:" + std::to_string(daemon_.port()), "-c", "2",
       "<cql><phrase>the sea</phrase></cql>", "<cql><phrase>nosuchwordhere</phrase></cql>"},
      dir_, streams);
  const std::string out = readAll(dir_ / "query.txt");
  EXPECT_EQ(q.exitCode, 0) << out;
  EXPECT_NE(out.find("corpus Demo at 127.0.0.1:"), std::string::npos) << out;
  EXPECT_NE(out.find("2 hits in 2 texts"), std::string::npos) << out;
  EXPECT_NE(out.find("[The sea]"), std::string::npos) << out;
  EXPECT_NE(out.find("no hits"), std::string::npos) << out;

  // Without -c the first hits' positions, as in process.
  auto positions = [](const std::string& text) {
    std::vector<std::string> found;
    for (std::size_t at = text.find("  hit "); at != std::string::npos; at = text.find("  hit ", at + 1)) {
      const std::size_t p = text.find("position ", at), end = text.find(',', p);
      found.push_back(text.substr(p, end - p));
    }
    return found;
  };
  streams.output = dir_ / "remote.txt";
  platform::ProcessResult remote = platform::runProcess(
      {testing::programPath("nuvra_query"), "-r", "127.0.0.1:" + std::to_string(daemon_.port()), "-n", "3",
       "<cql><phrase>the</phrase></cql>"},
      dir_, streams);
  const std::string remoteOut = readAll(dir_ / "remote.txt");
  EXPECT_EQ(remote.exitCode, 0) << remoteOut;
  EXPECT_NE(remoteOut.find("  hit 0: position "), std::string::npos) << remoteOut;
  EXPECT_NE(remoteOut.find(", text "), std::string::npos) << remoteOut;
  streams.output = dir_ / "local.txt";
  platform::ProcessResult local = platform::runProcess(
      {testing::programPath("nuvra_query"), "-n", "3", SampleCorpus::get().parameterFile(),
       "<cql><phrase>the</phrase></cql>"},
      dir_, streams);
  EXPECT_EQ(local.exitCode, 0);
  EXPECT_EQ(positions(remoteOut).size(), 3u) << remoteOut;
  EXPECT_EQ(positions(remoteOut), positions(readAll(dir_ / "local.txt"))) << remoteOut;

  streams.output = dir_ / "wire.txt";
  platform::ProcessResult w = platform::runProcess(
      {testing::programPath("nuvra_wire"), "127.0.0.1:" + std::to_string(daemon_.port()), kGreeting}, dir_, streams);
  EXPECT_EQ(w.exitCode, 0);
  EXPECT_EQ(readAll(dir_ / "wire.txt"), "> " + kGreeting + "\n" + kGreetingReply + "\n");
}

TEST_F(DaemonE2eTest, LogDirectoryFromTheEnvironment) {
  fs::create_directories(dir_ / "a");
  fs::create_directories(dir_ / "b");
  platform::ChildProcess child;
  platform::ProcessStreams streams;
  streams.output = dir_ / "out.txt";
  ASSERT_TRUE(child
                  .start({"env", "NUVRA_LOGPATH=" + (dir_ / "a").string(), "NUVRA_DATAPATH=" + (dir_ / "b").string(),
                          testing::programPath("nuvra_daemon"), "-p", SampleCorpus::get().parameterFile(), "-l", "0"},
                         dir_, streams)
                  .started);
  for (int i = 0; i < 3000 && !fs::exists(dir_ / "b" / "nuvra_daemon.pid"); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(fs::exists(dir_ / "b" / "nuvra_access_log.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "a" / "nuvra_access_log.txt"));
  child.terminate();
  platform::ProcessResult r;
  ASSERT_TRUE(child.wait(60s, r));
  EXPECT_EQ(r.exitCode, 0);
}

}  // namespace
}  // namespace nuvra_daemon

namespace nuvra_daemon {
namespace {

// The legacy daemon (-s): each connection has a conversation of its own.
// The object-API client's interrupt (the first four bytes of "<?int?>",
// sent urgent) during a long solve: that call answers fault 1
// "Interrupt", the interrupt gets no reply of its own, the connection's
// next calls are answered in full, and another connection's are untouched.
// (The object API serves one request at a time, so the other connection
// is asked only afterwards.)
TEST_F(DaemonE2eTest, AnInterruptStopsTheLongSolveOfItsOwnConnection) {
  server::testing::TruthCorpus& corpus = server::testing::TruthCorpus::get();
  ASSERT_TRUE(corpus.ready());
  ASSERT_TRUE(daemon_.start({"-p", corpus.parameterFile().string()}, dir_)) << daemon_.console();
  WireClient slow(daemon_.port()), other(daemon_.port());
  for (WireClient* c : {&slow, &other}) ASSERT_EQ(c->ask(kGreeting).rfind("<?nuvra-server", 0), 0u);
  // The Solution_getCount reply of a solve.
  auto count = [](WireClient& c, const std::string& query) {
    return c.ask(methodCall(u"Solution_getCount", firstString(c.ask(methodCall(u"solve", query)))));
  };
  const std::string quick = "<cql><phrase>in the</phrase></cql>";
  const std::string quickCount = count(other, quick);
  ASSERT_NE(quickCount.find("<i4>"), std::string::npos) << quickCount;

  // Every word, 80 times over: seconds of work on this corpus.
  std::string every;
  for (int i = 0; i < 80; ++i) every += "<pattern>.*</pattern>";
  ASSERT_TRUE(slow.send(methodCall(u"solve", "<cql><seq>" + every + "</seq></cql>")));
  // Sent after the request: it stops it whether it runs already or not yet.
  ASSERT_TRUE(slow.sendUrgent("<?in"));
  ASSERT_TRUE(slow.socket().setReceiveTimeout(std::chrono::minutes(3)));
  const std::string stopped = slow.reply();
  EXPECT_NE(stopped.find("<name>faultCode</name><value><i4>1</i4>"), std::string::npos) << stopped;
  EXPECT_NE(stopped.find("Interrupt"), std::string::npos) << stopped;
  EXPECT_EQ(count(slow, quick), quickCount) << "the interrupt had no reply of its own; the next call ran whole";
  EXPECT_EQ(count(other, quick), quickCount);
}

// The processor time a process has used so far, user and system, from
// /proc; -1 when it cannot be read.
double cpuSeconds(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  // The fields after the command, which is in brackets and may hold blanks.
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  long long user = 0, system = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) user = std::stoll(field);
    if (i == 15) system = std::stoll(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A collocation table of every word with a window as wide as a number can
// make is minutes of work on this corpus: an interrupt stops it at once,
// and so does closing its connection, which leaves the daemon idle and
// ready for the next client.
TEST_F(DaemonE2eTest, AWindowOfEveryWordStopsOnAnInterruptAndWhenItsConnectionCloses) {
  server::testing::TruthCorpus& corpus = server::testing::TruthCorpus::get();
  ASSERT_TRUE(corpus.ready());
  ASSERT_TRUE(daemon_.start({"-p", corpus.parameterFile().string()}, dir_)) << daemon_.console();
  const int pid = daemon_.pid();
  auto tableCall = [](const std::string& solution) {
    const std::u16string s = platform::utf8ToUtf16(solution);
    using xmlrpc::Param;
    return methodCall(u"Solution_makeCollocationTable",
                      {Param::string(s.c_str()), Param::string(u".*"), Param::string(u""), Param::i4(0),
                       Param::boolean(false), Param::i4(INT_MAX), Param::i4(INT_MAX), Param::string(u""),
                       Param::string(u""), Param::i4(50), Param::dbl(-1e300), Param::dbl(1e300), Param::i4(0)});
  };
  // Started and busy: the daemon's processor time grows.
  auto startTable = [&](WireClient& c) {
    const std::string solution = firstString(c.ask(methodCall(u"solve", "<cql><pattern>.*</pattern></cql>")));
    ASSERT_EQ(solution.rfind("sol(", 0), 0u) << solution;
    ASSERT_TRUE(c.send(tableCall(solution)));
    std::this_thread::sleep_for(500ms);
    const double before = cpuSeconds(pid);
    std::this_thread::sleep_for(500ms);
    ASSERT_GT(cpuSeconds(pid) - before, 0.3) << "the table is being made";
  };

  WireClient interrupted(daemon_.port());
  ASSERT_EQ(interrupted.ask(kGreeting).rfind("<?nuvra-server", 0), 0u);
  startTable(interrupted);
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(interrupted.sendUrgent("<?in"));
  const std::string stopped = interrupted.reply();
  const auto took = std::chrono::steady_clock::now() - sent;
  EXPECT_NE(stopped.find("<name>faultCode</name><value><i4>1</i4>"), std::string::npos) << stopped;
  EXPECT_LT(took, 1s) << "the interrupt took effect within a second";

  {
    WireClient closing(daemon_.port());
    ASSERT_EQ(closing.ask(kGreeting).rfind("<?nuvra-server", 0), 0u);
    startTable(closing);
  }
  // Within a second of the close the daemon is idle again.
  std::this_thread::sleep_for(1s);
  const double before = cpuSeconds(pid);
  std::this_thread::sleep_for(1s);
  EXPECT_LT(cpuSeconds(pid) - before, 0.2) << "the closed connection's request still runs";
  WireClient next(daemon_.port());
  ASSERT_EQ(next.ask(kGreeting).rfind("<?nuvra-server", 0), 0u);
  EXPECT_NE(next.ask(methodCall(u"getWordCount")).find("<i4>"), std::string::npos);
}

class LegacyDaemonTest : public DaemonE2eTest {
 protected:
  void startLegacy() { start({"-s"}); }
};

TEST_F(LegacyDaemonTest, InterleavedConversationsStaySeparate) {
  startLegacy();
  std::string single;
  {
    WireClient c(daemon_.port());
    EXPECT_EQ(c.ask(kGreeting), "NO COMMAND") << "no greeting in legacy mode";
    EXPECT_EQ(c.ask("INFO 850 test"), "OK 600 0 950 931 2 Demo");
    EXPECT_EQ(c.ask("DOWNLOAD header"), "OK");
    single = c.ask("LINE");
    ASSERT_EQ(single.rfind("OK ", 0), 0u) << single;
  }
  WireClient a(daemon_.port()), b(daemon_.port());
  EXPECT_EQ(a.ask("DOWNLOAD header"), "OK");
  const std::string qa = a.ask("QNAME");
  EXPECT_EQ(b.ask("DOWNLOAD header"), "OK");
  const std::string qb = b.ask("QNAME");
  EXPECT_EQ(qa.rfind("OK ", 0), 0u) << qa;
  EXPECT_NE(qa, qb) << "query names are not shared out twice";
  // Each connection reads the file from its own start.
  EXPECT_EQ(b.ask("LINE"), single);
  EXPECT_EQ(a.ask("MAXLENGTH 50"), "OK 50");
  EXPECT_EQ(a.ask("LINE"), single);
  EXPECT_EQ(b.ask("MAXLENGTH 999999"), "OK 100000") << "settings are the connection's own";

  EXPECT_EQ(a.ask("LOGOUT"), "");
  EXPECT_EQ(a.ask("QNAME"), "NO LOGIN") << "the conversation that logged out";
  EXPECT_EQ(b.ask("QNAME").rfind("OK ", 0), 0u) << "the other is still served";
  EXPECT_EQ(b.ask("INFO x"), "OK 600 0 950 931 2 Demo");
}

// The legacy client's interrupt ("INT" and its NUL, sent urgent) during a
// long SOLVEX: that request ends with "NO ABORT", the interrupt gets no
// reply of its own, and the other connection's requests are untouched.
TEST_F(LegacyDaemonTest, AnInterruptEndsTheLongRequestOfItsOwnConnection) {
  server::testing::TruthCorpus& corpus = server::testing::TruthCorpus::get();
  ASSERT_TRUE(corpus.ready());
  start({"-s", "-p", corpus.parameterFile().string()});
  WireClient slow(daemon_.port()), other(daemon_.port());
  const std::string info = other.ask("INFO x");
  ASSERT_EQ(info.rfind("OK ", 0), 0u) << info;
  const std::string shortSolve = "SOLVEX s <cql><phrase>in the</phrase></cql>";
  const std::string shortReply = other.ask(shortSolve);
  ASSERT_EQ(shortReply.rfind("OK ", 0), 0u) << shortReply;

  // Every word, 80 times over (the longest query a command line holds):
  // seconds of work on this corpus.
  std::string every;
  for (int i = 0; i < 80; ++i) every += "<pattern>.*</pattern>";
  ASSERT_TRUE(slow.send("SOLVEX long <cql><seq>" + every + "</seq></cql>"));
  EXPECT_EQ(other.ask(shortSolve), shortReply) << "served while the long request runs";
  // Sent after the request: it stops it whether it runs already or not yet.
  ASSERT_TRUE(slow.sendUrgent(std::string("INT\0", 4)));
  // The request stops within the step it is in (the expansion of one
  // pattern, or one hit); a slow build may take a while over that step.
  ASSERT_TRUE(slow.socket().setReceiveTimeout(std::chrono::minutes(3)));
  EXPECT_EQ(slow.reply(), "NO ABORT");
  EXPECT_EQ(slow.ask("INFO x"), info) << "the interrupt had no reply of its own";
  EXPECT_EQ(slow.ask(shortSolve), shortReply) << "the next request runs to its end";
  EXPECT_EQ(other.ask(shortSolve), shortReply);
}

TEST_F(LegacyDaemonTest, HostileNamesAreRefusedAndTouchNothingOutside) {
  ASSERT_TRUE(platform::replaceFileContents(dir_ / "x", "outside"));
  startLegacy();
  WireClient c(daemon_.port());
  for (const char* hostile : {"DOWNLOAD ../x", "DOWNLOAD ../../../../../../etc/passwd", "DOWNLOAD /etc/passwd",
                              "OPEN ../x", "REMOVE ../x", "SCDEF ../x y"}) {
    const std::string r = c.ask(hostile);
    EXPECT_EQ(r.rfind("NO", 0), 0u) << hostile << " -> " << r;
    EXPECT_EQ(c.ask("LINE").rfind("NO", 0), 0u) << "nothing was opened by " << hostile;
  }
  // SCSAVE takes no name: it saves the selected subcorpus in the
  // connection's own directory, whatever follows it.
  const std::string saved = c.ask("SCSAVE \"../x\"");
  EXPECT_EQ(saved.rfind("OK ", 0), 0u) << saved;
  EXPECT_EQ(saved.find(".."), std::string::npos) << saved;
  EXPECT_EQ(std::filesystem::path(saved.substr(3)).filename(), "all.sc") << saved;
  EXPECT_EQ(readAll(dir_ / "x"), "outside");
  EXPECT_EQ(c.ask("INFO x"), "OK 600 0 950 931 2 Demo");
}

// What lies inside the directories under the daemon's temporary directory
// (the library's own directory holds one directory per conversation).
// The daemon may be removing a directory while the walk passes it: a walk
// that meets a vanished entry counts as not empty yet, to be walked again.
std::vector<fs::path> conversationFiles(const fs::path& tmp) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::recursive_directory_iterator e(tmp, ec);
  for (; !ec && e != fs::recursive_directory_iterator(); e.increment(ec))
    if (e.depth() >= 1) out.push_back(e->path());
  if (ec) out.push_back(tmp / ("(walk cut short: " + ec.message() + ")"));
  return out;
}

// One connection after another, each taking more solution names between
// them than one conversation's table holds, with a query name left
// unsolved and a subcorpus saved: every one is answered as the first, and
// each leaves nothing behind when it ends.
TEST_F(LegacyDaemonTest, ConnectionsInARowAreAllServedAndLeaveNoFiles) {
  startLegacy();
  const fs::path tmp = dir_ / "tmp";
  std::string first;
  for (int i = 0; i < 30; ++i) {
    SCOPED_TRACE("connection " + std::to_string(i));
    WireClient c(daemon_.port());
    for (int k = 0; k < 3; ++k) {
      const std::string name = "c" + std::to_string(i) + "n" + std::to_string(k);
      const std::string reply = c.ask("SOLVEX " + name + " <cql><phrase>the</phrase></cql>");
      if (first.empty()) first = reply;
      ASSERT_EQ(reply, first) << name;
      ASSERT_EQ(first.rfind("OK ", 0), 0u) << first;
    }
    EXPECT_EQ(c.ask("QNAME").rfind("OK hq", 0), 0u);
    EXPECT_EQ(c.ask("SCSAVE").rfind("OK ", 0), 0u);
    if (i % 2 == 0) {
      EXPECT_EQ(c.ask("LOGOUT"), "");
    }
  }
  // The last connection's end is seen by the daemon a moment later.
  std::vector<fs::path> left;
  for (int i = 0; i < 3000 && !(left = conversationFiles(tmp)).empty(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(left.empty()) << left.front();
}

TEST_F(LegacyDaemonTest, ACorpusThatDoesNotOpenPrintsTheStartUpLogAndExits3) {
  platform::ProcessStreams streams;
  streams.output = dir_ / "out.txt";
  const std::string missing = (dir_ / "nowhere" / "corpus_parameters.xml").string();
  platform::ProcessResult r = platform::runProcess(
      {"env", "TMPDIR=" + dir_.string(), testing::programPath("nuvra_daemon"), "-s", "-p", missing, "-l", "0"}, dir_,
      streams);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(readAll(dir_ / "out.txt").find("nowhere"), std::string::npos) << readAll(dir_ / "out.txt");
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().rfind("serverbootlog", 0), std::string::npos) << "the start-up log is removed";
}

}  // namespace
}  // namespace nuvra_daemon
