// End to end: corpus sessions of the indexed sample corpus through the
// object API, in process (the server library) and remotely (the proxy
// library over CTransport to the real nuvra_daemon on loopback), hold the
// client-connections' scripted conversation; both roads give the same
// transcript, and the counts the legacy road defines too (hits, texts,
// word frequencies, class counts) equal the legacy library's. Every
// solution that is replaced, forgotten or left at disconnection is
// released at the daemon.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "nuvra/connections/client_context.h"
#include "nuvra/connections/legacy_library.h"
#include "nuvra/connections/local_server.h"
#include "nuvra/connections/new_server.h"
#include "nuvra/connections/tests/support/conversation.h"
#include "nuvra/shell/corpus_session.h"
#include "nuvra/shell/persistent_data.h"
#include "nuvra/shell/server_choice.h"
#include "nuvra/shell/tests/support/shell_fixture.h"
#include "nuvra_daemon/tests/support/daemon_process.h"
#include "platform/file.h"
#include "platform/format.h"
#include "server/tests/support/sample_corpus.h"
#include "server/tests/support/truth_corpus.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using server::testing::SampleCorpus;
using testing::Scratch;

std::vector<std::string> ClassRows(CServer& s);

class ObjectApiSessionTest : public ::testing::Test {
 protected:
  ObjectApiSessionTest() : persist_(Location()) { fs::create_directories(scratch_.path() / "temp"); }
  ~ObjectApiSessionTest() override {
    connections::TheClient() = {};
    TheShell() = {};
  }
  SettingsLocation Location() const { return SettingsLocation::InDirectory(scratch_.path() / "settings"); }

  // A corpus description file of the sample corpus; remote ones name the
  // daemon's port.
  std::string CorpusFile(const std::string& protocol, int port = 0) {
    const fs::path file = SampleCorpus::get().root() / ("demo-" + protocol + std::to_string(port) + ".nvcorpus");
    const std::string where =
        port == 0 ? "" : " local=\"no\"><dns>127.0.0.1</dns><port>" + std::to_string(port) + "</port";
    EXPECT_TRUE(platform::replaceFileContents(file, "<?xml version=\"1.0\"?>\n<nvcorpus name=\"Demo\"" + where +
                                                        "><protocol>" + protocol + "</protocol></nvcorpus>"));
    return file.string();
  }

  std::unique_ptr<CorpusSession> NewSession() {
    ServerChoice servers = LegacyServers(connections::VostelLibrary());
    // The servers' own files go to the scratch directory.
    const fs::path temp = scratch_.path() / "temp";
    servers.local = [temp](const CServerEntry&, connections::ClientUi& ui) -> std::unique_ptr<CServer> {
      auto s = std::make_unique<CLocalServer>(ui, connections::VostelLibrary());
      s->SetTempDirectory(temp);
      return s;
    };
    servers.objectApi = [temp](const CServerEntry&, connections::ClientUi& ui) -> std::unique_ptr<CServer> {
      auto s = std::make_unique<CNewServer>(ui);
      s->SetTempDirectory(temp);
      return s;
    };
    return std::make_unique<CorpusSession>(
        CorpusSession::Host{ui_, windows_, persist_, serverList_, servers, Location(), false});
  }

  std::vector<std::string> Conversation(const std::string& corpusFile) {
    auto session = NewSession();
    EXPECT_TRUE(session->Open(corpusFile)) << ::testing::PrintToString(ui_.MessageTexts());
    if (session->Server() == nullptr || connections::TheClient().currentServer == nullptr) return {};
    std::vector<std::string> t = connections::testing::Converse(*session->Server(), scratch_.path());
    for (const std::string& row : ClassRows(*session->Server())) t.push_back(row);
    return t;
  }

  Scratch scratch_;
  connections::testing::RecordingUi ui_;
  CorpusWindows windows_;
  CPersistentData persist_;
  CServerList serverList_{scratch_.path()};
};

// The rows of a that b lacks, cut short for the failure message.
std::vector<std::string> Missing(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::string> out;
  for (const std::string& line : a)
    if (std::find(b.begin(), b.end(), line) == b.end()) out.push_back(line.substr(0, 160));
  return out;
}

// Rows of the partitions' class figures and an open frequency list, after
// the conversation.
std::vector<std::string> ClassRows(CServer& s) {
  std::vector<std::string> t;
  const std::string q = s.NewQueryName();
  long hits = -1;
  int texts = -1;
  t.push_back(platform::format8("classes solve: %s %ld %d", s.Solve(q, u"<cql><lemma>sea</lemma></cql>", &hits, &texts),
                                hits, texts));
  // The text of every hit of "the", among them those in an entity of its
  // own (a thread of its own inside a text).
  {
    const std::string every = s.NewQueryName();
    long n = -1;
    int in = -1;
    t.push_back(platform::format8("located solve: %s %ld %d", s.Solve(every, u"<cql><phrase>the</phrase></cql>", &n, &in),
                                  n, in));
    for (long i = 0; i < n; ++i)
      t.push_back(platform::format8("located hit %ld text: %d", i, s.GetHitLocation(every, static_cast<int>(i))));
  }
  for (const char* partition : {"genre", "period"}) {
    s.PrepareClassCounts(q, partition);
    for (int c = 1; c <= 5; ++c) {
      t.push_back(platform::format8("%s class %d words: %d", partition, c, s.GetClassWordCount(partition, c)));
      int h = -1, n = -1;
      s.CountClassHits(q, partition, c, &h, &n);
      t.push_back(platform::format8("%s class %d hits: %d %d", partition, c, h, n));
      int words = -1, inTexts = -1;
      s.CountClassContent(q, partition, c, &words, &inTexts, "p");
      t.push_back(platform::format8("%s class %d content: %d %d", partition, c, words, inTexts));
    }
  }
  const int entries = s.MakeFrequencyList(5, 2, -1, u".*");
  t.push_back(platform::format8("open frequency list: %d", entries));
  for (int i = 0; i < std::min(entries, 5); ++i) {
    int f = -1, n = -1;
    const std::u16string e = s.GetFrequencyEntry(i, &f, &n, 0);
    t.push_back(platform::format8("open frequency list %d: %s %d", i, e, f));
  }
  s.FreeFrequencyList();
  return t;
}

bool Has(const std::vector<std::string>& t, const std::string& start) {
  return std::any_of(t.begin(), t.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

// The rows whose figures both kinds of server define, where the legacy
// library answers them: solutions and their counts when it solved the
// query, look-ups and lists when it answered them, the corpus's texts and
// words, and the partitions' word counts.
std::vector<std::string> SharedCounts(const std::vector<std::string>& t, const std::vector<std::string>& legacy) {
  std::vector<std::string> groups = {"genre class ", "period class "};
  if (Has(legacy, "located solve: OK")) groups.push_back("located ");
  auto answered = [&](const char* row) {
    for (const std::string& l : legacy)
      if (l.rfind(row, 0) == 0) return l.find("NO") == std::string::npos && l.find("COMMAND") == std::string::npos;
    return false;
  };
  if (Has(legacy, "solve phrase: OK")) {
    for (const char* p : {"solve phrase:", "solve this:", "thin:", "select hits:", "hit 0 text:", "hit 1 text:",
                          "hit 2 text:"})
      groups.push_back(p);
  }
  if (answered("lookup sea 0:")) groups.push_back("lookup sea");
  if (answered("pattern s.* 0:")) groups.push_back("pattern s.*");
  if (answered("open frequency list 0:")) groups.push_back("open frequency list");
  std::vector<std::string> out;
  for (const std::string& line : t) {
    for (const std::string& p : groups)
      if (line.rfind(p, 0) == 0) out.push_back(line);
    int texts = 0;
    long records = 0, words = 0;
    if (std::sscanf(line.c_str(), "stats: %d %ld %ld", &texts, &records, &words) == 3)
      out.push_back(platform::format8("texts %d words %ld", texts, words));
  }
  return out;
}

TEST_F(ObjectApiSessionTest, InProcessRemoteAndLegacyRoadsAgree) {
  ASSERT_TRUE(SampleCorpus::get().indexed());
  const std::vector<std::string> local = Conversation(CorpusFile("nuvra"));
  ASSERT_FALSE(local.empty());
  EXPECT_TRUE(ui_.messages.empty()) << ::testing::PrintToString(ui_.MessageTexts());

  nuvra_daemon::testing::DaemonProcess daemon;
  ASSERT_TRUE(daemon.start({"-p", SampleCorpus::get().parameterFile()}, scratch_.path())) << daemon.console();
  std::vector<std::string> remote = Conversation(CorpusFile("nuvra", daemon.port()));
  // A remote text has no file the client could open.
  EXPECT_EQ(ui_.MessageTexts(), std::vector<std::string>{"Text not available for remote access (NOTEXT)"});
  ui_.messages.clear();
  for (std::string& row : remote)
    if (row == "text 2 path: ") row = "text 2 path: harbour.xml";
  EXPECT_EQ(remote, local) << ::testing::PrintToString(Missing(local, remote)) << " | "
                           << ::testing::PrintToString(Missing(remote, local));

  const std::vector<std::string> legacy = Conversation(CorpusFile("tarv"));
  ASSERT_FALSE(legacy.empty());
  if (std::getenv("DUMP_TRANSCRIPTS")) {
    for (const auto& l : local) if (l.size() < 200) printf("API %s\n", l.c_str());
    for (const auto& l : legacy) if (l.size() < 200) printf("LEG %s\n", l.c_str());
  }
  // Header values of text 2: its bibliography entry (the object API's
  // text of an element begins with its start tag) and its class in a
  // taxonomy.
  auto value = [](const std::vector<std::string>& t, const std::string& row) {
    for (const std::string& l : t)
      if (l.rfind(row, 0) == 0) return l.substr(row.size());
    return std::string("(no row)");
  };
  EXPECT_EQ(value(legacy, "bibliography: "), "<title>The Harbour Clock</title><author>Mara Vell</author><date>2021</date>");
  EXPECT_EQ(value(local, "bibliography: "), "<nuvra:bibliography>" + value(legacy, "bibliography: "));
  EXPECT_EQ(value(legacy, "genre: "), "fiction");
  EXPECT_EQ(value(local, "genre: "), value(legacy, "genre: "));

  const std::vector<std::string> shared = SharedCounts(local, legacy);
  EXPECT_GE(shared.size(), 20u) << "the partitions' word counts at least";
  EXPECT_EQ(shared, SharedCounts(legacy, legacy))
      << ::testing::PrintToString(Missing(shared, SharedCounts(legacy, legacy))) << " | "
      << ::testing::PrintToString(Missing(SharedCounts(legacy, legacy), shared));
}

TEST_F(ObjectApiSessionTest, EverySolutionIsReleasedAtTheDaemon) {
  ASSERT_TRUE(SampleCorpus::get().indexed());
  nuvra_daemon::testing::DaemonProcess daemon;
  ASSERT_TRUE(daemon.start({"-p", SampleCorpus::get().parameterFile(), "-g"}, scratch_.path())) << daemon.console();
  {
    auto session = NewSession();
    ASSERT_TRUE(session->Open(CorpusFile("nuvra", daemon.port()))) << ::testing::PrintToString(ui_.MessageTexts());
    CServer& s = *session->Server();
    const std::string q = s.NewQueryName();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(s.Solve(q, u"<cql><phrase>the sea</phrase></cql>", nullptr, nullptr), "OK");
    const std::string t = s.NewQueryName();
    for (int i = 0; i < 3; ++i) s.Thin(q, t, 0, 1, 0, nullptr, nullptr);
    s.RemoveQuery(t);
    ASSERT_EQ(s.Solve(s.NewQueryName(), u"<cql><lemma>sea</lemma></cql>", nullptr, nullptr), "OK");
  }
  daemon.stop();
  std::string log;
  for (const auto& e : fs::directory_iterator(scratch_.path()))
    if (e.path().filename().string().rfind("nuvra_session", 0) == 0)
      log += nuvra_daemon::testing::fileText(e.path());
  auto count = [&](const std::string& method) {
    const std::string call = "<methodName>" + method + "</methodName>";
    int n = 0;
    for (std::size_t at = log.find(call); at != std::string::npos; at = log.find(call, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("solve"), 6);
  EXPECT_EQ(count("Solution_thinInit"), 3);
  EXPECT_EQ(count("Solution_release"), 9) << "replaced, forgotten and left at the end alike";
}

// Esc while the user-interface thread waits for a long in-process query
// (every word of the generated corpus, 80 times over: seconds of work)
// stops it: the query runs on the corpus's worker, the press reaches the
// server's interrupt handler there, and the query answers "ABORT"; the
// corpus then answers the next query in full.
TEST(ObjectApiInProcessTest, EscStopsALongQueryWhileTheWindowsWait) {
  server::testing::TruthCorpus& corpus = server::testing::TruthCorpus::get();
  ASSERT_TRUE(corpus.ready());
  std::u16string every;
  for (int i = 0; i < 80; ++i) every += u"<pattern>.*</pattern>";
  const std::u16string slow = u"<cql><seq>" + every + u"</seq></cql>";
  Scratch scratch;
  connections::testing::RecordingUi ui;
  CNewServer s(ui);
  s.SetTempDirectory(scratch.path());
  CServerEntry entry;
  entry.local = true;
  entry.address = corpus.parameterFile().string();
  ASSERT_TRUE(s.Connect(&entry, false)) << ::testing::PrintToString(ui.bootLogs);

  const std::thread::id windows = std::this_thread::get_id();
  int presses = 0;
  ui.onPump = [&](const std::function<void()>&) {
    EXPECT_EQ(std::this_thread::get_id(), windows) << "the windows' thread pumps";
    if (presses++ == 0) connections::EscapeKey::Press();
  };
  long hits = -1;
  int texts = -1;
  g_bInterruptible = true;
  const std::string answer = s.Solve(s.NewQueryName(), slow, &hits, &texts);
  g_bInterruptible = false;
  EXPECT_EQ(answer.substr(0, 5), "ABORT") << answer;
  EXPECT_EQ(hits, -1);
  EXPECT_GT(presses, 0);
  EXPECT_FALSE(connections::EscapeKey::Pending()) << "the interrupt handler took the press";

  // Without the query's flag a press is not taken: it waits for the
  // interface, and the query runs to its end.
  ui.onPump = nullptr;
  connections::EscapeKey::Press();
  EXPECT_EQ(s.Solve(s.NewQueryName(), u"<cql><phrase>in the</phrase></cql>", &hits, &texts), "OK");
  EXPECT_GT(hits, 0);
  EXPECT_TRUE(connections::EscapeKey::Pending());
  connections::EscapeKey::Clear();
  EXPECT_TRUE(ui.messages.empty()) << ::testing::PrintToString(ui.MessageTexts());
}

}  // namespace
}  // namespace shell
