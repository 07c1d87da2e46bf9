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
