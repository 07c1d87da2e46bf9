// The server library as a host sees it: nothing but the exported
// factories and the interfaces, with errors thrown inside the library
// caught here through CNuvroIError.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "server/include/nuvro.h"
#include "server/tests/support/foreign_server.h"
#include "server/tests/test_support.h"

namespace {

using namespace NUVRO_NAMESPACE;
using server::testing::RecordingMonitor;
using server::testing::ScratchDir;

TEST(ServerLibraryTest, FactoriesAsAHostSeesThem) {
  EXPECT_EQ(CNuvroImplementation::getAPIVersion(), 1203u);
  EXPECT_EQ(CNuvroImplementation::getServer(nullptr), nullptr);

  // A failed start-up is reported to the monitor and gives no server.
  ScratchDir dir;
  RecordingMonitor monitor;
  const std::string parameters = (dir / "corpus_parameters.xml").string();
  const std::string temp = dir.path().string();
  const CNuvroIParameters p{parameters.c_str(), &monitor, nullptr, temp.c_str(), temp.c_str()};
  EXPECT_EQ(CNuvroImplementation::getServer(&p), nullptr);
  EXPECT_EQ(monitor.all8().rfind("Parser error in parameter file at ", 0), 0u) << monitor.all8();

  // A stub server over a server that was never opened answers, and says so.
  CNuvroIStubServer* unopened = CNuvroImplementation::getStubServer();
  ASSERT_NE(unopened, nullptr);
  char* reply = unopened->Transport("<methodCall><methodName>getWordCount</methodName></methodCall>");
  ASSERT_NE(reply, nullptr);
  EXPECT_NE(std::string(reply).find("No corpus is open"), std::string::npos) << reply;
  std::free(reply);
  // Releasing what is not a stub server over an opened one does nothing.
  CNuvroImplementation::releaseStubServer(nullptr);
}

using server::testing::ForeignServer;

TEST(ServerLibraryTest, StubServersOnlyOverThisLibrarysServers) {
  ForeignServer foreign;
  EXPECT_EQ(CNuvroImplementation::getStubServer(&foreign), nullptr);
  EXPECT_EQ(CNuvroImplementation::getStubServer(&foreign, nullptr), nullptr);
  EXPECT_EQ(CNuvroImplementation::getStubServer(nullptr), nullptr);
}

}  // namespace
