// End to end: the sample corpus indexed by nuvra-indexer and queried by
// nuvra_query through the server library, as a host would.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/format.h"
#include "platform/system.h"

namespace {

namespace fs = std::filesystem;

std::string bin(const char* program) { return std::string(MF_BINARY_DIR) + "/bin/" + program; }

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class NuvraQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "nuvra-query-test-", dir_));
    fs::copy(fs::path(MF_SOURCE_DIR) / "samples" / "demo", dir_ / "corpus", fs::copy_options::recursive);
    fs::create_directories(dir_ / "solutions");
    index();
  }
  void index() {
    const std::string command = "cd '" + (dir_ / "corpus").string() + "' && '" + bin("nuvra-indexer") +
                                "' -p corpus_parameters.xml > indexer.txt 2>&1";
    platform::ProcessResult r = platform::runProcess({"/bin/sh", "-c", command});
    ASSERT_TRUE(r.started && r.exitCode == 0) << "indexer exit " << r.exitCode;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs nuvra_query through the shell only to catch its output; with
  // kept, -t names the directory "solutions", else TMPDIR is "tmp".
  int query(const std::string& arguments, std::string& out, bool kept = true) {
    const fs::path file = dir_ / "out.txt";
    fs::create_directories(dir_ / "tmp");
    const std::string command = "TMPDIR='" + (dir_ / "tmp").string() + "' '" + bin("nuvra_query") + "' -n 1 " +
                                (kept ? "-t '" + (dir_ / "solutions").string() + "' " : std::string()) + arguments +
                                " > '" + file.string() + "' 2>&1";
    platform::ProcessResult r = platform::runProcess({"/bin/sh", "-c", command});
    out = readAll(file);
    return r.started ? r.exitCode : -1;
  }

  std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().string());
    return names;
  }

  fs::path dir_;
};

// The lines of text that hold what, in order.
std::vector<std::string> linesWith(const std::string& text, const std::string& what) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(what) != std::string::npos) lines.push_back(line);
  return lines;
}

TEST_F(NuvraQueryTest, QueriesTheIndexedSampleCorpus) {
  std::string out;
  const std::string params = "'" + (dir_ / "corpus" / "corpus_parameters.xml").string() + "'";
  EXPECT_EQ(query(params + " '<cql><phrase>the sea</phrase></cql>' '<cql><element name=\"p\"/></cql>'"
                           " '<cql><phrase>nosuchwordhere</phrase></cql>'",
                  out),
            0)
      << out;
  EXPECT_NE(out.find("corpus Demo:"), std::string::npos) << out;
  EXPECT_NE(out.find("hits in"), std::string::npos) << out;
  EXPECT_NE(out.find("hit 0: position "), std::string::npos) << out;
  EXPECT_NE(out.find("no hits"), std::string::npos) << out;
  // Every solution left its record file.
  EXPECT_TRUE(fs::exists(dir_ / "solutions" / "x0000000.tmp"));
  EXPECT_TRUE(fs::exists(dir_ / "solutions" / "x0000001.tmp"));

  // A query that fails gives exit code 1 after the lines before it, with
  // the solutions kept or in the program's own directory (which then goes).
  for (bool kept : {true, false}) {
    EXPECT_EQ(query(params + " '<cql><phrase>the sea</phrase></cql>' '<cql><foo/></cql>'", out, kept), 1) << out;
    EXPECT_NE(out.find("corpus Demo:"), std::string::npos) << out;
    EXPECT_NE(out.find("hit 0: position "), std::string::npos) << out;
    EXPECT_NE(out.find("error 2: Unknown tag foo"), std::string::npos) << out;
  }
  EXPECT_EQ(entries(dir_ / "tmp"), std::vector<std::string>()) << "its own directory is gone";
}

// The language printed is the corpus's own from its header, whatever the
// languages of its texts (English, with German and French passages) and
// whichever of its languages sorts first.
TEST_F(NuvraQueryTest, TheLanguageIsTheCorpusDefault) {
  std::string out;
  const std::string params = "'" + (dir_ / "corpus" / "corpus_parameters.xml").string() + "'";
  ASSERT_EQ(query(params + " '<cql><phrase>the sea</phrase></cql>'", out, false), 0) << out;
  EXPECT_NE(out.find(" words, language en\n"), std::string::npos) << out;

  const fs::path header = dir_ / "corpus" / "corpushdr.xml";
  std::string text = readAll(header);
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"\"dulp:lang-default\">en<", "\"dulp:lang\">en<"},
                                 {"\"dulp:lang\">fr<", "\"dulp:lang-default\">fr<"}}) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  std::ofstream(header, std::ios::binary) << text;
  index();
  ASSERT_EQ(query(params + " '<cql><phrase>the sea</phrase></cql>'", out, false), 0) << out;
  EXPECT_NE(out.find(" words, language fr\n"), std::string::npos) << out;
  EXPECT_NE(out.find("hit 0: position "), std::string::npos) << out;
}

// Arguments it cannot use are usage errors (exit 2), never quietly taken
// for something else.
TEST_F(NuvraQueryTest, BadArgumentsAreUsageErrors) {
  const std::string params = " '" + (dir_ / "corpus" / "corpus_parameters.xml").string() + "'";
  struct Case {
    const char* why;
    std::string arguments;
    const char* said;
  };
  const Case cases[] = {
      {"a query file that is a directory", "-f '" + dir_.string() + "'" + params, "cannot read"},
      {"a hit count that is no number", "-n abc" + params, "Usage:"},
      {"a negative hit count", "-n -3" + params, "Usage:"},
      {"a line count that is no number", "-c 5x" + params, "Usage:"},
      {"a word count that is no number", "-w ten" + params, "Usage:"},
      {"a taxonomy the corpus lacks", "-a nosuch" + params, "no taxonomy nosuch"},
      {"a class the corpus lacks", "-x genre:nosuch" + params, "no class genre:nosuch"},
      {"a class without its taxonomy", "-x verse" + params, "no class verse"},
  };
  for (const Case& c : cases) {
    std::string out;
    const std::string command = "'" + bin("nuvra_query") + "' " + c.arguments + " > '" +
                                (dir_ / "out.txt").string() + "' 2>&1";
    platform::ProcessResult r = platform::runProcess({"/bin/sh", "-c", command});
    out = readAll(dir_ / "out.txt");
    EXPECT_EQ(r.exitCode, 2) << c.why << "\n" << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << c.why << "\n" << out;
  }
}

TEST_F(NuvraQueryTest, ACorpusThatDoesNotOpenIsReported) {
  fs::remove(dir_ / "corpus" / "index" / "nvdbwl");
  for (bool kept : {true, false}) {
    std::string out;
    EXPECT_EQ(query("'" + (dir_ / "corpus" / "corpus_parameters.xml").string() + "' '<cql><phrase>a</phrase></cql>'",
                    out, kept),
              2);
    EXPECT_NE(out.find("The file nvdbwl is missing"), std::string::npos) << out;
    EXPECT_NE(out.find("the corpus did not open"), std::string::npos) << out;
    EXPECT_EQ(entries(dir_ / "tmp"), std::vector<std::string>()) << "its own directory is gone";
  }
}

// With -t the solutions stay where the user asked, their handles printed;
// without it the program's own directory under TMPDIR goes at exit, no
// handle is printed (none could be used), and the hits printed are the
// same.
TEST_F(NuvraQueryTest, WithoutATempDirectoryNothingIsLeftAndTheHitsAreTheSame) {
  const std::string arguments = "-n 4 -x genre:prose '" + (dir_ / "corpus" / "corpus_parameters.xml").string() +
                                "' '<cql><phrase>the</phrase></cql>' '<cql><element name=\"p\"/></cql>'"
                                " '<cql><phrase>nosuchwordhere</phrase></cql>'";
  std::string kept, own;
  ASSERT_EQ(query(arguments, kept, true), 0) << kept;
  ASSERT_EQ(query(arguments, own, false), 0) << own;

  EXPECT_NE(kept.find("solutions in " + (dir_ / "solutions").string()), std::string::npos) << kept;
  EXPECT_EQ(own.find("solutions in"), std::string::npos) << own;
  const std::vector<std::string> counts = linesWith(kept, " hits in ");
  ASSERT_EQ(counts.size(), 4u) << kept << "two queries with hits, each in the class";
  std::vector<std::string> unhandled;
  for (const std::string& line : counts) {
    const std::size_t comma = line.rfind(", sol(");
    ASSERT_NE(comma, std::string::npos) << line;
    unhandled.push_back(line.substr(0, comma));
    const int number = std::stoi(line.substr(comma + 6));
    EXPECT_TRUE(fs::exists(dir_ / "solutions" / platform::format8("x%07d.tmp", number))) << line;
  }
  EXPECT_EQ(linesWith(own, " hits in "), unhandled) << own;
  EXPECT_EQ(linesWith(own, "sol("), std::vector<std::string>()) << own;
  const std::vector<std::string> hits = linesWith(kept, "  hit ");
  EXPECT_EQ(hits.size(), 8u) << kept;
  EXPECT_EQ(linesWith(own, "  hit "), hits) << own;
  EXPECT_EQ(linesWith(own, "no hits"), linesWith(kept, "no hits"));

  EXPECT_EQ(entries(dir_ / "tmp"), std::vector<std::string>()) << "nothing left under TMPDIR";
}

// What a command line prints for its first query: from its "query:" line
// up to the next query's.
std::string firstQueryOf(const std::string& out) {
  const std::size_t from = out.find("query: ");
  if (from == std::string::npos) return {};
  return out.substr(from, out.find("query: ", from + 1) - from);
}

// A pattern as the one query of a command line is worked on while the
// corpus opens: it prints what it prints before another query, hits and
// errors alike.
TEST_F(NuvraQueryTest, APatternAloneAnswersAsBeforeAnotherQuery) {
  const std::string params = "'" + (dir_ / "corpus" / "corpus_parameters.xml").string() + "' ";
  for (const std::string pattern : {"<cql><pattern>s.*</pattern></cql>", "<cql><pattern case=\"yes\">T.*</pattern></cql>",
                                    "<cql><pattern>s(</pattern></cql>"}) {
    SCOPED_TRACE(pattern);
    std::string alone, before;
    const int code = query("-n 3 " + params + "'" + pattern + "'", alone, false);
    EXPECT_EQ(query("-n 3 " + params + "'" + pattern + "' '<cql><phrase>the sea</phrase></cql>'", before, false), code)
        << before;
    EXPECT_NE(firstQueryOf(alone).find(pattern.find('(') == std::string::npos ? "  hit 2: " : "error 7: Badly formed regexp"),
              std::string::npos)
        << alone;
    EXPECT_EQ(firstQueryOf(alone), firstQueryOf(before));
  }
}

}  // namespace

TEST_F(NuvraQueryTest, ConcordanceLinesShowEachHitInItsContext) {
  std::string out;
  const std::string params = "'" + (dir_ / "corpus" / "corpus_parameters.xml").string() + "'";
  EXPECT_EQ(query("-c 3 " + params + " '<cql><phrase>the sea</phrase></cql>' '<cql><phrase>clock</phrase></cql>'", out),
            0)
      << out;
  // The title and unit, the left context right-aligned, the hit in
  // brackets, the right context; markup and entity marks gone.
  EXPECT_NE(out.find("letter 1.3:"), std::string::npos) << out;
  EXPECT_NE(out.find(" [The sea] always gives back what it borrows"), std::string::npos) << out;
  EXPECT_NE(out.find("[clock]"), std::string::npos) << out;
  EXPECT_EQ(out.find("<hns:"), std::string::npos) << out;
  EXPECT_EQ(out.find("hit 0: position"), std::string::npos) << out;
}

// A concordance line shows the words as the index has them: a tag alone
// separates nothing, in the line as in the index ("Water" and "The" of
// two adjacent elements are one word there).
TEST_F(NuvraQueryTest, ConcordanceLinesShowTheWordsAsTheIndexHasThem) {
  const fs::path text = dir_ / "corpus" / "texts" / "harbour.xml";
  std::string xml = readAll(text);
  const std::string from = "<head>Low Water</head>\n<p><s>The clock";
  ASSERT_NE(xml.find(from), std::string::npos);
  xml.replace(xml.find(from), from.size(), "<head>Low Water</head><p><s>The c<hi>lo</hi>ck");
  std::ofstream(text, std::ios::binary | std::ios::trunc) << xml;
  index();
  std::string out;
  const std::string params = "'" + (dir_ / "corpus" / "corpus_parameters.xml").string() + "'";
  EXPECT_EQ(query("-c 1 " + params + " '<cql><phrase>low waterthe clock</phrase></cql>'", out), 0) << out;
  EXPECT_NE(out.find(" [Low WaterThe clock] above the harbour"), std::string::npos) << out;
}

TEST_F(NuvraQueryTest, FrequencyListCollocatesAnalysisAndOneClass) {
  std::string out;
  const std::string params = "'" + (dir_ / "corpus" / "corpus_parameters.xml").string() + "'";
  EXPECT_EQ(query("-w 5 -k 4 -a genre " + params + " '<cql><phrase>the</phrase></cql>'", out), 0) << out;
  // The sample's most frequent word leads the list, with its frequency.
  EXPECT_NE(out.find("the 5 most frequent words:\n    1  the "), std::string::npos) << out;
  EXPECT_NE(out.find("    5  "), std::string::npos) << out;
  EXPECT_NE(out.find("by genre: prose "), std::string::npos) << out;
  // The texts outside every class (the header and the bibliography) hold
  // the rest of the 86, so the figures add up.
  EXPECT_NE(out.find("  86 hits in 7 texts"), std::string::npos) << out;
  EXPECT_NE(out.find(", verse 3 hits in 1 text, #unc 0 hits in 0 texts; in no class: 9 hits in 2 texts\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("collocates within five words:"), std::string::npos) << out;
  EXPECT_EQ(query("-x genre:verse " + params + " '<cql><phrase>the</phrase></cql>' '<cql><phrase>harbour</phrase></cql>'",
                  out),
            0)
      << out;
  EXPECT_NE(out.find("in genre:verse: 3 hits in 1 text"), std::string::npos) << out;
  EXPECT_NE(out.find("in genre:verse: no hits"), std::string::npos) << out;
}
