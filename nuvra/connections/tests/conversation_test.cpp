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
#include "nuvra/connections/tests/support/recording_ui.h"
#include "platform/file.h"
#include "nuvra_daemon/tests/support/daemon_process.h"
#include "platform/format.h"
#include "platform/text.h"
#include "server/tests/support/sample_corpus.h"
#include "server/tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using connections::testing::RecordingUi;
using server::testing::SampleCorpus;
using server::testing::ScratchDir;

std::string U8(const std::u16string& s) { return platform::utf16ToUtf8(s); }

// The conversation; each line names the operation and shows its result and
// out-values. Query names are the server's own and are not shown.
std::vector<std::string> Converse(CServer& s, const fs::path& scratch) {
  std::vector<std::string> t;
  auto add = [&](const std::string& line) { t.push_back(line); };
  add(platform::format8("info: %s server %d client %d fifth %d web [%s]", s.CorpusName(), s.ServerVersion(),
                        s.MinClientVersion(), s.InfoFifth(), s.WebAddress()));
  add("schemes: " + s.GetLemmaSchemeNames().front() + " selected " + s.GetLemmaScheme());

  const CStringList header = s.GetHeaderLines((scratch / "demo").string());
  add(platform::format8("header: %d lines", header.size()));
  for (std::size_t i = 0; i < header.size(); ++i)
    if (i < 3 || header[i].rfind("tax ", 0) == 0) add("header: " + header[i]);

  const std::string q = s.NewQueryName();
  add(std::string("query name: ") + (q.empty() ? "none" : "given"));
  long hits = -1;
  int texts = -1;
  add(platform::format8("solve phrase: %s %ld %d", s.Solve(q, u"<cql><phrase>the sea</phrase></cql>", &hits, &texts),
                        hits, texts));
  long again = -1;
  int againTexts = -1;
  add(platform::format8("solve this: %s %ld %d", s.Solve(q, u"<cql><this/></cql>", &again, &againTexts), again,
                        againTexts));
  for (int i = 0; i < std::min<long>(std::max<long>(hits, 1), 3); ++i) {
    add(platform::format8("hit %d: %s", i, U8(s.GetSolution(q, i, 5))));
    add(platform::format8("hit %d text: %d", i, s.GetHitLocation(q, i)));
  }

  const std::string id = s.GetTextId(2);
  add("text 2 id: " + id);
  add("text 2 path: " + s.GetTextPath(2));
  add("bibliography: " + U8(s.GetBibliography(id)));
  add("title: " + U8(s.GetTextHeaderValue(id, "title", "-", "0")));
  add("genre: " + U8(s.GetTextValue(id, "text", "class", "genre")));

  // The first entries of the current word list (at least one, so that a
  // refusal shows too).
  auto entries = [&](const char* what, int count, auto get) {
    add(platform::format8("%s: %d", what, count));
    for (int i = 0; i < std::min(std::max(count, 1), 3); ++i) {
      int f = -1, n = -1;
      const std::u16string e = get(i, &f, &n);
      add(platform::format8("%s %d: %s %d %d", what, i, e, f, n));
    }
  };
  entries("lookup sea", s.LookupWord(u"sea"), [&](int i, int* f, int* n) { return s.GetMatchEntry(i, f, n, 0); });
  char16_t form[64] = u"-";
  int formFrequency = -1;
  s.GetForm(u"sea", 0, 0, form, 64, &formFrequency);
  add(platform::format8("form 0: %s %d", form, formFrequency));
  char16_t sub[64] = u"-";
  s.GetSubForm(u"sea", 0, 0, 1, sub, 64);
  add(platform::format8("subform 0 1: %s", sub));
  std::string pos;
  const std::unique_ptr<CStringList> posList = s.GetPosList(u"sea", 1);
  if (posList) {
    for (const std::string& p : *posList) pos += " " + p;
  }
  add("pos:" + pos);

  entries("pattern s.*", s.LookupPattern(u"s.*"), [&](int i, int* f, int* n) { return s.GetLookupEntry(i, f, n, 0); });
  s.FreeLookup();
  entries("frequency list", s.MakeFrequencyList(10, 1, 0, u".*"),
          [&](int i, int* f, int* n) { return s.GetFrequencyEntry(i, f, n, 0); });
  s.FreeFrequencyList();

  s.SetCollocationOptions(0, 0, 0.0, 20, 1);
  const int collocates = s.MakeCollocationTable(q, 3, 3, 0, u".*");
  add(platform::format8("collocation table: %d", collocates));
  for (int i = 0; i < std::min(std::max(collocates, 1), 3); ++i) {
    char16_t word[64] = u"-";
    int h = -1;
    double score = -1;
    s.GetCollocationEntry(i, word, 64, &h, &score, 0);
    add(platform::format8("collocate %d: %s %d %.3f", i, word, h, score));
  }
  int scoreHits = -1;
  double score = -1;
  const bool scored = s.GetCollocateScore(q, 3, 3, 0, u"the", &scoreHits, &score);
  add(platform::format8("score the: %d %d %.3f", scored, scoreHits, score));
  add(platform::format8("element table: %d", s.MakeElementCollocationTable(q, "s", 0, u".*")));
  s.FreeCollocationTable();

  const std::string thinned = s.NewQueryName();
  long thinHits = -1;
  int thinTexts = -1;
  s.Thin(q, thinned, 0, 2, 7, &thinHits, &thinTexts);
  add(platform::format8("thin: %ld %d", thinHits, thinTexts));
  const int picked[] = {0};
  add(platform::format8("select hits: %d", s.SelectHits(q, s.NewQueryName(), picked)));
  const std::u16string with[] = {u"the"};
  add(platform::format8("thin by collocate: %d", s.ThinByCollocate(q, s.NewQueryName(), 3, 3, 0, with)));

  int statTexts = -1;
  double r1 = -1, r2 = -1;
  long records = -1, corpusWords = -1;
  s.GetCorpusStats(&statTexts, &r1, &r2, &records, &corpusWords);
  add(platform::format8("stats: %d %ld %ld", statTexts, records, corpusWords));

  add(platform::format8("genre class 1 words: %d", s.GetClassWordCount("genre", 1)));
  int classHits = -1, classTexts = -1;
  s.CountClassHits(q, "genre", 0, &classHits, &classTexts);
  add(platform::format8("genre class 1 hits: %d %d", classHits, classTexts));
  int content = -1, contentTexts = -1;
  s.CountClassContent(q, "genre", 0, &content, &contentTexts, "p");
  add(platform::format8("genre class 1 content: %d %d", content, contentTexts));

  s.DefineSubcorpus("mine", "two halves");
  const int values[] = {1, 1, 2, 2, 1, 2, 1, 2};
  s.AddSubcorpusTexts("mine", values);
  std::vector<int> classes(8, -1);
  s.EnumSubcorpus("mine", classes);
  std::string listed;
  for (int c : classes) listed += " " + std::to_string(c);
  add("subcorpus classes:" + listed);
  add(platform::format8("subcorpus class 2 words: %d", s.GetClassWordCount("mine", 2)));
  s.SetSubcorpus("mine", 2);
  long restricted = -1;
  int restrictedTexts = -1;
  add(platform::format8("solve in class 2: %s %ld %d",
                        s.Solve(s.NewQueryName(), u"<cql><phrase>the sea</phrase></cql>", &restricted, &restrictedTexts),
                        restricted, restrictedTexts));
  s.SetSubcorpus("all", 0);

  int status = -1, frequency = -1;
  const bool known = s.GetAddkeyStatus("pos", "NOUN", &status, &frequency);
  add(platform::format8("addkey status: %d %d %d", known, status, frequency));
  add(platform::format8("addkey look-up: %d", s.LookupAddkey("w", "", "pos", "")));
  char value[64] = "-";
  int valueFrequency = -1;
  s.GetAddkeyEntry(0, value, 64, &valueFrequency);
  add(platform::format8("addkey entry 0: %s %d", value, valueFrequency));
  return t;
}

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
