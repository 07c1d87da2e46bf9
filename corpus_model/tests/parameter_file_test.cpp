// corpus_model/tests/parameter_file_test.cpp
//
// The one reader of the parameter file, its fast path, and every program's
// use of it: one table of awkward files, each read by the reader, by the
// fast path (which must give the reader's model or decline), and by the
// set-up tool, the indexer, the object-API server (its read and its
// guess) and the legacy library, which must all hold the same values.
#include "corpus_model/parameter_file.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corpus_model/host_services.h"
#include "corpus_model/tarv_parameters.h"
#include "corpus_model/tests/project_fixture.h"
#include "indexer/corpus.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/xml.h"
#include "server/server_context.h"
#include "server/server_parameters.h"
#include "server/tests/test_support.h"
#include "vostel/parameters.h"
#include "vostel/server_log.h"

namespace corpus_model {
namespace {

using Kind = ParameterFileError::Kind;
using Value = std::optional<std::u16string>;

std::string open() { return "<corpus_parameters>"; }
std::string close() { return "</corpus_parameters>"; }
// Nothing is escaped, so a value may hold markup, references or raw bytes; the awkward files
// depend on that.
std::string p(const std::string& name, const std::string& value) {
  return "<parameter name=\"" + name + "\">" + value + "</parameter>";
}

// One file with the outcome expected of both readers. For a refused file the two values are not
// checked.
struct Case {
  const char* why;
  std::string bytes;
  Kind kind;        // what the reader gives
  bool scanned;     // whether the fast path answers
  Value indexpath;  // the values the reader gives
  Value textpath;
};

// Built on the first call and then shared by the tests that loop over it, so it is handed out as
// const.
const std::vector<Case>& awkwardFiles() {
  // The fast path is expected to decline every refused file and also some good ones: nested
  // parameters, parameters inside other elements, CDATA, comments inside a value, processing
  // instructions and a Latin-1 declaration. Comments between parameters it does take. Line ends
  // follow XML: "  ix \r\n x\r" reads as "  ix \n x\n", since CR LF and a lone CR both become LF.
  static const std::vector<Case> cases = {
      {"as the set-up tool writes it",
       testing::LineFile({"<corpus_parameters>", "<parameter name=\"name\">Demo</parameter>",
                          "<parameter name=\"textpath\">texts</parameter>",
                          "<parameter name=\"indexpath\">index</parameter>", "</corpus_parameters>"}),
       Kind::kNone, true, u"index", u"texts"},
      {"a nested parameter is one of its own; the outer value is its first text",
       open() + "<parameter name=\"indexpath\">ix" + p("textpath", "tx") + "</parameter>" + close(), Kind::kNone,
       false, u"ix", u"tx"},
      {"a parameter inside another element counts",
       open() + "<group>" + p("indexpath", "ix") + "</group>" + close(), Kind::kNone, false, u"ix", std::nullopt},
      {"a comment inside a value ends it", open() + p("indexpath", "ix<!-- was: ox -->2") + close(), Kind::kNone,
       false, u"ix", std::nullopt},
      {"a value that begins with a comment gives none", open() + p("indexpath", "<!-- c -->ix") + close(),
       Kind::kNone, false, std::nullopt, std::nullopt},
      {"a CDATA section gives no value", open() + p("indexpath", "<![CDATA[ix]]>") + close(), Kind::kNone, false,
       std::nullopt, std::nullopt},
      {"text before a CDATA section is the value", open() + p("indexpath", "ix<![CDATA[2]]>") + close(),
       Kind::kNone, false, u"ix", std::nullopt},
      {"references are expanded", open() + p("indexpath", "a&amp;b&lt;c&gt;&quot;&apos;&#x41;&#66;&#x1F600;") + close(),
       Kind::kNone, true, u"a&b<c>\"'AB\U0001F600", std::nullopt},
      {"white space is kept, line ends as XML reads them",
       open() + "\r\n  " + p("indexpath", "  ix \r\n x\r") + "\n" + close() + "\n", Kind::kNone, true,
       u"  ix \n x\n", std::nullopt},
      {"an empty element gives no value",
       open() + "<parameter name=\"indexpath\"/><parameter name=\"textpath\"></parameter>" + close(), Kind::kNone,
       true, std::nullopt, std::nullopt},
      {"an unknown parameter is an entry, not a value", open() + p("colour", "red") + p("Indexpath", "ix") + close(),
       Kind::kNone, true, std::nullopt, std::nullopt},
      {"a duplicate: the later wins", open() + p("indexpath", "a") + p("indexpath", "b") + close(), Kind::kNone,
       true, u"b", std::nullopt},
      {"a parameter without a name is passed over", open() + "<parameter>ix</parameter>" + close(), Kind::kNone,
       true, std::nullopt, std::nullopt},
      {"rootpath is an entry, never a value", open() + p("rootpath", "/elsewhere/") + close(), Kind::kNone, true,
       std::nullopt, std::nullopt},
      {"comments, single quotes and blanks in tags",
       "<!-- a project -->" + open() + "<!-- " + p("indexpath", "old") + " -->" +
           "<parameter  name = 'indexpath' >new</parameter >" + close() + "<!---->",
       Kind::kNone, true, u"new", std::nullopt},
      {"a UTF-8 declaration and a byte order mark",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n" + open() +
           p("indexpath", "\xC3\xA9") + close(),
       Kind::kNone, true, u"\u00E9", std::nullopt},
      {"a declaration naming Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + open() +
                                           p("indexpath", "\xE9") + close(),
       Kind::kNone, false, u"\u00E9", std::nullopt},
      {"a processing instruction", open() + "<?keep this?>" + p("indexpath", "ix") + close(), Kind::kNone, false,
       u"ix", std::nullopt},
      {"a document type is refused: nothing can declare an entity",
       "<!DOCTYPE corpus_parameters [<!ENTITY i \"ix\">]>" + open() + p("indexpath", "&i;") + close(),
       Kind::kMalformed, false, std::nullopt, std::nullopt},
      {"an entity nobody declared", open() + p("indexpath", "&nbsp;") + close(), Kind::kMalformed, false,
       std::nullopt, std::nullopt},
      {"]]> in text", open() + p("indexpath", "a]]>b") + close(), Kind::kMalformed, false, std::nullopt,
       std::nullopt},
      {"two dashes inside a comment", open() + "<!-- a -- b -->" + close(), Kind::kMalformed, false, std::nullopt,
       std::nullopt},
      {"an attribute given twice", open() + "<parameter name=\"indexpath\" name=\"x\">ix</parameter>" + close(),
       Kind::kMalformed, false, std::nullopt, std::nullopt},
      {"a character XML does not allow", open() + p("indexpath", "a\x01") + close(), Kind::kMalformed, false,
       std::nullopt, std::nullopt},
      {"a byte that is not UTF-8", open() + p("indexpath", "a\xFF") + close(), Kind::kMalformed, false,
       std::nullopt, std::nullopt},
      {"an encoded surrogate is not UTF-8", open() + p("indexpath", "\xED\xA0\x80") + close(), Kind::kMalformed,
       false, std::nullopt, std::nullopt},
      {"cut short", open() + p("indexpath", "ix"), Kind::kMalformed, false, std::nullopt, std::nullopt},
      {"another document", "<parameters>" + p("indexpath", "ix") + "</parameters>", Kind::kWrongRoot, false,
       std::nullopt, std::nullopt},
      {"an empty file", "", Kind::kMalformed, false, std::nullopt, std::nullopt},
  };
  return cases;
}

// Gives each test a scratch project and one fixed file name in its root, which write replaces at
// each call.
class ParameterFileTest : public testing::ProjectTest {
 protected:
  // Root() ends in a slash, since the name is appended directly and the tests expect the file's
  // directory to equal Root().
  std::u16string path() const { return Root() + u"corpus_parameters.xml"; }
  void write(const std::string& bytes) const { Put("corpus_parameters.xml", bytes); }

  // Lives as long as the fixture, so every read in a test falls within its lifetime.
  platform::XmlPlatform xml_;
};

TEST_F(ParameterFileTest, ReadsAwkwardFilesByOneRuleAndTheFastPathAgrees) {
  for (const Case& c : awkwardFiles()) {
    ParameterFile file;
    // The bytes are read from memory and the file is not written; the path serves here to give the
    // model its directory.
    const ParameterFileError e = readParameterBytes(c.bytes, path(), file);
    EXPECT_EQ(e.kind, c.kind) << c.why << ": " << platform::utf16ToUtf8(e.detail);
    // A fresh model for each case, so that the comparison below cannot pass on values left by an
    // earlier one.
    ParameterFile scanned;
    const bool answered = scanParameterBytes(c.bytes, path(), scanned);
    // Declining is always allowed by the contract, so the table fixes which files must be
    // answered; otherwise a fast path that declined everything would pass.
    EXPECT_EQ(answered, c.scanned) << c.why;
    if (answered) {
      // The whole models are compared, entries and directory included, not just the two values
      // listed in the table.
      EXPECT_EQ(scanned, file) << c.why << ": the fast path gave another answer";
    }
    if (e) {
      EXPECT_FALSE(answered) << c.why << ": the fast path answered a file the reader refuses";
      // A refused file has no values to compare; the kind was checked above.
      continue;
    }
    EXPECT_EQ(file.directory, Root()) << c.why;
    EXPECT_EQ(file.value(kIndexPath), c.indexpath) << c.why;
    EXPECT_EQ(file.value(kTextPath), c.textpath) << c.why;
    // Holds for every good file, including the one that has a rootpath entry.
    EXPECT_EQ(file.value(kRootPath), std::nullopt) << c.why;
  }
}

// What each user decides for itself (names the table lacks, rootpath) it
// decides from the entries: every named parameter with a value, in order.
TEST_F(ParameterFileTest, KeepsEveryNamedEntryInDocumentOrder) {
  // The entries follow the order of the start tags: the outer indexpath "a" comes before the
  // textpath "t" nested in it. The empty name element yields no entry, and both indexpath entries
  // are kept, although value() would give only "b".
  const std::string bytes = open() + p("colour", "red") + p("rootpath", "/elsewhere/") +
                            "<parameter name=\"indexpath\">a" + p("textpath", "t") + "</parameter>" +
                            "<parameter name=\"name\"/>" + p("indexpath", "b") + close();
  ParameterFile file;
  ASSERT_EQ(readParameterBytes(bytes, path(), file).kind, Kind::kNone);
  const std::vector<ParameterEntry> want = {
      {u"colour", u"red"}, {u"rootpath", u"/elsewhere/"}, {u"indexpath", u"a"}, {u"textpath", u"t"}, {u"indexpath", u"b"}};
  EXPECT_EQ(file.entries, want);
}

TEST_F(ParameterFileTest, ReportsWhereTheParserStoppedAndWhatTheRootIs) {
  ParameterFile file;
  ParameterFileError e = readParameterBytes(open() + "\n" + p("name", "x") + "\n<parameter>", path(), file);
  EXPECT_EQ(e.kind, Kind::kMalformed);
  EXPECT_EQ(e.line, 3);
  EXPECT_GT(e.column, 0);
  EXPECT_FALSE(e.detail.empty());
  e = readParameterBytes("<file_index/>", path(), file);
  EXPECT_EQ(e.kind, Kind::kWrongRoot);
  // For a wrong root the detail is the name of the root element found, not a parser message.
  EXPECT_EQ(e.detail, u"file_index");
  // The content is good, but a path without a slash names no directory to serve as the root, so
  // the read is refused.
  EXPECT_EQ(readParameterBytes(open() + close(), u"corpus_parameters.xml", file).kind, Kind::kNoDirectory);
}

TEST_F(ParameterFileTest, TellsAMissingFileAndAFolderFromABadOne) {
  ParameterFile file;
  EXPECT_EQ(readParameterFile(Root() + u"missing.xml", file).kind, Kind::kMissing);
  // A missing directory on the way counts as a missing file, not as another kind of error.
  EXPECT_EQ(readParameterFile(Root() + u"no/such/dir/corpus_parameters.xml", file).kind, Kind::kMissing);
  std::filesystem::create_directories(At("folder.xml"));
  EXPECT_EQ(readParameterFile(Root() + u"folder.xml", file).kind, Kind::kNotAFile);
  // The scan answers only yes or no, for a folder as for a missing file; the reason has to come
  // from readParameterFile.
  EXPECT_FALSE(scanParameterFile(Root() + u"folder.xml", file));
  EXPECT_FALSE(scanParameterFile(Root() + u"missing.xml", file));
  write(open() + p("indexpath", "ix") + close());
  ASSERT_EQ(readParameterFile(path(), file).kind, Kind::kNone);
  ParameterFile scanned;
  ASSERT_TRUE(scanParameterFile(path(), scanned));
  // Reading from disk must agree between the two just as reading from bytes does.
  EXPECT_EQ(scanned, file);
  // Over the fast path's size the reader alone answers.
  write(open() + std::string(70000, ' ') + p("indexpath", "ix") + close());
  // The 70000 blanks are plain white space between tags, which the fast path takes in small files,
  // so size is the only reason to decline.
  EXPECT_FALSE(scanParameterFile(path(), scanned));
  EXPECT_EQ(readParameterFile(path(), file).kind, Kind::kNone);
}

// Every program that reads the file holds what the reader gives, and the
// server's guess is its read or nothing.
TEST_F(ParameterFileTest, EveryUserHoldsTheReadersValues) {
  for (const Case& c : awkwardFiles()) {
    // Refused files give no values to compare, so only good ones go through the programs.
    if (c.kind != Kind::kNone) continue;
    write(c.bytes);
    // The reader's model is the reference for all users below, so the table's own values are not
    // needed again here.
    ParameterFile model;
    ASSERT_EQ(readParameterFile(path(), model).kind, Kind::kNone) << c.why;
    const std::u16string none;

    // Records the prompts that are counted at the end of the loop body.
    RecordingHostServices host;
    CTarvParameters tarv(host);
    ASSERT_TRUE(tarv.Read(path())) << c.why;

    std::ostringstream console;
    indexer::CCorpus corpus(indexer::IndexerOptions{}, console);
    ASSERT_TRUE(corpus.ReadParameters(platform::utf16ToUtf8(path()))) << c.why;

    server::testing::RecordingMonitor monitor;
    // The context carries the monitor to the server's reading; the messages it collects are
    // checked to be none at the end.
    server::ServerContext context;
    server::CNuvroIParameters hostParameters{"", &monitor, nullptr, "", ""};
    context.Setup(hostParameters);
    server::CServerParameters served;
    ASSERT_TRUE(served.Read(path(), context)) << c.why;
    server::CServerParameters guessed;
    const bool guess = guessed.Guess(path());
    // The guess must answer exactly the files the fast path answers.
    EXPECT_EQ(guess, c.scanned) << c.why;

    vostel::StartupLog log;
    vostel::LegacyParameters legacy;
    ASSERT_TRUE(legacy.ReadParameters(path(), log)) << c.why;

    for (int row : {kName, kTextPath, kIndexPath, kHeaderPath}) {
      // An absent value looks different by user: the set-up tool, the indexer and the legacy
      // library give an empty text, hence value_or(none), while the server gives a null pointer.
      const Value& want = model.value(row);
      const std::string why = std::string(c.why) + ", " + platform::utf16ToUtf8(parameterName(row));
      EXPECT_EQ(tarv.GetValue(row), want.value_or(none)) << why;
      EXPECT_EQ(corpus.parameter(row), want.value_or(none)) << why;
      const std::u16string* value = served.Value(row);
      // The pointer is turned back into an optional, so that a null matches only an absent value
      // and not an empty one.
      EXPECT_EQ(value != nullptr ? Value(*value) : std::nullopt, want) << why;
      // When the guess declined, guessed holds no answer to compare, and the full read has already
      // been checked.
      if (guess) {
        value = guessed.Value(row);
        EXPECT_EQ(value != nullptr ? Value(*value) : std::nullopt, want) << why;
      }
      EXPECT_EQ(legacy.Stored(row), want.value_or(none)) << why;
    }
    // The root is the file's directory, whatever the file says.
    EXPECT_EQ(tarv.GetRootDirectory(), Root()) << c.why;
    EXPECT_EQ(corpus.GetPath(indexer::CCorpus::kRootPath), Root()) << c.why;
    EXPECT_EQ(served.RootDirectory(), Root()) << c.why;
    EXPECT_EQ(legacy.Root(), Root()) << c.why;
    // Only the set-up tool says anything about names the table lacks.
    int unknown = 0;
    // parameterRow is negative for a name the table lacks. The file with "colour" and "Indexpath"
    // counts two, since the second differs from indexpath in case, and so must raise two prompts.
    for (const ParameterEntry& entry : model.entries) unknown += parameterRow(entry.name) < 0 ? 1 : 0;
    EXPECT_EQ(std::count(host.prompts.begin(), host.prompts.end(), ErrorPrompt::kUnrecognisedName), unknown)
        << c.why;
    // Unknown names, duplicates and empty elements are all passed over by the server without a
    // message.
    EXPECT_TRUE(monitor.messages.empty()) << c.why;
  }
}

// A missing file and a folder are said to be so, naming the file, by every
// program's reading.
TEST_F(ParameterFileTest, EveryUserSaysAFileIsMissingOrNotAFile) {
  std::filesystem::create_directories(At("folder.xml"));
  struct Row {
    const char* why;
    std::u16string path;
    std::string said;
  };
  // The expected text is complete, path and line end included, because the server and the legacy
  // log are compared with it exactly.
  const Row rows[] = {
      {"missing", Root() + u"missing.xml", "Parameter file " + platform::utf16ToUtf8(Root()) + "missing.xml does not exist\n"},
      {"a folder", Root() + u"folder.xml", "Parameter file " + platform::utf16ToUtf8(Root()) + "folder.xml is not a file\n"},
  };
  for (const Row& r : rows) {
    server::testing::RecordingMonitor monitor;
    server::ServerContext context;
    server::CNuvroIParameters hostParameters{"", &monitor, nullptr, "", ""};
    context.Setup(hostParameters);
    server::CServerParameters served;
    EXPECT_FALSE(served.Read(r.path, context)) << r.why;
    // The messages are joined, so the check does not depend on how the server divides its text
    // among them.
    std::string all;
    for (const std::u16string& m : monitor.messages) all += platform::utf16ToUtf8(m);
    EXPECT_EQ(all, r.said) << r.why;

    const std::filesystem::path logFile = At("startup.log");
    {
      // The inner block ends the log's life before the file is read back. Both rows use the same
      // file name, so create has to start it empty, or the second row would also find the first
      // row's line.
      vostel::StartupLog log;
      log.create(logFile);
      vostel::LegacyParameters legacy;
      EXPECT_FALSE(legacy.ReadParameters(r.path, log)) << r.why;
    }
    EXPECT_EQ(Get("startup.log"), r.said) << r.why;

    std::ostringstream console;
    indexer::CCorpus corpus(indexer::IndexerOptions{}, console);
    // The indexer returns its error as a status instead of writing a line, so only the path and
    // the key phrase are looked for, not the exact text.
    const platform::Status s = corpus.ReadParameters(platform::utf16ToUtf8(r.path));
    EXPECT_FALSE(s) << r.why;
    EXPECT_NE(s.message().find(platform::utf16ToUtf8(r.path)), std::string::npos) << r.why << ": " << s.message();
    // The phrase is chosen by the first letter of why: "missing" expects "does not exist", and
    // anything else expects "is not a file". A new or renamed row has to keep to that.
    EXPECT_NE(s.message().find(r.why[0] == 'm' ? "does not exist" : "is not a file"), std::string::npos)
        << r.why << ": " << s.message();
  }
}

}  // namespace
}  // namespace corpus_model
