/*
 * Tests the clearing of what a dead daemon left behind: its folders under a temp directory and its
 * pid file. The fixture builds both in a scratch directory, and removeLeftovers gets their paths
 * with a callback that answers whether the process still runs, so a test can declare pid 4242 dead
 * or alive without starting a daemon. The last test turns to isRunningDaemon and asks it about
 * real process ids.
 */
#include "nuvra_daemon/leftovers.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/system.h"

namespace nuvra_daemon {
namespace {

namespace fs = std::filesystem;

class LeftoversTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "nuvra-leftovers-", dir_));
    fs::create_directories(dir_ / "tmp");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The nested "s0" directory makes a folder that only a recursive removal can clear. An ASSERT
  // that fails in here leaves this helper only; the calling test goes on.
  void folder(const std::string& name, int files) {
    fs::create_directories(dir_ / "tmp" / name / "s0");
    for (int i = 0; i < files; ++i)
      ASSERT_TRUE(platform::replaceFileContents(dir_ / "tmp" / name / ("x000000" + std::to_string(i) + ".tmp"), "r"));
  }
  fs::path dir_;
};

TEST_F(LeftoversTest, OnlyTheDeadInstancesOwnFoldersAndItsPidFileGo) {
  folder("nuvra_daemon-4242-77", 3);
  folder("vostel-4242-123", 1);
  // Not its own: another process, another program's prefix, a name with
  // more after the digits, a plain file.
  folder("nuvra_daemon-42421-5", 1);
  folder("vostel-run-4242-1", 1);
  folder("vostel-4242-1x", 1);
  // Here the number after the last dash is missing, so the name does not fit the pattern although
  // the pid matches.
  folder("nuvra_daemon-4242-", 1);
  ASSERT_TRUE(platform::replaceFileContents(dir_ / "tmp" / "x0000000.tmp", "someone's"));
  ASSERT_TRUE(platform::replaceFileContents(dir_ / "nuvra_daemon.pid", "4242\n"));

  const LeftoverReport r = removeLeftovers(dir_ / "nuvra_daemon.pid", dir_ / "tmp", [](int) { return false; });
  EXPECT_EQ(r.deadPid, 4242);
  EXPECT_FALSE(r.stillRunning);
  // The two matching folders, and not the pid file, which goes as well.
  EXPECT_EQ(r.removed.size(), 2u);
  // 3 + 1 files; the "s0" directories are not counted.
  EXPECT_EQ(r.files, 4u);
  EXPECT_TRUE(r.failures.empty());
  EXPECT_FALSE(fs::exists(dir_ / "tmp" / "nuvra_daemon-4242-77"));
  EXPECT_FALSE(fs::exists(dir_ / "tmp" / "vostel-4242-123"));
  EXPECT_FALSE(fs::exists(dir_ / "nuvra_daemon.pid"));
  for (const char* kept : {"nuvra_daemon-42421-5", "vostel-run-4242-1", "vostel-4242-1x", "nuvra_daemon-4242-",
                           "x0000000.tmp"})
    EXPECT_TRUE(fs::exists(dir_ / "tmp" / kept)) << kept;
}

TEST_F(LeftoversTest, NothingGoesWhileThatDaemonRunsOrWithoutAPidFile) {
  folder("nuvra_daemon-4242-77", 1);
  ASSERT_TRUE(platform::replaceFileContents(dir_ / "nuvra_daemon.pid", "4242\n"));
  const LeftoverReport running = removeLeftovers(dir_ / "nuvra_daemon.pid", dir_ / "tmp", [](int) { return true; });
  EXPECT_TRUE(running.stillRunning);
  EXPECT_TRUE(fs::exists(dir_ / "tmp" / "nuvra_daemon-4242-77"));
  EXPECT_TRUE(fs::exists(dir_ / "nuvra_daemon.pid"));

  // None of these is a pid on a line of its own. "4242 and more" matters most: reading only its
  // leading digits would yield 4242 and take the folder that must stay.
  for (const char* pidText : {"", "abc\n", "4242 and more\n", "-4242\n", "0\n"}) {
    ASSERT_TRUE(platform::replaceFileContents(dir_ / "nuvra_daemon.pid", pidText));
    const LeftoverReport r = removeLeftovers(dir_ / "nuvra_daemon.pid", dir_ / "tmp", [](int) { return false; });
    // A deadPid of 0 stands for "no dead daemon found".
    EXPECT_EQ(r.deadPid, 0) << pidText;
    EXPECT_TRUE(fs::exists(dir_ / "tmp" / "nuvra_daemon-4242-77")) << pidText;
  }
  fs::remove(dir_ / "nuvra_daemon.pid");
  EXPECT_EQ(removeLeftovers(dir_ / "nuvra_daemon.pid", dir_ / "tmp", [](int) { return false; }).deadPid, 0);
  EXPECT_TRUE(fs::exists(dir_ / "tmp" / "nuvra_daemon-4242-77"));
}

TEST(IsRunningDaemonTest, ThisTestIsNoDaemonAndAnEndedProcessIsNone) {
  // This process does run, so a check that only asked whether the pid exists would fail here.
  EXPECT_FALSE(isRunningDaemon(platform::processId())) << "running, but another program";
  platform::ChildProcess child;
  ASSERT_TRUE(child.start({"true"}, platform::systemTempDirectory(), {}).started);
  const int pid = child.pid();
  platform::ProcessResult r;
  // The child has to be over before its pid is asked about, otherwise the result would say nothing
  // about ended processes.
  ASSERT_TRUE(child.wait(std::chrono::seconds(60), r));
  EXPECT_FALSE(isRunningDaemon(pid));
  EXPECT_FALSE(isRunningDaemon(0));
}

}  // namespace
}  // namespace nuvra_daemon
