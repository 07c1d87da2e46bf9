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

class CorpusTest : public ::testing::Test {
 protected:
  std::string root() const { return dir_.path().string() + "/"; }
  std::u16string root16() const { return platform::utf8ToUtf16(root()); }
  std::string parameterFile() const { return root() + "corpus_parameters.xml"; }

  platform::XmlPlatform xml_;
  TempDir dir_;
  std::ostringstream console_;
  CCorpus corpus_{IndexerOptions{}, console_};
};

TEST_F(CorpusTest, ReadsParametersAndResolvesPaths) {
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
  EXPECT_EQ(corpus_.JoinPath(CCorpus::kEtcPath, u"file_index.xml"), root16() + u"etc/file_index.xml");
  EXPECT_TRUE(corpus_.validationOn());
  EXPECT_FALSE(corpus_.grammarCacheOn());
}

TEST_F(CorpusTest, ARelativeParameterFileResolvesAgainstTheWorkingDirectory) {
  makeCorpus(dir_.path());
  fs::path old = fs::current_path();
  fs::current_path(dir_.path());
  platform::Status s = corpus_.ReadParameters("corpus_parameters.xml");
  fs::current_path(old);
  ASSERT_TRUE(s) << s.message();
  EXPECT_EQ(corpus_.GetPath(CCorpus::kTextPath),
            platform::pathText(fs::canonical(dir_.path())) + u"/texts");
}

TEST_F(CorpusTest, RefusesParameterFilesItCannotUse) {
  struct Case {
    const char* why;
    std::string bytes;  // empty: no file at all
    const char* message;
  };
  const Case cases[] = {
      {"missing file", "", "No such file"},
      {"ill-formed", utf16leFile({u"<corpus_parameters>", u"<parameter name=\"name\">x"}),
       "line"},
      {"a drive-letter path the indexer would open",
       utf16leFile({u"<corpus_parameters>", u"<parameter name=\"textpath\">C:\\texts</parameter>",
                    u"</corpus_parameters>"}),
       "textpath"},
  };
  for (const Case& c : cases) {
    fs::remove(parameterFile());
    if (!c.bytes.empty()) writeBytes(parameterFile(), c.bytes);
    CCorpus corpus(IndexerOptions{}, console_);
    platform::Status s = corpus.ReadParameters(parameterFile());
    EXPECT_FALSE(s) << c.why;
    EXPECT_NE(s.message().find(c.message), std::string::npos) << c.why << ": " << s.message();
  }
  EXPECT_FALSE(corpus_.ReadParameters("C:\\corpus\\corpus_parameters.xml"));
}

TEST_F(CorpusTest, ReadsTheEnabledFilesOfTheFileList) {
  makeCorpus(dir_.path(), {},
             {
                 u"<file>one.xml</file>",
                 u"<file disabled=\"yes\">off.xml</file>",
                 u"<file></file>",
                 u"<!-- a comment -->",
                 u"<sourcefile>src.txt</sourcefile>",
                 u"<file disabled=\"no\">sub\\two.xml</file>",
                 u"<file disabled=\"YES\">three&amp;four.xml</file>",
                 u"<group><file>nested.xml</file></group>",
             });
  ASSERT_TRUE(corpus_.ReadParameters(parameterFile()));
  ASSERT_TRUE(corpus_.ReadFileList());
  ASSERT_EQ(corpus_.GetTextCount(), 5);
  struct Row {
    std::u16string name, id, path;
  };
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
  EXPECT_TRUE(corpus_.files().empty());
}

TEST_F(CorpusTest, WritesTheIndexId) {
  makeCorpus(dir_.path());
  ASSERT_TRUE(corpus_.ReadParameters(parameterFile()));
  corpus_.WriteIndexId();
  EXPECT_EQ(readBytes(dir_.path() / "index" / "nvid.xml"), "<nuvro_index ver=\"26\"/>");

  fs::remove_all(dir_.path() / "index");
  try {
    corpus_.WriteIndexId();
    ADD_FAILURE() << "no CDiskWriteErr for a missing index directory";
  } catch (const CDiskWriteErr& e) {
    EXPECT_EQ(e.label, "id");
    EXPECT_EQ(e.wanted, 0);
    EXPECT_EQ(e.written, 0);
  }
}

TEST_F(CorpusTest, BuffersAndLevelsOutsideTheirRangeGiveTheDefaults) {
  struct Case {
    std::int32_t locations, level;
    std::int32_t usedLocations, usedLevel;
  };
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
