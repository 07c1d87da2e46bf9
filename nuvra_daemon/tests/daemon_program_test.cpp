// The real nuvra_daemon and nuvra-passwd programs: command lines, exit
// codes, console texts and the users file they share.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nuvra_daemon/tests/support/daemon_process.h"
#include "nuvra_daemon/users_file.h"
#include "platform/file.h"
#include "platform/system.h"

namespace nuvra_daemon {
namespace {

namespace fs = std::filesystem;

// MF_BINARY_DIR must be defined by the build as a string literal, and both programs must already
// be built into its bin directory before these tests run.
std::string bin(const char* program) { return std::string(MF_BINARY_DIR) + "/bin/" + program; }

// Wraps a word for /bin/sh. Nothing can be escaped inside single quotes, so an apostrophe closes
// the quotes, adds an escaped one and opens them again: o'brien becomes 'o'\''brien'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string readAll(const fs::path& p) { return testing::fileText(p); }

class DaemonProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "nuvra-daemon-prog-", dir_));
  }
  void TearDown() override { fs::remove_all(dir_); }

  struct Run {
    // Stays -1 when the shell could not be started, a value that none of the expected exit codes
    // equals.
    int code = -1;
    std::string out;
    std::string err;
  };
  // Runs a program to its end with stdin from a text; env is prefixed
  // assignments ("A=b ").
  Run run(const std::string& program, const std::vector<std::string>& args, const std::string& input = "",
          const std::string& env = "") {
    // The cd makes relative names such as c.xml, and the users directory taken by default, resolve
    // inside the test's own directory. exec replaces the shell, so the exit code is the program's.
    // env goes in unquoted: the caller quotes its values and ends it with a space.
    std::string command = "cd " + quote(dir_.string()) + " && " + env + "exec " + quote(bin(program.c_str()));
    for (const std::string& a : args) command += " " + quote(a);
    // Written before the command runs. An empty input gives the program an immediate end of file
    // rather than a wait for the terminal.
    EXPECT_TRUE(platform::replaceFileContents(dir_ / "stdin.txt", input));
    command += " < stdin.txt > stdout.txt 2> stderr.txt";
    platform::ProcessResult r = platform::runProcess({"/bin/sh", "-c", command});
    Run out;
    out.code = r.started ? r.exitCode : -1;
    out.out = readAll(dir_ / "stdout.txt");
    out.err = readAll(dir_ / "stderr.txt");
    return out;
  }

  fs::path dir_;
};

TEST_F(DaemonProgramTest, BadCommandLinesPrintTheUsageAndExit1) {
  // Other tests get past the command line with "-p c.xml" alone, so in the last three cases it is
  // the options after it that are refused.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-l", "7000"},
      {"-l", "7000", "-p"},
      {"-p", "c.xml", "-s", "-u"},
      {"-p", "c.xml", "-q"},
      {"-p", "c.xml", "-l", "port"},
  };
  for (const auto& args : cases) {
    Run r = run("nuvra_daemon", args);
    EXPECT_EQ(r.code, 1) << args.size();
    EXPECT_EQ(r.out.rfind("Usage:\nnuvra_daemon -p params ", 0), 0u) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
  }
  // The reason goes to stderr, while the usage text checked above is on stdout.
  EXPECT_NE(run("nuvra_daemon", {"-p", "c.xml", "-l", "port"}).err.find("Bad port number: port"), std::string::npos);
}

TEST_F(DaemonProgramTest, HelpListsEveryOptionTheDaemonReads) {
  for (const char* help : {"-h", "--help"}) {
    Run r = run("nuvra_daemon", {help});
    EXPECT_EQ(r.code, 0) << help;
    EXPECT_EQ(r.out.find('\t'), std::string::npos) << r.out;
    // Each option on a line of its own, with what it does.
    for (const char* option : {"\n  -p params ", "\n  -l port ", "\n  -a logdir ", "\n  -g ", "\n  -u ",
                               "\n  -d usersdir ", "\n  -s ", "\n  -f ", "\n  -h, --help "})
      EXPECT_NE(r.out.find(option), std::string::npos) << option << " in\n" << r.out;
  }
}

TEST_F(DaemonProgramTest, ALogDirectoryThatDoesNotExistIsRefusedWithExit2) {
  const std::string missing = (dir_ / "no_such_logs").string();
  // A regular file is the second case: the path exists, so a test for existence alone would let it
  // through.
  ASSERT_TRUE(platform::replaceFileContents(dir_ / "a_file", "x"));
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-p", "c.xml", "-a", missing}, ""},
      {{"-p", "c.xml", "-a", (dir_ / "a_file").string()}, ""},
      {{"-p", "c.xml"}, "NUVRA_DATAPATH=" + quote(missing) + " "},
  };
  for (const auto& [args, env] : cases) {
    Run r = run("nuvra_daemon", args, "", env);
    EXPECT_EQ(r.code, 2) << env << args.back();
    EXPECT_NE(r.out.find("The log directory "), std::string::npos) << r.out;
    // With -a the directory is the last argument. In the environment case the last argument is
    // c.xml, so the path to look for is the one in NUVRA_DATAPATH.
    EXPECT_NE(r.out.find(env.empty() ? args.back() : missing), std::string::npos) << r.out;
    // The refusal must not create the directory as a side effect.
    EXPECT_FALSE(fs::exists(missing));
  }
}

TEST_F(DaemonProgramTest, AUsersFileThatCannotBeUsedExits2) {
  // There is no c.xml here either, yet the code is 2 and not the 3 of a failed server start: the
  // users file is checked first. The directory is given without a trailing slash here and with one
  // below, and both forms must work.
  Run missing = run("nuvra_daemon", {"-p", "c.xml", "-u", "-d", dir_.string()});
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.out, "Cannot open user authentication file\n");
  EXPECT_NE(missing.err.find("nuvra_users.xml"), std::string::npos) << missing.err;

  ASSERT_TRUE(platform::replaceFileContents(dir_ / "nuvra_users.xml", "<nuvra_users><maxtry>lots</maxtry></nuvra_users>"));
  Run badLimit = run("nuvra_daemon", {"-p", "c.xml", "-u", "-d", dir_.string() + "/"});
  EXPECT_EQ(badLimit.code, 2);
  EXPECT_NE(badLimit.err.find("maxtry \"lots\""), std::string::npos) << badLimit.err;
}

TEST_F(DaemonProgramTest, AServerThatDoesNotStartExits3WithItsReasons) {
  Run r = run("nuvra_daemon", {"-p", (dir_ / "no_such_corpus.xml").string()});
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.out.find("no_such_corpus.xml"), std::string::npos) << r.out;
  // The run's working directory is dir_, so a pid file left by the failed start would show up
  // here.
  EXPECT_FALSE(fs::exists(dir_ / "nuvra_daemon.pid"));
}

TEST_F(DaemonProgramTest, PasswdToolWritesAndUpdatesHashedEntries) {
  // The file starts with a comment, a limit and a plain-text password, to show what an update
  // keeps and what it replaces.
  ASSERT_TRUE(platform::replaceFileContents(
      dir_ / "nuvra_users.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- site users -->\n<nuvra_users>\n  <maxtry>4</maxtry>\n"
      "  <user><name>bela</name><pwd>old plain</pwd></user>\n</nuvra_users>\n"));
  // The newline only ends the input line; it is not part of the password, as the login with "first
  // pw" below confirms.
  Run added = run("nuvra-passwd", {"-d", dir_.string(), "anna"}, "first pw\n");
  ASSERT_EQ(added.code, 0) << added.err;
  Run updated = run("nuvra-passwd", {"bela"}, "new pw\n");  // the current directory by default
  ASSERT_EQ(updated.code, 0) << updated.err;

  const std::string text = readAll(dir_ / "nuvra_users.xml");
  EXPECT_NE(text.find("<!-- site users -->"), std::string::npos) << "the rest of the file is kept";
  EXPECT_NE(text.find("<maxtry>4</maxtry>"), std::string::npos);
  EXPECT_EQ(text.find("first pw"), std::string::npos) << text;
  EXPECT_EQ(text.find("new pw"), std::string::npos) << text;
  EXPECT_EQ(text.find("old plain"), std::string::npos) << text;
  // Read and write for the owner alone. The mask leaves only the nine ordinary permission bits to
  // compare.
  EXPECT_EQ(fs::status(dir_ / "nuvra_users.xml").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // Reading the file back through UsersTable shows that the hashes the tool writes are ones the
  // loader accepts and can check passwords against.
  UsersTable t;
  std::vector<std::string> notices;
  ASSERT_TRUE(t.load((dir_ / "nuvra_users.xml").string(), notices));
  EXPECT_TRUE(notices.empty()) << "every password is a hash now";
  EXPECT_EQ(t.attemptLimit(), 4);
  EXPECT_TRUE(t.CheckUser("anna", "first pw"));
  EXPECT_TRUE(t.CheckUser("bela", "new pw"));
  EXPECT_FALSE(t.CheckUser("bela", "old plain"));

  Run fresh = run("nuvra-passwd", {"-d", (dir_ / "new").string(), "cili"}, "x\n");
  EXPECT_EQ(fresh.code, 2) << "the users directory must exist";
  // Only the directory was lacking: the same command now succeeds and creates the users file
  // itself.
  fs::create_directory(dir_ / "new");
  fresh = run("nuvra-passwd", {"-d", (dir_ / "new").string(), "cili"}, "x\n");
  ASSERT_EQ(fresh.code, 0) << fresh.err;
  UsersTable n;
  ASSERT_TRUE(n.load((dir_ / "new" / "nuvra_users.xml").string(), notices));
  // Nobody set a maxtry for this file, so 3 is the limit a newly made users file ends up with,
  // against the 4 read from the file above.
  EXPECT_EQ(n.attemptLimit(), 3);
  EXPECT_TRUE(n.CheckUser("cili", "x"));

  // Unusable input exits with 1, unlike the 2 for a missing directory: no name, a name of 100
  // characters, no password, a password of 100 characters.
  EXPECT_EQ(run("nuvra-passwd", {}).code, 1);
  EXPECT_EQ(run("nuvra-passwd", {std::string(100, 'n')}, "x\n").code, 1);
  EXPECT_EQ(run("nuvra-passwd", {"dora"}, "").code, 1) << "no password given";
  EXPECT_EQ(run("nuvra-passwd", {"dora"}, std::string(100, 'p') + "\n").code, 1);
  // Logins are sent escaped: an apostrophe is a character like any other.
  EXPECT_EQ(run("nuvra-passwd", {"o'brien"}, "it's\n").code, 0);
}

}  // namespace
}  // namespace nuvra_daemon
