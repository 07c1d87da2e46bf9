// indexer/tests/text_workers_test.cpp
//
// Texts indexed on worker threads and replayed in order give the run that
// indexing every text on the indexer's own thread gives: each corpus here
// is indexed with no workers, one and four, and every index file, the
// grammar, the log (apart from times and rates) and the console output
// must be byte for byte the same. The corpora aim at what a text could
// take from the texts before it.
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "indexer/corpus.h"
#include "indexer/text_journal.h"
#include "indexer/tests/index_fixture.h"
#include "platform/file.h"
#include "platform/system.h"
#include "platform/xml.h"

namespace indexer {
namespace {

using testing::attDef;
using testing::corpusHeader;
using testing::element;
using testing::elementSpec;
using testing::readBytes;
using testing::TempDir;
using testing::TextFile;
using testing::writeProject;

namespace fs = std::filesystem;

// Holds what one run leaves behind. firstDifference compares only console and files; exitCode is
// compared by expectSameRuns, and workerTexts is meant to differ between runs, so it is left out
// of both comparisons.
struct RunOutput {
  int exitCode = -1;
  int workerTexts = 0;
  std::string console;
  std::map<std::string, std::string> files;  // index/ and etc/, by relative path
};

// Indexes the project at root as nuvra-indexer would, with the given
// number of text workers.
RunOutput indexWith(const fs::path& root, int workers, const IndexerOptions& base = {}) {
  // Each run has to start from the same state: an output file left by the run before would compare
  // as equal even if this run failed to write it. Only file_index.xml is spared. Both directories
  // must exist, since directory_iterator throws on a missing one.
  for (const char* dir : {"index", "etc"})
    for (const auto& f : fs::directory_iterator(root / dir))
      if (f.path().filename() != "file_index.xml") fs::remove_all(f.path());
  IndexerOptions options = base;
  options.parameterFile = (root / "corpus_parameters.xml").string();
  std::ostringstream console;
  RunOutput run;
  {
    // Declared before the corpus and so destroyed after it. The enclosing block ends both before
    // the output files are read back below.
    platform::XmlPlatform xml;
    CCorpus corpus(options, console);
    // EXPECT and not ASSERT, because the ASSERT macros can only be used in functions that return
    // void.
    EXPECT_TRUE(corpus.ReadParameters(options.parameterFile).isOk());
    EXPECT_TRUE(corpus.ReadFileList().isOk());
    corpus.WriteIndexId();
    corpus.SetTextWorkers(workers);
    corpus.Index();
    // The exit code and the outcome are copied here because the corpus does not outlive this
    // block.
    run.exitCode = corpus.GetExitCode();
    run.workerTexts = corpus.outcome().workerTexts;
  }
  run.console = console.str();
  for (const char* dir : {"index", "etc"}) {
    for (const auto& f : fs::recursive_directory_iterator(root / dir)) {
      if (!f.is_regular_file()) continue;
      std::string bytes = readBytes(f.path());
      // Only the log needs editing before it is compared. Each time attribute goes together with
      // the blank before it, and each stat element goes whole, tags and content; any other
      // difference in the log still counts.
      if (f.path().filename() == "corpuslog.xml") {
        static const std::regex times(" time=\"[^\"]*\"");
        static const std::regex rates("<stat [^>]*>[^<]*</stat>");
        bytes = std::regex_replace(std::regex_replace(bytes, times, ""), rates, "");
      }
      // Keyed by the path below root, such as index/dsc.txt, so that tests can look a file up
      // without knowing the temporary directory.
      run.files[fs::relative(f.path(), root).string()] = std::move(bytes);
    }
  }
  return run;
}

// The first file in which two runs differ, or "" when none does.
std::string firstDifference(const RunOutput& a, const RunOutput& b) {
  if (a.console != b.console) return "console:\n" + a.console + "\n---\n" + b.console;
  for (const auto& [name, bytes] : a.files) {
    auto other = b.files.find(name);
    if (other == b.files.end()) return name + " missing";
    if (other->second != bytes) return name;
  }
  // Here every file of a is known to be in b with the same bytes, so unequal counts can only mean
  // that b has more.
  if (a.files.size() != b.files.size()) return "extra files";
  return "";
}

// Header part shared by several tests: the textRef of a word is the id of its doc, and its unitRef
// is a count of p elements. That count is the unit counter that a text can take over from the text
// before it.
std::string docLabels() {
  return "<nuvraList type=\"refSpec\"><nuvraItem type=\"textRef\"><valSource type=\"attribute\" "
         "ident=\"id\"><nameList><gi>doc</gi></nameList></valSource></nuvraItem>"
         "<nuvraItem type=\"unitRef\"><valSource type=\"pseudo\" ident=\"count()\">"
         "<nameList><gi>p</gi></nameList></valSource></nuvraItem></nuvraList>\n";
}

class TextWorkersTest : public ::testing::Test {
 protected:
  // Indexes with 0, 1 and 4 workers; expects the same run each time and
  // returns the one with four.
  RunOutput expectSameRuns(const char* why, const IndexerOptions& options = {}) {
    // The run without workers is the reference for the others; the next line makes sure that no
    // journal had a part in it.
    const RunOutput alone = indexWith(dir_.path(), 0, options);
    EXPECT_EQ(alone.workerTexts, 0) << why;
    RunOutput last;
    // One worker already takes the texts through a journal and its replay; with four, texts can
    // also finish in another order than the one they are replayed in.
    for (int workers : {1, 4}) {
      last = indexWith(dir_.path(), workers, options);
      EXPECT_EQ(last.exitCode, alone.exitCode) << why << ", " << workers << " workers";
      // The worker run is the first argument. A file reported as missing was therefore written
      // with workers but not without them, and "extra files" means that the run without workers
      // wrote more.
      EXPECT_EQ(firstDifference(last, alone), "") << why << ", " << workers << " workers";
    }
    return last;
  }

  TempDir dir_;
};

TEST_F(TextWorkersTest, HandWrittenTextsGiveTheSameRun) {
  const std::string spec = elementSpec(element("text") + element("doc", attDef("id")) +
                                       element("p") + element("n")) +
                           docLabels();
  // This header has no unitRef and so no unit counter to take over. That is why the regions case
  // can expect all three texts from journals, even c.xml, whose words stand outside any doc.
  const std::string regions =
      elementSpec(element("text") + element("doc", attDef("id")) + element("q") + element("s")) +
      "<nuvraList type=\"refSpec\"><nuvraItem type=\"textRef\"><valSource type=\"attribute\" "
      "ident=\"id\"><nameList><gi>doc</gi></nameList></valSource></nuvraItem></nuvraList>\n"
      "<nuvraList type=\"keySpec\"><nuvraItem type=\"addKey\" ident=\"tag\"><valSource "
      "type=\"pseudo\" ident=\"name()\"><nameList><gi>q</gi><gi>s</gi></nameList></valSource>"
      "</nuvraItem></nuvraList>\n"
      "<nuvraList type=\"regionSpec\"><nuvraItem type=\"region\" ident=\"voices\"><nameList>"
      "<ident>tag</ident><gi>q</gi></nameList></nuvraItem></nuvraList>\n";
  struct Case {
    const char* why;
    std::vector<TextFile> texts;
    // In the unit counter case this is 2: a.xml and c.xml open a document before their first p,
    // while b.xml and d.xml have a p before or without one.
    int workerTexts;  // texts the workers' journals gave
    int exitCode;
    // Points at a string of the test body, which must outlive the cases.
    const std::string* header = nullptr;  // spec when null
  };
  const std::string plain = "<text><doc id=\"P\"><p>one two</p></doc></text>";
  // A text's unit counter starts where the text before left it: texts that
  // read it before their first document are indexed on the indexer's thread.
  const Case cases[] = {
      {"parse errors, an unreadable text and an error entry between plain texts",
       {{"a.xml", plain},
        {"b.xml", "<text><n>one</x> two"},
        {"c.xml", "<text><doc id=\"Q\">a <doc id=\"R\">nested</doc></doc></text>"},
        {"d.xml", "<text>\xff\xfe broken</text>"},
        {"e.xml", "<text><p>three</p></text>"},
        {"missing.xml", ""}},
       5, 6},
      {"document labels met again in the same and in later texts",
       {{"a.xml", "<text><doc id=\"A\"><p>a</p></doc><doc id=\"B\">b</doc></text>"},
        {"b.xml", "<text><doc id=\"C\">c</doc><doc id=\"A\">again</doc></text>"},
        {"c.xml", "<text><doc id=\"A0\">taken by b</doc><doc id=\"D\">d</doc></text>"},
        {"d.xml", "<text><doc id=\"E\">e</doc><doc id=\"E\">twice</doc></text>"}},
       1, 0},
      {"unit counters read before a text's first document",
       {{"a.xml", "<text><doc id=\"A\"><p>a</p><p>b</p></doc></text>"},
        {"b.xml", "<text><p>before</p><doc id=\"B\"><p>c</p></doc></text>"},
        {"c.xml", "<text><doc id=\"C\"><p>d</p></doc><p>after</p></text>"},
        {"d.xml", "<text><p>again</p></text>"}},
       2, 0},
      {"a text too long for a journal among plain texts",
       {{"a.xml", plain},
        {"b.xml", "<text><p>x</p>" + std::string(CTextJournal::kMaxTextUnits, ' ') + "y</text>"},
        {"c.xml", "<text>z</text>"}},
       2, 0},
      {"a text with a document type and an external entity among plain texts",
       {{"a.xml", plain},
        {"b.xml",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE text [<!ELEMENT text (#PCDATA)>"
         "<!ENTITY ps SYSTEM \"ps.ent\">]>\n<text>before &ps; after</text>\n"},
        {"ps.ent", "inside words", false},
        {"c.xml", "<text>\xc3\xa9t\xc3\xa9 Stra\xc3\x9f" "e</text>"}},
       2, 0},
      {"regions that a document carries across texts, words cut after their element",
       {{"a.xml", "<text><doc id=\"A\">a <q>b c</q> d <s>e</s> f <q>g</q>\n</doc></text>"},
        {"b.xml", "<text><doc id=\"B\">k<q>m n </q></doc></text>"},
        {"c.xml", "<text><q>open</q> words <q>x y</q></text>"}},
       3, 0, &regions},
  };
  for (const Case& c : cases) {
    // The directory is made anew for each case, so no text or output of an earlier case can get
    // into the next one.
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path());
    writeProject(dir_.path(), corpusHeader(c.header != nullptr ? *c.header : spec), c.texts);
    // Makes the listed text unreadable by deleting it once the project is written. In the other
    // cases there is no such file, and fs::remove then just returns false.
    fs::remove(dir_.path() / "texts" / "missing.xml");
    const RunOutput run = expectSameRuns(c.why);
    // Fixed numbers are checked as well, because the comparison alone would also pass if every run
    // failed in the same way or no text ever came from a worker.
    EXPECT_EQ(run.exitCode, c.exitCode) << c.why << "\n" << run.console;
    EXPECT_EQ(run.workerTexts, c.workerTexts) << c.why;
  }
}

TEST_F(TextWorkersTest, RegionsCountAWordCutAfterItsElementTheSameWay) {
  const std::string spec =
      elementSpec(element("text") + element("doc", attDef("id")) + element("q")) + docLabels() +
      "<nuvraList type=\"keySpec\"><nuvraItem type=\"addKey\" ident=\"tag\"><valSource "
      "type=\"pseudo\" ident=\"name()\"><nameList><gi>q</gi></nameList></valSource>"
      "</nuvraItem></nuvraList>\n"
      "<nuvraList type=\"regionSpec\"><nuvraItem type=\"region\" ident=\"voices\"><nameList>"
      "<ident>tag</ident><gi>q</gi></nameList></nuvraItem></nuvraList>\n";
  writeProject(dir_.path(), corpusHeader(spec),
               {{"a.xml", "<text><doc id=\"A\">a <q>b c</q> d</doc></text>"},
                {"b.xml", "<text><doc id=\"B\">k<q>m n </q> o <q>p</q>\n</doc></text>"}});
  const RunOutput run = expectSameRuns("regions");
  EXPECT_EQ(run.workerTexts, 2);
  const std::string& dsc = run.files.at("index/dsc.txt");
  // Compared with literal lines and not just with another run, which could be wrong in the same
  // way. The line ends on both sides make the two lines match whole and directly after each other.
  EXPECT_NE(dsc.find("\r\ntext A 4 2\r\ntext B 4 2\r\n"), std::string::npos) << dsc;
}

TEST_F(TextWorkersTest, TheSampleCorpusGivesTheSameRun) {
  fs::remove_all(dir_.path());
  // Works on a copy, because the runs delete and write files in index and etc and the source tree
  // must stay as it is.
  fs::copy(MF_SOURCE_DIR "/samples/demo", dir_.path(), fs::copy_options::recursive);
  const RunOutput run = expectSameRuns("samples/demo");
  EXPECT_EQ(run.exitCode, 0) << run.console;
  // Without at least one text from a worker, the comparison would only set the indexer's own
  // thread against itself.
  EXPECT_GT(run.workerTexts, 0);
}

TEST_F(TextWorkersTest, GeneratedCorporaGiveTheSameRun) {
  struct Case {
    const char* why;
    std::vector<std::string> options;
  };
  // 60000 words make about 105000 entries: the location buffer spills
  // inside a text.
  const Case cases[] = {
      {"word elements, keys and labels", {"--words", "60000", "--words-per-text", "1500"}},
      {"identifiers on every element", {"--words", "5000", "--variant", "ids"}},
      {"many tiny texts", {"--words", "3000", "--variant", "tiny"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_.path());
    std::vector<std::string> argv = {MF_BINARY_DIR "/bin/mf_corpus_gen", "--out",
                                     dir_.path().string(), "--seed", "5"};
    // The case's options follow the common ones, so the last case runs the generator with --out,
    // the directory, --seed 5, --words 3000 and --variant tiny. The fixed seed is the same for
    // each case.
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    platform::ProcessResult generated = platform::runProcess(argv, fs::current_path());
    // ASSERT ends the test here, since without a corpus the runs below would have nothing to
    // index.
    ASSERT_TRUE(generated.started && generated.exitCode == 0) << c.why << generated.error;
    const RunOutput run = expectSameRuns(c.why);
    EXPECT_EQ(run.exitCode, 0) << c.why;
    EXPECT_GT(run.workerTexts, 0) << c.why;
  }
}

TEST_F(TextWorkersTest, AFailedSpillEndsTheRunWhereItWouldHave) {
  // About 105000 entries: the location buffer of 100000 spills inside a
  // text, and the spill cannot be written.
  fs::remove_all(dir_.path());
  platform::ProcessResult generated = platform::runProcess(
      {MF_BINARY_DIR "/bin/mf_corpus_gen", "--out", dir_.path().string(), "--seed", "5", "--words",
       "60000", "--words-per-text", "1500"},
      fs::current_path());
  ASSERT_TRUE(generated.started && generated.exitCode == 0) << generated.error;
  // Stays in force until the test ends and so covers all three runs, the reference included.
  // Searching with rfind from position 0 can only match at the start, which makes this a test for
  // names beginning with "bite".
  platform::fault::ScopedWriteFault full(
      [](const fs::path& p) { return p.filename().string().rfind("bite", 0) == 0; });
  const RunOutput run = expectSameRuns("a failed spill");
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.files.at("etc/corpuslog.xml").find("Disk write error"), std::string::npos)
      << run.files.at("etc/corpuslog.xml");
  // At least one text had been taken from a worker before the run ended, so the failure is met
  // during a replay run and not only in a sequential one.
  EXPECT_GT(run.workerTexts, 0);
}

}  // namespace
}  // namespace indexer
