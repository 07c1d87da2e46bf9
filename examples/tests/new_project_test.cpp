// End to end: a corpus made from a folder of plain-text files with no
// hand-written file, as the set-up tool makes one through the corpus
// description model (parameters, file list, conversion, a header from the
// skeleton, refreshed from the texts), indexed by the real nuvra-indexer and
// queried by nuvra_query.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "corpus_model/host_services.h"
#include "corpus_model/tarv_file_list.h"
#include "corpus_model/tarv_header.h"
#include "corpus_model/tarv_parameters.h"
#include "platform/file.h"
#include "platform/locale.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"

namespace corpus_model {
namespace {

namespace fs = std::filesystem;

std::string bin(const char* program) { return std::string(MF_BINARY_DIR) + "/bin/" + program; }

// The user of the file list dialog: ticks or clears "Use source directory"
// and keeps the entries the dialog shows.
class SetUpHost : public RecordingHostServices {
 public:
  bool useSources = false;
  bool editFileList(FileListDialogValues& v) override {
    v.sourceMode = useSources;
    v.entries = useSources ? v.sourceList : v.textList;
    return true;
  }
};

class NewProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::pinDefaultLocale();
    ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "new-project-", dir_).isOk());
    root_ = platform::pathText(dir_ / "fens") + u"/";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Query(const std::string& cql) {
    const fs::path out = dir_ / "query.txt";
    fs::create_directories(dir_ / "solutions");
    platform::ProcessResult r = platform::runProcess(
        {bin("nuvra_query"), "-t", (dir_ / "solutions").string(),
         platform::utf16ToUtf8(root_) + "corpus_parameters.xml", cql},
        {}, {{}, out, out});
    EXPECT_TRUE(r.started && r.exitCode == 0) << r.error << " exit " << r.exitCode;
    std::string text;
    EXPECT_TRUE(platform::readWholeFile(out, text).isOk());
    return text;
  }

  fs::path dir_;
  std::u16string root_;
};

TEST_F(NewProjectTest, PlainTextsBecomeAnIndexedCorpus) {
  // The sources, as a user has them: one UTF-8 file with its mark, one in
  // Latin-1 without.
  const fs::path source = dir_ / "fens" / "source";
  fs::create_directories(source);
  ASSERT_TRUE(platform::replaceFileContents(
                  source / "fen.txt",
                  "\xEF\xBB\xBFThe fen was quiet.\r\nHerons rose over the fen, and the reeds bent.")
                  .isOk());
  ASSERT_TRUE(platform::replaceFileContents(source / "marsh.txt",
                                            "Caf\xE9 by the marsh.\nThe heron stood still.")
                  .isOk());

  SetUpHost host;
  CTarvParameters params(host);
  CTarvFileList files(params, host);
  CTarvHeader header(params, files, host);

  // The wizard: defaults, directories, the bibliography stub.
  params.SetDefaults(u"Fens", root_);
  params.CreateDirectories();
  ASSERT_TRUE(params.EnsureBibliographyFile().isOk());
  params.SetModified(true);

  // The sources into the list, converted with the wizard's encoding, then
  // the texts made the active list again.
  host.useSources = true;
  files.EditList(u"");
  files.Generate(u"*.txt");
  ASSERT_EQ(files.GetSourceCount(), 3);
  EXPECT_EQ(files.ConvertTextsWithEncoding(u"text", u"p", false, "ISO-8859-1"), 2);
  host.useSources = false;
  files.EditList(u"");
  ASSERT_EQ(files.GetCount(), 3);

  // A header from the skeleton, built from a scan of the texts, then a
  // refresh of every section.
  header.MakeHeader(u"Wetland writing");
  header.Regenerate(true, true, true, true);
  ASSERT_TRUE(header.modified);

  ASSERT_TRUE(params.Write());
  ASSERT_TRUE(files.Write());
  ASSERT_TRUE(header.Save());
  ASSERT_TRUE(params.WriteNvcorpusStub());
  for (const auto& line : host.logLines)
    EXPECT_NE(line.category, u"parse") << platform::utf16ToUtf8(line.message);

  // What was saved reads back as a project.
  {
    RecordingHostServices again;
    CTarvParameters p(again);
    ASSERT_TRUE(p.Read(root_ + u"corpus_parameters.xml"));
    CTarvFileList f(p, again);
    f.Read();
    EXPECT_EQ(f.GetCount(), 3);
    CTarvHeader h(p, f, again);
    ASSERT_EQ(h.OpenProjectHeader(), CTarvHeaderReader::kLoadOk);
    EXPECT_NE(h.FindElement(u"p"), nullptr);
    ASSERT_GE(h.references.size(), 2u) << "the header carries references";
    EXPECT_TRUE(again.messagesIn(u"header").empty());
  }

  // Indexed by the real indexer.
  const fs::path indexerOut = dir_ / "indexer.txt";
  platform::ProcessResult r = platform::runProcess(
      {bin("nuvra-indexer"), "-p", platform::utf16ToUtf8(root_) + "corpus_parameters.xml"},
      dir_ / "fens", {{}, indexerOut, indexerOut});
  std::string indexerText;
  (void)platform::readWholeFile(indexerOut, indexerText);
  ASSERT_TRUE(r.started) << r.error;
  ASSERT_EQ(r.exitCode, 0) << indexerText;
  std::string dsc;
  ASSERT_TRUE(platform::readWholeFile(dir_ / "fens" / "index" / "dsc.txt", dsc).isOk());
  EXPECT_NE(dsc.find("label #FILE #AUTO\r\n"), std::string::npos) << dsc;
  EXPECT_NE(dsc.find("label #LINE #AUTO\r\n"), std::string::npos) << dsc;

  // And queried.
  std::string out = Query("<cql><phrase>fen</phrase></cql>");
  EXPECT_NE(out.find("corpus Fens:"), std::string::npos) << out;
  EXPECT_NE(out.find("2 hits in 1 text"), std::string::npos) << out;
  out = Query("<cql><phrase>the reeds bent</phrase></cql>");
  EXPECT_NE(out.find("1 hit in 1 text"), std::string::npos) << out;
  out = Query("<cql><phrase>caf\xC3\xA9 by the</phrase></cql>");
  EXPECT_NE(out.find("1 hit in 1 text"), std::string::npos) << "the Latin-1 text decoded: " << out;
  // The header is indexed too (text 0), so its words and paragraphs count;
  // the document elements are the converted texts' alone.
  out = Query("<cql><element name=\"text\"/></cql>");
  EXPECT_NE(out.find("2 hits in 2 texts"), std::string::npos) << out;
  out = Query("<cql><phrase>reedsbent</phrase></cql>");
  EXPECT_NE(out.find("no hits"), std::string::npos) << out;
}

}  // namespace
}  // namespace corpus_model
