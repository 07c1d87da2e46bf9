/*
 * Runs the calls of platform/system.h against the real machine and checks their effects from
 * outside. Child processes are small sh scripts and cat, whose exit codes or redirected files show
 * what reached them. Tests that need files make a temporary directory first, through
 * platform/file.h, and remove it at the end.
 */
#include "platform/system.h"

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/file.h"

namespace platform {
namespace {

TEST(SystemTest, ProgramDirectoryAndMemory) {
  EXPECT_TRUE(directoryExists(programDirectory()));
  MemoryStatus m = memoryStatus();
  EXPECT_GT(m.totalPhysical, 0u);
  EXPECT_LE(m.availablePhysical, m.totalPhysical);
  EXPECT_EQ(totalPhysicalMemory(), m.totalPhysical) << "caches are sized as before";
  EXPECT_GT(peakResidentBytes(), 0u);
}

TEST(SystemTest, RunsArgumentVectorsWithoutAShell) {
  // A shell would expand this; an argument vector passes it through.
  ProcessResult r = runProcess({"sh", "-c", "test \"$0\" = '$HOME;*' && exit 3", "$HOME;*"});
  ASSERT_TRUE(r.started) << r.error;
  // The argument after the script becomes $0, which the script compares with the same text in
  // single quotes. If the text had been changed on the way, test would fail and the code would be
  // 1.
  EXPECT_EQ(r.exitCode, 3);
  ProcessResult missing = runProcess({"/no/such/program"});
  EXPECT_FALSE(missing.started);
  EXPECT_NE(missing.error.find("/no/such/program"), std::string::npos);
}

TEST(SystemTest, StandardStreamsGoToFiles) {
  std::filesystem::path d;
  ASSERT_TRUE(makeTempDirectory(systemTempDirectory(), "streams-", d).isOk());
  ASSERT_TRUE(replaceFileContents(d / "in.txt", "from the file\n").isOk());
  ASSERT_TRUE(replaceFileContents(d / "out.txt", "old content that is replaced").isOk());
  ProcessStreams streams{d / "in.txt", d / "out.txt", d / "err.txt"};
  // cat joins the two redirected files, and echo writes to the third. The old content of out.txt
  // is longer than the new, so a file that was not cut first would keep a tail and fail the exact
  // comparison.
  ProcessResult r = runProcess({"sh", "-c", "cat; echo oops >&2"}, {}, streams);
  ASSERT_TRUE(r.started) << r.error;
  EXPECT_EQ(r.exitCode, 0);
  std::string out, err;
  ASSERT_TRUE(readWholeFile(d / "out.txt", out).isOk());
  ASSERT_TRUE(readWholeFile(d / "err.txt", err).isOk());
  EXPECT_EQ(out, "from the file\n");
  EXPECT_EQ(err, "oops\n");

  ProcessResult missing = runProcess({"cat"}, {}, {d / "no-such-input", {}, {}});
  EXPECT_FALSE(missing.started);
  EXPECT_EQ(missing.errorNumber, ENOENT);
  std::filesystem::remove_all(d);
}

TEST(SystemTest, WorkingDirectoryAndTempDirectories) {
  std::filesystem::path d;
  ASSERT_TRUE(makeTempDirectory(systemTempDirectory(), "mf-sys-", d));
  // The directory is passed twice: as the one to run in, and as $0 for the script to compare with
  // pwd.
  ProcessResult r = runProcess({"sh", "-c", "test \"$(pwd)\" = \"$0\"", d.string()}, d);
  EXPECT_EQ(r.exitCode, 0);
  std::filesystem::remove_all(d);
  double t0 = steadySeconds();
  EXPECT_GE(steadySeconds(), t0);
}

}  // namespace
}  // namespace platform
