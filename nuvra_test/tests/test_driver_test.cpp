/*
 * Checks the test driver in three layers: how the command line is read, how two texts are
 * normalised and compared, and what whole runs over an XML script do. The whole runs need no
 * corpus: the fixture writes a script into a scratch directory and hands it to runScript with a
 * server that answers from a table. The driver's queries reach that server, and its canned
 * solutions and hits supply the texts to compare or record. The tests then check the exit code,
 * both output streams and, in create mode, the bytes of the script. A script is reread from disk
 * for each run, so recording and comparing can follow each other on one path.
 */
#include "nuvra_test/test_driver.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>

#include "platform/file.h"
#include "platform/text.h"
#include "platform/xml.h"
#include "server/tests/support/foreign_server.h"
#include "server/tests/test_support.h"

namespace nuvra_test {
namespace {

namespace api = NUVRO_NAMESPACE;
using server::testing::ScratchDir;

TEST(CommandLineTest, Table) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    bool ok;
  };
  // The arguments come without the program name, so the first element is already an option. Only
  // acceptance is checked by these rows; stored values are checked after the loop.
  const Case cases[] = {
      {"no arguments", {}, false},
      {"-p and -s", {"-p", "c.xml", "-s", "t.xml"}, true},
      {"-u with a port and create mode", {"-u", "host", "-l", "7001", "-s", "t.xml", "-c"}, true},
      {"-s may be left out (the empty script then does not parse)", {"-p", "c.xml"}, true},
      {"-p and -u together", {"-p", "c.xml", "-u", "host", "-s", "t.xml"}, false},
      {"neither -p nor -u", {"-s", "t.xml"}, false},
      {"-p without its value", {"-s", "t.xml", "-p"}, false},
      {"an unknown option", {"-p", "c.xml", "-x"}, false},
      {"options are case-sensitive", {"-P", "c.xml"}, false},
      {"options are compared whole", {"-pc.xml"}, false},
      {"a stray argument", {"-p", "c.xml", "extra"}, false},
      {"a port that is no number", {"-u", "h", "-l", "70x"}, false},
      {"port 0", {"-u", "h", "-l", "0"}, false},
      {"a port above 65535", {"-u", "h", "-l", "65536"}, false},
      {"a 300-character path", {"-p", std::string(300, 'p'), "-s", std::string(300, 's')}, true},
  };
  for (const Case& c : cases) {
    // A new object for each row, so that nothing an earlier row stored can decide whether this one
    // is accepted.
    Options o;
    EXPECT_EQ(parseCommandLine(c.args, o), c.ok) << c.why;
  }
  Options o;
  ASSERT_TRUE(parseCommandLine({"-u", "h", "-s", "t.xml"}, o));
  // 7000 is the port when -u comes without -l.
  EXPECT_EQ(o.port, 7000);
  // This reuses the object filled by the -u call above. -p and -u together are refused, so success
  // here also shows that a host left over from an earlier parse does not count as given.
  ASSERT_TRUE(parseCommandLine({"-p", std::string(300, 'p'), "-s", "t.xml"}, o));
  EXPECT_EQ(o.parameterFile.size(), 300u) << "no 260-character limit";

  std::ostringstream out, err;
  EXPECT_EQ(runProgram({"-p"}, out, err), kBadCommandLine);
  // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
  // test. The usage text goes to the output stream even when the command line is bad.
  EXPECT_EQ(out.str().rfind("Usage:\nnuvra_test -p path -s script [-c]\n", 0), 0u) << out.str();
  // The newline and two blanks before each option, and the blank after it, tie the match to the
  // option's own line in the list. The synopsis line, which also contains -p, -s and -c, cannot
  // satisfy it.
  for (const char* option : {"\n  -p path ", "\n  -u host ", "\n  -l port ", "\n  -s script ", "\n  -c ",
                             "\n  -h, --help "})
    EXPECT_NE(out.str().find(option), std::string::npos) << option;
  std::ostringstream help;
  EXPECT_EQ(runProgram({"--help"}, help, err), kPassed);
  // Asking for help and getting the command line wrong print the same text; only the exit code
  // tells them apart.
  EXPECT_EQ(help.str(), out.str());
}

// A run of blanks, tabs and line ends becomes one space, and at either end of the text it
// disappears, so a text of blanks alone becomes empty.
TEST(NormaliseTest, BlanksAndDifferences) {
  EXPECT_EQ(normalise(u"  a \t b\r\n\n c  "), u"a b c");
  EXPECT_EQ(normalise(u" \n "), u"");
  EXPECT_EQ(normalise(u""), u"");

  struct Case {
    const char* why;
    std::u16string expected, actual;
    // position counts from 0 and is -1 for equal texts. e and a are the numeric values of the
    // units found there, with -1 for the text that has already ended.
    int position, e, a;
  };
  // For abc against abd the first difference is at index 2, where c is 99 and d is 100. U+FFFD is
  // 65533, which as a signed 16-bit number is 65533 - 65536 = -3, so a negative value need not
  // mean that a text has ended.
  const Case cases[] = {
      {"equal", u"abc", u"abc", -1, -1, -1},
      {"last unit differs", u"abc", u"abd", 2, 99, 100},
      {"expected is shorter", u"ab", u"abc", 2, -1, 99},
      {"actual is shorter", u"abc", u"ab", 2, 99, -1},
      {"units above 0x7FFF are signed 16-bit numbers", u"\uFFFD", u"a", 0, -3, 97},
  };
  for (const Case& c : cases) {
    const Difference d = firstDifference(c.expected, c.actual);
    EXPECT_EQ(d.position, c.position) << c.why;
    // For equal texts only the position is checked; the other two fields are left open.
    if (c.position >= 0) {
      EXPECT_EQ(d.expected, c.e) << c.why;
      EXPECT_EQ(d.actual, c.a) << c.why;
    }
  }
}

// A server whose queries have scripted hits: solve(query) answers the hits
// recorded for the normalised query text, null for an unknown one, and
// throws for the query "fail".
class Error : public api::CNuvroIError {
 public:
  // AnApiErrorEndsTheRun looks for this text on the error stream, so the two must change together.
  const char16_t* getMessage() const override { return u"Unknown tag foo"; }
  code getCode() const override { return query; }
};

class Hit : public api::CNuvroIHit {
 public:
  explicit Hit(std::u16string text) : text_(std::move(text)) {}
  const char16_t* getText(int units, int characters) override {
    // These expectations pin the arguments with which the driver asks for a hit's text. They run
    // inside the driver's call, so a change there fails whichever test is running.
    EXPECT_EQ(units, 0);
    EXPECT_EQ(characters, -1);
    // The pointer leads into this object's own string and is good only while the Hit lives.
    return text_.c_str();
  }
  api::CNuvroICorpusText* getCorpusText() override { return nullptr; }
  const char16_t* getUnit() override { return u""; }
  api::CNuvroITextEntity* getTextEntity() override { return nullptr; }
  unsigned int getCursorStart() override { return 0; }
  unsigned int getCursorEnd() override { return 0; }

 private:
  std::u16string text_;
};

class Solution : public api::CNuvroISolution {
 public:
  explicit Solution(std::vector<std::u16string> hits) : hits_(std::move(hits)) {}
  int getCount() override { return static_cast<int>(hits_.size()); }
  int getCorpusTextCount() override { return 1; }
  api::CNuvroIHit* getHit(int i) override {
    // A new Hit is made at each call and no pointer to it is kept here, so releasing it falls to
    // the caller. An index outside 0 to getCount() - 1 gives null.
    return i >= 0 && i < getCount() ? new Hit(hits_[static_cast<std::size_t>(i)]) : nullptr;
  }
  // From here on the overrides are fixed answers that ignore their arguments; the scripted texts
  // reach the driver through getCount and getHit alone.
  api::CNuvroISolution* thinInit(int) override { return nullptr; }
  api::CNuvroISolution* thinRand(int, int) override { return nullptr; }
  api::CNuvroISolution* thinOnePerText() override { return nullptr; }
  api::CNuvroISolution* thinSelection(int, const int*) override { return nullptr; }
  api::CNuvroISolution* thinCollocation(const char16_t*, api::CNuvroICollocationTable::_cwin, int,
                                        const char16_t* const*) override {
    return nullptr;
  }
  api::CNuvroICollocationTable* makeCollocationTable(const char16_t*, const char16_t*,
                                                     api::CNuvroICollocationTable::cmeth,
                                                     api::CNuvroICollocationTable::_cwin, int, double, double,
                                                     int) override {
    return nullptr;
  }
  api::CNuvroISolution* thinCorpusTextFilter(const api::CNuvroICorpusTextFilter*) override { return nullptr; }
  api::CNuvroISolution* thinAddkeyFilter(const api::CNuvroIAddkeyFilter*) override { return nullptr; }
  const char16_t* serialize() override { return u"sol(0)"; }
  // Nothing is written through the output pointers, so a caller would find its arrays unchanged.
  void getAnalysis(int, const int*, int, int*, int*) override {}
  void getAnalysisScope(int, const int*, int, int*, int*, const char16_t*) override {}
  api::CNuvroISolution* copy() override { return nullptr; }

 private:
  std::vector<std::u16string> hits_;
};

class ScriptedServer : public server::testing::ForeignServer {
 public:
  // The keys are compared exactly, so they must be spelled the way the driver sends a query after
  // normalising it.
  std::map<std::u16string, std::vector<std::u16string>> hits;
  std::vector<std::u16string> asked;
  api::CNuvroISolution* solve(const char16_t* query) override {
    // The query is logged before anything can throw, so a failing query also appears in the list.
    // The list is not cleared between runs of one test.
    asked.emplace_back(query);
    // The cast gives the exception the interface's pointer type instead of the derived one. The
    // object is new, and whoever catches it has to delete it.
    if (std::u16string_view(query) == u"fail") throw static_cast<api::CNuvroIError*>(new Error);
    auto it = hits.find(query);
    // No hits is reported as a null pointer, both for an unknown query and for one recorded with
    // an empty list; a Solution with count 0 is never returned.
    return it == hits.end() || it->second.empty() ? nullptr : new Solution(it->second);
  }
};

class TestDriverTest : public ::testing::Test {
 protected:
  // The table holds ten hits, \"hit 0\" to \"hit 9\", to exceed both the default and the explicit
  // maximum. abc, abd and ab agree in their first two units, so comparing them differs at index 2
  // by value or by length.
  TestDriverTest() {
    std::vector<std::u16string> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(u"hit " + platform::ascii(std::to_string(i)));
    server_.hits[u"ten"] = ten;
    server_.hits[u"abc"] = {u"abc"};
    server_.hits[u"abd"] = {u"abd"};
    server_.hits[u"ab"] = {u"ab"};
    server_.hits[u"spaced"] = {u"a  b\n"};
    server_.hits[u"two"] = {u"x", u"y"};
  }

  // The path is the same at each call, so a second script in one test overwrites the first.
  std::string script(const std::string& body) {
    const std::string path = (dir_ / "script.xml").string();
    server::testing::writeBytes(path, "<?xml version=\"1.0\"?>\n<tests>" + body + "</tests>\n");
    return path;
  }
  int run(const std::string& path, bool create = false) {
    // The streams are emptied so that a test can compare the whole output of one run, even after
    // several runs.
    out_.str("");
    err_.str("");
    return runScript(server_, path, create, out_, err_);
  }
  // An empty max or query leaves out the attribute or the element altogether. results is inserted
  // as raw XML, so it may hold no result set, one, or several in a row.
  static std::string test(const std::string& id, const std::string& query, const std::string& results,
                          const std::string& max = "") {
    std::string t = "<test id=\"" + id + "\"" + (max.empty() ? "" : " max=\"" + max + "\"") + ">";
    if (!query.empty()) t += "<query>" + query + "</query>";
    return t + results + "</test>";
  }
  // CDATA lets a text hold markup characters unescaped, as long as it does not contain the closing
  // ]]>. An empty list still yields a resultset element, which means \"expect no hits\"; passing
  // an empty string to test() instead means \"nothing recorded\".
  static std::string results(const std::vector<std::string>& texts) {
    std::string r = "<resultset>";
    for (const auto& t : texts) r += "<result><![CDATA[" + t + "]]></result>";
    return r + "</resultset>";
  }

  // Declared first, so it is constructed before the other members and destroyed after them.
  platform::XmlPlatform xml_;
  ScratchDir dir_;
  ScriptedServer server_;
  std::ostringstream out_, err_;
};

TEST_F(TestDriverTest, ComparesRecordedHits) {
  struct Case {
    const char* why;
    std::string tests;
    int code;
    std::string printed;
  };
  // In a printed line the number after the slash counts hits from 1, while the position counts
  // units from 0; the expected unit comes before the actual one. When the counts differ, that is
  // the only line for the test and no texts are compared.
  const Case cases[] = {
      {"max 3 of 10 hits expects exactly 3", test("t", "ten", results({"hit 0", "hit 1", "hit 2"}), "3"), kPassed, ""},
      {"max absent means 5", test("t", "ten", results({"hit 0", "hit 1", "hit 2", "hit 3", "hit 4"})), kPassed, ""},
      {"max 0 or unparsable means 5",
       test("t", "ten", results({"hit 0", "hit 1", "hit 2", "hit 3", "hit 4"}), "x") +
           test("u", "ten", results({"hit 0", "hit 1", "hit 2", "hit 3", "hit 4"}), "0"),
       kPassed, ""},
      {"fewer recorded than max", test("t", "ten", results({"hit 0"}), "3"), kFailed,
       "Test t:Solution counts differ\n"},
      {"no hits against an empty result set", test("t", "nothing", results({})), kPassed, ""},
      {"no hits against a recorded one", test("t", "nothing", results({"x"})), kFailed,
       "Test t:Solution counts differ\n"},
      {"blanks are normalised on both sides", test("t", "spaced", results({" a b "})), kPassed, ""},
      {"the query is normalised", test("t", "\n  abc \n", results({"abc"})), kPassed, ""},
      {"a unit that differs", test("t", "abd", results({"abc"})), kFailed, "Test t/1: Solutions differ at 2 (99 100)\n"},
      {"an expected text that is longer", test("t", "ab", results({"abc"})), kFailed,
       "Test t/1: Solutions differ at 2 (99 -1)\n"},
      {"an actual text that is longer", test("t", "abc", results({"ab"})), kFailed,
       "Test t/1: Solutions differ at 2 (-1 99)\n"},
      {"each differing result is reported", test("t", "two", results({"a", "b"})), kFailed,
       "Test t/1: Solutions differ at 0 (97 120)\nTest t/2: Solutions differ at 0 (98 121)\n"},
      {"a test without a result set is not compared", test("t", "ten", "") + test("u", "abc", results({"abc"})),
       kPassed, ""},
      {"a script none of whose tests has a result set compares nothing",
       test("t", "ten", "") + test("u", "abc", ""), kNothingCompared,
       "No test in the script has a result set: nothing was compared (record them with -c)\n"},
      {"nor does a script without tests", "", kNothingCompared,
       "No test in the script has a result set: nothing was compared (record them with -c)\n"},
      {"a test without a query has no hits", test("t", "", results({"x"})), kFailed,
       "Test t:Solution counts differ\n"},
      {"tests anywhere below the root, in document order",
       "<group>" + test("a", "abc", results({"abd"})) + "</group>" + test("b", "ab", results({"abc"})), kFailed,
       "Test a/1: Solutions differ at 2 (100 99)\nTest b/1: Solutions differ at 2 (99 -1)\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(script(c.tests)), c.code) << c.why;
    EXPECT_EQ(out_.str(), c.printed) << c.why;
  }
}

TEST_F(TestDriverTest, ScriptThatDoesNotParse) {
  EXPECT_EQ(run((dir_ / "missing.xml").string()), kScriptUnreadable);
  EXPECT_EQ(out_.str().rfind("Parser error in script file: ", 0), 0u) << out_.str();
  // An empty path is what a command line without -s leads to, and it is reported like any other
  // unreadable script.
  EXPECT_EQ(run(""), kScriptUnreadable);
  EXPECT_EQ(out_.str().rfind("Parser error in script file: ", 0), 0u) << out_.str();
  const std::string path = (dir_ / "broken.xml").string();
  server::testing::writeBytes(path, "<tests><test id=\"a\"><query>abc</query></tests>");
  EXPECT_EQ(run(path), kScriptUnreadable);
  EXPECT_NE(out_.str().find("line 1"), std::string::npos) << out_.str();
  // The broken script holds a complete query before its error, so this shows that no query is sent
  // until the whole file has parsed.
  EXPECT_TRUE(server_.asked.empty());
}

TEST_F(TestDriverTest, AnApiErrorEndsTheRun) {
  // The first test has nothing to compare: its query runs all the same.
  EXPECT_EQ(run(script(test("a", "fail", "") + test("b", "abc", results({"abc"})))), kUncaught);
  // The output stream gets only the fixed line; the message from the error object goes to the
  // error stream.
  EXPECT_EQ(out_.str(), "Uncaught exception\n");
  EXPECT_NE(err_.str().find("Unknown tag foo"), std::string::npos);
  EXPECT_EQ(server_.asked, std::vector<std::u16string>{u"fail"}) << "no later test runs";
}

// Recording replaces result sets and nothing else: comments, other
// elements, the declaration (or its absence), a test on one line and a
// test laid out on lines all stay as they were, and what was recorded
// compares equal.
TEST_F(TestDriverTest, CreateModeKeepsTheScriptAroundTheResults) {
  // Test a has two result sets, which recording must replace by a single one. Test b has none and
  // must gain one, cut to 2 of its 10 hits by max.
  const std::string compact = "<!-- a comment --><title>kept</title>" +
                              test("a", "two", results({"old"}) + results({"older"})) + "<group>" +
                              test("b", "ten", "", "2") + "</group>";
  const std::string path = script(compact);
  ASSERT_EQ(run(path, true), kPassed) << err_.str();
  EXPECT_EQ(out_.str(), "");
  std::string written;
  ASSERT_TRUE(platform::readWholeFile(path, written));
  // The declaration is written anew with its encoding, and the line break that script() put after
  // it is gone; the final one stays.
  EXPECT_EQ(written,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?><tests><!-- a comment --><title>kept</title>"
            "<test id=\"a\"><query>two</query><resultset><result><![CDATA[x]]></result><result><![CDATA[y]]></result>"
            "</resultset></test><group><test id=\"b\" max=\"2\"><query>ten</query><resultset><result><![CDATA[hit 0]]>"
            "</result><result><![CDATA[hit 1]]></result></resultset></test></group></tests>\n");
  EXPECT_EQ(run(path), kPassed) << out_.str();

  // This script has no declaration and must not gain one. The empty second resultset has to go
  // together with its line, and the new elements must take up the surrounding indentation.
  const std::string lines =
      "<tests>\n  <!-- who wrote it -->\n  <test id=\"a\">\n    <query>two</query>\n"
      "    <resultset>\n      <result>old</result>\n    </resultset>\n    <resultset/>\n  </test>\n"
      "  <test id=\"b\" max=\"1\">\n    <query>abc</query>\n  </test>\n</tests>\n";
  server::testing::writeBytes(path, lines);
  ASSERT_EQ(run(path, true), kPassed) << err_.str();
  ASSERT_TRUE(platform::readWholeFile(path, written));
  EXPECT_EQ(written,
            "<tests>\n  <!-- who wrote it -->\n  <test id=\"a\">\n    <query>two</query>\n"
            "    <resultset>\n      <result><![CDATA[x]]></result>\n      <result><![CDATA[y]]></result>\n"
            "    </resultset>\n  </test>\n"
            "  <test id=\"b\" max=\"1\">\n    <query>abc</query>\n    <resultset>\n"
            "      <result><![CDATA[abc]]></result>\n    </resultset>\n  </test>\n</tests>\n");
  EXPECT_EQ(run(path), kPassed) << out_.str();
  ASSERT_EQ(run(path, true), kPassed);
  std::string again;
  ASSERT_TRUE(platform::readWholeFile(path, again));
  EXPECT_EQ(again, written) << "recording twice changes nothing";
}

// A script in another encoding is recorded in UTF-8 (and says so), and
// what was recorded reads back and compares equal: a UTF-7 script was
// written back in UTF-7 that no longer parsed (found by the script fuzzer),
// so the user's script was lost.
TEST_F(TestDriverTest, CreateModeWritesWhatReadsBack) {
  // The bytes are written directly because script() puts its own declaration, without an encoding,
  // in front.
  const std::string path = (dir_ / "script.xml").string();
  const struct {
    const char* encoding;
    std::string bytes;
  } scripts[] = {
      {"UTF-7", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n<tests><!-- c -->" + test("a", "two", "") +
                    "<test i\x9f=\"x\" id=\"b\"><query>abc</query></test></tests>\n"},
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<tests><!-- caf\xe9 -->" +
                         test("a\xe9", "two", "") + "</tests>\n"},
  };
  for (const auto& s : scripts) {
    server::testing::writeBytes(path, s.bytes);
    ASSERT_EQ(run(path, true), kPassed) << s.encoding << ": " << err_.str();
    std::string written;
    ASSERT_TRUE(platform::readWholeFile(path, written));
    EXPECT_EQ(written.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u) << written;
    EXPECT_EQ(run(path), kPassed) << s.encoding << ": " << out_.str() << written;
  }
  // \xe9 of the Latin-1 script is the letter in UTF-8 now.
  std::string written;
  // Both rows use one path, so the file now holds the last of them, the Latin-1 script. Its byte
  // E9 is U+00E9, which UTF-8 writes as the two bytes C3 A9.
  ASSERT_TRUE(platform::readWholeFile(path, written));
  EXPECT_NE(written.find("caf\xc3\xa9"), std::string::npos) << written;
}

TEST_F(TestDriverTest, CreateModeFailingToWriteKeepsTheScript) {
  const std::string path = script(test("a", "two", results({"old"})));
  std::string before;
  ASSERT_TRUE(platform::readWholeFile(path, before));
  {
    // The predicate accepts any path, so the write fails whether it goes to the script itself or
    // to a temporary file. The fault ends with the block, before the script is read back.
    platform::fault::ScopedWriteFault full([](const std::filesystem::path&) { return true; });
    EXPECT_EQ(run(path, true), kCannotWrite);
  }
  EXPECT_NE(err_.str().find("script.xml"), std::string::npos) << err_.str();
  std::string after;
  ASSERT_TRUE(platform::readWholeFile(path, after));
  EXPECT_EQ(after, before);
  // The scratch directory held only the script, so a count of 1 means that the failed write left
  // nothing else behind.
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u) << "no temporary file left beside the script";
}

}  // namespace
}  // namespace nuvra_test
