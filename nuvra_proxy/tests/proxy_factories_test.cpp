// The proxy library as a host sees it: its factories and what they do
// with what they cannot use.
#include <string>

#include <gtest/gtest.h>

#include "platform/socket.h"
#include "platform/text.h"
#include "server/include/nuvro.h"
#include "server/tests/support/foreign_server.h"

namespace {

using namespace NUVRO_NAMESPACE;

class Monitor : public CNuvroIBootMonitor {
 public:
  void report(const char16_t* m) override { text += platform::utf16ToUtf8(m); }
  std::string text;
};

using server::testing::ForeignServer;

TEST(ProxyLibraryTest, Factories) {
  EXPECT_EQ(CNuvroProxyImplementation::getAPIVersion(), 1203u);
  EXPECT_EQ(CNuvroProxyImplementation::getAPIVersion(), CNuvroImplementation::getAPIVersion());

  // Only a server of the server library has a stub server to talk to.
  ForeignServer foreign;
  EXPECT_EQ(CNuvroProxyImplementation::getLocalServer(&foreign), nullptr);
  EXPECT_EQ(CNuvroProxyImplementation::getLocalServer(nullptr), nullptr);
  EXPECT_EQ(CNuvroProxyImplementation::getCustomServer(nullptr, nullptr), nullptr);

  // Connect failures reach the monitor and give no proxy.
  int port = 0;
  {
    platform::TcpListener l;
    ASSERT_TRUE(l.listen("127.0.0.1", 0));
    port = l.port();
  }
  Monitor refused;
  EXPECT_EQ(CNuvroProxyImplementation::getRemoteServer("127.0.0.1", port, &refused), nullptr);
  EXPECT_EQ(refused.text, "Connection refused");
  Monitor unknown;
  EXPECT_EQ(CNuvroProxyImplementation::getRemoteServer("no-such-host.invalid", 7000, &unknown), nullptr);
  EXPECT_FALSE(unknown.text.empty()) << "the resolver's text";
  // No monitor at all is allowed.
  EXPECT_EQ(CNuvroProxyImplementation::getRemoteServer("127.0.0.1", port, nullptr), nullptr);
  EXPECT_EQ(CNuvroProxyImplementation::getRemoteServer(nullptr, port, nullptr), nullptr);
}

}  // namespace
