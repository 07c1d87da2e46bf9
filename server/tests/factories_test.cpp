// The server library as a host sees it: nothing but the exported
// factories and the interfaces, with errors thrown inside the library
// caught here through CNuvroIError.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "server/include/nuvro.h"
#include "server/include/nuvro_host.h"
#include "server/tests/support/foreign_server.h"
#include "server/tests/support/sample_corpus.h"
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
  EXPECT_EQ(monitor.all8().rfind("Parameter file " + parameters + " does not exist\n", 0), 0u) << monitor.all8();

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

// A host that keeps every result's file says so to a server of this
// library only (not to another implementation, such as a proxy); the server
// answers as before, and a file it is asked for holds every record.
TEST(ServerLibraryTest, OnlyThisLibrarysServersAreToldThatEveryFileIsKept) {
  ForeignServer foreign;
  EXPECT_FALSE(keepResultFiles(&foreign));
  EXPECT_FALSE(keepResultFiles(nullptr));

  server::testing::SampleCorpus& corpus = server::testing::SampleCorpus::get();
  ASSERT_TRUE(corpus.indexed());
  ScratchDir temp;
  RecordingMonitor monitor;
  const auto parameters = corpus.parameters(temp);
  const CNuvroIParameters p = parameters.record(&monitor);
  std::unique_ptr<CNuvroInterface> server(CNuvroImplementation::getServer(&p));
  ASSERT_TRUE(server) << monitor.all8();
  EXPECT_TRUE(keepResultFiles(server.get()));
  std::unique_ptr<CNuvroISolution> solution(server->solve(u"<cql><phrase>the</phrase></cql>"));
  ASSERT_TRUE(solution);
  const std::string handle = platform::utf16ToUtf8(solution->serialize());
  const int number = std::stoi(handle.substr(4));
  char name[16];
  std::snprintf(name, sizeof name, "x%07d.tmp", number);
  EXPECT_EQ(std::filesystem::file_size(temp.path() / name),
            std::uintmax_t{28} * static_cast<unsigned>(solution->getCount()));
}

}  // namespace
