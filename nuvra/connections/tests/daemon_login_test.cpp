// End to end: CTransport under the proxy library against the real
// nuvra_daemon on loopback, with and without logins: the greeting, the
// login loop with a wrong and then the right password, refusals, and
// object-API calls carried afterwards.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "nuvra/connections/tests/support/recording_ui.h"
#include "nuvra/connections/transport.h"
#include "nuvra_daemon/tests/support/daemon_process.h"
#include "platform/file.h"
#include "platform/system.h"
#include "platform/text.h"
#include "server/include/nuvro.h"
#include "server/tests/support/sample_corpus.h"
#include "server/tests/test_support.h"

namespace {

namespace api = NUVRO_NAMESPACE;
using connections::testing::RecordingUi;
using server::testing::RecordingMonitor;
using server::testing::SampleCorpus;
using server::testing::ScratchDir;

class DaemonLoginTest : public ::testing::Test {
 protected:
  // A users file with the user anna and her password, made by nuvra-passwd.
  void MakeUsers(const std::filesystem::path& dir) {
    ASSERT_TRUE(platform::replaceFileContents(dir / "password.txt", "right one\n"));
    platform::ProcessStreams streams;
    streams.input = dir / "password.txt";
    streams.output = dir / "passwd.out";
    streams.error = dir / "passwd.err";
    platform::ProcessResult r = platform::runProcess(
        {nuvra_daemon::testing::programPath("nuvra-passwd"), "-d", dir.string(), "anna"}, dir, streams);
    ASSERT_TRUE(r.started && r.exitCode == 0) << r.error;
  }

  // The daemon over the sample corpus with logins from a users file in dir.
  void StartWithLogins(nuvra_daemon::testing::DaemonProcess& daemon, const ScratchDir& dir) {
    const SampleCorpus& corpus = SampleCorpus::get();
    ASSERT_TRUE(corpus.indexed());
    MakeUsers(dir.path());
    ASSERT_TRUE(daemon.start({"-p", corpus.parameterFile(), "-u", "-d", dir.path().string()}, dir.path()))
        << daemon.console();
  }

  // A proxy over a CTransport to the daemon, or null (the monitor says why).
  std::unique_ptr<api::CNuvroInterface> Open(CTransport& transport, RecordingMonitor& monitor) {
    return std::unique_ptr<api::CNuvroInterface>(api::CNuvroProxyImplementation::getCustomServer(&transport, &monitor));
  }

  RecordingUi ui_;
};

TEST_F(DaemonLoginTest, ALoginWithAWrongThenTheRightPasswordOpensTheCorpus) {
  ScratchDir dir;
  nuvra_daemon::testing::DaemonProcess daemon;
  ASSERT_NO_FATAL_FAILURE(StartWithLogins(daemon, dir));

  ui_.logins = {{"anna", "wrong"}, {"anna", "right one"}};
  CTransport transport("127.0.0.1", daemon.port(), ui_, nullptr);
  RecordingMonitor monitor;
  {
    std::unique_ptr<api::CNuvroInterface> proxy = Open(transport, monitor);
    ASSERT_NE(proxy, nullptr) << monitor.all8();
    EXPECT_EQ(ui_.loginLabels, (std::vector<std::string>{"Nuvra server Demo", "Nuvra server Demo"}));
    EXPECT_EQ(platform::utf16ToUtf8(proxy->getCorpusName()), "Demo");
    EXPECT_GT(proxy->getWordCount(), 0);
  }
  // No client-side text holds the password.
  for (const auto& m : ui_.messages) EXPECT_EQ(m.text.find("right one"), std::string::npos);
}

TEST_F(DaemonLoginTest, RefusedAndCancelledLoginsFailTheConnection) {
  ScratchDir dir;
  nuvra_daemon::testing::DaemonProcess daemon;
  ASSERT_NO_FATAL_FAILURE(StartWithLogins(daemon, dir));
  {
    // The default attempt limit is 3: two failures, then "term".
    ui_.logins = {{"anna", "a"}, {"anna", "b"}, {"anna", "c"}, {"anna", "right one"}};
    CTransport transport("127.0.0.1", daemon.port(), ui_, nullptr);
    RecordingMonitor monitor;
    EXPECT_EQ(Open(transport, monitor), nullptr);
    EXPECT_EQ(monitor.all8(), "Login failed");
    EXPECT_EQ(ui_.logins.size(), 1u) << "the daemon ended the attempts";
  }
  {
    ui_.logins.clear();
    CTransport transport("127.0.0.1", daemon.port(), ui_, nullptr);
    RecordingMonitor monitor;
    EXPECT_EQ(Open(transport, monitor), nullptr);
    EXPECT_EQ(monitor.all8(), "Login failed");
  }
}

// Users and passwords with the characters that an attribute value between
// apostrophes must escape, blanks and letters beyond ASCII log in on every
// road that logs in: the client's transport, the proxy library's own
// (getRemoteServer with a user), nuvra_query -r -U with the password in
// NUVRA_PASSWORD and nuvra_test -u -U with it typed on standard input. A
// wrong password is refused on each (for the last login: the daemon waits
// a second before each refusal).
TEST_F(DaemonLoginTest, PasswordsOfEveryKindLogInOnEveryRoad) {
  struct Login {
    std::string user, password;
  };
  const Login logins[] = {
      {"anna", "it's"},
      {"bela", "say \"hi\""},
      {"cili", "a<b>c</b>"},
      {"dora", "fish & chips &amp; &#39;"},
      {"emil", "  blanks  in it "},
      {"O'Neil & S\xC3\xB6hne", "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 \xCE\xB5\xCE\xBB \xE6\x97\xA5 \xF0\x9F\x98\x80"},
  };
  const SampleCorpus& corpus = SampleCorpus::get();
  ASSERT_TRUE(corpus.indexed());
  ScratchDir dir;
  for (const Login& l : logins) {
    ASSERT_TRUE(platform::replaceFileContents(dir.path() / "password.txt", l.password + "\n"));
    platform::ProcessStreams streams;
    streams.input = dir.path() / "password.txt";
    streams.output = dir.path() / "passwd.out";
    streams.error = dir.path() / "passwd.err";
    const platform::ProcessResult r = platform::runProcess(
        {nuvra_daemon::testing::programPath("nuvra-passwd"), "-d", dir.path().string(), l.user}, dir.path(), streams);
    ASSERT_TRUE(r.started && r.exitCode == 0) << r.error << nuvra_daemon::testing::fileText(streams.error);
  }
  nuvra_daemon::testing::DaemonProcess daemon;
  ASSERT_TRUE(daemon.start({"-p", corpus.parameterFile(), "-u", "-d", dir.path().string()}, dir.path()))
      << daemon.console();
  const std::string port = std::to_string(daemon.port());
  ASSERT_TRUE(platform::replaceFileContents(
      dir.path() / "script.xml",
      "<tests><test id=\"1\"><query>&lt;cql>&lt;phrase>sea&lt;/phrase>&lt;/cql></query></test></tests>\n"));

  // A program run with NUVRA_PASSWORD (when given) and stdin from a file.
  auto run = [&](std::vector<std::string> argv, const std::string* environment, const std::string& typed) {
    if (environment != nullptr) argv.insert(argv.begin(), {"env", "NUVRA_PASSWORD=" + *environment});
    else argv.insert(argv.begin(), {"env", "-u", "NUVRA_PASSWORD"});
    EXPECT_TRUE(platform::replaceFileContents(dir.path() / "typed.txt", typed));
    platform::ProcessStreams streams;
    streams.input = dir.path() / "typed.txt";
    streams.output = dir.path() / "run.out";
    streams.error = dir.path() / "run.err";
    const platform::ProcessResult r = platform::runProcess(argv, dir.path(), streams);
    std::string out, err;
    (void)platform::readWholeFile(streams.output, out);
    (void)platform::readWholeFile(streams.error, err);
    return std::make_pair(r.started ? r.exitCode : -1, out + err);
  };
  const std::string query = "<cql><phrase>sea</phrase></cql>";
  for (const Login& l : logins) {
    SCOPED_TRACE(l.user);
    const std::string wrong = l.password + "x";
    const bool refusals = &l == &logins[std::size(logins) - 1];
    {
      ui_.logins = {{l.user, l.password}};
      CTransport transport("127.0.0.1", daemon.port(), ui_, nullptr);
      RecordingMonitor monitor;
      std::unique_ptr<api::CNuvroInterface> proxy = Open(transport, monitor);
      ASSERT_NE(proxy, nullptr) << monitor.all8();
      EXPECT_EQ(platform::utf16ToUtf8(proxy->getCorpusName()), "Demo");
    }
    for (const std::string* password : {&l.password, &wrong}) {
      if (password == &wrong && !refusals) continue;
      RecordingMonitor monitor;
      std::unique_ptr<api::CNuvroInterface> proxy(api::CNuvroProxyImplementation::getRemoteServer(
          "127.0.0.1", daemon.port(), &monitor, l.user.c_str(), password->c_str()));
      if (password == &l.password) {
        ASSERT_NE(proxy, nullptr) << monitor.all8();
        EXPECT_GT(proxy->getWordCount(), 0);
      } else {
        EXPECT_EQ(proxy, nullptr);
        EXPECT_EQ(monitor.all8(), "Login failed");
      }
    }
    const std::vector<std::string> queryArgs = {nuvra_daemon::testing::programPath("nuvra_query"), "-r",
                                                "127.0.0.1:" + port, "-U", l.user, query};
    const auto queried = run(queryArgs, &l.password, "");
    EXPECT_EQ(queried.first, 0) << queried.second;
    EXPECT_NE(queried.second.find("corpus Demo at 127.0.0.1:" + port), std::string::npos) << queried.second;
    if (refusals) {
      const auto refused = run(queryArgs, &wrong, "");
      EXPECT_EQ(refused.first, 2) << refused.second;
      EXPECT_NE(refused.second.find("Login failed"), std::string::npos) << refused.second;
      EXPECT_EQ(refused.second.find(wrong), std::string::npos) << "the password is never shown";
    }
    const std::vector<std::string> testArgs = {nuvra_daemon::testing::programPath("nuvra_test"), "-u", "127.0.0.1",
                                               "-l", port, "-U", l.user, "-s", (dir.path() / "script.xml").string(),
                                               "-c"};
    const auto recorded = run(testArgs, nullptr, l.password + "\n");
    EXPECT_EQ(recorded.first, 0) << recorded.second;
    if (refusals) {
      const auto notRecorded = run(testArgs, nullptr, wrong + "\n");
      EXPECT_NE(notRecorded.first, 0) << notRecorded.second;
      EXPECT_NE(notRecorded.second.find("Login failed"), std::string::npos) << notRecorded.second;
    }
  }
  // Without a user the command-line clients say what the daemon wants.
  const auto anonymous = run({nuvra_daemon::testing::programPath("nuvra_query"), "-r", "127.0.0.1:" + port, query},
                             nullptr, "");
  EXPECT_EQ(anonymous.first, 2);
  EXPECT_NE(anonymous.second.find("Login required by the server"), std::string::npos) << anonymous.second;
}

TEST_F(DaemonLoginTest, WithoutLoginsTheTransportConnectsAtOnce) {
  const SampleCorpus& corpus = SampleCorpus::get();
  ASSERT_TRUE(corpus.indexed());
  ScratchDir dir;
  nuvra_daemon::testing::DaemonProcess daemon;
  ASSERT_TRUE(daemon.start({"-p", corpus.parameterFile()}, dir.path())) << daemon.console();
  CTransport transport("127.0.0.1", daemon.port(), ui_, nullptr);
  EXPECT_FALSE(transport.Connect());
  EXPECT_TRUE(ui_.loginLabels.empty());
  transport.Close();
  RecordingMonitor monitor;
  std::unique_ptr<api::CNuvroInterface> proxy = Open(transport, monitor);
  ASSERT_NE(proxy, nullptr) << monitor.all8();
  EXPECT_EQ(platform::utf16ToUtf8(proxy->getCorpusName()), "Demo");
}

}  // namespace
