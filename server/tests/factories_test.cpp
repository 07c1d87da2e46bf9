// The server library as a host sees it: nothing but the exported
// factories and the interfaces, with errors thrown inside the library
// caught here through CNuvroIError.
#include <string>

#include <gtest/gtest.h>

#include "server/include/nuvro.h"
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

  // The stub server is not in this build: an error the host can catch,
  // not an unresolved symbol.
  try {
    CNuvroImplementation::getStubServer();
    ADD_FAILURE() << "no error";
  } catch (CNuvroIError* e) {
    EXPECT_EQ(e->getCode(), CNuvroIError::general);
    delete e;
  }
}

}  // namespace
