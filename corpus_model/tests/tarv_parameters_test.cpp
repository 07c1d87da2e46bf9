// corpus_model/tests/tarv_parameters_test.cpp
#include "corpus_model/tarv_parameters.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corpus_model/host_services.h"
#include "corpus_model/tarv_file_list.h"
#include "corpus_model/tests/project_fixture.h"
#include "platform/file.h"
#include "platform/namespaces.h"
#include "platform/text.h"

namespace corpus_model {
namespace {

using testing::LineFile;
using testing::ProjectTest;
using testing::Utf16le;
using P = CTarvParameters;

// Ties one parameter set to a recording host, so a test can compare the stored values with the
// prompts, messages and log entries they caused. Tests that need a clean record or a second reader
// build their own pair instead of using these members.
class TarvParametersTest : public ProjectTest {
 protected:
  // Root() already ends in a slash, so the file name is appended without a separator.
  std::u16string FilePath() const { return Root() + u"corpus_parameters.xml"; }
  // Overwrites corpus_parameters.xml in the test directory and reads it into params_. Values set
  // earlier in params_ stay unless the file replaces them.
  bool ReadFile(const std::string& bytes) {
    Put("corpus_parameters.xml", bytes);
    return params_.Read(FilePath());
  }
  int PromptCount(ErrorPrompt p) const {
    return static_cast<int>(std::count(host_.prompts.begin(), host_.prompts.end(), p));
  }

  // Must stay declared before params_: members are built in declaration order, and params_ is
  // constructed from this host.
  RecordingHostServices host_;
  CTarvParameters params_{host_};
};

// Fixes the order, spelling and encoding of the saved file. The rootpath, log and temppath
// parameters have no line in it, although the class has indexes for them.
TEST_F(TarvParametersTest, WritesTheDemoProjectByteForByte) {
  params_.SetDefaults(u"Demo", platform::pathText(dir_));
  // Has to run before the check below, which expects the four directory parameters to exist as
  // folders under the root.
  params_.CreateDirectories();
  for (const char* d : {"etc", "texts", "index", "source"})
    EXPECT_TRUE(std::filesystem::is_directory(At(d))) << d;
  // Set by hand so that the later check proves Write() cleared the flag, and not that it was clear
  // from the start.
  params_.SetModified(true);
  ASSERT_TRUE(params_.Write());

  EXPECT_EQ(Get("corpus_parameters.xml"),
            LineFile({"<corpus_parameters>",
                      "<parameter name=\"etcpath\">etc</parameter>",
                      "<parameter name=\"name\">Demo</parameter>",
                      "<parameter name=\"textpath\">texts</parameter>",
                      "<parameter name=\"indexpath\">index</parameter>",
                      "<parameter name=\"headerpath\">corpushdr.xml</parameter>",
                      "<parameter name=\"sourcepath\">source</parameter>",
                      "<parameter name=\"bibpath\">bib.xml</parameter>",
                      "<parameter name=\"validate\">on</parameter>",
                      "<parameter name=\"grammarcache\">off</parameter>",
                      "</corpus_parameters>"}));
  EXPECT_FALSE(params_.IsModified());
  // The whole "save" log is compared, so a second entry would fail the test as much as a wrong
  // path would.
  EXPECT_EQ(host_.messagesIn(u"save"), std::vector<std::u16string>{u"Wrote " + FilePath()});
}

TEST_F(TarvParametersTest, RoundTripKeepsEveryWrittenValue) {
  params_.SetDefaults(u"A & B <corpus>", Root());
  // The value holds both characters that would break element text. It has to be stored as
  // texts/a&amp;b&lt;c and come back as texts/a&b<c.
  params_.SetValue(u"textpath", u"texts/a&b<c");
  // Both switches are set to the opposite of their defaults (validate on, grammarcache off), so a
  // reader that ignored them would be caught.
  params_.SetValue(u"validate", u"off");
  params_.SetValue(u"grammarcache", u"on");
  // An absolute path must come back as it was given, not shortened against the root.
  params_.SetValue(u"headerpath", u"/shared/hdr.xml");
  params_.SetModified(true);
  ASSERT_TRUE(params_.Write());
  EXPECT_NE(Get("corpus_parameters.xml").find(Utf16le("a&amp;b&lt;c")), std::string::npos);

  // A second host keeps the reader's prompts apart from whatever the save recorded in host_.
  RecordingHostServices host2;
  CTarvParameters back(host2);
  ASSERT_TRUE(back.Read(FilePath()));
  for (int i = 0; i < P::kParameterCount; ++i) {
    // Obsolete parameters are not saved, so a value held in memory cannot be expected to return.
    if (P::IsObsolete(i)) continue;
    EXPECT_EQ(back.GetValue(i), params_.GetValue(i)) << platform::utf16ToUtf8(P::ParameterName(i));
  }
  // The root is not stored in the file. The reader takes it from the directory of the path it was
  // given, which is why moving a project folder needs no edit.
  EXPECT_EQ(back.GetValue(P::kRootPath), Root());
  EXPECT_EQ(back.GetPath(P::kRootPath), Root());
  // This holds because the saved file has a bibpath and no obsolete names; either condition would
  // make Read() set the flag.
  EXPECT_FALSE(back.IsModified());
  EXPECT_TRUE(host2.prompts.empty());
}

// Each case is one parameter file; values are checked after reading it
// into a project whose textpath was "old".
TEST_F(TarvParametersTest, ReaderCases) {
  // One row of the table: the file's bytes and what must be true after reading them. The defaults
  // describe a clean read with no prompts, no message and an unchanged flag, so a row spells out
  // just what differs.
  struct Case {
    const char* why;
    std::string bytes;
    std::vector<std::pair<int, std::u16string>> values;
    // Expected number of prompts in total, each of which must be kUnrecognisedName.
    int unrecognised = 0;
    bool obsoleteMessage = false;
    bool modified = false;
  };
  // Adds a bibpath to each body because a file without one makes Read() fill in the default and
  // set the modified flag, which would spoil the check on that flag.
  auto utf8 = [](const std::string& body) {
    return "<corpus_parameters>" + body + "<parameter name=\"bibpath\">b.xml</parameter>"
           "</corpus_parameters>";
  };
  // Inserts the value as raw XML, so a row must escape it itself, as "a&amp;b" does.
  auto p = [](const char* name, const char* value) {
    return std::string("<parameter name=\"") + name + "\">" + value + "</parameter>";
  };
  // Parameter names are matched with their case: in the unknown-names row "Name" and "colour" give
  // two prompts, and etcpath after them is still read. In the obsolete row three elements give a
  // single message and set the modified flag, and their values are discarded, so log stays off
  // although the file says on. The last rows show that the encoding comes from the byte-order mark
  // or the declaration: the byte E9 is an e with an acute accent just because Latin-1 is declared.
  const Case cases[] = {
      {"validate is on for anything but off", utf8(p("validate", "yes")), {{P::kValidate, u"on"}}},
      {"validate Off with a capital stays on", utf8(p("validate", "Off")), {{P::kValidate, u"on"}}},
      {"validate off switches it off", utf8(p("validate", "off")), {{P::kValidate, u"off"}}},
      {"grammarcache needs exactly on", utf8(p("grammarcache", "ON")), {{P::kGrammarCache, u"off"}}},
      {"grammarcache on", utf8(p("grammarcache", "on")), {{P::kGrammarCache, u"on"}}},
      {"escapes read back", utf8(p("name", "a&amp;b&lt;c&#x263A;")), {{P::kName, u"a&b<c\u263A"}}},
      {"a repeated name overrides", utf8(p("name", "one") + p("name", "two")), {{P::kName, u"two"}}},
      {"an empty element leaves the value", utf8("<parameter name=\"textpath\"/>"),
       {{P::kTextPath, u"old"}}},
      {"a comment first is skipped", utf8("<parameter name=\"textpath\"><!--x-->t</parameter>"),
       {{P::kTextPath, u"old"}}},
      {"no name attribute is skipped", utf8("<parameter>t</parameter>"), {{P::kTextPath, u"old"}}},
      {"parameters anywhere count", utf8("<group>" + p("textpath", "deep") + "</group>"),
       {{P::kTextPath, u"deep"}}},
      {"unknown names are reported, the rest read",
       utf8(p("Name", "x") + p("colour", "red") + p("etcpath", "e")), {{P::kEtcPath, u"e"}}, 2},
      {"obsolete names are dropped once", utf8(p("rootpath", "/elsewhere/") + p("log", "on") +
                                               p("temppath", "/t")),
       {{P::kTempPath, u""}, {P::kLog, u"off"}}, 0, true, true},
      {"UTF-16 with a byte-order mark",
       "\xFF\xFE" + Utf16le(utf8(p("name", "\xC3\xA9t\xC3\xA9"))), {{P::kName, u"\u00E9t\u00E9"}}},
      {"UTF-8 with a declaration",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + utf8(p("name", "\xE2\x82\xAC")),
       {{P::kName, u"\u20AC"}}},
      {"declared Latin-1",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + utf8(p("name", "caf\xE9")),
       {{P::kName, u"caf\u00E9"}}},
  };
  for (const Case& c : cases) {
    // A new host and parameter set for each row, so that prompts and values do not carry over into
    // the next one.
    RecordingHostServices host;
    CTarvParameters params(host);
    // Without a known earlier value, a row could not tell "left alone" from "reset to empty".
    params.SetValue(u"textpath", u"old");
    Put("corpus_parameters.xml", c.bytes);
    ASSERT_TRUE(params.Read(FilePath())) << c.why;
    for (const auto& [index, value] : c.values)
      EXPECT_EQ(params.GetValue(index), value) << c.why;
    EXPECT_EQ(static_cast<int>(host.prompts.size()), c.unrecognised) << c.why;
    // Together with the count above, this rules out a prompt of another kind, such as a parsing
    // error.
    for (ErrorPrompt pr : host.prompts) EXPECT_EQ(pr, ErrorPrompt::kUnrecognisedName) << c.why;
    // host.messages is separate from the entries found with messagesIn(): a successful read logs
    // "Opened" there, and this list still has to be empty.
    EXPECT_EQ(host.messages.size(), c.obsoleteMessage ? 1u : 0u) << c.why;
    EXPECT_EQ(params.IsModified(), c.modified) << c.why;
    // Also holds for the row whose file says rootpath is /elsewhere/: the location of the file
    // decides.
    EXPECT_EQ(params.GetRootDirectory(), Root()) << c.why;
  }
}

// New keeps headerpath, sourcepath and bibpath (and temppath), and the
// modified flag; everything else starts again.
TEST_F(TarvParametersTest, ClearStartsANewProject) {
  Put("other.xml", "<corpus_parameters><parameter name=\"bibpath\">b.xml</parameter>"
                   "</corpus_parameters>");
  // Opened under another name on purpose, so that the recent-files entry below can be seen to use
  // the fixed name and not the one that was read.
  ASSERT_TRUE(params_.Read(Root() + u"other.xml"));
  params_.AddToRecentFiles();
  EXPECT_EQ(host_.recentFiles, std::vector<std::u16string>{Root() + u"corpus_parameters.xml"})
      << "the recent file is always corpus_parameters.xml";

  // Replaces the b.xml just read with bib.xml. The header, source and bibliography values expected
  // after Clear() are the ones set here.
  params_.SetDefaults(u"Demo", Root());
  // Both switches are moved off the values Clear() should restore, so a Clear() that skipped them
  // would fail.
  params_.SetValue(u"validate", u"off");
  params_.SetValue(u"grammarcache", u"on");
  params_.SetModified(true);
  params_.Clear();
  const std::pair<int, std::u16string> expected[] = {
      {P::kEtcPath, u""},           {P::kName, u""},
      {P::kTextPath, u""},          {P::kRootPath, u""},
      {P::kIndexPath, u""},         {P::kHeaderPath, u"corpushdr.xml"},
      {P::kLog, u"off"},            {P::kSourcePath, u"source"},
      {P::kBibPath, u"bib.xml"},    {P::kValidate, u"on"},
      {P::kGrammarCache, u"off"},
  };
  // The parameter's name is added to the failure text because the index alone would not tell which
  // row failed.
  for (const auto& [index, value] : expected)
    EXPECT_EQ(params_.GetValue(index), value) << platform::utf16ToUtf8(P::ParameterName(index));
  EXPECT_EQ(params_.GetParameterFileName(), u"corpus_parameters.xml");
  // The flag was set before Clear() and has to survive it; Clear() by itself does not count as a
  // save.
  EXPECT_TRUE(params_.IsModified());
}

// Reading drops the obsolete value in memory and tells the user, but the file on disk changes only
// with the next Write().
TEST_F(TarvParametersTest, ObsoleteLinesVanishOnTheNextSave) {
  ASSERT_TRUE(ReadFile(LineFile({"<corpus_parameters>",
                                 "<parameter name=\"rootpath\">/old/root/</parameter>",
                                 "<parameter name=\"bibpath\">bib.xml</parameter>",
                                 "</corpus_parameters>"})));
  EXPECT_EQ(host_.messages, std::vector<std::u16string>{
                                u"Obsolete values have been deleted from the parameter file. "
                                u"Press save to make changes permanent."});
  ASSERT_TRUE(params_.Write());
  const std::string written = Get("corpus_parameters.xml");
  EXPECT_EQ(written.find(Utf16le("rootpath")), std::string::npos);
  // The file opens with the UTF-16LE mark and goes straight to the root element, with no XML
  // declaration. The explicit length 4 is needed because the literal contains a zero byte, where a
  // plain C string would end.
  EXPECT_EQ(written.substr(0, 4), std::string("\xFF\xFE<\0", 4));
  // The last line also ends in a line feed, written as two bytes.
  EXPECT_EQ(written.substr(written.size() - 4), std::string(">\0\n\0", 4));
}

TEST_F(TarvParametersTest, MissingBibliographyGetsTheStub) {
  // With no bibpath in the file, Read() supplies bib.xml, marks the project modified because the
  // file on disk lacks that value, and creates the bibliography if there is none.
  ASSERT_TRUE(ReadFile("<corpus_parameters/>"));
  EXPECT_EQ(params_.GetValue(P::kBibPath), u"bib.xml");
  EXPECT_TRUE(params_.IsModified());
  EXPECT_EQ(Get("bib.xml"),
            LineFile({"<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
                      std::string("<nuvra:bibfile xmlns:nuvra=\"") +
                          platform::kBibliographyNamespace8 + "\">",
                      "</nuvra:bibfile>"}));

  // An existing bibliography is never replaced.
  Put("bib.xml", "mine");
  // Empties the path so that the second read again starts without a bibliography and arrives at
  // bib.xml, which now exists with other content.
  params_.SetValue(u"bibpath", u"");
  ASSERT_TRUE(params_.Read(FilePath()));
  EXPECT_EQ(Get("bib.xml"), "mine");
}

// A failed open must not move the project: root and file name stay.
TEST_F(TarvParametersTest, FailedReadChangesNothing) {
  struct Case {
    const char* why;
    const char* file;        // written as corpus_parameters.xml unless null
    const char16_t* logged;  // under "read" instead of the parse prompt, or null
  };
  // The last row is well-formed XML, so it passes the parser and is refused for its root element
  // alone. That is why it expects a log entry where the other two expect the parse prompt.
  const Case cases[] = {
      {"ill-formed", "<corpus_parameters><parameter name=\"name\">x</corpus_parameters>", nullptr},
      {"missing", nullptr, nullptr},
      {"another root", "<parameters><parameter name=\"name\">x</parameter></parameters>",
       u"Not a corpus parameter file"},
  };
  for (const Case& c : cases) {
    RecordingHostServices host;
    CTarvParameters params(host);
    params.SetDefaults(u"Kept", u"/kept/root");
    // The rows share one directory. Without this the "missing" row would find the file left by the
    // row before it.
    std::filesystem::remove(At("corpus_parameters.xml"));
    if (c.file != nullptr) Put("corpus_parameters.xml", c.file);
    EXPECT_FALSE(params.Read(FilePath())) << c.why;
    // SetDefaults() was given /kept/root, and the root is held with a slash added at the end.
    EXPECT_EQ(params.GetRootDirectory(), u"/kept/root/") << c.why;
    EXPECT_EQ(params.GetParameterFileName(), u"corpus_parameters.xml") << c.why;
    EXPECT_EQ(params.GetValue(P::kName), u"Kept") << c.why;
    if (c.logged != nullptr) {
      // Searches the log instead of comparing all of it, so other entries under "read" do not
      // matter. The prompt list, however, must be empty.
      auto read = host.messagesIn(u"read");
      EXPECT_NE(std::find(read.begin(), read.end(), c.logged), read.end()) << c.why;
      EXPECT_TRUE(host.prompts.empty()) << c.why;
    } else {
      EXPECT_EQ(host.prompts, std::vector<ErrorPrompt>{ErrorPrompt::kParsingParameterFile})
          << c.why;
    }
  }
  // The root is derived from the path's directory, so a bare file name is refused.
  EXPECT_FALSE(params_.Read(u"corpus_parameters.xml"));  // no directory part
}

TEST_F(TarvParametersTest, ResolvesPathsWithThePathRule) {
  params_.SetDefaults(u"demo", u"/corpora/demo");
  struct Case {
    const char* why;
    int index;
    std::u16string value;
    std::u16string path;
  };
  // A value starting with a slash or backslash replaces the root; any other is appended to it.
  // Backslashes become slashes either way, so idx\2024 gives /corpora/demo/idx/2024. The name is
  // text and not a path, so its slash has no effect.
  const Case cases[] = {
      {"relative under the root", P::kTextPath, u"texts", u"/corpora/demo/texts"},
      {"absolute stays", P::kTextPath, u"/data/texts", u"/data/texts"},
      {"a leading backslash is absolute", P::kTextPath, u"\\texts", u"/texts"},
      {"stored backslashes read as slashes", P::kIndexPath, u"idx\\2024", u"/corpora/demo/idx/2024"},
      {"empty gives the root", P::kEtcPath, u"", u"/corpora/demo/"},
      {"the name is never resolved", P::kName, u"a/b", u"a/b"},
  };
  for (const Case& c : cases) {
    // Values are set by name and resolved by index, so ParameterName() links the two. The rows
    // work on the same object, and what they set remains after the loop.
    params_.SetValue(P::ParameterName(c.index), c.value);
    EXPECT_EQ(params_.GetPath(c.index), c.path) << c.why;
  }
  EXPECT_EQ(params_.GetPath(P::kRootPath), u"/corpora/demo/");
  EXPECT_EQ(params_.GetPath(P::kValidate), u"on");
  // Index 12 must give an empty text, not an error.
  EXPECT_EQ(params_.GetPath(12), u"");
  params_.SetValue(u"etcpath", u"");
  // GetFile() puts exactly one slash before the file name. An empty etcpath resolves to the root,
  // which already ends in one; "etc" resolves without one, so it is added.
  EXPECT_EQ(params_.GetFile(P::kEtcPath, u"file_index.xml"), u"/corpora/demo/file_index.xml");
  params_.SetValue(u"etcpath", u"etc");
  EXPECT_EQ(params_.GetFile(P::kEtcPath, u"file_index.xml"), u"/corpora/demo/etc/file_index.xml");
  // The last row of the table left the name at a/b, which would end up in the path built from it
  // below.
  params_.SetValue(u"name", u"demo");
  EXPECT_EQ(params_.GetNvcorpusPath(), u"/corpora/demo/demo.nvcorpus");

  // Only the first character counts, so a drive-letter path passes as relative here. Such values
  // have to be caught separately, as Read() and MakeDirectories() do.
  for (auto [path, relative] : {std::pair{u"", true}, {u"texts", true}, {u"C:\\x", true},
                                {u"/x", false}, {u"\\x", false}, {u"\\\\unc\\x", false}})
    EXPECT_EQ(P::IsRelative(path), relative) << platform::utf16ToUtf8(path);
}

TEST_F(TarvParametersTest, DriveLetterValuesAreReportedWhenRead) {
  // The read succeeds in spite of the bad path. The name "C:" looks like a drive too but brings no
  // report, since it is not used as a path.
  ASSERT_TRUE(ReadFile(LineFile({"<corpus_parameters>",
                                 "<parameter name=\"textpath\">C:\\corpora\\texts</parameter>",
                                 "<parameter name=\"name\">C:</parameter>",
                                 "<parameter name=\"bibpath\">bib.xml</parameter>",
                                 "</corpus_parameters>"})));
  auto read = host_.messagesIn(u"read");
  ASSERT_EQ(read.size(), 2u);  // the report, then "Opened"
  EXPECT_EQ(read[0], u"textpath: \"C:\\corpora\\texts\" is a drive-letter path, which cannot be "
                     u"used here");
  // Creating the directories is refused as well, even though IsRelative() accepts a path of this
  // form.
  EXPECT_FALSE(P::MakeDirectories(u"C:\\corpora\\texts").isOk());
}

TEST_F(TarvParametersTest, FailedSaveKeepsTheOldFileAndModified) {
  params_.SetDefaults(u"Demo", Root());
  params_.SetModified(true);
  ASSERT_TRUE(params_.Write());
  const std::string before = Get("corpus_parameters.xml");

  // The changed name makes the new content differ from the saved one, so an overwritten file could
  // not pass for the old one.
  params_.SetValue(u"name", u"Changed");
  params_.SetModified(true);
  const std::string target = At("corpus_parameters.xml").string();
  {
    // Matches by prefix, so the fault hits the target and also a temporary file whose name starts
    // with the target's. The enclosing block ends the fault before the later steps.
    platform::fault::ScopedWriteFault fault([&](const std::filesystem::path& p) {
      return p.string().rfind(target, 0) == 0;
    });
    EXPECT_FALSE(params_.Write());
  }
  EXPECT_EQ(Get("corpus_parameters.xml"), before);
  EXPECT_TRUE(params_.IsModified());
  EXPECT_EQ(host_.prompts, std::vector<ErrorPrompt>{ErrorPrompt::kWritingParameterFile});
  // Nothing but the parameter file may remain in the directory after the failed save.
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename(), "corpus_parameters.xml") << "temporary file left behind";

  // A value no XML file can hold: refused before the old file is touched,
  // which would otherwise never parse again.
  params_.SetValue(u"textpath", u"texts\x02");
  EXPECT_FALSE(params_.Write());
  EXPECT_EQ(Get("corpus_parameters.xml"), before);
  EXPECT_TRUE(params_.IsModified());
  // The first failure already left one prompt, so 2 means that this refusal added exactly one.
  EXPECT_EQ(host_.prompts.size(), 2u);
  EXPECT_EQ(host_.messagesIn(u"save").back(),
            u"textpath cannot be saved: an XML file cannot hold its character U+0002");
}

TEST_F(TarvParametersTest, CorpusDescriptionStub) {
  params_.SetDefaults(u"Caf\u00E9 \"&<\u4E2D", Root());
  ASSERT_TRUE(params_.WriteNvcorpusStub());
  // The file name keeps the characters of the project name as they are, while the content is plain
  // ASCII: markup characters become entities and the others decimal references, so U+4E2D is
  // written as &#20013;.
  EXPECT_EQ(Get("Caf\xC3\xA9 \"&<\xE4\xB8\xAD.nvcorpus"),
            "<nvcorpus name=\"Caf&#233; &quot;&amp;&lt;&#20013;\"/>");

  // None of these can serve as a single file name: empty, the two dot names, names with a slash or
  // backslash, and one with a control character. Each must be refused with one entry under "save".
  for (const char16_t* bad : {u"", u".", u"..", u"a/b", u"..\\up", u"a\x01"}) {
    RecordingHostServices host;
    CTarvParameters params(host);
    params.SetDefaults(bad, Root());
    EXPECT_FALSE(params.WriteNvcorpusStub()) << platform::utf16ToUtf8(bad);
    EXPECT_EQ(host.messagesIn(u"save").size(), 1u) << platform::utf16ToUtf8(bad);
  }
  // Walks the whole tree, so a file written into a subfolder by a refused name would be counted
  // too. The one file is the stub written above.
  int files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir_))
    files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

// The model starts Xerces itself: a program that never did must still be
// able to open a project. Runs in a fresh process, where nothing else has
// started Xerces.
TEST(TarvParametersStandaloneTest, OpensAProjectWithoutTheCallerStartingXerces) {
  // In this style the child process runs the test program again from the start instead of
  // continuing a forked copy, which would inherit a Xerces started by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit code 0 means success, 1 a wrong result and 2 that no temporary directory could be made.
  // The inner block destroys the list and the parameters before the exit, because std::exit does
  // not run destructors of local objects. The index names one file, yet the list must count 2.
  // ParseAll() has no checked result: the process only has to get through it.
  EXPECT_EXIT(
      {
        std::filesystem::path dir;
        if (!platform::makeTempDirectory(platform::systemTempDirectory(), "mf-standalone-", dir))
          std::exit(2);
        (void)platform::replaceFileContents(
            dir / "corpus_parameters.xml",
            "<corpus_parameters><parameter name=\"bibpath\">b.xml</parameter>"
            "</corpus_parameters>");
        (void)platform::replaceFileContents(dir / "file_index.xml",
                                            "<file_index><file>a.xml</file></file_index>");
        ConsoleHostServices host(false, true);
        bool ok;
        {
          CTarvParameters params(host);
          ok = params.Read(platform::pathText(dir / "corpus_parameters.xml"));
          CTarvFileList list(params, host);
          list.Read();
          ok = ok && list.GetCount() == 2;
          list.ParseAll();
        }
        std::filesystem::remove_all(dir);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Plays the user of the parameters dialog: it records the values Edit() offers and replies with
// prepared ones, accepting the dialog.
class EditingHost : public RecordingHostServices {
 public:
  ParametersDialogValues answer;
  ParametersDialogValues shown;
  bool editParameters(ParametersDialogValues& values) override {
    // Must come before the assignment to values, which overwrites what Edit() passed in.
    shown = values;
    values = answer;
    return true;
  }
};

TEST_F(TarvParametersTest, EditTakesTheDialogAndMakesTheProject) {
  EditingHost host;
  CTarvParameters params(host);
  params.SetDefaults(u"Old", u"/old");
  // Nothing here creates the proj folder, so the checks at the end show that Edit() makes the
  // project's directories.
  host.answer.root = platform::pathText(dir_ / "proj");
  host.answer.name = u"New";
  host.answer.textpath = u"t";
  host.answer.sourcepath = u"s";
  host.answer.etcpath = u"e";
  host.answer.indexpath = u"i";
  host.answer.headerpath = u"h.xml";
  host.answer.bibpath = u"b.xml";
  host.answer.validate = false;
  ASSERT_TRUE(params.Edit());
  EXPECT_EQ(host.shown.root, u"/old/");
  EXPECT_EQ(host.shown.name, u"Old");
  EXPECT_EQ(params.GetRootDirectory(), Root() + u"proj/");
  EXPECT_EQ(params.GetValue(P::kValidate), u"off");
  // Edit() leaves the flag set: the new values still have to be saved with Write().
  EXPECT_TRUE(params.IsModified());
  for (const char* d : {"proj/t", "proj/s", "proj/e", "proj/i"})
    EXPECT_TRUE(std::filesystem::is_directory(At(d))) << d;
  // The bibliography is created under its new name as well, just as when a read finds none.
  EXPECT_TRUE(std::filesystem::is_regular_file(At("proj/b.xml")));
}

}  // namespace
}  // namespace corpus_model
