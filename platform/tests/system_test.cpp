#include "platform/system.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/file.h"

namespace platform {
namespace {

TEST(SystemTest, ProgramDirectoryAndMemory) {
  EXPECT_TRUE(directoryExists(programDirectory()));
  MemoryStatus m = memoryStatus();
  EXPECT_GT(m.totalPhysical, 0u);
  EXPECT_LE(m.availablePhysical, m.totalPhysical);
  EXPECT_GT(peakResidentBytes(), 0u);
}

TEST(SystemTest, RunsArgumentVectorsWithoutAShell) {
  // A shell would expand this; an argument vector passes it through.
  ProcessResult r = runProcess({"sh", "-c", "test \"$0\" = '$HOME;*' && exit 3", "$HOME;*"});
  ASSERT_TRUE(r.started) << r.error;
  EXPECT_EQ(r.exitCode, 3);
  ProcessResult missing = runProcess({"/no/such/program"});
  EXPECT_FALSE(missing.started);
  EXPECT_NE(missing.error.find("/no/such/program"), std::string::npos);
}

TEST(SystemTest, WorkingDirectoryAndTempDirectories) {
  std::filesystem::path d;
  ASSERT_TRUE(makeTempDirectory(systemTempDirectory(), "mf-sys-", d));
  ProcessResult r = runProcess({"sh", "-c", "test \"$(pwd)\" = \"$0\"", d.string()}, d);
  EXPECT_EQ(r.exitCode, 0);
  std::filesystem::remove_all(d);
  double t0 = steadySeconds();
  EXPECT_GE(steadySeconds(), t0);
}

}  // namespace
}  // namespace platform
