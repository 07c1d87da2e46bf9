// The program nuvra_test on the indexed sample corpus: it records a script
// of queries of different kinds, compares it in process and through
// nuvra_daemon on loopback, and reports a tampered result and a missing
// one. The recorded hits are checked against the object API's own.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>

#include "nuvra_daemon/tests/support/daemon_process.h"
#include "platform/file.h"
#include "platform/system.h"
#include "platform/text.h"
#include "server/tests/support/sample_corpus.h"
#include "server/tests/test_support.h"

namespace nuvra_test {
namespace {

namespace api = NUVRO_NAMESPACE;
namespace fs = std::filesystem;
using server::testing::RecordingMonitor;
using server::testing::SampleCorpus;
using server::testing::ScratchDir;

// What one run left behind. Since out holds standard output with standard error appended, a check
// for an exact text also shows that nothing was written to standard error.
struct Outcome {
  int exitCode = -1;
  std::string out;
};

// Runs the built program as a child process and waits for its outcome. Its two streams go to files
// in a scratch directory belonging to this call, so repeated runs in one test do not mix their
// output.
Outcome nuvraTest(const std::vector<std::string>& arguments) {
  ScratchDir io;
  std::vector<std::string> argv = {MF_BINARY_DIR "/bin/nuvra_test"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  platform::ProcessStreams streams;
  streams.output = io / "out.txt";
  streams.error = io / "err.txt";
  const platform::ProcessResult r = platform::runProcess(argv, {}, streams);
  EXPECT_TRUE(r.started) << r.error;
  Outcome run;
  // A run ended by a signal gets 128 plus the signal number, for instance 139 for signal 11. That
  // cannot be mistaken for the codes expected below, which are 0, 1 and 233 to 237.
  run.exitCode = r.signal != 0 ? 128 + r.signal : r.exitCode;
  std::string err;
  (void)platform::readWholeFile(streams.output, run.out);
  (void)platform::readWholeFile(streams.error, err);
  // Standard error goes last whatever order the program wrote in. After a server error the driver
  // writes the reason to standard error first, yet the prefix check in ExitCodes still finds
  // "Uncaught exception" at the start.
  run.out += err;
  return run;
}

struct Query {
  const char* id;
  int max;  // 0: no max attribute (5)
  const char16_t* cql;
};
// Ids must be unique, because recorded() keys its map by them. "two-words" and "pattern" must find
// hits, in this order, for the tampering step, and writeScript escapes only "<", so a query here
// must not contain "&".
const Query kQueries[] = {
    {"phrase", 0, u"<cql><phrase>the</phrase></cql>"},
    {"two-words", 0, u"<cql><phrase>the sea</phrase></cql>"},
    {"pattern", 3, u"<cql><pattern>sea.*</pattern></cql>"},
    {"or", 20, u"<cql><or><phrase>harbour</phrase><phrase>tide</phrase></or></cql>"},
    {"scope", 0, u"<cql><scope><phrase>la</phrase><element name=\"q\"/></scope></cql>"},
    {"sequence", 0, u"<cql><seq><phrase>the</phrase><pattern>s.*</pattern></seq></cql>"},
    {"element", 2, u"<cql><element name=\"p\"/></cql>"},
    {"lemma", 0, u"<cql><lemma ls=\"lemma\">be</lemma></cql>"},
    {"pos", 0, u"<cql><pos><word>_</word><poscode key=\"pos\">NOUN</poscode></pos></cql>"},
    {"greek", 0, u"<cql><phrase>θάλασσα</phrase></cql>"},
    {"devanagari", 0, u"<cql><pattern>.*ा.*</pattern></cql>"},
    {"german", 0, u"<cql><phrase>Zeit</phrase></cql>"},
    {"no-hits", 0, u"<cql><phrase>nosuchwordhere</phrase></cql>"},
};

// What a script's result must hold for a hit: its text as the driver
// normalises it.
std::string normalised(const std::u16string& text) {
  // A second implementation of the rule rather than a call to the driver's normalise, so a mistake
  // there shows up as a difference.
  std::string out;
  bool blank = false;
  for (char16_t c : text) {
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
      blank = true;
      continue;
    }
    // A blank is written only once another character follows, and not at the start: " a \n b "
    // gives "a b".
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += platform::utf16ToUtf8(std::u16string(1, c));
  }
  return out;
}

// The recorded texts of each test of a script, by id.
std::map<std::string, std::vector<std::string>> recorded(const std::string& script) {
  std::map<std::string, std::vector<std::string>> tests;
  // The id has to be the first attribute. [\s\S] is used because "." does not match line ends, and
  // the lazy repeat stops at the first closing tag, so each match covers a single test.
  const std::regex test("<test id=\"([^\"]*)\"[^>]*>([\\s\\S]*?)</test>");
  const std::regex result("<!\\[CDATA\\[([\\s\\S]*?)\\]\\]>");
  for (std::sregex_iterator t(script.begin(), script.end(), test), end; t != end; ++t) {
    // Indexing creates the entry even when no result follows, so a test without hits is present
    // with an empty list and not missing.
    std::vector<std::string>& texts = tests[(*t)[1]];
    // Must be a named copy: the inner iterator keeps pointing into this string for the whole loop.
    const std::string body = (*t)[2];
    for (std::sregex_iterator r(body.begin(), body.end(), result); r != end; ++r) texts.push_back((*r)[1]);
  }
  return tests;
}

class NuvraTestProgram : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a corpus
  // that was not indexed.
  void SetUp() override { ASSERT_TRUE(SampleCorpus::get().indexed()); }

  // A script of the queries, without results.
  std::string writeScript() const {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tests>\n<!-- kept by create mode -->\n";
    for (const Query& q : kQueries) {
      s += std::string("<test id=\"") + q.id + "\"";
      // Leaving the attribute out for 0 exercises the driver's default of five.
      if (q.max != 0) s += " max=\"" + std::to_string(q.max) + "\"";
      // The queries are escaped as XML text.
      std::string cql;
      // "<cql>" becomes "&lt;cql>"; a lone ">" is legal in XML text.
      for (char c : platform::utf16ToUtf8(q.cql)) cql += c == '<' ? std::string("&lt;") : std::string(1, c);
      // The line ends and indentation around the query make the driver normalise it before
      // solving.
      s += "><query>\n  " + cql + "\n</query></test>\n";
    }
    s += "</tests>\n";
    const std::string path = (dir_ / "script.xml").string();
    server::testing::writeBytes(path, s);
    return path;
  }

  const std::string corpus_ = SampleCorpus::get().parameterFile();
  ScratchDir dir_;
};

// The steps build on each other: the script recorded first is checked against the API, compared in
// process, tampered with, and then both versions are run again through the daemon.
TEST_F(NuvraTestProgram, RecordsComparesAndReportsDifferences) {
  const std::string script = writeScript();
  const Outcome create = nuvraTest({"-p", corpus_, "-s", script, "-c"});
  ASSERT_EQ(create.exitCode, 0) << create.out;
  EXPECT_EQ(create.out, "Normal termination\n");

  // What was recorded is what the object API answers.
  std::string written;
  ASSERT_TRUE(platform::readWholeFile(script, written));
  EXPECT_NE(written.find("<!-- kept by create mode -->"), std::string::npos) << written;
  const auto tests = recorded(written);
  ScratchDir temp;
  RecordingMonitor monitor;
  const SampleCorpus::Parameters p = SampleCorpus::get().parameters(temp);
  const api::CNuvroIParameters record = p.record(&monitor);
  std::unique_ptr<api::CNuvroInterface> server(api::CNuvroImplementation::getServer(&record));
  ASSERT_NE(server, nullptr) << monitor.all8();
  int withHits = 0;
  for (const Query& q : kQueries) {
    ASSERT_EQ(tests.count(q.id), 1u) << q.id << "\n" << written;
    const std::vector<std::string>& texts = tests.at(q.id);
    std::unique_ptr<api::CNuvroISolution> solution(server->solve(q.cql));
    // A null solution counts as no hits, as in the driver. The size check below then requires an
    // empty list, so the loop never uses the null pointer.
    const int count = solution == nullptr ? 0 : solution->getCount();
    ASSERT_EQ(texts.size(), static_cast<std::size_t>(std::min(count, q.max == 0 ? 5 : q.max))) << q.id;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      std::unique_ptr<api::CNuvroIHit> hit(solution->getHit(static_cast<int>(i)));
      EXPECT_EQ(texts[i], normalised(hit->getText(0, -1))) << q.id << " " << i;
    }
    withHits += count > 0;
  }
  // Without this, a corpus in which nothing is found would pass, as empty lists match empty lists.
  // The number is the table's 13 queries less "no-hits" and changes with the table.
  EXPECT_EQ(withHits, 12) << "every query but the last finds something";

  const Outcome compare = nuvraTest({"-p", corpus_, "-s", script});
  EXPECT_EQ(compare.exitCode, 0) << compare.out;
  EXPECT_EQ(compare.out, "Normal termination\n");

  // One result changed at its start, one taken away.
  std::string tampered = written;
  // The 9 skips "<![CDATA[" itself, leaving the offset of the first recorded character.
  const std::size_t first = tampered.find("<![CDATA[", tampered.find("<test id=\"two-words\"")) + 9;
  const unsigned char was = static_cast<unsigned char>(tampered[first]);
  // The driver prints UTF-16 units while this is a UTF-8 byte; the two numbers agree only for
  // ASCII.
  ASSERT_LT(was, 0x80);
  tampered.insert(first, "Q");
  const std::size_t pattern = tampered.find("<test id=\"pattern\"");
  const std::size_t dropped = tampered.find("<result>", pattern);
  // The 9 is the length of "</result>", so the whole element goes and the driver sees one result
  // fewer than it finds.
  tampered.erase(dropped, tampered.find("</result>", dropped) + 9 - dropped);
  server::testing::writeBytes(dir_ / "tampered.xml", tampered);
  // 81 is the inserted "Q" on the expected side. The lines follow document order, and a failed
  // comparison still ends with "Normal termination".
  const std::string expected = "Test two-words/1: Solutions differ at 0 (81 " + std::to_string(was) +
                               ")\nTest pattern:Solution counts differ\nNormal termination\n";
  const Outcome differs = nuvraTest({"-p", corpus_, "-s", (dir_ / "tampered.xml").string()});
  EXPECT_EQ(differs.exitCode, 1) << differs.out;
  EXPECT_EQ(differs.out, expected);

  // The same scripts through nuvra_daemon on loopback.
  nuvra_daemon::testing::DaemonProcess daemon;
  ScratchDir logs;
  ASSERT_TRUE(daemon.start({"-p", corpus_}, logs.path())) << daemon.console();
  const std::string port = std::to_string(daemon.port());
  const Outcome remote = nuvraTest({"-u", "127.0.0.1", "-l", port, "-s", script});
  EXPECT_EQ(remote.exitCode, 0) << remote.out;
  // Compares only the last 19 characters, the length of that line, since connection messages may
  // come before it. The min keeps substr in range for shorter output.
  EXPECT_EQ(remote.out.substr(remote.out.size() - std::min<std::size_t>(remote.out.size(), 19)),
            "Normal termination\n") << remote.out;
  const Outcome remoteDiffers = nuvraTest({"-u", "127.0.0.1", "-l", port, "-s", (dir_ / "tampered.xml").string()});
  EXPECT_EQ(remoteDiffers.exitCode, 1) << remoteDiffers.out;
  EXPECT_NE(remoteDiffers.out.find(expected), std::string::npos) << remoteDiffers.out;
  EXPECT_EQ(daemon.stop(), 0) << daemon.console();
}

// The program's own exit codes; the shell sees those above 255 as their
// low byte.
TEST_F(NuvraTestProgram, ExitCodes) {
  const std::string script = writeScript();
  server::testing::writeBytes(dir_ / "broken.xml", "<tests><test id=\"a\"><query>x</query></tests>");
  // Well-formed and without a result set, yet it ends with 1003 and not 1005, because the driver
  // runs a query before it looks for recorded results.
  server::testing::writeBytes(dir_ / "fails.xml",
                              "<tests><test id=\"a\"><query>&lt;cql>&lt;foo/>&lt;/cql></query></test></tests>");
  struct Case {
    const char* why;
    std::vector<std::string> args;
    int code;
    std::string printed;  // the start of what it prints
  };
  // An exit status keeps only the low byte: 1001 is 3 * 256 + 233, so 233 is seen. An empty
  // printed text matches any output.
  const Case cases[] = {
      {"no arguments", {}, 1001 & 0xFF, "Usage:\nnuvra_test -p path -s script [-c]\n"},
      {"-p and -u together", {"-p", corpus_, "-u", "127.0.0.1", "-s", script}, 1001 & 0xFF, "Usage:\n"},
      {"a corpus that does not open", {"-p", (dir_ / "none.xml").string(), "-s", script}, 1002 & 0xFF, ""},
      {"a script that does not parse", {"-p", corpus_, "-s", (dir_ / "broken.xml").string()}, 1004 & 0xFF,
       "Parser error in script file: "},
      {"no script", {"-p", corpus_}, 1004 & 0xFF, "Parser error in script file: "},
      {"a script never recorded", {"-p", corpus_, "-s", script}, 1005 & 0xFF,
       "No test in the script has a result set: nothing was compared (record them with -c)\n"},
      {"a query the server refuses", {"-p", corpus_, "-s", (dir_ / "fails.xml").string()}, 1003 & 0xFF,
       "Uncaught exception\n"},
  };
  for (const Case& c : cases) {
    const Outcome run = nuvraTest(c.args);
    EXPECT_EQ(run.exitCode, c.code) << c.why << "\n" << run.out;
    // With start position 0, rfind tries only the beginning, which makes this a prefix test.
    EXPECT_EQ(run.out.rfind(c.printed, 0), 0u) << c.why << "\n" << run.out;
    // Only a run that ended as it should says so.
    EXPECT_EQ(run.out.find("Normal termination"), std::string::npos) << c.why << "\n" << run.out;
  }
  // Searched for anywhere in the output, because the reason reported while opening the corpus is
  // printed before this line.
  const Outcome noServer = nuvraTest({"-p", (dir_ / "none.xml").string(), "-s", script});
  EXPECT_NE(noServer.out.find("Cannot create server\n"), std::string::npos) << noServer.out;
  // A parameter file that is missing, or a folder, is said to be so, by name.
  EXPECT_NE(noServer.out.find("Parameter file " + (dir_ / "none.xml").string() + " does not exist\n"),
            std::string::npos)
      << noServer.out;
  std::filesystem::create_directories(dir_ / "folder.xml");
  const Outcome folder = nuvraTest({"-p", (dir_ / "folder.xml").string(), "-s", script});
  EXPECT_NE(folder.out.find("Parameter file " + (dir_ / "folder.xml").string() + " is not a file\n"),
            std::string::npos)
      << folder.out;
}

}  // namespace
}  // namespace nuvra_test
