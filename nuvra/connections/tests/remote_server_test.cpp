// CRemoteServer against a scripted legacy server on loopback: the version
// rules of INFO, reply assembly, the dead link, the urgent interrupt and
// the stop button, the keep-alive, nested and overlong requests.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nuvra/connections/client_context.h"
#include "nuvra/connections/remote_server.h"
#include "nuvra/connections/server_list.h"
#include "nuvra/connections/tests/support/fake_legacy_server.h"
#include "nuvra/connections/tests/support/recording_ui.h"
#include "platform/socket.h"

namespace {

using connections::testing::FakePeer;
using connections::testing::RecordingUi;

// Answers like the legacy library behind the daemon.
FakePeer::Reply Legacy(const std::string& command, const std::string& info) {
  if (command.rfind("INFO", 0) == 0) return FakePeer::Text(info);
  if (command == "WEB") return FakePeer::Text("NO");
  if (command == "TIMER") return FakePeer::Text("NO COMMAND");
  return FakePeer::Text("OK");
}

constexpr char kInfo[] = "OK 600 0 950 931 2 Demo corpus";

class RemoteServerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    g_bInterruptible = false;
    connections::EscapeKey::Clear();
  }
  CServerEntry Entry(int port) {
    CServerEntry e;
    e.name = "remote";
    e.address = "127.0.0.1";
    e.port = port;
    e.userDir = "/home/u/remote";
    return e;
  }
  RecordingUi ui_;
};

TEST_F(RemoteServerTest, InfoVersionsDecideWhetherTheConnectionIsMade) {
  struct Case {
    const char* why;
    std::string info;
    bool connects;
    std::string message;
    unsigned help;
  };
  const Case cases[] = {
      {"the server of this system", kInfo, true, "", 0},
      {"three numbers: lowest client 927", "OK 600 0 950", true, "", 0},
      {"server 949 is too old", "OK 600 0 949 931 0 x", false, "This client requires server version 0.950or above",
       57372},
      {"lowest client 951 is too new", "OK 600 0 950 951 0 x", false,
       "This server requires client version 0.951 or above", 57372},
      {"lowest client 950 is this client", "OK 600 0 950 950 0 x", true, "", 0},
      {"two numbers are no legacy server", "OK 600 0", false, "A megadott c\u00edmen TARV szerver nem tal\u00e1lhat\u00f3",
       0},
      {"a refusal is no legacy server", "NO COMMAND", false,
       "A megadott c\u00edmen TARV szerver nem tal\u00e1lhat\u00f3", 0},
  };
  for (const Case& c : cases) {
    FakePeer peer([&](const std::string& m) { return Legacy(m, c.info); });
    RecordingUi ui;
    CServerEntry entry = Entry(peer.port());
    {
      CRemoteServer server(ui);
      EXPECT_EQ(server.Connect(&entry, false), c.connects) << c.why;
      if (c.connects) {
        EXPECT_EQ(server.UserDir(), "/home/u/remote") << c.why;
        EXPECT_EQ(server.ServerVersion(), 950) << c.why;
        EXPECT_TRUE(ui.messages.empty()) << c.why;
      } else {
        ASSERT_EQ(ui.messages.size(), 1u) << c.why;
        EXPECT_EQ(ui.messages[0].text, c.message) << c.why;
        EXPECT_EQ(ui.messages[0].help, c.help) << c.why;
      }
    }
    peer.WaitForMessages(c.connects ? 4 : 1);
    const std::vector<std::string> sent = peer.Messages();
    ASSERT_FALSE(sent.empty()) << c.why;
    EXPECT_EQ(sent[0], "INFO 850 POSIX sockets") << c.why;
    if (c.connects) {
      EXPECT_EQ(sent, (std::vector<std::string>{"INFO 850 POSIX sockets", "LEMMSEL null", "WEB", "LOGOUT"})) << c.why;
    } else {
      EXPECT_EQ(sent.size(), 1u) << c.why << ": no LOGOUT after a failed connect";
    }
  }
}

TEST_F(RemoteServerTest, AnUnreachableServerIsNamedByItsSocketError) {
  const int port = connections::testing::ClosedLoopbackPort();
  CServerEntry entry = Entry(port);
  CRemoteServer server(ui_);
  EXPECT_FALSE(server.Connect(&entry, false));
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "Cannot connect to server (CONNREFUSED)");
  EXPECT_EQ(ui_.messages[0].help, 57358u);
  EXPECT_EQ(GetWinsockErrorName(10046), "EPFNOSUPPORT");
  EXPECT_EQ(GetWinsockErrorName(12345), "12345");
}

TEST_F(RemoteServerTest, RepliesAreAssembledUntilAPieceEndsWithNul) {
  const std::string big(10000, 'x');
  FakePeer peer([&](const std::string& m) {
    if (m == "PIECES") {
      FakePeer::Reply r = FakePeer::Text("OK in three pieces");
      r.pieces = {3, 7};
      return r;
    }
    if (m == "BIG") return FakePeer::Text(big);
    if (m == "EARLY") return FakePeer::Text(std::string("OK first") + '\0' + "dropped");
    return Legacy(m, kInfo);
  });
  CServerEntry entry = Entry(peer.port());
  CRemoteServer server(ui_);
  ASSERT_TRUE(server.Connect(&entry, false));
  EXPECT_EQ(server.Command("PIECES", true, false), "OK in three pieces");
  EXPECT_GE(server.LastReplyReceives(), 3u);
  EXPECT_EQ(server.Command("BIG", true, false), big);
  EXPECT_GE(server.LastReplyReceives(), 2u) << "10,000 bytes and the NUL need two receives";
  EXPECT_EQ(server.Command("EARLY", true, false), "OK first");
  EXPECT_EQ(server.Command("QNAME", false, false), "") << "no wait, no reply";
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(RemoteServerTest, ADeadLinkAnswersNoExitWithoutTraffic) {
  FakePeer peer([](const std::string& m) {
    if (m.rfind("SOLVEX", 0) == 0) {
      FakePeer::Reply r;
      r.close = true;  // closes without a reply
      return r;
    }
    return Legacy(m, kInfo);
  });
  CServerEntry entry = Entry(peer.port());
  CRemoteServer server(ui_);
  ASSERT_TRUE(server.Connect(&entry, false));
  long hits = -7;
  int texts = -7;
  EXPECT_EQ(server.Solve("q1", u"<cql/>", &hits, &texts), "EXIT");
  EXPECT_EQ(hits, -7);
  EXPECT_TRUE(server.LinkDead());
  EXPECT_EQ(ui_.MessageTexts(), std::vector<std::string>{"A szerver megszak\u00edtotta a kapcsolatot"});
  EXPECT_EQ(ui_.closeRequests, 1);

  const std::size_t before = peer.Messages().size();
  EXPECT_EQ(server.GetSolution("q1", 0, 5), u"-1 NUL 0 0 0 POS Text not available");
  EXPECT_EQ(server.LookupWord(u"sea"), 0);
  EXPECT_EQ(server.NewQueryName(), "");
  EXPECT_EQ(peer.Messages().size(), before);
  EXPECT_EQ(ui_.messages.size(), 1u) << "no further messages";
}

TEST_F(RemoteServerTest, EscSendsTheUrgentInterruptAndTheCommandsOwnReplyComes) {
  FakePeer peer([](const std::string& m) {
    if (m.rfind("SOLVEX", 0) == 0) {
      FakePeer::Reply r = FakePeer::Text("NO ABORT");
      r.afterInterrupt = true;
      return r;
    }
    return Legacy(m, kInfo);
  });
  CServerEntry entry = Entry(peer.port());
  CRemoteServer server(ui_);
  ASSERT_TRUE(server.Connect(&entry, false));
  ui_.onPump = [&](const std::function<void()>&) {
    if (ui_.pumps == 3) connections::EscapeKey::Press();
    if (ui_.pumps == 4) connections::EscapeKey::Press();  // a second Esc no longer interrupts
  };
  g_bInterruptible = true;
  long hits = 0;
  int texts = 0;
  EXPECT_EQ(server.Solve("q1", u"<cql/>", &hits, &texts), "ABORT");
  EXPECT_EQ(peer.Interrupts(), 1);
  EXPECT_EQ(ui_.interruptDialogs, 1);
  EXPECT_FALSE(ui_.interruptDialogShown);
  EXPECT_FALSE(g_bInterruptible);
  EXPECT_EQ(ui_.waitCursor, 0) << "ended for the dialog and restored after it";
  EXPECT_FALSE(server.LinkDead());
  EXPECT_EQ(server.Command("QNAME", true, false), "OK") << "the conversation is still in step";
  EXPECT_EQ(ui_.closeRequests, 0);
}

TEST_F(RemoteServerTest, EscOutsideAnInterruptibleCallIsLeftAlone) {
  FakePeer peer([](const std::string& m) {
    if (m == "SLOW") {
      FakePeer::Reply r = FakePeer::Text("OK slow");
      r.pieces = {1, 1, 1};
      return r;
    }
    return Legacy(m, kInfo);
  });
  CServerEntry entry = Entry(peer.port());
  CRemoteServer server(ui_);
  ASSERT_TRUE(server.Connect(&entry, false));
  ui_.onPump = [&](const std::function<void()>&) { connections::EscapeKey::Press(); };
  EXPECT_EQ(server.Command("SLOW", true, false), "OK slow");
  EXPECT_EQ(peer.Interrupts(), 0);
  EXPECT_EQ(ui_.interruptDialogs, 0);
  EXPECT_TRUE(connections::EscapeKey::Pending());
}

TEST_F(RemoteServerTest, TheStopButtonGivesTheLinkUp) {
  FakePeer peer([](const std::string& m) {
    if (m.rfind("SOLVEX", 0) == 0) return FakePeer::None();  // never answers
    return Legacy(m, kInfo);
  });
  CServerEntry entry = Entry(peer.port());
  CRemoteServer server(ui_);
  ASSERT_TRUE(server.Connect(&entry, false));
  ui_.onPump = [&](const std::function<void()>& stop) {
    if (ui_.pumps == 2) connections::EscapeKey::Press();
    if (stop && peer.Interrupts() == 1) stop();
  };
  g_bInterruptible = true;
  long hits = 0;
  int texts = 0;
  EXPECT_EQ(server.Solve("q1", u"<cql/>", &hits, &texts), "EXIT");
  EXPECT_TRUE(server.LinkDead());
  EXPECT_EQ(ui_.closeRequests, 1);
  EXPECT_FALSE(ui_.interruptDialogShown);
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(server.Command("QNAME", true, false), "NO EXIT");
}

// A command whose reply never comes answers "NO EXIT" once the silence
// bound has passed, with a message that says so, and the link is given up.
TEST_F(RemoteServerTest, AReplyThatNeverComesGivesTheLinkUp) {
  FakePeer peer([](const std::string& m) {
    if (m.rfind("SOLVEX", 0) == 0) return FakePeer::None();
    return Legacy(m, kInfo);
  });
  CServerEntry entry = Entry(peer.port());
  CRemoteServer server(ui_);
  ASSERT_TRUE(server.Connect(&entry, false));
  server.SetReplyTimeouts(std::chrono::milliseconds(300), std::chrono::milliseconds(0));
  long hits = 0;
  int texts = 0;
  EXPECT_EQ(server.Solve("q1", u"<cql/>", &hits, &texts), "EXIT");
  EXPECT_EQ(ui_.MessageTexts(), std::vector<std::string>{"The server sent nothing for 0.3 seconds"});
  EXPECT_TRUE(server.LinkDead());
  EXPECT_EQ(ui_.closeRequests, 1);
  EXPECT_EQ(server.Command("QNAME", true, false), "NO EXIT");
}

TEST_F(RemoteServerTest, TheKeepAliveRunsOnlyWhileTheLinkIsIdle) {
  FakePeer peer([](const std::string& m) { return Legacy(m, kInfo); });
  CServerEntry entry = Entry(peer.port());
  CRemoteServer server(ui_);
  ASSERT_TRUE(server.Connect(&entry, false));
  EXPECT_EQ(server.KeepAliveSeconds(), 600);
  ASSERT_EQ(ui_.timers.size(), 1u);
  EXPECT_EQ(ui_.timers.begin()->second.first, 600000u);
  const unsigned started = ui_.timersStarted;
  server.Command("QNAME", true, false);
  EXPECT_EQ(ui_.timersStarted, started + 1) << "every exchange restarts the period";
  EXPECT_EQ(ui_.timers.size(), 1u);
  ui_.FireTimers();
  peer.WaitForMessages(5);
  EXPECT_EQ(peer.Messages().back(), "TIMER");
  EXPECT_EQ(ui_.timers.size(), 1u);

  ui_.failTimers = true;
  server.Command("QNAME", true, false);
  EXPECT_EQ(ui_.MessageTexts(), std::vector<std::string>{"Internal timer error"});
  EXPECT_TRUE(ui_.timers.empty());
}

TEST_F(RemoteServerTest, NestedAndOverlongRequestsNeverReachTheStream) {
  FakePeer peer([](const std::string& m) {
    if (m == "SLOW") {
      FakePeer::Reply r = FakePeer::Text("OK slow");
      r.pieces = {2, 2};
      return r;
    }
    if (m == "HUGE") return FakePeer::Text(std::string(CRemoteServer::kMaxReply + 10, 'h'));
    return Legacy(m, kInfo);
  });
  CServerEntry entry = Entry(peer.port());
  CRemoteServer server(ui_);
  ASSERT_TRUE(server.Connect(&entry, false));
  std::string nested;
  ui_.onPump = [&](const std::function<void()>&) {
    if (nested.empty()) nested = server.Command("QNAME", true, false);
  };
  EXPECT_EQ(server.Command("SLOW", true, false), "OK slow");
  EXPECT_EQ(nested, "NO BUSY");
  ui_.onPump = nullptr;
  const std::size_t before = peer.Messages().size();
  EXPECT_EQ(before, 4u) << "INFO, LEMMSEL, WEB, SLOW";

  EXPECT_EQ(server.Command(std::string(CRemoteServer::kMaxCommand, 'c'), true, false), "NO COMMAND");
  EXPECT_EQ(ui_.MessageTexts(), std::vector<std::string>{"Protocol buffer overflow"});
  EXPECT_EQ(server.Command("QNAME", true, false), "OK");
  EXPECT_EQ(peer.Messages().size(), before + 1);

  EXPECT_EQ(server.Command("HUGE", true, false), "NO EXIT");
  EXPECT_TRUE(server.LinkDead()) << "the rest of that reply would be the next one's";
  EXPECT_EQ(ui_.closeRequests, 1);
}

}  // namespace
