// indexer/tests/corpus_test.cpp
#include "indexer/corpus.h"

#include <sstream>

#include <gtest/gtest.h>

#include "indexer/errors.h"
#include "indexer/tests/test_corpus.h"
#include "platform/path.h"
#include "platform/xml.h"

namespace indexer {
namespace {

namespace fs = std::filesystem;

using testing::makeCorpus;
using testing::readBytes;
using testing::TempDir;
using testing::utf16leFile;
using testing::writeBytes;

// Gives each test its own scratch directory, console stream and corpus. The order of the fields
// matters: corpus_ is constructed with console_, so it comes after it, and since fields are
// destroyed in reverse it is also gone before xml_ is.
class CorpusTest : public ::testing::Test {
 protected:
  // Ends in a slash, so a relative name can be appended directly. The root path the corpus reports
  // ends the same way, which is why the cases compare it with root16() unchanged.
  std::string root() const { return dir_.path().string() + "/"; }
  std::u16string root16() const { return platform::utf8ToUtf16(root()); }
  std::string parameterFile() const { return root() + "corpus_parameters.xml"; }

  platform::XmlPlatform xml_;
  TempDir dir_;
  std::ostringstream console_;
  CCorpus corpus_{IndexerOptions{}, console_};
};

TEST_F(CorpusTest, ReadsParametersAndResolvesPaths) {
  // These elements come on top of the parameters makeCorpus writes itself, so the cases below can
  // show both overriding and leaving alone: textpath is replaced, while etcpath and the validation
  // flag keep the values from makeCorpus.
  makeCorpus(dir_.path(), {
                              u"<parameter name=\"rootpath\">/somewhere/else/</parameter>",
                              u"<parameter name=\"indexpath\">/abs/index</parameter>",
                              u"<parameter name=\"sourcepath\">src\\deep</parameter>",
                              u"<parameter name=\"textpath\">corpus\\texts</parameter>",
                              u"<parameter name=\"unknown\">x</parameter>",
                              u"<parameter>no name</parameter>",
                              u"<parameter name=\"name\"><!-- c -->Other</parameter>",
                              u"<parameter name=\"temppath\"></parameter>",
                          });
  ASSERT_TRUE(corpus_.ReadParameters(parameterFile()));
  struct Case {
    const char* why;
    int parameter;
    std::u16string path;
  };
  // Two traces: corpus\texts is relative, so its backslash turns into a slash and the root goes in
  // front, giving root + corpus/texts. The name element starts with a comment node, so its text
  // Other is never taken and the name stays Demo.
  const Case cases[] = {
      {"rootpath in the file is ignored", CCorpus::kRootPath, root16()},
      {"a relative path hangs off the root", CCorpus::kEtcPath, root16() + u"etc"},
      {"a later element replaces an earlier one; \\ reads as /", CCorpus::kTextPath,
       root16() + u"corpus/texts"},
      {"an absolute path stands as it is", CCorpus::kIndexPath, u"/abs/index"},
      {"a name whose first child is no text is passed over", CCorpus::kName, u"Demo"},
      {"an empty element leaves the value empty: the root itself", CCorpus::kTempPath, root16()},
      {"flags stand as they are", CCorpus::kValidate, u"on"},
  };
  for (const Case& c : cases) EXPECT_EQ(corpus_.GetPath(c.parameter), c.path) << c.why;
  // The directory comes back without a trailing slash, so JoinPath has to supply the one between
  // etc and the file name.
  EXPECT_EQ(corpus_.JoinPath(CCorpus::kEtcPath, u"file_index.xml"), root16() + u"etc/file_index.xml");
  EXPECT_TRUE(corpus_.validationOn());
  EXPECT_FALSE(corpus_.grammarCacheOn());
}

TEST_F(CorpusTest, ARelativeParameterFileResolvesAgainstTheWorkingDirectory) {
  makeCorpus(dir_.path());
  // The working directory belongs to the whole process. It is put back before the first assertion,
  // because a failing ASSERT returns from the test at once and would leave later tests running
  // inside a directory that is about to be removed.
  fs::path old = fs::current_path();
  fs::current_path(dir_.path());
  platform::Status s = corpus_.ReadParameters("corpus_parameters.xml");
  fs::current_path(old);
  ASSERT_TRUE(s) << s.message();
  // The working directory is reported with symbolic links resolved, while the scratch path may
  // still contain some. Hence the expectation is built from the canonical path and not from
  // root16().
  EXPECT_EQ(corpus_.GetPath(CCorpus::kTextPath),
            platform::pathText(fs::canonical(dir_.path())) + u"/texts");
}

// Billion laughs: nine levels of ten references each.
const std::u16string kLaughs =
    u"<!DOCTYPE x [<!ENTITY l0 \"lol\">"
    u"<!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;\">"
    u"<!ENTITY l2 \"&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;\">"
    u"<!ENTITY l3 \"&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;\">"
    u"<!ENTITY l4 \"&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;\">"
    u"<!ENTITY l5 \"&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;\">"
    u"<!ENTITY l6 \"&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;\">"
    u"<!ENTITY l7 \"&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;\">"
    u"<!ENTITY l8 \"&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;\">"
    u"<!ENTITY l9 \"&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;\">]>";

TEST_F(CorpusTest, RefusesParameterFilesItCannotUse) {
  struct Case {
    const char* why;
    std::string bytes;  // empty: no file at all
    const char* message;
  };
  // The message is matched by a fragment that tells the reasons apart, so a file refused for the
  // wrong reason still fails the test. In the last case &l9; would expand to 10^9 copies of lol,
  // three thousand million characters; the refusal has to come from the DOCTYPE itself, before any
  // expansion.
  const Case cases[] = {
      {"missing file", "", "does not exist"},
      {"ill-formed", utf16leFile({u"<corpus_parameters>", u"<parameter name=\"name\">x"}),
       "line"},
      {"a drive-letter path the indexer would open",
       utf16leFile({u"<corpus_parameters>", u"<parameter name=\"textpath\">C:\\texts</parameter>",
                    u"</corpus_parameters>"}),
       "textpath"},
      {"another document", utf16leFile({u"<file_index>", u"<file>a.xml</file>", u"</file_index>"}),
       "the root element is file_index, not corpus_parameters"},
      {"a document type, here an entity bomb",
       utf16leFile({kLaughs, u"<corpus_parameters>&l9;</corpus_parameters>"}), "DOCTYPE"},
  };
  for (const Case& c : cases) {
    // Clears the file of the case before; without this the missing-file case would depend on its
    // place in the table. Removing a file that is not there is no error.
    fs::remove(parameterFile());
    if (!c.bytes.empty()) writeBytes(parameterFile(), c.bytes);
    // A fresh corpus for each case, so that no value read in one case can influence the next.
    CCorpus corpus(IndexerOptions{}, console_);
    platform::Status s = corpus.ReadParameters(parameterFile());
    EXPECT_FALSE(s) << c.why;
    EXPECT_NE(s.message().find(c.message), std::string::npos) << c.why << ": " << s.message();
  }
  // The path of the parameter file itself is held to the same rule as the paths inside it: a drive
  // letter is refused.
  EXPECT_FALSE(corpus_.ReadParameters("C:\\corpus\\corpus_parameters.xml"));
}

// A list the set-up tool cannot have written would lose texts if read by
// the rules for a sound one: it is refused with what is wrong.
TEST_F(CorpusTest, RefusesFileListsThatWouldLoseTexts) {
  struct Case {
    const char* why;
    std::vector<std::u16string> lines;
    const char* message;
  };
  // In the second case good0.xml is a sound entry that stands before the bad one. It shows that a
  // list is taken whole or not at all: a reader that added entries as it went would end with three
  // texts.
  const Case cases[] = {
      {"another root", {u"<foo>", u"<file>good1.xml</file>", u"</foo>"},
       "the root element is foo, not file_index"},
      {"an entry of another name",
       {u"<file_index>", u"<file>good0.xml</file>", u"<x>good1.xml</x>", u"</file_index>"},
       "the element x (holding \"good1.xml\") is no entry"},
      {"a nested entry",
       {u"<file_index>", u"<file><file>good1.xml</file></file>", u"</file_index>"},
       "the entry file (holding \"good1.xml\") holds the element file"},
      {"entries in a group",
       {u"<file_index>", u"<group><file>nested.xml</file></group>", u"</file_index>"},
       "the element group"},
      {"a document type, here an entity bomb",
       {kLaughs, u"<file_index><file>&l9;</file></file_index>"}, "DOCTYPE"},
  };
  makeCorpus(dir_.path());
  // Read once for all cases, since only the file list changes between them. The same corpus_ then
  // takes every refused list in turn.
  ASSERT_TRUE(corpus_.ReadParameters(parameterFile()));
  for (const Case& c : cases) {
    writeBytes(dir_.path() / "etc" / "file_index.xml", utf16leFile(c.lines));
    platform::Status s = corpus_.ReadFileList();
    EXPECT_FALSE(s) << c.why;
    EXPECT_NE(s.message().find(c.message), std::string::npos) << c.why << ": " << s.message();
    // The two are the header and the bibliography, which are counted without being listed. The
    // check runs after each refusal, so entries left over from any case would show up here.
    EXPECT_EQ(corpus_.GetTextCount(), 2) << c.why;
  }
}

TEST_F(CorpusTest, ReadsTheEnabledFilesOfTheFileList) {
  // Of the seven lines three become texts. Only the exact value yes disables an entry, so no and
  // YES both keep theirs; the empty file element, the comment and the sourcefile element add
  // nothing and are no error.
  makeCorpus(dir_.path(), {},
             {
                 u"<file>one.xml</file>",
                 u"<file disabled=\"yes\">off.xml</file>",
                 u"<file></file>",
                 u"<!-- a comment -->",
                 u"<sourcefile>src.txt</sourcefile>",
                 u"<file disabled=\"no\">sub\\two.xml</file>",
                 u"<file disabled=\"YES\">three&amp;four.xml</file>",
             });
  ASSERT_TRUE(corpus_.ReadParameters(parameterFile()));
  ASSERT_TRUE(corpus_.ReadFileList());
  // Two fixed texts plus three listed ones. This is an ASSERT because the loop below asks for the
  // texts 0 to 4 by number.
  ASSERT_EQ(corpus_.GetTextCount(), 5);
  struct Row {
    std::u16string name, id, path;
  };
  // Name and id keep the entry as written, backslash included; only the path gets the slash. The
  // entity &amp; is already resolved to & in all three. Listed texts start at number 2, after the
  // header and the bibliography, which share the id /.
  const Row rows[] = {
      {u"header", u"/", root16() + u"corpushdr.xml"},
      {u"bibliography", u"/", root16() + u"bib.xml"},
      {u"one.xml", u"one.xml", root16() + u"texts/one.xml"},
      {u"sub\\two.xml", u"sub\\two.xml", root16() + u"texts/sub/two.xml"},
      {u"three&four.xml", u"three&four.xml", root16() + u"texts/three&four.xml"},
  };
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(corpus_.GetTextName(i), rows[i].name) << "text " << i;
    EXPECT_EQ(corpus_.GetTextId(i), rows[i].id) << "text " << i;
    EXPECT_EQ(corpus_.GetTextPath(i), rows[i].path) << "text " << i;
  }
}

TEST_F(CorpusTest, AMissingFileListIsAnError) {
  makeCorpus(dir_.path());
  fs::remove(dir_.path() / "etc" / "file_index.xml");
  ASSERT_TRUE(corpus_.ReadParameters(parameterFile()));
  EXPECT_FALSE(corpus_.ReadFileList());
  // A failed read leaves the list of files empty.
  EXPECT_TRUE(corpus_.files().empty());
}

TEST_F(CorpusTest, WritesTheIndexId) {
  makeCorpus(dir_.path());
  ASSERT_TRUE(corpus_.ReadParameters(parameterFile()));
  corpus_.WriteIndexId();
  EXPECT_EQ(readBytes(dir_.path() / "index" / "nvid.xml"), "<nuvro_index ver=\"26\"/>");

  // With the directory gone the id file cannot be created, which WriteIndexId reports by throwing,
  // not by a returned status.
  fs::remove_all(dir_.path() / "index");
  try {
    corpus_.WriteIndexId();
    // Reached only if nothing was thrown; without it the test would pass silently in that case.
    ADD_FAILURE() << "no CDiskWriteErr for a missing index directory";
  } catch (const CDiskWriteErr& e) {
    EXPECT_EQ(e.label, "id");
    // Both counts are 0 when the file could not be created at all.
    EXPECT_EQ(e.wanted, 0);
    EXPECT_EQ(e.written, 0);
  }
}

TEST_F(CorpusTest, BuffersAndLevelsOutsideTheirRangeGiveTheDefaults) {
  struct Case {
    std::int32_t locations, level;
    std::int32_t usedLocations, usedLevel;
  };
  // A value out of range is replaced by the default, not moved to the nearest limit: level 12
  // becomes 5, not 9. The two options are judged separately, and level 0 is a valid setting, not a
  // sign for unset.
  const Case cases[] = {
      {5000, 12, 100000, 5},
      {250000, 0, 250000, 0},
      {-1, 9, 100000, 9},
      {100000, -1, 100000, 5},
  };
  for (const Case& c : cases) {
    IndexerOptions o;
    o.locationBufferEntries = c.locations;
    o.compressionLevel = c.level;
    CCorpus corpus(o, console_);
    EXPECT_EQ(corpus.locationBufferEntries(), c.usedLocations) << c.locations;
    EXPECT_EQ(corpus.compressionLevel(), c.usedLevel) << c.level;
  }
}

}  // namespace
}  // namespace indexer
