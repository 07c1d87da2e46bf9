// setup_tool/tests/indexer_launch_test.cpp
#include "setup_tool/model/indexer_launch.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system.h"
#include "platform/text.h"

namespace kettrel {
namespace {

namespace fs = std::filesystem;

std::string StubIndexer() { return std::string(MF_BINARY_DIR) + "/bin/kettrel_stub_indexer"; }

// Runs the launch code against a real child process, the stub, which writes down its arguments and
// ends as told by two environment variables. Each test gets a temporary folder for the record and
// for the index files it makes.
class IndexerLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "kettrel-launch-", dir_).isOk());
  }
  void TearDown() override {
    std::error_code ec;
    // Removing entries needs write permission on their folder, not on the files, so the read-only
    // index files don't stand in the way. The error code overloads keep a failed cleanup from
    // throwing.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  // Runs the stub with these arguments and exit code; returns what it got.
  std::vector<std::string> RunStub(const std::vector<std::string>& argv, const std::string& exit,
                                   platform::ProcessResult& result) {
    const fs::path record = dir_ / "args.txt";
    // Without this a stub that never started would seem to have received the arguments of the run
    // before.
    fs::remove(record);
    ::setenv("KETTREL_STUB_RECORD", record.c_str(), 1);
    ::setenv("KETTREL_STUB_EXIT", exit.c_str(), 1);
    // The child inherits the environment, so the two variables are set just around this call and
    // don't leak into later runs.
    result = platform::runProcess(argv);
    ::unsetenv("KETTREL_STUB_RECORD");
    ::unsetenv("KETTREL_STUB_EXIT");
    std::vector<std::string> got;
    std::ifstream in(record, std::ios::binary);
    // The record has one argument per line, without the program's name, so test arguments must not
    // contain a line break.
    for (std::string line; std::getline(in, line);) got.push_back(line);
    return got;
  }
  void MakeReadOnlyFile(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "index";
    // Without an option, permissions() replaces the whole mode: the file ends up as 0440. It
    // therefore has to be written first.
    fs::permissions(p, fs::perms::owner_read | fs::perms::group_read);
  }
  // Reads the permission bits instead of trying to write, because root could write to a read-only
  // file anyway. A link is judged itself, not its target.
  static bool Writable(const fs::path& p) {
    return (fs::symlink_status(p).permissions() & fs::perms::owner_write) != fs::perms::none;
  }
  fs::path dir_;
};

TEST_F(IndexerLaunchTest, ExitCodesReadAsTheirTexts) {
  struct Case {
    std::string exit;
    std::u16string text;
  };
  // Codes 0 to 11 have texts of their own; 12 is the first without one. An exit status keeps only
  // its low 8 bits, so -1 arrives as 255, while a negative number stands for the signal that ended
  // the process.
  const Case cases[] = {
      {"0", u"Indexer terminated with code 0 (OK)"},
      {"1", u"Indexer terminated with code 1 (Bad command line)"},
      {"2", u"Indexer terminated with code 2 (Could not initialise parser)"},
      {"3", u"Indexer terminated with code 3 (Error reading parameters)"},
      {"4", u"Indexer terminated with code 4 (Error reading file list)"},
      {"5", u"Indexer terminated with code 5 (Error reading header)"},
      {"6", u"Indexer terminated with code 6 (At least one file skipped)"},
      {"7", u"Indexer terminated with code 7 (XML errors detected)"},
      {"8", u"Indexer terminated with code 8 (Out of memory)"},
      {"9", u"Indexer terminated with code 9 (Disk full)"},
      {"10", u"Indexer terminated with code 10 (Unknown error)"},
      {"11", u"Indexer terminated with code 11 (Index write protected)"},
      {"12", u"Indexer terminated with code 12 (Unknown code)"},
      // exit(-1) reaches the parent as 255.
      {"-1", u"Indexer terminated with code 255 (Unknown code)"},
      // A crash has no exit code: once read as 0, "OK".
      {"crash", u"Indexer terminated with code -11 (Unknown code)"},
  };
  for (const Case& c : cases) {
    platform::ProcessResult r;
    RunStub({StubIndexer(), "-p", "x"}, c.exit, r);
    // Stops here if the stub didn't run, since the text would then say nothing about its exit
    // code.
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(IndexerResultText(r), c.text) << "exit " << c.exit;
  }
  EXPECT_EQ(IndexerExitText(-1), u"Unknown code") << "negative codes are unknown";
}

TEST_F(IndexerLaunchTest, AMissingProgramDoesNotStart) {
  platform::ProcessResult r;
  RunStub({(dir_ / "no-such-indexer").string(), "-p", "x"}, "0", r);
  EXPECT_FALSE(r.started);
  // The reason is kept apart from an exit code: nothing ran, so there is none.
  EXPECT_EQ(r.errorNumber, ENOENT);
}

TEST_F(IndexerLaunchTest, ArgumentsReachTheIndexerUnchanged) {
  // Arguments are handed over as a list, so blanks, quotes, backslashes and non-ASCII letters must
  // arrive without any quoting.
  const std::string paths[] = {
      "/corpora/demo/corpus_parameters.xml",
      "/corpora/my demo/corpus parameters.xml",
      "/corpora/\"quoted\" 'and' \\back/corpus_parameters.xml",
      "/corpora/Ünnepi kötet – ÆØÅ/古典/corpus_parameters.xml",
      "-p",  // a path that looks like a flag is still the value of -p
  };
  struct Flags {
    IndexerOptions options;
    std::int32_t buffer;
    std::vector<std::string> expected;  // before "-p" and the path
  };
  // The first three options give -d, -f and -m. The number after -l is the buffer argument, not
  // the size in the options: the third row has 0 there and still passes 53500000. A buffer of 0
  // leaves -l out.
  const Flags flags[] = {
      {{0, 0, 0, 0, 0}, 0, {}},
      {{1, 1, 1, 0, 0}, 0, {"-d", "-f", "-m"}},
      {{0, 0, 1, 1, 0}, 53500000, {"-m", "-l", "53500000"}},
      {{1, 0, 0, 0, 250000}, 250000, {"-d", "-l", "250000"}},
  };
  for (const Flags& f : flags) {
    for (const std::string& path : paths) {
      std::vector<std::string> expected = f.expected;
      expected.push_back("-p");
      expected.push_back(path);
      const std::vector<std::string> argv = IndexerArguments(StubIndexer(), f.options, f.buffer, path);
      // Compared separately because the stub's record starts after the program's name.
      ASSERT_EQ(argv.front(), StubIndexer());
      platform::ProcessResult r;
      EXPECT_EQ(RunStub(argv, "0", r), expected) << path;
    }
  }
}

TEST(LocationBufferSizeTest, FollowsFreeMemory) {
  struct Case {
    const char* why;
    IndexerOptions options;
    std::uint64_t available;
    std::int32_t size;
    bool low;
  };
  // For 3,000,000,000 bytes: divided by 28 gives 107,142,857, half of it 53,571,428, cut to
  // 53,500,000. For 25,000,000 the result is 400,000, below the minimum of 500,000, so the size is
  // 0 and low is set. For 200,000,000,000 the half is 3,571,428,571, more than a signed 32-bit
  // number holds, so the largest multiple of 100,000 below that limit is used.
  const Case cases[] = {
      {"3e9 bytes: /28, halved, cut to 100,000s", {}, 3000000000ull, 53500000, false},
      {"25e6 bytes give 400,000: too few, no -l", {}, 25000000ull, 0, true},
      {"7e10 bytes: 1.25e9 entries, once wrapped by 32-bit arithmetic", {}, 70000000000ull, 1250000000, false},
      {"2e11 bytes: beyond a 32-bit count, clamped", {}, 200000000000ull, 2147400000, false},
      {"exactly 500,000 entries is enough", {}, 28000000ull, 500000, false},
      {"a fixed size is passed unchanged", {0, 0, 1, 0, 1234567}, 0, 1234567, false},
  };
  for (const Case& c : cases) {
    bool low = false;
    EXPECT_EQ(LocationBufferSize(c.options, [&] { return c.available; }, low), c.size) << c.why;
    EXPECT_EQ(low, c.low) << c.why;
  }
}

// The three passes build on each other: No must come first, while the files are still read-only,
// and the last needs the files that Yes made writable.
TEST_F(IndexerLaunchTest, ReadOnlyIndexFilesAreMadeWritableOnlyAfterYes) {
  const fs::path index = dir_ / "index";
  const fs::path deep = index / "a" / "b" / "nvdblocs1";
  const fs::path top = index / "nvdbwl";
  MakeReadOnlyFile(deep);
  MakeReadOnlyFile(top);
  // A linked folder and a linked file: neither followed nor changed.
  const fs::path outside = dir_ / "outside" / "keep.bin";
  MakeReadOnlyFile(outside);
  fs::create_directory_symlink(dir_ / "outside", index / "linked");
  fs::create_symlink(outside, index / "link.bin");

  int asked = 0;
  // A refusal makes the function return false and ends the walk: a second question would raise the
  // count above 1.
  EXPECT_FALSE(MakeIndexWritable(index, [&] { ++asked; return false; }));
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(Writable(deep)) << "No leaves every file as it was";
  EXPECT_FALSE(Writable(top));

  asked = 0;
  EXPECT_TRUE(MakeIndexWritable(index, [&] { ++asked; return true; }));
  EXPECT_EQ(asked, 1) << "asked once for the whole walk";
  EXPECT_TRUE(Writable(deep)) << "two levels down";
  EXPECT_TRUE(Writable(top));
  EXPECT_FALSE(Writable(outside)) << "links are not followed";
  // The mode goes from 0440 to 0640.
  EXPECT_EQ(fs::symlink_status(deep).permissions() & fs::perms::group_write, fs::perms::none)
      << "only the owner's write permission is added";

  asked = 0;
  // The answer would be No, so a result of true also shows that the question was not put.
  EXPECT_TRUE(MakeIndexWritable(index, [&] { ++asked; return false; }));
  EXPECT_EQ(asked, 0) << "nothing read-only left: no question";
  EXPECT_TRUE(MakeIndexWritable(dir_ / "missing", [] { return false; })) << "a missing folder is fine";
}

TEST_F(IndexerLaunchTest, ConverterIsFoundBesideTheProgramOrOnThePath) {
  const fs::path bin = dir_ / "bin", tools = dir_ / "tools";
  fs::create_directories(bin);
  fs::create_directories(tools);
  // The path list is separated by colons, and a folder in it that does not exist is passed over.
  // With no match the bare name comes back.
  EXPECT_EQ(FindConverter(bin, (dir_ / "none").string() + ":" + tools.string()), "osx");
  // An empty file that was not made executable is enough: the search goes by the file being there.
  std::ofstream(tools / "osx") << "";
  EXPECT_EQ(FindConverter(bin, (dir_ / "none").string() + ":" + tools.string()), (tools / "osx").string());
  std::ofstream(bin / "osx") << "";
  // Both folders now hold a converter, so this checks the order and not just the find.
  EXPECT_EQ(FindConverter(bin, tools.string()), (bin / "osx").string()) << "beside the program first";
}

}  // namespace
}  // namespace kettrel
