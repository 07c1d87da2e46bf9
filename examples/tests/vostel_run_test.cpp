// End to end: the sample corpus indexed by nuvra-indexer and answered by
// the legacy library through vostel_run, as an in-process host does.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/system.h"

namespace {

namespace fs = std::filesystem;

std::string bin(const char* program) { return std::string(MF_BINARY_DIR) + "/bin/" + program; }

// A file that cannot be opened gives an empty string, so a missing output file shows up as a
// failed text comparison and not as an error here.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class VostelRunTest : public ::testing::Test {
 protected:
  // Each test gets its own copy of the sample corpus, because the indexer writes into it and one
  // test deletes an index file. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "vostel-run-test-", dir_));
    fs::copy(fs::path(MF_SOURCE_DIR) / "samples" / "demo", dir_ / "corpus", fs::copy_options::recursive);
    // The shell changes into the corpus first, since the parameter file is named relative to it;
    // with && a failing cd also ends in a non-zero exit code.
    const std::string command = "cd '" + (dir_ / "corpus").string() + "' && '" + bin("nuvra-indexer") +
                                "' -p corpus_parameters.xml > indexer.txt 2>&1";
    platform::ProcessResult r = platform::runProcess({"/bin/sh", "-c", command});
    ASSERT_TRUE(r.started && r.exitCode == 0) << "indexer exit " << r.exitCode;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The arguments reach the shell verbatim, so callers quote their paths. Both output streams land
  // in one file, and -1 stands for a shell that did not start.
  int run(const std::string& arguments, std::string& out) {
    const fs::path file = dir_ / "out.txt";
    const std::string command = "'" + bin("vostel_run") + "' " + arguments + " > '" + file.string() + "' 2>&1";
    platform::ProcessResult r = platform::runProcess({"/bin/sh", "-c", command});
    out = readAll(file);
    return r.started ? r.exitCode : -1;
  }

  fs::path dir_;
};

TEST_F(VostelRunTest, AnswersProtocolLinesOnTheIndexedSampleCorpus) {
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the program reads it. It covers a comment, an empty line and a CRLF ending.
  std::ofstream(dir_ / "lines.txt") << "# a comment\nINFO host\n\nQNAME\r\nDOWNLOAD header\n";
  std::string out;
  const std::string params = "'" + (dir_ / "corpus" / "corpus_parameters.xml").string() + "'";
  EXPECT_EQ(run("-f '" + (dir_ / "lines.txt").string() + "' " + params + " LINE GETSOL", out), 0) << out;
  EXPECT_NE(out.find("> INFO host\nOK 600 0 950 931 2 Demo\n"), std::string::npos) << out;
  // The line was written with "\r\n"; the echo without "\r" shows that the carriage return was
  // stripped.
  EXPECT_NE(out.find("> QNAME\nOK hq000000\n"), std::string::npos) << out;
  EXPECT_NE(out.find("> DOWNLOAD header\nOK\n"), std::string::npos) << out;
  EXPECT_NE(out.find("> LINE\nOK ver 100\n#"), std::string::npos) << out;
  EXPECT_NE(out.find("> GETSOL\nNO FILES\n"), std::string::npos) << out;  // no solution name
  EXPECT_EQ(out.find("a comment"), std::string::npos);
}

TEST_F(VostelRunTest, PrintsTheStartUpLogWhenTheCorpusDoesNotOpen) {
  fs::remove(dir_ / "corpus" / "index" / "nvdbaccel");
  std::string out;
  EXPECT_EQ(run("'" + (dir_ / "corpus" / "corpus_parameters.xml").string() + "' INFO", out), 2) << out;
  // The comparison is exact, so it also proves that INFO was not run: an echo "> INFO" would make
  // the text longer.
  EXPECT_EQ(out, "vostel_run: the corpus did not open: No accelerator file found\n");
  EXPECT_EQ(run("", out), 2);
  EXPECT_NE(out.find("Usage: vostel_run"), std::string::npos);
}

TEST_F(VostelRunTest, ATemporaryDirectoryThatDoesNotExistIsNamedAsTheLibraryNamesIt) {
  std::string out;
  const std::string params = "'" + (dir_ / "corpus" / "corpus_parameters.xml").string() + "'";
  EXPECT_EQ(run("-t '" + (dir_ / "no_such_dir").string() + "' " + params + " INFO", out), 2) << out;
  EXPECT_EQ(out, "vostel_run: the corpus did not open: The temporary directory does not exist\n");
  EXPECT_FALSE(fs::exists(dir_ / "no_such_dir"));
}

TEST_F(VostelRunTest, HelpListsEveryOption) {
  std::string out;
  EXPECT_EQ(run("--help", out), 0);
  // The leading newline and two spaces match the option's own entry in the list, not its mention
  // in the usage line.
  for (const char* option : {"\n  -t tempdir ", "\n  -l ", "\n  -f commandfile ", "\n  -h, --help "})
    EXPECT_NE(out.find(option), std::string::npos) << option << " in\n" << out;
}

}  // namespace
