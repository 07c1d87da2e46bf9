// The socket transport against a loopback server that greets like the
// daemon: the greeting and its failures, replies in pieces, bytes that
// belong to no request, a peer that closes, a reply past the limit.
#include "nuvra_proxy/proxy_transports.h"

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "nuvra_proxy/proxy_server.h"
#include "nuvra_proxy/tests/support/loopback_server.h"
#include "platform/text.h"
#include "server/include/nuvro_owned_error.h"

namespace proxy {
namespace {

using testing::LoopbackServer;

// An error thrown by an operation: its code and message.
template <typename F>
std::pair<int, std::string> errorOf(F f) {
  try {
    f();
  } catch (api::CNuvroIError* thrown) {
    const api::OwnedError e(thrown);
    return {e->getCode(), platform::utf16ToUtf8(e->getMessage())};
  }
  return {-1, "no error"};
}

std::string exchange(CNuvroSocketDefault& t, const char* request) {
  char* r = t.Transport(request);
  std::string out(r);
  std::free(r);
  return out;
}

LoopbackServer::Answer echo() {
  return [](const std::string& request) { return "re:" + request; };
}

// A port that refuses: free once, closed again.
int closedPort() {
  platform::TcpListener l;
  EXPECT_TRUE(l.listen("127.0.0.1", 0));
  return l.port();
}

TEST(SocketTransportTest, GreetsLikeTheDaemonThenExchanges) {
  LoopbackServer server(echo());
  CNuvroSocketDefault t("127.0.0.1", server.port());
  t.connect();
  EXPECT_EQ(exchange(t, "one"), "re:one");
  EXPECT_EQ(exchange(t, ""), "re:") << "an empty request is one NUL";
  EXPECT_EQ(server.requests(), 2) << "the greeting is not a request";
  t.close();
  EXPECT_EQ(errorOf([&] { exchange(t, "x"); }), (std::pair<int, std::string>{0, "Not connected to the server"}));
}

TEST(SocketTransportTest, ConnectFailures) {
  struct Case {
    const char* why;
    std::string greeting;
    std::string message;
  };
  const Case cases[] = {
      {"the old greeting's answer is not the daemon's", "NUVRA 1.0S", "Server is not Nuvra 1.0"},
      {"anything else", "hello", "Server is not Nuvra 1.0"},
      {"another API version", "<?nuvra-server api='1300' name='x' url='http://u/'?>",
       "API version mismatch (server=1300, client=1203)"},
      {"no version at all", "<?nuvra-server name='x'?>", "API version mismatch (server=0, client=1203)"},
      {"a daemon that wants a login", "<?nuvra-server api='1203' name='x' url='' authenticate='true'?>",
       "Login required by the server: connect through a transport that can log in"},
  };
  for (const Case& c : cases) {
    LoopbackServer::Behaviour b;
    b.greeting = c.greeting;
    LoopbackServer server(echo(), b);
    CNuvroSocketDefault t("127.0.0.1", server.port());
    EXPECT_EQ(errorOf([&] { t.connect(); }), (std::pair<int, std::string>{0, c.message})) << c.why;
  }
  CNuvroSocketDefault refused("127.0.0.1", closedPort());
  EXPECT_EQ(errorOf([&] { refused.connect(); }), (std::pair<int, std::string>{0, "Connection refused"}));
  CNuvroSocketDefault unknown("no-such-host.invalid", 7000);
  const auto e = errorOf([&] { unknown.connect(); });
  EXPECT_EQ(e.first, 0);
  EXPECT_FALSE(e.second.empty());
  EXPECT_NE(e.second, "no error");
}

TEST(SocketTransportTest, RepliesInManyPiecesAreJoined) {
  LoopbackServer::Behaviour b;
  b.piece = 1;
  LoopbackServer server([](const std::string&) { return std::string(3000, 'r'); }, b);
  CNuvroSocketDefault t("127.0.0.1", server.port());
  t.connect();
  EXPECT_EQ(exchange(t, "a"), std::string(3000, 'r'));
  EXPECT_EQ(exchange(t, "b"), std::string(3000, 'r'));
}

TEST(SocketTransportTest, BytesAfterAReplyAreRefused) {
  // A NUL inside a chunk ends the reply there; what follows answers
  // nothing that was asked, so the next exchange refuses it.
  LoopbackServer::Behaviour b;
  b.trailer = std::string("stray\0", 6);
  LoopbackServer server(echo(), b);
  CNuvroSocketDefault t("127.0.0.1", server.port());
  // The greeting's trailer is already there when the first request goes.
  EXPECT_EQ(errorOf([&] { t.connect(); }).first, -1);
  EXPECT_EQ(errorOf([&] { exchange(t, "x"); }), (std::pair<int, std::string>{0, "Unexpected data from server"}));
  EXPECT_EQ(errorOf([&] { exchange(t, "x"); }), (std::pair<int, std::string>{0, "Not connected to the server"}));
}

TEST(SocketTransportTest, APeerThatCloses) {
  LoopbackServer::Behaviour b;
  b.closeAfter = 1;  // the greeting only
  LoopbackServer server(echo(), b);
  CNuvroSocketDefault t("127.0.0.1", server.port());
  t.connect();
  EXPECT_EQ(errorOf([&] { exchange(t, "x"); }), (std::pair<int, std::string>{0, "Connection closed by server"}));
}

TEST(SocketTransportTest, AReplyPastTheLimitEndsTheConnection) {
  LoopbackServer server([](const std::string& r) { return std::string(r == "big" ? 5000 : 10, 'r'); });
  CNuvroSocketDefault t("127.0.0.1", server.port());
  t.setMaxReply(1000);
  t.connect();
  EXPECT_EQ(exchange(t, "small"), std::string(10, 'r'));
  EXPECT_EQ(errorOf([&] { exchange(t, "big"); }),
            (std::pair<int, std::string>{0, "Reply from server longer than 1000 bytes"}));
  EXPECT_EQ(errorOf([&] { exchange(t, "small"); }).second, "Not connected to the server");
}

// The proxy server over the socket transport: a connect failure reaches
// the boot monitor, and a reply that is no XML is code 3.
class Monitor : public api::CNuvroIBootMonitor {
 public:
  void report(const char16_t* m) override { text += platform::utf16ToUtf8(m); }
  std::string text;
};

TEST(SocketTransportTest, ProxyOverTheSocket) {
  Monitor monitor;
  CNuvroProxyServer refused;
  EXPECT_FALSE(refused.open(std::make_unique<CNuvroSocketDefault>("127.0.0.1", closedPort()), &monitor));
  EXPECT_EQ(monitor.text, "Connection refused");

  LoopbackServer server([](const std::string&) { return std::string("<methodResponse><params><pa"); });
  CNuvroProxyServer p;
  ASSERT_TRUE(p.open(std::make_unique<CNuvroSocketDefault>("127.0.0.1", server.port()), &monitor));
  const auto e = errorOf([&] { p.getWordCount(); });
  EXPECT_EQ(e.first, 3) << "a reply cut off in the middle: " << e.second;
  // The proxy stays usable after a failed call.
  EXPECT_EQ(errorOf([&] { p.getWordCount(); }).first, 3);
}

}  // namespace
}  // namespace proxy
