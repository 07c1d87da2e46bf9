// The PHP module as PHP runs it: php -n with the built module and the
// configuration entries on its command line, over the indexed sample
// corpus. The answers are compared with the object API's own, in process.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "platform/file.h"
#include "platform/system.h"
#include "platform/text.h"
#include "server/include/nuvro_owned_error.h"
#include "server/tests/support/sample_corpus.h"
#include "server/tests/test_support.h"

namespace nuvra_php {
namespace {

namespace api = NUVRO_NAMESPACE;
namespace fs = std::filesystem;
using server::testing::RecordingMonitor;
using server::testing::SampleCorpus;
using server::testing::ScratchDir;

const std::string kModule = MF_BINARY_DIR "/bin/nuvra.so";
const std::string kScripts = MF_SOURCE_DIR "/ext/nuvra-php/tests/php/";

// The result of one php process. Tests search all() where a message may come out on either stream,
// and print it when a check fails.
struct Php {
  int exitCode = -1;
  std::string out;
  std::string err;
  std::string all() const { return out + err; }
};

// Runs php with the module and the settings ("name=value", quoted for
// PHP's configuration syntax) and the arguments. The sanitized build's
// module needs the sanitizer runtime first in the process and a dlopen
// without RTLD_DEEPBIND (NUVRA_PHP_PRELOAD names both).
Php runPhp(const std::vector<std::string>& settings, const std::vector<std::string>& arguments,
           const std::string& sanitizerOptions = "", const std::vector<std::string>& environment = {}) {
  ScratchDir io;
  // Going through env lets NAME=value words stand before the php binary, so they change the
  // child's environment and not that of the test process.
  std::vector<std::string> argv = {"env"};
  argv.insert(argv.end(), environment.begin(), environment.end());
  const std::string preload = NUVRA_PHP_PRELOAD;
  if (!preload.empty()) {
    argv.push_back("LD_PRELOAD=" + preload);
    // The extra options are appended as they are, so a caller must begin them with the ':' that
    // separates sanitizer options, as in ":quarantine_size_mb=0".
    argv.push_back("ASAN_OPTIONS=verify_asan_link_order=0" + sanitizerOptions);
    // use_tls=0: the leak check at php's exit reads the dynamic TLS of the
    // modules php loaded and unloaded, and about one run in thirty it finds
    // a stale block there and the checker itself crashes (exit 1, nothing on
    // the closed stderr). TLS is then no root, so this can only report more.
    argv.push_back("LSAN_OPTIONS=use_tls=0:suppressions=" MF_SOURCE_DIR "/ext/nuvra-php/tests/support/lsan.supp");
  }
  // With -n PHP reads no php.ini, so the settings of the machine that runs the test cannot change
  // the answers.
  argv.insert(argv.end(), {NUVRA_PHP_BINARY, "-n", "-d", "extension=" + kModule});
  for (const std::string& s : settings) {
    // The split is at the first '=', since a value may hold more of them:
    // "corpus_path=demo=/c.xml" becomes corpus_path='demo=/c.xml'. The single quotes keep a ';'
    // between corpora from starting a comment in PHP's configuration syntax. A value must not
    // contain a single quote itself.
    const std::size_t eq = s.find('=');
    argv.push_back("-d");
    argv.push_back(s.substr(0, eq) + "='" + s.substr(eq + 1) + "'");
  }
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  platform::ProcessStreams streams;
  streams.output = io / "out.txt";
  streams.error = io / "err.txt";
  const platform::ProcessResult r = platform::runProcess(argv, {}, streams);
  Php php;
  // This has to be an EXPECT: the fatal ASSERT macros return without a value and do not compile in
  // a function that returns one.
  EXPECT_TRUE(r.started) << r.error;
  // A death by signal is reported the way a shell does it, as 128 plus the signal number. A
  // segmentation fault, signal 11 on Linux, gives 139, so a crash cannot look like exit code 0.
  php.exitCode = r.signal != 0 ? 128 + r.signal : r.exitCode;
  (void)platform::readWholeFile(streams.output, php.out);
  (void)platform::readWholeFile(streams.error, php.err);
  return php;
}

// A script of tests/php that checks itself: it passes when it prints no
// "FAIL" line and ends with "done".
void expectPasses(const Php& php) {
  // The three checks complement each other: a script that stops early with exit code 0 prints no
  // "FAIL" either, and is caught by the absence of its last line.
  EXPECT_EQ(php.exitCode, 0) << php.all();
  EXPECT_EQ(php.out.find("FAIL"), std::string::npos) << php.all();
  EXPECT_NE(php.out.find("done\n"), std::string::npos) << php.all();
}

// Gives each test a temporary directory of its own and the settings to run PHP over the sample
// corpus. It can also open the same corpus in this process, which supplies the expected answers.
class PhpModuleTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so a module that was not built or a
  // corpus that was not indexed is reported as such and not as a puzzling difference in output.
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kModule)) << kModule;
    ASSERT_TRUE(SampleCorpus::get().indexed());
  }
  const std::string corpus_ = SampleCorpus::get().parameterFile();
  ScratchDir temp_;

  // The list goes in unchanged, so a test can pass malformed lists too. The temporary directory is
  // the test's own, which lets a test count what PHP left in it.
  std::vector<std::string> settings(const std::string& list) const {
    return {"corpus_path=" + list, "temp_path=" + temp_.path().string(), "data_path=" MF_BINARY_DIR "/bin"};
  }
  std::vector<std::string> sample() const { return settings("demo=" + corpus_); }

  // The object API in this process, for the answers PHP must match.
  struct Server {
    // The order of the members matters. They are destroyed from last to first, so the server goes
    // while its monitor and its temporary directory still exist.
    ScratchDir temp;
    RecordingMonitor monitor;
    std::unique_ptr<api::CNuvroInterface> server;
  };
  // When the corpus does not open, the returned Server holds a null server and the reason is in
  // its monitor, so callers check server before they use it. Its temporary directory is separate
  // from the one PHP gets.
  std::unique_ptr<Server> openServer(const std::string& parameterFile) const {
    auto s = std::make_unique<Server>();
    const SampleCorpus::Parameters p{parameterFile, s->temp.path().string(), MF_BINARY_DIR "/bin"};
    const api::CNuvroIParameters record = p.record(&s->monitor);
    s->server.reset(api::CNuvroImplementation::getServer(&record));
    return s;
  }
  // The API throws its errors as pointers. OwnedError takes the thrown object over, and the
  // message is copied into a string before that owner goes out of scope. A query that unexpectedly
  // works returns a text of its own, which then shows up in the comparison.
  std::string errorOf(api::CNuvroInterface& server, const std::u16string& query) const {
    try {
      std::unique_ptr<api::CNuvroISolution> s(server.solve(query.c_str()));
    } catch (api::CNuvroIError* thrown) {
      const api::OwnedError e(thrown);
      std::string m = platform::utf16ToUtf8(e->getMessage());
      return m;
    }
    return "(no error)";
  }
};

// Prints the configured corpora as JSON and then the name of the server that was found, or null.
// The first element of $argv is PHP's own, so slicing from 1 leaves the test's arguments, and the
// spread calls getNuvraServer with none or with one.
std::string corporaScript() {
  return "echo json_encode(NuvraServer::getNuvraCorpora()), \"\\n\";"
         "$s = getNuvraServer(...array_slice($argv, 1));"
         "echo $s === null ? 'null' : $s->getCorpusName(), \"\\n\";";
}

// Runs the module with different corpus lists and compares the whole output. The "Demo" in the
// expected lines is the corpus's own name as the server reports it, which is why it is the same
// under whatever name the list gives the corpus.
TEST_F(PhpModuleTest, CorpusList) {
  struct Case {
    const char* why;
    std::string list;
    std::vector<std::string> name;  // getNuvraServer's argument, if any
    std::string printed;
  };
  const std::string c = corpus_;
  // json_encode writes '/' as "\/" by default, so a path /a/b is expected as "\/a\/b".
  auto json = [](const std::string& path) {
    std::string j;
    for (char ch : path) j += ch == '/' ? std::string("\\/") : std::string(1, ch);
    return "\"" + j + "\"";
  };
  const Case cases[] = {
      {"no corpora", "", {}, "[]\nnull\n"},
      {"a named and an unnamed entry", "a=" + c + ";" + c, {}, "{\"a\":" + json(c) + ",\"corpus2\":" + json(c) + "}\nDemo\n"},
      {"the second by its name", "a=" + c + ";" + c, {"corpus2"}, "{\"a\":" + json(c) + ",\"corpus2\":" + json(c) + "}\nDemo\n"},
      {"an empty name, reached without one", "=" + c, {}, "{\"\":" + json(c) + "}\nDemo\n"},
      {"names are compared byte for byte", "a=" + c, {"A"}, "{\"a\":" + json(c) + "}\nnull\n"},
      {"an unknown name", "a=" + c, {"b"}, "{\"a\":" + json(c) + "}\nnull\n"},
      {"a 31-byte name", std::string(31, 'n') + "=" + c, {}, "{\"" + std::string(31, 'n') + "\":" + json(c) + "}\nDemo\n"},
  };
  for (const Case& k : cases) {
    std::vector<std::string> args = {"-r", corporaScript()};
    // The "--" ends PHP's own options, so what follows reaches the script through $argv. Both
    // calls, joined by the comma, depend on the if.
    if (!k.name.empty()) args.push_back("--"), args.insert(args.end(), k.name.begin(), k.name.end());
    const Php php = runPhp(settings(k.list), args);
    EXPECT_EQ(php.exitCode, 0) << k.why << "\n" << php.all();
    EXPECT_EQ(php.out, k.printed) << k.why << "\n" << php.err;
  }
}

// A corpus list that cannot be used must stop PHP before it runs any script, with the reason and
// without a sanitizer report. The expected text for a corpus that does not open is taken from the
// server in this process, so the test does not repeat its wording.
TEST_F(PhpModuleTest, StartUpFailsCleanly) {
  // The server's own message for a corpus that does not open.
  std::unique_ptr<Server> missing = openServer("");
  ASSERT_EQ(missing->server, nullptr);
  const std::string emptyPathMessage = missing->monitor.all8();
  ASSERT_FALSE(emptyPathMessage.empty());
  struct Case {
    const char* why;
    std::string list;
    std::string message;
  };
  // The name and the path are each one byte too long: 32 letters, and a '/' plus 127 letters,
  // which makes 128. For the server's message the line breaks at its end are cut off, so
  // "text\r\n" is searched for as "text".
  const Case cases[] = {
      {"a 32-byte name", std::string(32, 'n') + "=" + corpus_, "Error in corpuspath parameter"},
      {"a 128-byte path", "a=/" + std::string(127, 'p'), "Error in corpuspath parameter"},
      {"a trailing ';' adds a corpus with an empty path", "a=" + corpus_ + ";",
       emptyPathMessage.substr(0, emptyPathMessage.find_last_not_of("\r\n") + 1)},
  };
  for (const Case& k : cases) {
    // The script only prints a word, and its absence from the output proves that PHP gave up
    // before running it.
    const Php php = runPhp(settings(k.list), {"-r", "echo 'ran';"});
    EXPECT_NE(php.exitCode, 0) << k.why;
    EXPECT_EQ(php.out.find("ran"), std::string::npos) << k.why;
    EXPECT_NE(php.all().find(k.message), std::string::npos) << k.why << "\n" << php.all();
    EXPECT_NE(php.all().find("Unable to start Nuvra module"), std::string::npos) << k.why << "\n" << php.all();
    EXPECT_EQ(php.all().find("Sanitizer"), std::string::npos) << k.why << "\n" << php.all();
  }
}

// Compares what PHP's reflection and information pages say about the module with the names,
// constants and settings that scripts and administrators rely on.
TEST_F(PhpModuleTest, ReflectionAndInformation) {
  const Php re = runPhp({}, {"--re", "Nuvra"});
  ASSERT_EQ(re.exitCode, 0) << re.all();
  EXPECT_NE(re.out.find("Function [ <internal:Nuvra> function getNuvraServer ]"), std::string::npos) << re.out;
  EXPECT_NE(re.out.find("Constant [ int NUVROCOLLOCATIONTABLE_CM_Z ] { 0 }"), std::string::npos) << re.out;
  EXPECT_NE(re.out.find("Constant [ int NUVROCOLLOCATIONTABLE_CM_MI ] { 1 }"), std::string::npos) << re.out;
  // The 16 classes are the 15 named in the loop below and NuvroError. That one is checked
  // separately, because its line goes on with "extends Exception" where the others end.
  EXPECT_NE(re.out.find("- Classes [16]"), std::string::npos) << re.out;
  EXPECT_NE(re.out.find("Class [ <internal:Nuvra> class NuvroError extends Exception"), std::string::npos);
  for (const char* name : {"NuvraServer", "NuvroWordList", "NuvroWord", "NuvroForm", "NuvroSolution", "NuvroHit",
                           "NuvroCorpusText", "NuvroCorpusTextFilter", "NuvroCorpusTextList", "NuvroGrammar",
                           "NuvroGrammarAddkey", "NuvroCollocationTable", "NuvroCollocate", "NuvroExtendedForm",
                           "NuvroXpathValue"})
    EXPECT_NE(re.out.find(std::string("Class [ <internal:Nuvra> class ") + name + " ]"), std::string::npos) << name;
  for (const char* entry : {"corpus_path", "corpus_path2", "corpus_path3", "data_path", "temp_path"})
    EXPECT_NE(re.out.find(std::string("Entry [ ") + entry + " <ALL> ]"), std::string::npos) << entry;
  // Reflection numbers parameters from 0, so #7 is the eighth.
  EXPECT_NE(re.out.find("Parameter #7 [ <optional> int $frequencyThreshold = 0 ]"), std::string::npos);

  // The information rows; data_path with and without one trailing
  // backslash, and none at all (the server library's directory).
  const std::string bin = fs::canonical(MF_BINARY_DIR "/bin").string();
  // The expected DataPath is the same for all three spellings, without a trailing backslash. The
  // directory was made canonical above so that links or ".." in the build path cannot make equal
  // directories look different.
  for (const std::string& data : {bin, bin + "\\", std::string()}) {
    const Php info = runPhp({"corpus_path=demo=" + corpus_, "temp_path=" + temp_.path().string(), "data_path=" + data},
                            {"-i"});
    ASSERT_EQ(info.exitCode, 0) << info.all();
    EXPECT_NE(info.out.find("Corpus demo => " + corpus_ + "\n"), std::string::npos) << data;
    EXPECT_NE(info.out.find("Temporary path => " + temp_.path().string() + "\n"), std::string::npos) << data;
    EXPECT_NE(info.out.find("DataPath => " + bin + "\n"), std::string::npos) << data << "\n" << info.out;
  }
  // Without temp_path: PHP's temporary directory.
  const Php info = runPhp({"corpus_path=demo=" + corpus_, "sys_temp_dir=" + temp_.path().string()}, {"-i"});
  EXPECT_NE(info.out.find("Temporary path => " + temp_.path().string() + "\n"), std::string::npos) << info.out;
}

// The module's start-up leaves PHP's own temporary directory alone: the
// first request finds it (sys_get_temp_dir, tempnam) and ends cleanly,
// whether the module took it (no temp_path) or not, for TMPDIR values of
// several lengths (a pointer into start-up memory was read and freed again
// once, which gave another string's bytes or a crash at request shutdown).
TEST_F(PhpModuleTest, LeavesPhpsTemporaryDirectoryToTheRequest) {
  const std::string scratch = temp_.path().string();
  const std::string deep = scratch + "/" + std::string(60, 'd');
  ASSERT_TRUE(fs::create_directories(deep));
  // The 200 strings of lengths 0 to 199 are allocated first and kept, so that memory freed during
  // start-up is likely to be in use again before the temporary directory is asked for. A stale
  // pointer would then show other bytes.
  const std::string script =
      "$made = []; for ($i = 0; $i < 200; $i++) $made[] = str_repeat('x', $i);"
      "$f = tempnam(sys_get_temp_dir(), 'nv'); echo sys_get_temp_dir(), '|', dirname($f), '|', "
      "getNuvraServer()->solve('<cql><phrase>the</phrase></cql>')->getCount() > 0 ? 'hits' : 'none', \"\\n\"; "
      "unlink($f); exit(0);";
  struct Case {
    std::string tmpdir, expected;
  };
  // PHP drops one trailing slash, so "/tmp/" is expected back as "/tmp". The last case adds a
  // directory name of 60 letters to get a much longer value.
  const Case cases[] = {{"/tmp", "/tmp"}, {"/tmp/", "/tmp"}, {scratch, scratch}, {deep + "/", deep}};
  for (const Case& k : cases) {
    // Each value is tried with and without temp_path, because without it the module asks PHP for
    // the directory during start-up and with it the module has a path of its own.
    for (bool withTempPath : {true, false}) {
      std::vector<std::string> s = {"corpus_path=demo=" + corpus_, "data_path=" MF_BINARY_DIR "/bin"};
      if (withTempPath) s.push_back("temp_path=" + scratch);
      // TMPDIR is set for the child through env, so this process keeps its own value.
      const Php php = runPhp(s, {"-r", script}, "", {"TMPDIR=" + k.tmpdir});
      EXPECT_EQ(php.exitCode, 0) << k.tmpdir << "\n" << php.all();
      EXPECT_EQ(php.out, k.expected + "|" + k.expected + "|hits\n") << k.tmpdir << " " << withTempPath << "\n" << php.err;
      EXPECT_EQ(php.err.find("Sanitizer"), std::string::npos) << k.tmpdir << "\n" << php.err;
    }
  }
}

TEST_F(PhpModuleTest, AnswersLikeTheObjectApi) {
  const std::vector<std::u16string> queries = {
      u"<cql><phrase>the sea</phrase></cql>",
      u"<cql><pattern>sea.*</pattern></cql>",
      u"<cql><or><phrase>harbour</phrase><phrase>tide</phrase></or></cql>",
      u"<cql><scope><phrase>the</phrase><element name=\"q\"/></scope></cql>",
      u"<cql><element name=\"p\"/></cql>",
      u"<cql><lemma ls=\"lemma\">be</lemma></cql>",
      u"<cql><pos><word>_</word><poscode key=\"pos\">NOUN</poscode></pos></cql>",
      u"<cql><phrase>θάλασσα</phrase></cql>",
      u"<cql><pattern>.*ा.*</pattern></cql>",
      u"<cql><phrase>Meer</phrase></cql>",
      u"<cql><phrase>nosuchwordhere</phrase></cql>",
  };
  std::unique_ptr<Server> s = openServer(corpus_);
  ASSERT_NE(s->server, nullptr) << s->monitor.all8();
  api::CNuvroInterface& api = *s->server;
  auto u8 = [](const char16_t* t) { return t == nullptr ? std::string() : platform::utf16ToUtf8(t); };
  std::ostringstream want;
  want << "corpus " << u8(api.getCorpusName()) << "\n";
  std::string queryFile;
  for (const std::u16string& q : queries) {
    // The file holds one query per line, so a query added to the list must not contain a line
    // break.
    queryFile += platform::utf16ToUtf8(q) + "\n";
    want << "query " << platform::utf16ToUtf8(q) << "\n";
    std::unique_ptr<api::CNuvroISolution> solution(api.solve(q.c_str()));
    // The API answers a query without hits with a null pointer and not with an empty solution, so
    // this is tested before getCount.
    if (solution == nullptr) {
      want << "no hits\n";
      continue;
    }
    want << "count " << solution->getCount() << "\n";
    // Four hits per query at most keep the output short. The full number is still compared through
    // the count line.
    for (int i = 0; i < std::min(solution->getCount(), 4); ++i) {
      std::unique_ptr<api::CNuvroIHit> hit(solution->getHit(i));
      std::unique_ptr<api::CNuvroICorpusText> text(hit->getCorpusText());
      want << "hit " << hit->getCursorStart() << " " << hit->getCursorEnd() << " " << u8(hit->getUnit()) << " "
           << u8(text->getTitle()) << "\n"
           << u8(hit->getText(1, 60)) << "\n";
    }
  }
  std::unique_ptr<api::CNuvroICorpusTextList> texts(api.getCorpusTextList());
  for (int t = 0; t < texts->getCount(); ++t) {
    std::unique_ptr<api::CNuvroICorpusText> text(texts->getCorpusText(t));
    want << "text " << t << " " << u8(text->getTitle()) << "\n";
  }
  // The grammar and its addkeys belong to the server, so they are held as plain pointers here,
  // unlike the results around them, which the caller must delete.
  const api::CNuvroIGrammar* grammar = api.getGrammar();
  for (int k = 0; k < grammar->getAddkeyCount(); ++k)
    want << "addkey " << u8(grammar->getAddkey(k)->getName()) << " "
         << (grammar->getAddkey(k)->isLemmaScheme() ? "scheme" : "key") << "\n";
  for (unsigned position : {0u, 7u, 40u}) {
    std::unique_ptr<api::CNuvroIExtendedForm> usage(api.getUsage(position));
    want << "usage " << position << " ";
    if (usage == nullptr)
      want << "none\n";
    else
      want << usage->getType() << " " << u8(usage->getNorm()) << " " << u8(usage->getText()) << "\n";
  }
  want << "done\n";

  ScratchDir dir;
  server::testing::writeBytes(dir / "queries.txt", queryFile);
  const Php php = runPhp(sample(), {kScripts + "dump.php", (dir / "queries.txt").string()});
  EXPECT_EQ(php.exitCode, 0) << php.all();
  EXPECT_EQ(php.out, want.str()) << php.err;
}

// The error messages that PHP should give are produced by the API in this process and handed to
// api.php as arguments, so the script has no copy of their wording.
TEST_F(PhpModuleTest, ObjectsErrorsAndArguments) {
  std::unique_ptr<Server> s = openServer(corpus_);
  ASSERT_NE(s->server, nullptr);
  const std::string badQuery = errorOf(*s->server, u"<cql><seq><phrase>the</phrase><foo/></seq></cql>");
  // U+1F600 lies above U+FFFF: it takes two units in UTF-16 and the four bytes F0 9F 98 80 in
  // UTF-8. The ASSERT below makes sure that the message really contains it, as otherwise the
  // script's comparison would say nothing about such characters.
  const std::string supplementary = errorOf(*s->server, u"<cql><foo\U0001F600/></cql>");
  ASSERT_NE(supplementary.find("\xF0\x9F\x98\x80"), std::string::npos) << supplementary;
  expectPasses(runPhp(sample(), {kScripts + "api.php", badQuery, supplementary}));
}

TEST_F(PhpModuleTest, CollocationTables) { expectPasses(runPhp(sample(), {kScripts + "collocation.php"})); }

TEST_F(PhpModuleTest, WordListsXpathAndThinning) { expectPasses(runPhp(sample(), {kScripts + "lists.php"})); }

// Collocation tables (a window of one word left and four right, its
// mirror, an element window, one without a name, a pattern with a
// threshold), word lists by form and by lemma, XPath values of every text
// and a thinning by a text filter: what tables.php prints, made here by
// the object API in process.
TEST_F(PhpModuleTest, TablesListsXpathAndThinningLikeTheObjectApi) {
  std::unique_ptr<Server> s = openServer(corpus_);
  ASSERT_NE(s->server, nullptr) << s->monitor.all8();
  api::CNuvroInterface& api = *s->server;
  auto u8 = [](const char16_t* t) { return t == nullptr ? std::string() : platform::utf16ToUtf8(t); };
  std::ostringstream want;
  // Takes over the table it is given, so each result of makeCollocationTable can be passed
  // straight in. A null table is printed as a line of its own and not skipped, which keeps the
  // output in step with the script's.
  auto rows = [&](api::CNuvroICollocationTable* made) {
    std::unique_ptr<api::CNuvroICollocationTable> t(made);
    if (t == nullptr) {
      want << "null\n";
      return;
    }
    want << t->getCount() << "\n";
    for (int i = 0; i < t->getCount(); ++i) {
      std::unique_ptr<api::CNuvroICollocate> c(t->getCollocate(i));
      std::unique_ptr<api::CNuvroIWord> w(c->getWord());
      char score[64];
      // Scores are compared as text with six decimals, so the script must print them with the same
      // precision.
      std::snprintf(score, sizeof score, "%.6f", c->getScore());
      want << u8(w->getNorm(0)) << " " << c->getHits() << " " << score << "\n";
    }
  };
  using Table = api::CNuvroICollocationTable;
  std::unique_ptr<api::CNuvroISolution> sea(api.solve(u"<cql><phrase>sea</phrase></cql>"));
  ASSERT_NE(sea, nullptr);
  const struct {
    Table::cmeth method;
    int left, right;
  } windows[] = {{Table::CM_Z, 1, 4}, {Table::CM_Z, 4, 1}, {Table::CM_MI, 1, 4}, {Table::CM_MI, 0, 2}};
  std::vector<std::string> tables;
  for (const auto& w : windows) {
    want << "collocates " << w.method << " " << w.left << " " << w.right << "\n";
    // The position after the heading is kept so that only the rows are cut out for the comparison
    // below. The headings contain the window's numbers and would differ even between equal tables.
    const std::size_t from = want.str().size();
    rows(sea->makeCollocationTable(u".*", u"", w.method, Table::_cwin{false, w.left, w.right, u"", u""}, 50, -1e50,
                                   1e50, 0));
    tables.push_back(want.str().substr(from));
  }
  // If both tables were equal, a binding that swapped the two sides would still pass, so the test
  // insists that they differ.
  ASSERT_NE(tables[0], tables[1]) << "on this corpus the two sides of a window give other tables";
  want << "collocates p\n";
  rows(sea->makeCollocationTable(u".*", u"", Table::CM_Z, Table::_cwin{true, 0, 0, u"p", u""}, 50, -1e50, 1e50, 0));
  want << "collocates unnamed element\n";
  rows(sea->makeCollocationTable(u".*", u"", Table::CM_Z, Table::_cwin{true, 0, 0, u"", u""}, 50, -1e50, 1e50, 0));
  want << "collocates s.* in 2 2, at least 2\n";
  rows(sea->makeCollocationTable(u"s.*", u"", Table::CM_Z, Table::_cwin{false, 2, 2, u"", u""}, 50, -1e50, 1e50, 2));

  for (const auto& [pattern, scheme] : {std::pair{u"sea.*", u""}, std::pair{u".*ing", u""}, std::pair{u"th.*", u"lemma"}}) {
    // The API takes a count and an array of patterns. The 1 passed below has to match the length
    // of this array.
    const char16_t* patterns[] = {pattern};
    std::unique_ptr<api::CNuvroIWordList> list(api.getWordList(1, patterns, scheme));
    want << "words " << u8(pattern) << " " << u8(scheme) << " ";
    if (list == nullptr) {
      want << "null\n";
      continue;
    }
    want << list->getCount() << "\n";
    for (int i = 0; i < list->getCount(); ++i) {
      std::unique_ptr<api::CNuvroIWord> w(list->getWord(i));
      want << u8(w->getNorm(0)) << " " << w->getFrequency() << " " << w->getFormCount() << "\n";
    }
  }

  std::unique_ptr<api::CNuvroICorpusTextList> texts(api.getCorpusTextList());
  for (int t = 0; t < texts->getCount(); ++t) {
    std::unique_ptr<api::CNuvroICorpusText> text(texts->getCorpusText(t));
    // The last expression is not valid XPath. It checks that PHP reports a failed evaluation in
    // the same way as the API does.
    for (const char16_t* expression : {u"count(//p)", u"string(//head)", u"((("}) {
      std::unique_ptr<api::CNuvroIXpathValue> v(text->evalXpath(expression));
      want << "xpath " << t << " " << u8(expression) << " " << (v == nullptr ? "null" : u8(v->getText())) << "\n";
    }
  }

  std::unique_ptr<api::CNuvroISolution> the(api.solve(u"<cql><phrase>the</phrase></cql>"));
  // One flag for each text, all 0 at first. Setting entries 2 and 4 picks the third and the fifth
  // text, so the sample corpus must have at least five.
  std::vector<int> flags(static_cast<std::size_t>(texts->getCount()), 0);
  flags[2] = flags[4] = 1;
  std::unique_ptr<api::CNuvroICorpusTextFilter> filter(texts->getCorpusTextFilter(texts->getCount(), flags.data()));
  std::unique_ptr<api::CNuvroISolution> thinned(the->thinCorpusTextFilter(filter.get()));
  want << "thinned " << (thinned == nullptr ? std::string("null") : std::to_string(thinned->getCount())) << "\n";
  // The null test is part of the loop condition because a thinning that keeps nothing may give no
  // solution at all.
  for (int i = 0; thinned != nullptr && i < thinned->getCount(); ++i) {
    std::unique_ptr<api::CNuvroIHit> hit(thinned->getHit(i));
    want << hit->getCursorStart() << "\n";
  }
  want << "done\n";

  const Php php = runPhp(sample(), {kScripts + "tables.php"});
  EXPECT_EQ(php.exitCode, 0) << php.all();
  EXPECT_EQ(php.out, want.str()) << php.err;
}

// A worker that serves many requests: memory, open files and the
// temporary directory stay flat over 10,000 solve/getHit/free cycles. (The
// sanitizer's quarantine of freed memory is off here; it would grow the
// resident set by design.)
TEST_F(PhpModuleTest, LongRunningWorkerStaysFlat) {
  // Without the quarantine, freed memory is reused at once, so what growth remains can be put down
  // to the worker.
  const Php php = runPhp(sample(), {kScripts + "leak.php", "10000"}, ":quarantine_size_mb=0");
  ASSERT_EQ(php.exitCode, 0) << php.all();
  std::istringstream in(php.out);
  std::string name;
  long before, after;
  std::set<std::string> seen;
  // Each line is a name with its value before and after the cycles, such as "files 5 5", and
  // "done" ends the list. A line without two numbers fails the test at once.
  while (in >> name && name != "done") {
    ASSERT_TRUE(in >> before >> after) << php.out;
    seen.insert(name);
    if (name == "resident")
      EXPECT_LT(after - before, 2048) << "kB\n" << php.out;
    else if (name == "heap")  // PHP's own caches may move by a few bytes
      EXPECT_LT(after - before, 4096) << php.out;
    else
      EXPECT_EQ(after, before) << name << "\n" << php.out;
  }
  // Output that broke off early would pass the loop without any check, so the test also requires
  // that all four measurements were seen.
  EXPECT_EQ(seen, (std::set<std::string>{"heap", "resident", "files", "records"})) << php.out;
  std::size_t left = 0;
  // The names of record files begin with 'x'. Each comparison adds 1 or 0 to the count, and other
  // files in the directory are ignored.
  for (const auto& e : fs::directory_iterator(temp_.path())) left += e.path().filename().string()[0] == 'x';
  EXPECT_EQ(left, 0u) << "record files left in the temporary directory";
}

// The README's example script: it runs as written, leaves no record file
// in temp_path (it asks no handle), and a temp_path that does not exist
// stops PHP with a message naming it.
TEST_F(PhpModuleTest, TheExampleScriptLeavesTheTemporaryDirectoryEmpty) {
  const std::string example = MF_SOURCE_DIR "/ext/nuvra-php/examples/demo.php";
  const Php php = runPhp(sample(), {example});
  EXPECT_EQ(php.exitCode, 0) << php.all();
  EXPECT_NE(php.out.find("collocates of sea"), std::string::npos) << php.all();
  // Here every leftover counts, whatever its name, and the names are collected so that a failure
  // can show the first one.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(temp_.path())) left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << left.size() << " files, the first " << (left.empty() ? "" : left[0]);

  // The path lies inside the test's own directory and is not created, so it is certain to be
  // absent.
  const std::string missing = (temp_.path() / "no_such_dir").string();
  const Php refused = runPhp({"corpus_path=demo=" + corpus_, "temp_path=" + missing, "data_path=" MF_BINARY_DIR "/bin"},
                             {example});
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_NE(refused.all().find("Cannot write temporary directory " + missing + ": No such file or directory"),
            std::string::npos)
      << refused.all();
}

// A server opened before a fork must not be shared by both processes. The script prints the handle
// of a solution from each process, and the two must differ, since the handle's number names the
// record file.
TEST_F(PhpModuleTest, ForkedWorkerBesideItsParent) {
  const Php php = runPhp(sample(), {kScripts + "fork.php"});
  expectPasses(php);
  // Each process wrote its solutions with a server of its own.
  const std::size_t child = php.out.find("child sol(");
  const std::size_t parent = php.out.find("parent sol(");
  ASSERT_NE(child, std::string::npos) << php.out;
  ASSERT_NE(parent, std::string::npos) << php.out;
  // The labels "child " and "parent " are 6 and 7 characters long. Skipping them and stopping at
  // the line break leaves the bare handles: "child sol(3)" gives "sol(3)". Without this the labels
  // alone would make the two texts differ.
  EXPECT_NE(php.out.substr(child + 6, php.out.find('\n', child) - child - 6),
            php.out.substr(parent + 7, php.out.find('\n', parent) - parent - 7))
      << php.out;
}

}  // namespace
}  // namespace nuvra_php
