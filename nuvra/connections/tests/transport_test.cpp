// CTransport against a scripted daemon on loopback: the greeting and its
// version rules, the update offer, the login loop, reply assembly, the
// urgent interrupt, nested requests and lost connections.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nuvra/connections/client_context.h"
#include "nuvra/connections/tests/support/fake_legacy_server.h"
#include "nuvra/connections/tests/support/recording_ui.h"
#include "nuvra/connections/transport.h"
#include "platform/socket.h"
#include "platform/text.h"
#include "server/include/nuvro_owned_error.h"

namespace {

using connections::ClientUi;
using connections::testing::FakePeer;
using connections::testing::RecordingUi;

// Version 1203 equals the client's own, so neither greeting causes a mismatch; authenticate='true'
// is what brings up the login dialog.
constexpr char kGreeting[] = "<?nuvra-server api='1203' name='Demo' url=''?>";
constexpr char kLoginGreeting[] = "<?nuvra-server api='1203' name='Demo' url='' authenticate='true'?>";

// The error a call throws, "" when it throws none.
template <class F>
std::string ErrorOf(F&& call) {
  try {
    call();
  } catch (NUVRO_NAMESPACE::CNuvroIError* thrown) {
    // The exception is thrown as a pointer. OwnedError takes it over, and the text is converted to
    // a separate UTF-8 string before the wrapper goes out of scope.
    const NUVRO_NAMESPACE::OwnedError e(thrown);
    EXPECT_EQ(e->getCode(), NUVRO_NAMESPACE::CNuvroIError::general);
    return platform::utf16ToUtf8(e->getMessage());
  }
  return "";
}

// Sends one request and turns the reply into a std::string. Transport hands over a C buffer that
// the caller must release with free, so the text is copied first. When Transport throws, there is
// no buffer to release here and the exception passes on to ErrorOf.
std::string Exchange(CTransport& t, const char* request) {
  char* raw = t.Transport(request);
  std::string reply(raw);
  std::free(raw);
  return reply;
}

// A daemon that greets with greeting, accepts the password "right" and
// echoes every other message.
FakePeer::Answer Daemon(std::string greeting, int failuresBeforeTerm = 100) {
  // The counter sits behind a shared_ptr so that copies of the lambda count together, and so that
  // a lambda that is not mutable can still raise it.
  auto failures = std::make_shared<int>(0);
  return [greeting, failuresBeforeTerm, failures](const std::string& m) {
    if (m == "<?nuvra-client?>") return FakePeer::Text(greeting);
    if (m.rfind("<?auth ", 0) == 0) {
      if (m == "<?auth name='anna' pwd='right'?>") return FakePeer::Text("<?auth status='ok'?>");
      // The count is raised before the comparison. With failuresBeforeTerm = 1 the first wrong
      // password gives 1 > 1, false, so "fail"; the second gives 2 > 1, so "term".
      return FakePeer::Text(++*failures > failuresBeforeTerm ? "<?auth status='term'?>" : "<?auth status='fail'?>");
    }
    return FakePeer::Text("echo " + m);
  };
}

class TransportTest : public ::testing::Test {
 protected:
  // The interrupt flag and the Esc state are global to the process. They are reset here, which
  // also runs after a failed ASSERT, so that a press left pending cannot interrupt the next test's
  // request.
  void TearDown() override {
    g_bInterruptible = false;
    connections::EscapeKey::Clear();
  }
  // The transport refers to the fixture through the update callback, so it must not outlive it.
  // The tests declare the peer before the transport, which therefore goes first while the peer
  // still exists.
  std::unique_ptr<CTransport> Make(int port) {
    return std::make_unique<CTransport>("127.0.0.1", port, ui_, [this](const std::string& url) {
      updates_.push_back(url);
      return updateStarts_;
    });
  }
  RecordingUi ui_;
  std::vector<std::string> updates_;
  bool updateStarts_ = false;
};

TEST_F(TransportTest, AServerWithoutLoginsConnectsAtOnce) {
  FakePeer peer(Daemon(kGreeting));
  auto t = Make(peer.port());
  EXPECT_EQ(t->clientApiVersion, 1203u);
  // Starts as the opposite of the expected result, so the check below shows that Connect really
  // returned false.
  bool loggedIn = true;
  EXPECT_EQ(ErrorOf([&] { loggedIn = t->Connect(); }), "");
  EXPECT_FALSE(loggedIn);
  EXPECT_TRUE(ui_.loginLabels.empty());
  EXPECT_EQ(Exchange(*t, "<methodCall/>"), "echo <methodCall/>");
  EXPECT_EQ(peer.Messages(), (std::vector<std::string>{"<?nuvra-client?>", "<methodCall/>"}));
  // Two true/false pairs, one for each message listed above: the greeting in Connect and the
  // request in Exchange.
  EXPECT_EQ(ui_.busy, (std::vector<bool>{true, false, true, false}));
}

TEST_F(TransportTest, TheLoginDialogReturnsAfterAWrongPasswordWithWhatWasEntered) {
  FakePeer peer(Daemon(kLoginGreeting));
  auto t = Make(peer.port());
  ui_.logins = {{"anna", "wrong"}, {"anna", "right"}};
  bool loggedIn = false;
  EXPECT_EQ(ErrorOf([&] { loggedIn = t->Connect(); }), "");
  EXPECT_TRUE(loggedIn);
  EXPECT_EQ(ui_.loginLabels, (std::vector<std::string>{"Nuvra server Demo", "Nuvra server Demo"}));
  // The second dialog must open with the user and password typed into the first, which shows that
  // Connect passes the same strings back to LogOn.
  EXPECT_EQ(ui_.loginPrefills[1], (std::pair<std::string, std::string>{"anna", "wrong"}));
  EXPECT_EQ(Exchange(*t, "x"), "echo x");
}

TEST_F(TransportTest, LoginsEndInFailureOnTermOrCancel) {
  {
    FakePeer peer(Daemon(kLoginGreeting, 1));
    auto t = Make(peer.port());
    ui_.logins = {{"anna", "a"}, {"anna", "b"}, {"anna", "right"}};
    EXPECT_EQ(ErrorOf([&] { t->Connect(); }), "Login failed");
    // "a" is answered with "fail" and "b" with "term", so the login that would have worked stays
    // in the queue.
    EXPECT_EQ(ui_.logins.size(), 1u) << "term ends the loop";
  }
  {
    FakePeer peer(Daemon(kLoginGreeting));
    auto t = Make(peer.port());
    // Drops the login left over from the block above; with an empty script LogOn returns false,
    // which stands for Cancel.
    ui_.logins.clear();
    EXPECT_EQ(ErrorOf([&] { t->Connect(); }), "Login failed");
  }
  {
    FakePeer peer(Daemon("<?nuvra-server api='1203' name='' url='' authenticate='true'?>"));
    auto t = Make(peer.port());
    ui_.loginLabels.clear();
    (void)ErrorOf([&] { t->Connect(); });
    // The login script is still empty, so this Connect fails too. Just the label matters here: an
    // empty server name is shown as <unknown>.
    EXPECT_EQ(ui_.loginLabels, std::vector<std::string>{"Nuvra server <unknown>"});
  }
}

TEST_F(TransportTest, VersionsAndTheUpdateOffer) {
  struct Case {
    const char* why;
    std::string greeting;
    std::vector<ClientUi::Answer> answers;
    bool updateStarts;
    std::string error;
    bool asked;
    bool updated;
  };
  // The offer needs both a newer server and an address: 1202 with an address and 1204 without one
  // go straight to the mismatch. A greeting without a version counts as 0. Connect throws in every
  // row, also when the update starts; then the text is "XXX" instead of the mismatch.
  const Case cases[] = {
      {"an older server", "<?nuvra-server api='1202' name='Demo' url='http://u/setup.bin'?>", {}, false,
       "API version mismatch (server=1202, client=1203)", false, false},
      {"a newer server without an address", "<?nuvra-server api='1204' name='Demo' url=''?>", {}, false,
       "API version mismatch (server=1204, client=1203)", false, false},
      {"the offer declined", "<?nuvra-server api='1204' name='Demo' url='http://u/setup.bin'?>",
       {ClientUi::Answer::kNo}, false, "API version mismatch (server=1204, client=1203)", true, false},
      {"an update that fails", "<?nuvra-server api='1204' name='Demo' url='http://u/setup.bin'?>",
       {ClientUi::Answer::kYes}, false, "API version mismatch (server=1204, client=1203)", true, true},
      {"an update that starts", "<?nuvra-server api='1204' name='Demo' url='http://u/setup.bin'?>",
       {ClientUi::Answer::kYes}, true, "XXX", true, true},
      {"a version that cannot be read", "<?nuvra-server name='Demo'?>", {}, false,
       "API version mismatch (server=0, client=1203)", false, false},
      {"not the daemon", "HELLO", {}, false, "Server is not Nuvra 1.2", false, false},
  };
  for (const Case& c : cases) {
    FakePeer peer(Daemon(c.greeting));
    // Each case gets its own interface, so that unused answers and recorded messages do not carry
    // over into the next one.
    RecordingUi ui;
    ui.answers.assign(c.answers.begin(), c.answers.end());
    std::vector<std::string> updates;
    CTransport t("127.0.0.1", peer.port(), ui, [&](const std::string& url) {
      updates.push_back(url);
      return c.updateStarts;
    });
    EXPECT_EQ(ErrorOf([&] { t.Connect(); }), c.error) << c.why;
    EXPECT_EQ(!ui.messages.empty(), c.asked) << c.why;
    if (c.asked) {
      EXPECT_EQ(ui.messages[0].text, "An updated version of the client (API 1204) is required. Update now?") << c.why;
      EXPECT_EQ(ui.messages[0].buttons, ClientUi::Buttons::kYesNo) << c.why;
    }
    EXPECT_EQ(updates, c.updated ? std::vector<std::string>{"http://u/setup.bin"} : std::vector<std::string>{})
        << c.why;
  }
}

TEST_F(TransportTest, RepliesInPiecesAreJoinedAndAClosedConnectionIsReported) {
  const std::string big(1200000, 'r');
  FakePeer peer([&](const std::string& m) {
    if (m == "<?nuvra-client?>") return FakePeer::Text(kGreeting);
    if (m == "pieces") {
      FakePeer::Reply r = FakePeer::Text("joined from pieces");
      r.pieces = {4, 4, 4};
      return r;
    }
    if (m == "big") return FakePeer::Text(big);
    FakePeer::Reply r;
    // Any other message, such as "bye" below, closes the connection without a reply.
    r.close = true;
    return r;
  });
  auto t = Make(peer.port());
  ASSERT_EQ(ErrorOf([&] { t->Connect(); }), "");
  EXPECT_EQ(Exchange(*t, "pieces"), "joined from pieces");
  EXPECT_EQ(Exchange(*t, "big"), big);
  EXPECT_EQ(ErrorOf([&] { Exchange(*t, "bye"); }), "Connection closed by server");
}

TEST_F(TransportTest, EscSendsTheUrgentInterruptOncePerPressWhileInterruptible) {
  FakePeer peer([](const std::string& m) {
    if (m == "<?nuvra-client?>") return FakePeer::Text(kGreeting);
    FakePeer::Reply r = FakePeer::Text("done " + m);
    // The split reply has to keep the wait going for at least four pump passes, or the second
    // press would come too late to be sent during "query".
    r.pieces = {1, 1, 1, 1};
    return r;
  });
  auto t = Make(peer.port());
  ASSERT_EQ(ErrorOf([&] { t->Connect(); }), "");
  ui_.onPump = [&](const std::function<void()>&) {
    if (ui_.pumps == 2 || ui_.pumps == 4) connections::EscapeKey::Press();
  };
  EXPECT_EQ(Exchange(*t, "plain"), "done plain");
  EXPECT_EQ(peer.Interrupts(), 0) << "without the flag Esc is not taken";
  // The press is still pending, so a request that is not interruptible leaves it unconsumed.
  EXPECT_TRUE(connections::EscapeKey::Pending());

  // The press left by "plain" would be sent as an extra interrupt, and a pump count already past 4
  // would stop the hook from pressing again. Both are reset before the flag is set.
  connections::EscapeKey::Clear();
  ui_.pumps = 0;
  g_bInterruptible = true;
  EXPECT_EQ(Exchange(*t, "query"), "done query");
  // The pump count is not reset here and has passed 4, so this request gets no press and the total
  // stays at two.
  EXPECT_EQ(Exchange(*t, "after"), "done after");  // the marks took nothing from the stream
  EXPECT_EQ(peer.Interrupts(), 2);
}

TEST_F(TransportTest, ARequestMadeWhileAnotherWaitsIsRefused) {
  FakePeer peer([](const std::string& m) {
    if (m == "<?nuvra-client?>") return FakePeer::Text(kGreeting);
    FakePeer::Reply r = FakePeer::Text("done " + m);
    r.pieces = {2, 2};
    return r;
  });
  auto t = Make(peer.port());
  ASSERT_EQ(ErrorOf([&] { t->Connect(); }), "");
  std::string nested;
  ui_.onPump = [&](const std::function<void()>&) {
    // The hook runs on every pass, but tries just until it has an error text. ErrorOf catches the
    // refusal inside the hook, so it does not break the outer wait.
    if (nested.empty()) nested = ErrorOf([&] { Exchange(*t, "from a paint handler"); });
  };
  EXPECT_EQ(Exchange(*t, "outer"), "done outer");
  EXPECT_EQ(nested, "Another request to the server is still waiting for its reply");
  // The greeting and "outer"; the refused request was not sent to the peer.
  EXPECT_EQ(peer.Messages().size(), 2u);
}

// A reply that never comes ends the wait: once nothing has arrived for the
// silence bound, or soon after an interrupt that the server does not
// answer. The connection is closed then (a late reply would be taken for
// the next request's), and the next request says so.
TEST_F(TransportTest, AReplyThatNeverComesEndsTheWait) {
  FakePeer peer([](const std::string& m) {
    if (m == "<?nuvra-client?>") return FakePeer::Text(kGreeting);
    return FakePeer::None();
  });
  using std::chrono::milliseconds;
  {
    auto t = Make(peer.port());
    ASSERT_EQ(ErrorOf([&] { t->Connect(); }), "");
    // The first argument bounds the silence, the second the wait after an interrupt. Nothing
    // presses Esc in this block, so the 300 ms of silence end the wait.
    t->SetReplyTimeouts(milliseconds(300), milliseconds(0));
    EXPECT_EQ(ErrorOf([&] { Exchange(*t, "<methodCall/>"); }), "The server sent nothing for 0.3 seconds");
    EXPECT_EQ(ErrorOf([&] { Exchange(*t, "<methodCall/>"); }), "Not connected to the server");
    // The busy state must be taken back even when the request ends in an exception.
    EXPECT_EQ(ui_.busy.back(), false);
  }
  {
    auto t = Make(peer.port());
    ASSERT_EQ(ErrorOf([&] { t->Connect(); }), "");
    // With ten minutes of silence allowed, the 300 ms bound after the interrupt is what has to end
    // this wait.
    t->SetReplyTimeouts(milliseconds(600000), milliseconds(300));
    // The wait in the block above has already raised the count, and the hook presses Esc at
    // exactly 2.
    ui_.pumps = 0;
    ui_.onPump = [&](const std::function<void()>&) {
      if (ui_.pumps == 2) connections::EscapeKey::Press();
    };
    g_bInterruptible = true;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorOf([&] { Exchange(*t, "<methodCall/>"); }),
              "The server did not answer the interrupt within 0.3 seconds");
    // Thirty seconds leave room for a slow machine, yet lie far below the 600-second silence
    // bound, so passing shows which of the two bounds took effect.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(peer.Interrupts(), 1);
  }
}

TEST_F(TransportTest, AnUnreachableServerGivesTheSystemsText) {
  const int port = connections::testing::ClosedLoopbackPort();
  auto t = Make(port);
  // This is the system's wording for ECONNREFUSED on Linux; another platform or message language
  // may word it differently.
  EXPECT_EQ(ErrorOf([&] { t->Connect(); }), "Connection refused");
}

}  // namespace
