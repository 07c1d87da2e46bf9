// End to end: one scripted conversation of the client with the sample
// corpus (solve, hits, look-ups, forms, collocation, thinning, subcorpora,
// class counts, header lines) through CLocalServer over the real legacy
// library in process, and through CRemoteServer to the real nuvra_daemon
// in legacy mode on loopback; both roads must give the same transcript.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nuvra/connections/client_context.h"
#include "nuvra/connections/legacy_library.h"
#include "nuvra/connections/local_server.h"
#include "nuvra/connections/remote_server.h"
#include "nuvra/connections/server_list.h"
#include "nuvra/connections/tests/support/conversation.h"
#include "nuvra/connections/tests/support/recording_ui.h"
#include "platform/file.h"
#include "nuvra_daemon/tests/support/daemon_process.h"
#include "platform/format.h"
#include "platform/text.h"
#include "server/tests/support/sample_corpus.h"
#include "server/tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using connections::testing::Converse;
using connections::testing::RecordingUi;
using server::testing::SampleCorpus;
using server::testing::ScratchDir;

// Rows the legacy library answers today, and what they must hold.
void ExpectAnsweredRows(const std::vector<std::string>& t) {
  auto has = [&](const std::string& line) { return std::find(t.begin(), t.end(), line) != t.end(); };
  EXPECT_EQ(t.front().rfind("info: Demo server 950 client 931 fifth ", 0), 0u) << t.front();
  EXPECT_NE(t.front().find(" web []"), std::string::npos) << "the legacy library has no web address";
  EXPECT_TRUE(has("schemes: null selected null"));
  EXPECT_TRUE(has("header: ver 100")) << "a fresh copy keeps its version line";
  EXPECT_TRUE(has("header: tax genre Kind of writing"));
  EXPECT_TRUE(has("header: tax period Century of writing"));
  EXPECT_TRUE(has("query name: given"));
  // The legacy language solved: "the sea" in the letter's body and in the
  // verse, and the existing solution counted again.
  EXPECT_TRUE(has("solve phrase: OK 2 2"));
  EXPECT_TRUE(has("solve this: OK 2 2"));
  EXPECT_TRUE(has("hit 0 text: 3"));
  EXPECT_TRUE(has("hit 1 text: 7"));
  auto starts = [&](const std::string& prefix) {
    return std::any_of(t.begin(), t.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  };
  EXPECT_TRUE(starts("hit 0: 3 1.3 942 7 en <head>Letter to a cousin in Rouen</head>"));
  EXPECT_TRUE(starts("hit 1: 6 1.0 174 7 en <?xml")) << "the verse has no sentences: its whole text is the context";
  // Text 2: its identity, file, bibliography entry and genre value.
  EXPECT_TRUE(has("text 2 id: harbour"));
  EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](const std::string& l) {
    return l.rfind("text 2 path: /", 0) == 0 && l.ends_with("/texts/harbour.xml");
  }));
  EXPECT_TRUE(has("bibliography: <title>The Harbour Clock</title><author>Mara Vell</author><date>2021</date>"));
  EXPECT_TRUE(has("genre: fiction"));
  // The lemma table: "sea", twice, one form; that form and its value in
  // column 1, and the part-of-speech codes (column 0) of its types.
  EXPECT_TRUE(has("lookup sea: 1"));
  EXPECT_TRUE(has("lookup sea 0: sea 2 1"));
  EXPECT_TRUE(has("form 0: sea 2"));
  EXPECT_TRUE(has("subform 0 1: sea"));
  EXPECT_TRUE(has("pos: X"));
  // The frequency list of words beginning with s, most frequent first,
  // cut at ten entries.
  EXPECT_TRUE(has("frequency list: 10"));
  EXPECT_TRUE(has("frequency list 0: she 7 1"));
  EXPECT_TRUE(has("frequency list 1: smell 3 1"));
  // Texts, records and words of the corpus; words of genre class 1 and of
  // class 2 of the subcorpus made below.
  EXPECT_TRUE(has("stats: 8 625 1367"));
  EXPECT_TRUE(has("genre class 1 words: 261"));
  EXPECT_TRUE(has("subcorpus class 2 words: 526"));
  // The additional key "pos": NOUN is switched on and occurs 14 times. The
  // values of the divisions' "type", the first ("letter") once.
  EXPECT_TRUE(has("addkey status: 1 1 14"));
  EXPECT_TRUE(has("addkey look-up: 5"));
  EXPECT_TRUE(has("addkey entry 0: letter 1"));
  // Patterns over the word list.
  EXPECT_TRUE(has("pattern s.*: 58"));
  EXPECT_TRUE(has("pattern s.* 1: safe 1 1"));
  // Collocates of the two hits, three words each side, counted more than
  // once (minimum 1): only "the", which the window before each hit's last
  // word holds. While the table exists ACSCORE and CTABX are refused.
  EXPECT_TRUE(has("collocation table: 1"));
  EXPECT_TRUE(has("collocate 0: the 2 1.480"));
  EXPECT_TRUE(has("score the: 0 0 0.000"));
  EXPECT_TRUE(has("element table: 0"));
  // Thinning and selection; no other "the" lies within three words of
  // either hit.
  EXPECT_TRUE(has("thin: 2 2"));
  EXPECT_TRUE(has("select hits: 1"));
  EXPECT_TRUE(has("thin by collocate: 0"));
  // Class 1 of the genres (value 0) holds the header and the
  // bibliography only.
  EXPECT_TRUE(has("genre class 1 hits: 0 0"));
  EXPECT_TRUE(has("genre class 1 content: 0 0"));
  // Class 2 of "mine" (value 1) holds texts 1, 2, 5 and 7; the hits lie
  // in texts 3 and 6.
  EXPECT_TRUE(has("subcorpus classes: 0 1 1 2 2 1 2 1"));
  EXPECT_TRUE(has("solve in class 2: 0 -1 -1"));
}

CServerEntry LocalEntry(const SampleCorpus& corpus) {
  CServerEntry entry;
  entry.name = "demo";
  entry.local = true;
  entry.address = corpus.parameterFile();
  return entry;
}

class ConversationTest : public ::testing::Test {
 protected:
  void TearDown() override { connections::TheClient() = {}; }
  RecordingUi ui_;
};

TEST_F(ConversationTest, InProcessAndOverTcpGiveTheSameAnswers) {
  const SampleCorpus& corpus = SampleCorpus::get();
  ASSERT_TRUE(corpus.indexed());

  ScratchDir localDir;
  std::vector<std::string> local;
  {
    CServerEntry entry = LocalEntry(corpus);
    CLocalServer server(ui_, connections::VostelLibrary());
    server.SetTempDirectory(localDir.path());
    ASSERT_TRUE(server.Connect(&entry, false)) << "the sample corpus opens in process";
    connections::TheClient().currentServer = &server;
    local = Converse(server, localDir.path());
    connections::TheClient().currentServer = nullptr;
  }
  EXPECT_TRUE(ui_.messages.empty());
  ExpectAnsweredRows(local);

  ScratchDir daemonDir, remoteDir;
  nuvra_daemon::testing::DaemonProcess daemon;
  if (!daemon.start({"-p", corpus.parameterFile(), "-s"}, daemonDir.path())) {
    if (daemon.console().find("The legacy server is not available in this build") != std::string::npos)
      GTEST_SKIP() << "the daemon has no legacy mode in this build";
    FAIL() << daemon.console();
  }
  std::vector<std::string> remote;
  {
    CServerEntry entry;
    entry.name = "remote demo";
    entry.address = "127.0.0.1";
    entry.port = daemon.port();
    CRemoteServer server(ui_);
    ASSERT_TRUE(server.Connect(&entry, false)) << "the daemon answers INFO";
    connections::TheClient().currentServer = &server;
    remote = Converse(server, remoteDir.path());
    connections::TheClient().currentServer = nullptr;
  }
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(remote, local);
}

// Whether a log holds a text, as UTF-8 or as UTF-16LE.
bool Holds(const std::string& log, const std::string& text) {
  std::string wide;
  for (char c : text) {
    wide += c;
    wide += '\0';
  }
  return log.find(text) != std::string::npos || log.find(wide) != std::string::npos;
}

std::string ReadAll(const fs::path& p) {
  std::string s;
  EXPECT_TRUE(platform::readWholeFile(p, s)) << p;
  return s;
}

TEST_F(ConversationTest, PasswordsOfAnAccountChangeStayOutOfEveryLog) {
  const SampleCorpus& corpus = SampleCorpus::get();
  ASSERT_TRUE(corpus.indexed());
  const std::string change = "PWD oldsecret newsecret";

  ScratchDir localDir;
  {
    CServerEntry entry = LocalEntry(corpus);
    CLocalServer server(ui_, connections::VostelLibrary());
    server.SetTempDirectory(localDir.path());
    ASSERT_TRUE(server.Connect(&entry, true)) << "with the library's server log";
    server.Command(change, true, false);
  }
  const std::string serverLog = ReadAll(localDir.path() / "syslog.txt");
  EXPECT_TRUE(Holds(serverLog, "PWD")) << "the request is logged";
  EXPECT_FALSE(Holds(serverLog, "oldsecret"));
  EXPECT_FALSE(Holds(serverLog, "newsecret"));

  ScratchDir daemonDir;
  nuvra_daemon::testing::DaemonProcess daemon;
  ASSERT_TRUE(daemon.start({"-p", corpus.parameterFile(), "-s", "-g"}, daemonDir.path())) << daemon.console();
  {
    CServerEntry entry;
    entry.address = "127.0.0.1";
    entry.port = daemon.port();
    CRemoteServer server(ui_);
    ASSERT_TRUE(server.Connect(&entry, false));
    server.Command(change, true, false);
  }
  daemon.stop();
  std::string sessions;
  for (const auto& e : fs::directory_iterator(daemonDir.path())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("nuvra_session", 0) == 0 || name == "syslog.txt" || name == "nuvra_access_log.txt")
      sessions += ReadAll(e.path());
  }
  EXPECT_TRUE(Holds(sessions, "PWD")) << "the session log records the request";
  EXPECT_FALSE(Holds(sessions, "oldsecret"));
  EXPECT_FALSE(Holds(sessions, "newsecret"));
  for (const auto& m : ui_.messages) EXPECT_FALSE(Holds(m.text, "secret")) << m.text;
}

}  // namespace
