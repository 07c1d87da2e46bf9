// CLocalServer over a fake legacy library: the opening steps, the user
// directory, the start-up log on failure, one library call per command,
// the overflow reply, LOGOUT at the end, and the Esc callback.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nuvra/connections/client_context.h"
#include "nuvra/connections/local_server.h"
#include "nuvra/connections/server_list.h"
#include "nuvra/connections/tests/support/recording_ui.h"
#include "platform/file.h"
#include "platform/system.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;
using connections::ClientUi;
using connections::testing::RecordingUi;

// The fake library's state: one per process, as the real one's.
struct FakeLibrary {
  int opens = 0;
  // FakeInit returns this value; 0 plays a corpus that does not open, and the default 1 lets
  // Connect succeed.
  int initResult = 1;
  // Written to the start-up log path only when initResult is 0 and this text is not empty, so a
  // successful open leaves no log behind.
  std::string bootLogText;
  std::string parameterFile, tempDir, bootLog;
  // Starts at -1, a value that neither true nor false converts to, so a test can tell that
  // FakeInit really received the flag.
  int logFlag = -1;
  connections::LegacyLibrary::AbortCallback abort = nullptr;
  std::vector<std::string> commands;
  // Owns the characters whose address FakeXServer hands out. The pointer holds only until the next
  // command replaces this string.
  std::u16string reply;
  // Chooses the reply for a command; while it is empty, FakeXServer replies "NO" to everything.
  std::function<std::u16string(const std::string&)> answer;
};
// The library's entry points are plain functions without a context argument, so they find their
// state here. SetUp must set it before a server is used, and it must stay set until the last
// server is gone, since its destructor still sends LOGOUT through FakeXServer.
FakeLibrary* fake = nullptr;

int FakeInit(const char* parameterFile, int (*abort)(), int logFlag, const char* tempDir, const char* startupLog) {
  ++fake->opens;
  fake->parameterFile = parameterFile;
  fake->abort = abort;
  fake->logFlag = logFlag;
  fake->tempDir = tempDir;
  fake->bootLog = startupLog;
  if (fake->initResult == 0 && !fake->bootLogText.empty()) {
    EXPECT_TRUE(platform::replaceFileContents(startupLog, fake->bootLogText));
  }
  return fake->initResult;
}

void FakeXServer(const char16_t* request, const char16_t** reply) {
  const std::string command = platform::utf16ToUtf8(request);
  // Recorded before the reply is chosen, so refused commands show up in the list too, in the order
  // they were sent.
  fake->commands.push_back(command);
  fake->reply = fake->answer ? fake->answer(command) : u"NO";
  *reply = fake->reply.c_str();
}

connections::LegacyLibrary FakeLegacy() {
  connections::LegacyLibrary library;
  library.InitServer = &FakeInit;
  library.XServer = &FakeXServer;
  return library;
}

class LocalServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = &library_;
    library_.answer = [](const std::string& c) -> std::u16string {
      // The client takes 950, the third number, as the server version and the words after the
      // fifth number as the corpus name, "Demo corpus".
      if (c == "INFO 850") return u"OK 600 0 950 931 2 Demo corpus";
      if (c == "WEB") return u"NO";
      return u"OK";
    };
    ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "nuvra-local-", dir_));
  }
  // Runs after the test body, when its local servers are already destroyed, so clearing the
  // pointer is harmless here. The Esc flag and key press are process-wide and would otherwise leak
  // into the next test.
  void TearDown() override {
    fake = nullptr;
    fs::remove_all(dir_);
    g_bEscPolling = false;
    connections::EscapeKey::Clear();
  }

  CServerEntry Entry(const std::string& address) {
    CServerEntry e;
    e.name = "demo";
    e.local = true;
    e.address = address;
    return e;
  }

  FakeLibrary library_;
  RecordingUi ui_;
  fs::path dir_;
};

TEST_F(LocalServerTest, ConnectOpensTheLibraryReadsInfoAndAsksForTheWebAddress) {
  // The server lives in an inner block so that its destructor has run before the last command is
  // compared with LOGOUT.
  CServerEntry entry = Entry((dir_ / "corpus_parameters.xml").string());
  {
    CLocalServer server(ui_, FakeLegacy());
    server.SetTempDirectory(dir_);
    ASSERT_TRUE(server.Connect(&entry, true));
    EXPECT_EQ(library_.parameterFile, entry.address);
    EXPECT_EQ(library_.logFlag, 1);
    EXPECT_EQ(library_.tempDir, dir_.string());
    EXPECT_EQ(fs::path(library_.bootLog).filename(), "serverbootlog.txt");
    EXPECT_NE(fs::path(library_.bootLog).parent_path(), dir_) << "the log lies in a private folder";
    EXPECT_EQ(library_.abort, &CheckUserInterrupt);
    EXPECT_EQ(library_.commands, (std::vector<std::string>{"INFO 850", "LEMMSEL null", "WEB"}));
    EXPECT_EQ(server.CorpusName(), "Demo corpus");
    EXPECT_EQ(server.ServerVersion(), 950);
    EXPECT_EQ(server.UserDir(), dir_.string() + "/usr");
    EXPECT_EQ(entry.corpusName, "Demo corpus");

    // One call per command, the main window off meanwhile, the lamp on.
    ui_.busy.clear();
    // Connect has already moved the lamp and the window; clearing both records leaves just the
    // changes made by the one command that follows.
    ui_.enables.clear();
    EXPECT_EQ(server.Command("QNAME", false, false), "OK") << "the library answers even without a wait";
    EXPECT_EQ(ui_.busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(ui_.enables, (std::vector<bool>{false, true}));
    EXPECT_TRUE(ui_.mainWindowEnabled);
    ui_.mainWindowEnabled = false;
    server.Command("QNAME", true, false);
    EXPECT_FALSE(ui_.mainWindowEnabled) << "a window that was off stays off";
  }
  EXPECT_EQ(library_.commands.back(), "LOGOUT");
}

TEST_F(LocalServerTest, TheUserDirectoryComesFromTheEntryOrBesideTheParameterFile) {
  struct Case {
    const char* why;
    std::string address, userDir, expected;
  };
  // An entry's own directory wins; otherwise the file name in the address is replaced by usr,
  // after backslashes become slashes. An address with no folder gives an empty directory.
  const Case cases[] = {
      {"an entry's own directory", "/corpora/a/params.xml", "/home/u/demo", "/home/u/demo"},
      {"beside the parameter file", "/corpora/a/params.xml", "", "/corpora/a/usr"},
      {"a stored backslash path", "\\corpora\\a\\params.xml", "", "/corpora/a/usr"},
      {"no folder in the address", "params.xml", "", ""},
  };
  for (const Case& c : cases) {
    CServerEntry entry = Entry(c.address);
    entry.userDir = c.userDir;
    CLocalServer server(ui_, FakeLegacy());
    server.SetTempDirectory(dir_);
    ASSERT_TRUE(server.Connect(&entry, false)) << c.why;
    EXPECT_EQ(server.UserDir(), c.expected) << c.why;
  }
}

TEST_F(LocalServerTest, ACorpusThatDoesNotOpenShowsItsStartUpLog) {
  library_.initResult = 0;
  library_.bootLogText = "Cannot open nvdbwl\nThe corpus did not open\n";
  CServerEntry entry = Entry((dir_ / "corpus_parameters.xml").string());
  {
    CLocalServer server(ui_, FakeLegacy());
    server.SetTempDirectory(dir_);
    EXPECT_FALSE(server.Connect(&entry, false));
  }
  // The log is written with bare line feeds, and each reaches the display as a carriage return and
  // line feed.
  EXPECT_EQ(ui_.bootLogs, std::vector<std::string>{"Cannot open nvdbwl\r\nThe corpus did not open\r\n"});
  EXPECT_FALSE(fs::exists(library_.bootLog)) << "the private log folder goes with the connection";
  EXPECT_EQ(library_.commands, std::vector<std::string>{"LOGOUT"}) << "LOGOUT also after a failed open";
}

TEST_F(LocalServerTest, BootLogDisplayAlternatesOnlyWhileLogIsAskedFor) {
  const fs::path log = dir_ / "boot.txt";
  ASSERT_TRUE(platform::replaceFileContents(log, "a\nb\n"));
  // Each answer closes one display: the log appears, kLog leads to the short dialog, kLog there
  // brings the log back, and kOk ends it. That makes two logs and one dialog.
  ui_.bootAnswers = {ClientUi::BootAnswer::kLog, ClientUi::BootAnswer::kLog, ClientUi::BootAnswer::kOk};
  ShowBootLog(ui_, log.string());
  EXPECT_EQ(ui_.bootLogs.size(), 2u);
  EXPECT_EQ(ui_.startFailureDialogs, 1);
  ui_.bootAnswers = {ClientUi::BootAnswer::kLog, ClientUi::BootAnswer::kDismissed};
  ShowBootLog(ui_, log.string());
  EXPECT_EQ(ui_.bootLogs.size(), 3u) << "dismissing the short dialog ends the display";
  EXPECT_EQ(ui_.bootLogs[0], "a\r\nb\r\n");

  EXPECT_EQ(ReadBootLog((dir_ / "none.txt").string()), "Logfile not found");
  // A line of 600 characters and a last line without a line feed check that the reader neither
  // cuts nor drops text; the last line gains an ending.
  const std::string longLine(600, 'z');
  ASSERT_TRUE(platform::replaceFileContents(log, longLine + "\nlast"));
  EXPECT_EQ(ReadBootLog(log.string()), longLine + "\r\nlast\r\n") << "no character of a long or last line is lost";
}

TEST_F(LocalServerTest, AnOverlongArgumentBecomesNoCommandAfterAMessage) {
  library_.answer = [](const std::string& c) -> std::u16string {
    return c.rfind("SOLVEX", 0) == 0 ? u"NO OVERFLOW" : u"OK";
  };
  CLocalServer server(ui_, FakeLegacy());
  long hits = -7;
  int texts = -7;
  EXPECT_EQ(server.Solve("q1", std::u16string(3000, u'x'), &hits, &texts), "COMMAND");
  EXPECT_EQ(ui_.MessageTexts(), std::vector<std::string>{"Protocol buffer overflow"});
  // The starting value -7 shows that a failed Solve leaves the caller's hit count untouched.
  EXPECT_EQ(hits, -7);
}

TEST_F(LocalServerTest, ARemovableVolumeIsAskedForUntilItIsThereOrTheUserCancels) {
  const fs::path params = dir_ / "corpus_parameters.xml";
  CServerEntry entry = Entry(params.string());
  entry.volumeCheck = 1;
  entry.volumeLabel = "CORPUS1";
  // Drives count from 1 for A, so 4 appears as D in the message.
  entry.drive = 4;
  {
    CLocalServer server(ui_, FakeLegacy());
    EXPECT_FALSE(server.Connect(&entry, false));  // cancelled at once
  }
  EXPECT_EQ(ui_.MessageTexts(), std::vector<std::string>{"Put volume with label CORPUS1 in drive D"});
  EXPECT_EQ(library_.opens, 0);

  ui_.messages.clear();
  // With the entry unchanged, the existence of the parameter file is what makes the volume count
  // as present.
  ASSERT_TRUE(platform::replaceFileContents(params, "x"));
  {
    CLocalServer server(ui_, FakeLegacy());
    server.SetTempDirectory(dir_);
    EXPECT_TRUE(server.Connect(&entry, false));
  }
  EXPECT_TRUE(ui_.messages.empty()) << "a volume that is there is not asked for";

  // Here volumeCheck keeps its default and the file is never created; the fake library accepts the
  // path without opening it.
  CServerEntry plain = Entry((dir_ / "missing.xml").string());
  CLocalServer server(ui_, FakeLegacy());
  server.SetTempDirectory(dir_);
  EXPECT_TRUE(server.Connect(&plain, false)) << "without the volume check nothing is looked at";
}

TEST_F(LocalServerTest, EscStopsTheLibraryOnlyWhileEscPollingIsOn) {
  // A single press serves the whole test: with polling off the callback returns 0 and leaves it
  // pending, with polling on it returns 1 and uses it up, so the next call returns 0.
  connections::EscapeKey::Press();
  EXPECT_EQ(CheckUserInterrupt(), 0);
  EXPECT_TRUE(connections::EscapeKey::Pending()) << "the press is left for the interface";
  g_bEscPolling = true;
  EXPECT_EQ(CheckUserInterrupt(), 1);
  EXPECT_EQ(CheckUserInterrupt(), 0) << "each press stops once";
}

}  // namespace
