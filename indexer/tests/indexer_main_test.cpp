// indexer/tests/indexer_main_test.cpp
//
// The command line, and the exit-code table through the real program run
// in a scratch working directory.
#include "indexer/indexer_main.h"

#include <sstream>

#include <gtest/gtest.h>

#include "indexer/tests/test_corpus.h"
#include "platform/system.h"

namespace indexer {
namespace {

namespace fs = std::filesystem;

using testing::makeCorpus;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// Feeds parseCommandLine argument lists without the program name and compares every result with
// the full set of expected values, so that an argument in error is also shown to leave the
// defaults in place.
TEST(CommandLineTest, ParsesTheOptions) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    bool error, listConverters;
    std::string parameterFile;
    std::int32_t locations, level;
  };
  // In the case with bogus, the first argument sets the error but the walk goes on; -e then asks
  // for the converters and stops it, so the final -p is never looked at. In the last case -e is
  // used up as the value of -p and so asks for nothing. A number too large is clamped to
  // 2147483647 without an error, whereas a negative one is an error.
  const Case cases[] = {
      {"no arguments: the defaults", {}, false, false, "corpus_parameters.xml", 100000, 5},
      {"every option", {"-p", "x.xml", "-d", "-f", "-m", "-b", "any", "-l", "250000", "-s", "9"},
       false, false, "x.xml", 250000, 9},
      {"-l and -s are taken as given", {"-l", "5000", "-s", "12"}, false, false,
       "corpus_parameters.xml", 5000, 12},
      {"a number that does not fit is clamped", {"-l", "99999999999"}, false, false,
       "corpus_parameters.xml", 2147483647, 5},
      {"-l with text that is no number", {"-l", "many"}, true, false, "corpus_parameters.xml",
       100000, 5},
      {"-l with a negative number", {"-l", "-5"}, true, false, "corpus_parameters.xml", 100000, 5},
      {"-s with text that is no number", {"-s", "x"}, true, false, "corpus_parameters.xml", 100000,
       5},
      {"a number with trailing text", {"-l", "5000x"}, true, false, "corpus_parameters.xml",
       100000, 5},
      {"-p as the last argument", {"-p"}, true, false, "corpus_parameters.xml", 100000, 5},
      {"options are compared whole", {"-px.xml"}, true, false, "corpus_parameters.xml", 100000, 5},
      {"and case-sensitively", {"-D"}, true, false, "corpus_parameters.xml", 100000, 5},
      {"-e ends the walk; the program lists converters even after an error",
       {"bogus", "-e", "-p"}, true, true,
       "corpus_parameters.xml", 100000, 5},
      {"-p takes the next argument whatever it is", {"-p", "-e"}, false, false, "-e", 100000, 5},
  };
  for (const Case& c : cases) {
    CommandLine cl = parseCommandLine(c.args);
    EXPECT_EQ(cl.error, c.error) << c.why;
    EXPECT_EQ(cl.listConverters, c.listConverters) << c.why;
    EXPECT_EQ(cl.options.parameterFile, c.parameterFile) << c.why;
    EXPECT_EQ(cl.options.locationBufferEntries, c.locations) << c.why;
    EXPECT_EQ(cl.options.compressionLevel, c.level) << c.why;
  }
  CommandLine all = parseCommandLine({"-d", "-f", "-m", "-b", "any"});
  EXPECT_TRUE(all.options.dump && all.options.frequencyTables && all.options.memoryStatistics);
  EXPECT_EQ(all.options.bValue, "any");
  // Each argument is followed by a space, the last one too. The same trailing space turns up in
  // the error messages and the log entry expected further down.
  EXPECT_EQ(all.options.commandLine, "-d -f -m -b any ");
}

// Runs the real nuvra-indexer in dir with args; its console output lands in
// *output.
int runIndexer(const fs::path& dir, const std::vector<std::string>& args, std::string* output) {
  // Wraps an argument in single quotes for the shell. A quote inside it closes the string, adds an
  // escaped quote and opens the string again: it's becomes 'it'\''s'.
  auto quote = [](const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  // With exec the indexer takes the place of the shell, so the signal and exit code checked below
  // are its own. Otherwise the shell would turn a crash into an ordinary exit code.
  std::string command = "exec " + quote(MF_BINARY_DIR "/bin/nuvra-indexer");
  for (const auto& a : args) command += " " + quote(a);
  // The order counts: standard output goes to the file first, then standard error joins it there.
  command += " >console.txt 2>&1";
  // The program runs with dir as its working directory, which is where console.txt, fatal_err.txt
  // and a relative parameter file are looked for.
  platform::ProcessResult r = platform::runProcess({"/bin/sh", "-c", command}, dir);
  EXPECT_TRUE(r.started) << r.error;
  EXPECT_EQ(r.signal, 0);
  if (output != nullptr) *output = readBytes(dir / "console.txt");
  return r.exitCode;
}

// Runs the program in a scratch directory of its own for each test. A test makes the project
// there, runs the indexer, and then reads exit code, console and files; console_ holds the output
// of the latest run only.
class IndexerProgramTest : public ::testing::Test {
 protected:
  fs::path root() const { return dir_.path(); }
  std::string fatalErr() const { return readBytes(root() / "fatal_err.txt"); }
  TempDir dir_;
  std::string console_;
};

TEST_F(IndexerProgramTest, ListsTheConvertersAndExits) {
  // The unknown option alone would end in exit code 1. With -e after it the list is printed and
  // the run counts as a success, without a fatal_err.txt.
  EXPECT_EQ(runIndexer(root(), {"--bogus", "-e"}, &console_), 0);
  // The added line break lets the first name be found like the others, by a search for the whole
  // line. Each name is searched from the start, so the order of the list does not matter.
  std::string lines = "\n" + console_;
  // MIME names where ICU has them, else ICU's own.
  for (const char* name :
       {"\nUTF-8\n", "\nISO-8859-1\n", "\nShift_JIS\n", "\nUTF16_PlatformEndian\n"})
    EXPECT_NE(lines.find(name), std::string::npos) << name;
  EXPECT_FALSE(fs::exists(root() / "fatal_err.txt"));
}

TEST_F(IndexerProgramTest, ABadCommandLineGivesUsageAndExitCode1) {
  EXPECT_EQ(runIndexer(root(), {"-p"}, &console_), 1);
  // Searching backwards from position 0 can only match at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(console_.rfind("Usage: nuvra-indexer [-p params] [-f] [-d] [-l entries] [-s level] [-e] [-m] [-b value]\n",
                           0),
            0u)
      << console_;
  EXPECT_NE(console_.find("index directory not writable or a file not creatable.\nCommand line error: -p \n"),
            std::string::npos)
      << console_;
  // The file holds the bare message; the line break after it is added on the console only.
  EXPECT_EQ(fatalErr(), "Command line error: -p ");
}

TEST_F(IndexerProgramTest, HelpListsEveryOptionTheIndexerReads) {
  EXPECT_EQ(runIndexer(root(), {"--help"}, &console_), 0);
  // The leading line break demands that each option has a line of its own; being named in the
  // usage line is not enough.
  for (const char* option : {"\n-p params: ", "\n-f: ", "\n-d: ", "\n-l entries: ", "\n-s level: compression level",
                             "\n-e: ", "\n-m: ", "\n-b value: ", "\n-h, --help: "})
    EXPECT_NE(console_.find(option), std::string::npos) << option << " in\n" << console_;
  EXPECT_FALSE(fs::exists(root() / "fatal_err.txt"));
}

TEST_F(IndexerProgramTest, FailuresBeforeThePipelineGoToFatalErr) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    void (*damage)(const fs::path& root);
    int exitCode;
    std::string fatalPrefix;
  };
  // Each case gets one step further than those before it: parameter file, file list, index
  // directory. The last one also passes -l 5000 and -s 12, values outside the accepted range, to
  // show that they do not stop the run before the directory is checked.
  const Case cases[] = {
      {"no parameter file in the working directory", {}, [](const fs::path&) {}, 3,
       "Error processing parameter file: "},
      {"a parameter file that is not XML", {"-p", "corpus_parameters.xml"},
       [](const fs::path& r) { writeBytes(r / "corpus_parameters.xml", "not xml"); }, 3,
       "Error processing parameter file: "},
      {"no file list",
       {"-p", "corpus_parameters.xml"},
       [](const fs::path& r) {
         makeCorpus(r);
         fs::remove(r / "etc" / "file_index.xml");
       },
       4, "Error processing file list: "},
      {"no index directory",
       {"-p", "corpus_parameters.xml", "-l", "5000", "-s", "12"},
       [](const fs::path& r) {
         makeCorpus(r);
         fs::remove_all(r / "index");
       },
       11, "Index directory does not exist or cannot be written.: /"},
  };
  for (const Case& c : cases) {
    // Empties the scratch directory so that neither the project nor the fatal_err.txt of the case
    // before can satisfy the checks of this one.
    fs::remove_all(root());
    fs::create_directories(root());
    c.damage(root());
    EXPECT_EQ(runIndexer(root(), c.args, &console_), c.exitCode) << c.why;
    std::string fatal = fatalErr();
    EXPECT_EQ(fatal.rfind(c.fatalPrefix, 0), 0u) << c.why << ": " << fatal;
    // The console shows exactly the message in the file and a line break, nothing else.
    EXPECT_EQ(console_, fatal + "\n") << c.why;
    EXPECT_FALSE(fs::exists(root() / "etc" / "corpuslog.xml")) << c.why << ": no log";
  }
  // Relies on the last case of the table, whose files are still in place after the loop: there the
  // whole message is compared, path included. A case added at the end would change what is read
  // here.
  EXPECT_EQ(fatalErr(), "Index directory does not exist or cannot be written.: " +
                            (root() / "index").string());
}

// A location buffer larger than the machine's memory is refused before
// any text is read, as the out-of-memory outcome.
TEST_F(IndexerProgramTest, ABufferThatCannotBeHadIsTheMemoryError) {
  makeCorpus(root());
  // Header, bibliography and text are all present, because a run without header or bibliography
  // ends earlier with exit code 5 and would never ask for the buffer.
  writeBytes(root() / "corpushdr.xml",
             "<teiHeader><encodingDesc><nuvraSpecification><nuvraList type=\"elementSpec\">"
             "<nuvraItem type=\"element\" ident=\"text\"/></nuvraList></nuvraSpecification>"
             "</encodingDesc></teiHeader>");
  writeBytes(root() / "bib.xml", "<bibliography/>");
  writeBytes(root() / "texts" / "a.xml", "<text>one</text>");
  // The number is one above the largest 32-bit value, so it is clamped to 2147483647 entries and
  // not refused as an argument.
  EXPECT_EQ(runIndexer(root(), {"-l", "2147483648"}, &console_), 8) << console_;
  const std::string log = readBytes(root() / "etc" / "corpuslog.xml");
  EXPECT_NE(log.find("Out of memory (locbufferp1,"), std::string::npos) << log;
  // No entry for the text shows that the run ended before reaching it.
  EXPECT_EQ(log.find("Text a.xml"), std::string::npos) << log;
}

TEST_F(IndexerProgramTest, ALogThatCannotBeCreatedGivesExitCode11) {
  makeCorpus(root());
  // A directory of that name makes opening the file fail for every user, including one whom file
  // permissions would not stop.
  fs::create_directories(root() / "etc" / "corpuslog.xml");  // a directory in the way
  EXPECT_EQ(runIndexer(root(), {"-p", (root() / "corpus_parameters.xml").string()}, &console_),
            11);
  std::string expected =
      "Error creating " + (root() / "etc" / "corpuslog.xml").string() + " - Is a directory";
  EXPECT_EQ(fatalErr(), expected);
  EXPECT_EQ(console_, expected + "\n");
  // The index id is already on disk although the run failed, so it is written before the log is
  // opened.
  EXPECT_EQ(readBytes(root() / "index" / "nvid.xml"), "<nuvro_index ver=\"26\"/>");
}

TEST_F(IndexerProgramTest, TheFatalMessageReachesTheConsoleWhenFatalErrCannotBeWritten) {
  fs::create_directories(root() / "fatal_err.txt");  // cannot be opened as a file
  // Losing the file changes neither the message on the console nor the exit code, which is still
  // the one for a bad command line.
  EXPECT_EQ(runIndexer(root(), {"-x"}, &console_), 1);
  EXPECT_NE(console_.find("Command line error: -x \n"), std::string::npos) << console_;
}

TEST_F(IndexerProgramTest, TheBannerOpensTheLogAndAMissingHeaderEndsTheRun) {
  makeCorpus(root());  // no corpus header
  EXPECT_EQ(runIndexer(root(), {"-p", "corpus_parameters.xml", "-d"}, &console_), 5);
  // Parameters, file list and index directory were fine here, so the id file exists and the
  // failure is found only once the log is open.
  EXPECT_EQ(readBytes(root() / "index" / "nvid.xml"), "<nuvro_index ver=\"26\"/>");
  EXPECT_EQ(readBytes(root() / "etc" / "log.txt"), "");
  std::string log = readBytes(root() / "etc" / "corpuslog.xml");
  EXPECT_EQ(log.rfind("<log corpus=\"Demo\">\n<entry type=\"note\" time=\"", 0), 0u) << log;
  // Time stamps and the build date differ from run to run, so the log is compared in pieces cut
  // around them. The last piece includes the closing log tag: even a fatal end leaves a complete
  // document.
  for (const char* piece :
       {"\">Nuvra-indexer version 1.22.12.24 built ",
        "\">Command line options: -p corpus_parameters.xml -d </entry>\n",
        "\">Language set to: -</entry>\n", "<entry type=\"fatal-error\" time=\"",
        "\">Header or bibliography missing</entry>\n</log>\n"})
    EXPECT_NE(log.find(piece), std::string::npos) << piece << "\n" << log;
  // Once there is a log, the reason goes there and the console only points to it; fatal_err.txt is
  // kept for failures that come before the log.
  EXPECT_EQ(console_, "Fatal error, see log for details\n");
  EXPECT_FALSE(fs::exists(root() / "fatal_err.txt"));
}

}  // namespace
}  // namespace indexer
