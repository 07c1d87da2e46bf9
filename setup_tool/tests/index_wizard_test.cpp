// setup_tool/tests/index_wizard_test.cpp
//
// The new-corpus wizard's model without windows: the survey of text
// folders, the page flow, copying the texts (the originals survive every
// case), encoding signatures and the sample preview, the sample's counts
// and dump.txt, the element and key proposals and the header sections they
// write, the corpus name, and the whole XML route to an index that answers
// a query.
#include "setup_tool/model/index_wizard.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "corpus_model/host_services.h"
#include "platform/file.h"
#include "platform/locale.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "server/include/nuvro.h"
#include "setup_tool/model/folder_copy.h"
#include "setup_tool/model/wizard_flow.h"
#include "setup_tool/tests/support/test_ui.h"

namespace kettrel {
namespace {

namespace fs = std::filesystem;
using corpus_model::_dtagusage;
using corpus_model::_eltspec;
using corpus_model::CTarvParameters;

// An empty name yields the bin folder itself with a trailing slash, which is how IndexAndCount
// gets the program directory.
std::string Bin(const char* program) { return std::string(MF_BINARY_DIR) + "/bin/" + program; }
std::u16string U(const fs::path& p) { return platform::pathText(p); }
std::string S(std::u16string_view s) { return platform::utf16ToUtf8(s); }

// Missing parent folders are made on the way, and an existing file is truncated, so a second call
// on one name replaces its content. The stream is a temporary, so it is flushed and closed when
// the statement ends and the bytes are on disk for the next call. NUL bytes inside the string are
// written too, since the string's length counts.
void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}
// A failed read is recorded as a non-fatal failure and the test runs on with whatever was read, so
// a missing file also shows up in the comparison that follows.
std::string Read(const fs::path& file) {
  std::string bytes;
  EXPECT_TRUE(platform::readWholeFile(file, bytes).isOk()) << file;
  return bytes;
}
// Every file below a folder with its content, relative names as keys.
std::map<std::string, std::string> Tree(const fs::path& dir) {
  // A missing folder gives an empty map, because the iterator reports through ec instead of
  // throwing. Only regular files are entered: empty folders do not show, and links to folders are
  // neither listed nor descended into.
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file()) out[fs::relative(it->path(), dir).string()] = Read(it->path());
  return out;
}

// Gives each test a temporary folder of its own with a project and a wizard model in it. Messages
// and questions end up in host_, where a test reads them back, and its answerYes and interrupted
// switches stand for the user's reaction.
class IndexWizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::pinDefaultLocale();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test writes files
    // relative to an empty dir_.
    ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "kettrel-wizard-", dir_).isOk());
    // The settings live below the temporary folder, so they go away with it in TearDown.
    project_ = std::make_unique<Project>(host_, ui_, gui::SettingsLocation::InDirectory(dir_ / "settings"));
    // A fixed figure, so that what is derived from the memory size does not vary with the machine.
    project_->setAvailableMemory([] { return 200000000ull; });
    project_->Start();
    model_ = std::make_unique<IndexWizardModel>(*project_, host_);
  }
  void TearDown() override {
    // The model was built on a reference to the project, so it has to go first; the folder is
    // removed last, once neither object is left to use it. The error_code overload keeps a failed
    // removal from throwing.
    model_.reset();
    project_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // A corpus "demo" under dir/corpora with its folders made.
  fs::path MakeCorpus(int format = kFormatXml) {
    // The name and the root are set before the folders are made. The format decides later where
    // CopyTexts puts files: XML goes to texts, plain text to source.
    model_->corpusName = u"demo";
    const fs::path root = dir_ / "corpora" / "demo";
    model_->SetCorpusRoot(U(root));
    model_->CreateCorpusDirectories();
    model_->textFormat = format;
    return root;
  }
  IndexWizardModel& M() { return *model_; }

  // Project takes references to host_ and ui_, and the model takes one to the project, so the
  // declaration order matters: members are destroyed from the last to the first.
  fs::path dir_;
  corpus_model::RecordingHostServices host_;
  TestUi ui_;
  std::unique_ptr<Project> project_;
  std::unique_ptr<IndexWizardModel> model_;
};

// ------------------------------------------------------------- survey

TEST_F(IndexWizardTest, SurveyFindsTheFormatAndTheTeiRoot) {
  // The total counts every file of the folder tree, including those that do not speak for the
  // detected format.
  struct File {
    const char* name;
    const char* content;
  };
  struct Case {
    const char* why;
    std::vector<File> files;
    int format;
    int tei;
    int total;
  };
  // Two rules meet here: a first XML file that parses decides at once, otherwise the numbers do.
  // Three SGML files of four exceed half, which is 2, and with the broken a.xml the five .txt
  // files of six carry the vote.
  const Case cases[] = {
      {"the first file met is XML that parses: XML although three of four are text",
       {{"a.xml", "<text>x</text>"}, {"b.txt", "x"}, {"c.txt", "x"}, {"d.txt", "x"}}, kFormatXml, 0, 4},
      {"a TEI.2 root written in lower case sets the TEI flag",
       {{"a.xml", "<tei.2><text/></tei.2>"}, {"b.txt", "x"}, {"c.txt", "x"}, {"d.txt", "x"}}, kFormatXml, 1, 4},
      {"qlvdoc is a TEI root too", {{"a.xml", "<QLVDOC/>"}}, kFormatXml, 1, 1},
      {"three SGML files of four are more than half",
       {{"a.sgm", "<doc>x"}, {"b.sgml", "<doc>x"}, {"c.sgm", "<doc>x"}, {"d.xml", "<d/>"}}, kFormatSgml, 0, 4},
      {"a broken XML file met first and five texts: plain text",
       {{"a.xml", "<text>x</txet>"}, {"b.txt", ""}, {"c.txt", ""}, {"d.txt", ""}, {"e.txt", ""}, {"f.txt", ""}},
       kFormatPlain, 0, 6},
      {"a name without a dot counts as plain text", {{"README", "<text/>x"}}, kFormatPlain, 0, 1},
      {"DTDs and schemas count but are never parsed, so their TEI.2 sets nothing",
       {{"a.dtd", "<TEI.2/>"}, {"b.xsd", "<TEI.2/>"}, {"c.xml", "<text/>"}}, kFormatXml, 0, 3},
      {"files in subfolders count, the first folder's before a later file",
       {{"a/x.XML", "<TEI.2/>"}, {"b.txt", "x"}, {"c.txt", "x"}}, kFormatXml, 1, 3},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new folder for each case, survey0, survey1 and so on, so that files of one case do not
    // enter the next one's total.
    const fs::path folder = dir_ / ("survey" + std::to_string(n++));
    for (const File& f : c.files) Write(folder / f.name, f.content);
    // The survey's result is kept in the model, so the flag is cleared first; otherwise a 1 from
    // an earlier case could pass for this one's.
    M().tei = 0;
    ASSERT_TRUE(M().SurveyTextDirectory(U(folder))) << c.why;
    EXPECT_EQ(M().detectedFormat, c.format) << c.why;
    EXPECT_EQ(M().tei, c.tei) << c.why;
    EXPECT_EQ(M().SurveyTotal(), c.total) << c.why;
  }
  // A survey that succeeds tells the user nothing.
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(IndexWizardTest, SurveyOfAMissingOrEmptyFolderSaysSo) {
  EXPECT_FALSE(M().SurveyTextDirectory(U(dir_ / "nowhere")));
  // The subfolder alone does not count: a tree of folders without a file is still empty.
  fs::create_directories(dir_ / "empty" / "sub");
  EXPECT_FALSE(M().SurveyTextDirectory(U(dir_ / "empty")));
  // The whole list is compared, so each failed survey must give exactly one message, and in this
  // order.
  EXPECT_EQ(host_.messages, (std::vector<std::u16string>{u"Texts directory does not exist",
                                                         u"There are no files in the text directory"}));
}

TEST_F(IndexWizardTest, SurveyFollowsNoLinkedFolderAndKeepsTheWorkingDirectory) {
  const fs::path folder = dir_ / "linked";
  Write(folder / "a.xml", "<text/>");
  Write(dir_ / "elsewhere" / "b.xml", "<text/>");
  fs::create_directory_symlink(folder, folder / "loop");           // a link to its own folder
  fs::create_directory_symlink(dir_ / "elsewhere", folder / "out");  // a link out of it
  const fs::path cwd = fs::current_path();
  ASSERT_TRUE(M().SurveyTextDirectory(U(folder)));
  // Only a.xml counts. Going through "out" would add b.xml, and going through "loop" would meet
  // a.xml again and again.
  EXPECT_EQ(M().SurveyTotal(), 1);
  EXPECT_EQ(fs::current_path(), cwd);
}

// ---------------------------------------------------------- page flow

TEST(WizardFlowTest, NextAndBackFollowTheTable) {
  // One state serves both directions: next and back are both computed from the same page and
  // flags.
  struct Case {
    const char* why;
    int page;
    WizardFlowState state;
    int next, back;
  };
  // A default state is the XML route with no flag set; the other states change one field each, so
  // a differing result can be put down to that field.
  WizardFlowState xml;
  WizardFlowState plain;
  plain.format = kFormatPlain;
  WizardFlowState sgml;
  sgml.format = kFormatSgml;
  WizardFlowState rooted;
  // Two separate flags steer page 2: systemRootSet decides whether going forward skips it,
  // systemRootPage whether going back from page 3 returns to it.
  rooted.systemRootSet = true;
  WizardFlowState rootPage;
  rootPage.systemRootPage = true;
  WizardFlowState unicode;
  unicode.unicodeRules = true;
  WizardFlowState words;
  words.hasWordElements = true;
  // The way back is not always the way forward reversed. Plain text goes from the file list to the
  // encoding and then to reading, yet Back on the reading page leads straight to the file list.
  const Case cases[] = {
      {"no system root: page 2 comes next", kPageCorpusName, xml, kPageSystemRoot, kPageNone},
      {"a system root skips page 2", kPageCorpusName, rooted, kPageCorpusRoot, kPageNone},
      {"back from page 3 without page 2", kPageCorpusRoot, xml, kPageTexts, kPageCorpusName},
      {"back from page 3 with page 2", kPageCorpusRoot, rootPage, kPageTexts, kPageSystemRoot},
      {"XML goes to the file structure", kPageMarkup, xml, kPageFileStructure, kPageTexts},
      {"plain text skips the file structure", kPageMarkup, plain, kPageFileList, kPageTexts},
      {"SGML skips the file structure", kPageMarkup, sgml, kPageFileList, kPageTexts},
      {"XML file list: back to page 6", kPageFileList, xml, kPageReading, kPageFileStructure},
      {"plain file list: on to the encoding, back to page 5", kPageFileList, plain, kPageEncoding, kPageMarkup},
      {"SGML file list: back to page 5", kPageFileList, sgml, kPageReading, kPageMarkup},
      {"the encoding page leads to reading and back to the list", kPageEncoding, plain, kPageReading, kPageFileList},
      {"reading goes back to the list, not the encoding", kPageReading, plain, kPageLanguage, kPageFileList},
      {"plain text jumps from the language to indexing", kPageLanguage, plain, kPageIndexing, kPageReading},
      {"XML goes from the language to the text element", kPageLanguage, xml, kPageTextDelineation, kPageReading},
      {"word elements chosen: on to the keys", kPageWordDelineation, xml, kPageAdditionalKeys,
       kPageUnitDelineation},
      {"Unicode rules jump to the bibliography", kPageWordDelineation, unicode, kPageBibliography,
       kPageUnitDelineation},
      {"bibliography back to the keys with word elements", kPageBibliography, words, kPageIndexing,
       kPageAdditionalKeys},
      {"bibliography back to the word page without", kPageBibliography, xml, kPageIndexing, kPageWordDelineation},
      {"indexing is last; back to the bibliography", kPageIndexing, xml, kPageNone, kPageBibliography},
      {"indexing back to the language on the plain route", kPageIndexing, plain, kPageNone, kPageLanguage},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WizardNext(c.page, c.state), c.next) << c.why;
    EXPECT_EQ(WizardBack(c.page, c.state), c.back) << c.why;
  }
  // The straight pages and the dialog numbers.
  for (int p : {kPageSystemRoot, kPageTexts, kPageFileStructure, kPageTextDelineation, kPageUnitDelineation,
                kPageAdditionalKeys})
    EXPECT_EQ(WizardNext(p, xml), p + 1) << p;
  // The mapping works in both directions, and a dialog number that belongs to no page gives
  // kPageNone.
  EXPECT_EQ(WizardPageDialog(kPageEncoding), 240);
  EXPECT_EQ(WizardPageOfDialog(238), kPageIndexing);
  EXPECT_EQ(WizardPageOfDialog(999), kPageNone);
}

// ------------------------------------------------------------ copying

TEST_F(IndexWizardTest, CopyingTheSameFolderCopiesNothing) {
  const fs::path root = MakeCorpus();
  const fs::path texts = root / "texts";
  Write(texts / "a.xml", "<a/>");
  fs::create_directory_symlink(texts, dir_ / "link");
  // Four spellings of one folder: a trailing slash, a dot component, a symbolic link and a detour
  // through the parent. Comparing the strings would take them for different folders, and replacing
  // the target would then delete the very texts to be copied.
  for (const std::u16string& spelling : {U(texts) + u"/", U(texts) + u"/./", U(dir_ / "link"),
                                         U(root) + u"/../demo/texts"}) {
    M().textLocation = spelling;
    EXPECT_TRUE(M().CopyTexts()) << S(spelling);
    // Success without a change: the file is still there with its old content.
    EXPECT_EQ(Tree(texts), (std::map<std::string, std::string>{{"a.xml", "<a/>"}})) << S(spelling);
  }
  EXPECT_TRUE(host_.questions.empty()) << "the same folder is no overwrite";
}

TEST_F(IndexWizardTest, CopyingRefusesNestedFolders) {
  const fs::path root = MakeCorpus();
  Write(root / "texts" / "old.xml", "<old/>");
  Write(root / "texts" / "sub" / "x.xml", "<x/>");
  // With Yes as the standing answer, a refusal below cannot come from the question being declined.
  host_.answerYes = true;
  const auto before = Tree(root);
  // The corpus root contains the target, "sub" lies inside it, and dir_ is an ancestor two levels
  // above the root. In the first and last case the copy would contain itself; in the second,
  // clearing the target would remove the source.
  for (const fs::path& location : {root, root / "texts" / "sub", dir_}) {
    M().textLocation = U(location);
    EXPECT_FALSE(M().CopyTexts()) << location;
    EXPECT_EQ(Tree(root), before) << location;
  }
  // One message for each of the three locations, and the refusal comes before the overwrite
  // question is reached.
  EXPECT_EQ(host_.messages.size(), 3u);
  EXPECT_TRUE(host_.questions.empty());
}

TEST_F(IndexWizardTest, CopyingAsksBeforeReplacingAndKeepsTheOriginals) {
  const fs::path root = MakeCorpus();
  const fs::path from = dir_ / "mine";
  Write(from / "a.xml", "<a/>");
  Write(from / "deep" / "b.xml", "<b/>");
  // A link back to the source's own top folder. Following it would add paths such as
  // deep/loop/a.xml to the copy, and the comparison with the originals would fail.
  fs::create_directory_symlink(from, from / "deep" / "loop");
  Write(root / "texts" / "old.xml", "<old/>");
  // Taken before the first attempt, so the later comparisons show that neither the refused, the
  // aborted nor the completed copy touched the source.
  const auto originals = Tree(from);
  M().textLocation = U(from);

  host_.answerYes = false;
  EXPECT_FALSE(M().CopyTexts()) << "No stays";
  EXPECT_EQ(Tree(root / "texts"), (std::map<std::string, std::string>{{"old.xml", "<old/>"}}));
  ASSERT_EQ(host_.questions.size(), 1u);
  EXPECT_EQ(host_.questions[0], u"Files in " + U(root / "texts") + u" will be overwritten or deleted. Proceed?");

  host_.answerYes = true;
  // The user agrees to the overwrite but then stops the copying. The old texts must still be
  // whole, so they may only be replaced after the new copy is complete.
  host_.interrupted = true;
  EXPECT_FALSE(M().CopyTexts()) << "an aborted copy stays";
  EXPECT_EQ(Tree(root / "texts"), (std::map<std::string, std::string>{{"old.xml", "<old/>"}}));
  EXPECT_EQ(Tree(from), originals);

  host_.interrupted = false;
  EXPECT_TRUE(M().CopyTexts());
  // The target equals the source afterwards: old.xml is gone rather than mixed with the new files.
  EXPECT_EQ(Tree(root / "texts"), originals) << "the old content goes, the link is not copied";
  EXPECT_EQ(Tree(from), originals);
  std::set<std::string> left;
  // Only the direct children of the root are listed, which is where a temporary copy or a
  // set-aside old folder would show.
  for (const fs::directory_entry& e : fs::directory_iterator(root)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"bib.xml", "etc", "index", "source", "texts"}))
      << "no copy or old folder is left beside the texts";
}

TEST_F(IndexWizardTest, CopyingHasNoPathLimit) {
  // Paths far past the 258 characters the shell's buffers once held.
  const fs::path deep = dir_ / std::string(120, 'a') / std::string(120, 'b') / std::string(120, 'c');
  // Each name stays below the usual limit of 255 bytes for one component; it is the sum that is
  // long. Three names of 120 characters with their separators already make 363.
  Write(deep / std::string(100, 'd') / "t.xml", "<t/>");
  M().corpusName = u"deep";
  const fs::path root = dir_ / std::string(150, 'r') / std::string(150, 's');
  M().SetCorpusRoot(U(root));
  M().CreateCorpusDirectories();
  M().textLocation = U(deep);
  // A precondition of the test itself: with a shorter location the steps below would prove nothing
  // about length.
  ASSERT_GT(M().textLocation.size(), 300u);
  ASSERT_TRUE(M().SurveyTextDirectory(M().textLocation));
  EXPECT_TRUE(M().CopyTexts());
  EXPECT_EQ(Tree(root / "texts"), (std::map<std::string, std::string>{{std::string(100, 'd') + "/t.xml", "<t/>"}}));
}

TEST_F(IndexWizardTest, PlainTextGoesToTheSourceFolderAndNoCopyOnlyTells) {
  const fs::path root = MakeCorpus(kFormatPlain);
  Write(dir_ / "mine" / "a.txt", "x");
  M().textLocation = U(dir_ / "mine");
  EXPECT_TRUE(M().CopyTexts());
  // Plain text needs converting before it can be read, so it goes to source; ConvertTexts later
  // writes the XML files into texts.
  EXPECT_EQ(Tree(root / "source").size(), 1u);
  M().textFormat = kFormatXml;
  // With noCopy the call still succeeds, so the wizard can go on, but it only names the target
  // folder. The format was switched to XML just before, so that folder is now texts.
  M().noCopy = 1;
  EXPECT_TRUE(M().CopyTexts());
  EXPECT_TRUE(Tree(root / "texts").empty());
  EXPECT_EQ(host_.messages.back(), u"Copy texts to " + U(root / "texts") + u" and press OK when done");
}

// --------------------------------------------------------- file lists

TEST_F(IndexWizardTest, FileListsAndTheDriverFile) {
  const fs::path root = MakeCorpus();
  Write(root / "texts" / "a.xml", "<a/>");
  Write(root / "texts" / "b.txt", "b");
  Write(root / "texts" / "sub" / "c.xml", "<c/>");
  // The returned count is one above the number of matching files: a.xml and sub/c.xml give 3,
  // while b.txt does not match the pattern. The source list counts the same way.
  EXPECT_EQ(M().GenerateFileList(u"*.xml"), 3);
  EXPECT_TRUE(M().parameters().GetGrammarCache());
  std::u16string driver;
  // The driver file is expressed relative to the texts folder with forward slashes, and a path
  // outside that folder is refused.
  EXPECT_TRUE(M().DriverFileOf(U(root / "texts" / "sub" / "c.xml"), driver));
  EXPECT_EQ(driver, u"sub/c.xml");
  EXPECT_FALSE(M().DriverFileOf(U(root / "texts2" / "x.xml"), driver)) << "a name that only begins alike";
  EXPECT_FALSE(M().DriverFileOf(U(root / "source" / "x.xml"), driver));
  // The driver replaces the list of texts, so the count falls to one file plus one, and the
  // grammar cache goes off with it.
  EXPECT_EQ(M().SetDriverFile(u"sub/c.xml"), 2);
  EXPECT_FALSE(M().parameters().GetGrammarCache());
  // A cached grammar refuses a text with an internal subset of its own:
  // such a corpus is read without the cache. A "[" in a quoted system
  // identifier is no subset.
  Write(root / "texts" / "d.xml", "<?xml version='1.0'?>\n<!DOCTYPE d SYSTEM \"x[.dtd\"><d/>");
  EXPECT_EQ(M().GenerateFileList(u"*.xml"), 4);
  EXPECT_TRUE(M().parameters().GetGrammarCache());
  // Here the bracket follows the closed system identifier, so it does open an internal subset, and
  // generating the list again turns the cache off.
  Write(root / "texts" / "d.xml", "<!DOCTYPE d SYSTEM 'x.dtd' [<!ENTITY e 'x'>]><d>&e;</d>");
  M().GenerateFileList(u"*.xml");
  EXPECT_FALSE(M().parameters().GetGrammarCache());
  Write(root / "source" / "p.txt", "p");
  // p.txt alone gives 2, and the list now describes source instead of texts.
  EXPECT_EQ(M().GenerateSourceList(), 2);
  EXPECT_TRUE(M().fileList().IsSourceMode());
}

// ----------------------------------------------------------- encoding

TEST_F(IndexWizardTest, SignaturesAndTheSamplePreview) {
  const fs::path root = MakeCorpus(kFormatPlain);
  struct Case {
    const char* why;
    std::string bytes;
    bool found;
    std::string converter;
  };
  // The UTF-16 samples contain NUL bytes, so their length is passed explicitly; built from the
  // bare literal, the string would end at the first NUL.
  const Case cases[] = {
      {"UTF-8 mark", "\xEF\xBB\xBFh\xC3\xA9", true, "UTF-8"},
      {"UTF-16LE mark", std::string("\xFF\xFEh\0", 4), true, "UTF-16LE"},
      {"UTF-16BE mark", std::string("\xFE\xFF\0h", 4), true, "UTF-16BE"},
      {"no mark", "plain", false, ""},
  };
  for (const Case& c : cases) {
    Write(root / "source" / "a.txt", c.bytes);
    // The list is generated again before each detection, as the sample comes from the files in it.
    M().GenerateSourceList();
    std::string converter;
    EXPECT_EQ(M().DetectSignature(converter), c.found) << c.why;
    EXPECT_EQ(converter, c.converter) << c.why;
    // The sample keeps the raw bytes, the mark included.
    EXPECT_EQ(M().sample, c.bytes) << c.why;
  }
  // An unknown converter is no failure for the caller: the notice takes the place of the preview
  // text.
  EXPECT_EQ(M().ConvertSample("no-such-converter"), u"No converter");

  // A valid UTF-8 file whose 10,000th byte falls inside a character: the
  // preview shows the complete characters and no error.
  std::string text(9999, 'a');
  // The lead byte C3 is byte 10,000 and A9 is byte 10,001, so the sample ends with half a
  // character. The preview drops that half and shows the 9,999 letters.
  text += "\xC3\xA9 and more";
  Write(root / "source" / "a.txt", text);
  std::string converter;
  EXPECT_FALSE(M().DetectSignature(converter));
  ASSERT_EQ(M().sample.size(), IndexWizardModel::kSampleBytes);
  EXPECT_EQ(M().ConvertSample("UTF-8"), std::u16string(9999, u'a'));
  // UTF-16 cut inside a surrogate pair likewise.
  std::string wide("\xFF\xFE", 2);
  // The mark takes 2 bytes and 4,998 letters take 9,996, together 9,998. The next two bytes, a
  // high surrogate, are therefore the last of the sample.
  for (int i = 0; i < 4998; ++i) wide += std::string("x\0", 2);
  wide += "\x01\xD8\x00\xDC";  // U+10400 across byte 10,000
  wide += std::string("y\0", 2);
  Write(root / "source" / "a.txt", wide);
  EXPECT_TRUE(M().DetectSignature(converter));
  // The mark survives the conversion as U+FEFF, and the lone surrogate at the end is left out.
  EXPECT_EQ(M().ConvertSample(converter), u"\uFEFF" + std::u16string(4998, u'x'));
  EXPECT_FALSE(IndexWizardModel::DefaultConverter().empty());
}

// ------------------------------------------------- reading and counts

TEST_F(IndexWizardTest, CountsUnderTheRootRules) {
  struct Case {
    const char* why;
    std::u16string text;
    std::int64_t words, sentences;
  };
  // Punctuation counts as a word: "It rains. We stay in." has five words and two full stops, so 7.
  // Text without a closing mark is still a sentence, and CR LF ends one sentence, not two.
  const Case cases[] = {
      {"letters and a full stop; spaces are no words", u"a b c.", 4, 1},
      {"nothing", u"", 0, 0},
      {"two sentences", u"It rains. We stay in.", 7, 2},
      {"runs of blanks and tabs count for nothing", u"one \t  two", 2, 1},
      {"a line end ends a sentence", u"one\r\ntwo", 2, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(M().CountWords(c.text), c.words) << c.why;
    EXPECT_EQ(M().CountSentences(c.text), c.sentences) << c.why;
  }
}

// Records the progress calls so that a test can compare them as one list; the defaulted equality
// of Report is what makes the vectors comparable.
class RecordingReading : public ReadingProgress {
 public:
  struct Report {
    std::u16string text;
    std::int64_t position, maximum;
    int errors;
    bool operator==(const Report&) const = default;
  };
  std::vector<Report> reports;
  bool SetProgress(std::u16string_view t, std::int64_t position, std::int64_t maximum, int errors) override {
    // The name is copied into a string, because the view need not stay valid after the call.
    reports.push_back({std::u16string(t), position, maximum, errors});
    return true;
  }
};

TEST_F(IndexWizardTest, ReadingReportsEachTextAndDumpsTheSampleIntoEtc) {
  const fs::path root = MakeCorpus();
  Write(root / "texts" / "a.xml", "<text><p>a b c.</p></text>");
  Write(root / "texts" / "b.xml", "<text><p>broken</text>");
  M().GenerateFileList(u"*.xml");
  RecordingReading page;
  const fs::path cwd = fs::current_path();
  // The working directory may already hold a dump.txt from elsewhere, so the test compares before
  // and after instead of demanding that there is none.
  const bool hadDump = fs::exists(cwd / "dump.txt");
  M().ReadTexts(&page);
  using R = RecordingReading::Report;
  // The position is the number of texts already finished, so a text is reported before it is read.
  // The last report has no name, position equal to maximum and the error total: b.xml's unclosed p
  // gives 1 without stopping the run.
  EXPECT_EQ(page.reports, (std::vector<R>{{u"a.xml", 0, 2, 0}, {u"b.xml", 1, 2, 0}, {u"", 2, 2, 1}}));
  const std::u16string& sample = M().header().textSample;
  ASSERT_FALSE(sample.empty());
  std::string expected;
  // The dump is expected as UTF-16 with the low byte first and no mark in front, whatever the byte
  // order of the machine.
  for (char16_t c : sample) {
    expected.push_back(static_cast<char>(c & 0xFF));
    expected.push_back(static_cast<char>(c >> 8));
  }
  EXPECT_EQ(Read(root / "etc" / "dump.txt"), expected);
  EXPECT_EQ(fs::exists(cwd / "dump.txt"), hadDump) << "nothing goes to the working directory";
  EXPECT_FALSE(Read(root / "etc" / "parselog.txt").empty()) << "the broken text's error";
  // The stored count is the one CountWords gives for the same sample, so the word page's scores
  // rest on that sample and not on the whole corpus.
  EXPECT_EQ(M().wordCount, M().CountWords(sample));
  EXPECT_GE(M().sentenceCount, 1);
}

// ---------------------------------------------------------- proposals

// A header whose statistics the test sets: elements with spans, sample
// occurrences and attributes with match counts.
class ProposalTest : public IndexWizardTest {
 protected:
  void SetUp() override {
    // The base builds the model first. The skeleton is loaded next, since the tests write into its
    // header, and the labels come after it.
    IndexWizardTest::SetUp();
    MakeCorpus();
    M().header().LoadSkeleton();
    M().header().EnsureDefaultLabels();
  }
  // The returned reference points into the elements vector, so the next Add may invalidate it.
  _eltspec& Add(const char16_t* name, int occurs, std::int64_t span, std::int64_t sample,
                std::vector<std::pair<std::u16string, int>> attributes = {}) {
    auto u = std::make_unique<_dtagusage>();
    u->name = name;
    u->occurrences = occurs;
    u->charactersInside = span;
    u->earlyOccurrences = sample;
    _eltspec e;
    e.name = name;
    e.occurs = occurs;
    // The element only points to its usage record; usages_ owns it. The records sit on the heap,
    // so the pointers hold when usages_ grows, and TearDown releases the model before usages_ is
    // destroyed.
    e.usage = u.get();
    for (auto& [a, matches] : attributes) {
      corpus_model::_attspec att;
      att.name = a;
      // The number of matches for an attribute travels in this field; GetKeyCandidates weighs it
      // against the element's occurrences.
      att.reserved = matches;
      e.attributes.push_back(att);
    }
    usages_.push_back(std::move(u));
    M().header().elements.push_back(std::move(e));
    return M().header().elements.back();
  }
  static std::vector<std::u16string> Names(const ElementCandidates& c) {
    std::vector<std::u16string> out;
    for (const CandidateRow& r : c.rows) out.push_back(r.name);
    return out;
  }
  std::vector<std::unique_ptr<_dtagusage>> usages_;
};

TEST_F(ProposalTest, CandidatesNeedHalfTheSpanAndMoreThanOneOccurrence) {
  // Integer division puts the limit at 50: body with 50 is in and div with 49 is out. root has the
  // longest span but occurs once, so it is out too.
  M().header().scannedCharacterTotal = 101;  // half is 50
  Add(u"body", 3, 50, 3);
  Add(u"div", 2, 49, 2);
  Add(u"root", 1, 101, 1);
  Add(u"p", 6, 60, 6);
  Add(u"q", 6, 60, 6);
  const ElementCandidates text = M().GetElementCandidates(IndexWizardModel::kTextPageId);
  EXPECT_EQ(Names(text), (std::vector<std::u16string>{u"p", u"q", u"body"}))
      << "longest span first, the tie by fewer occurrences, then header order";
  EXPECT_EQ(text.defaultElement, u"p");
  EXPECT_EQ(text.rows[0].description, u"span=101 span(p)=60");

  // The bibliography: a span and as many occurrences as texts, or one fewer.
  M().SetReference(0, u"", u"", true);  // texts are files: three of them
  for (const char* f : {"t1.xml", "t2.xml", "t3.xml"}) Write(dir_ / "corpora/demo/texts" / f, "<t/>");
  M().GenerateFileList(u"*.xml");
  EXPECT_EQ(M().GetTextCount(), 3);
  Add(u"none", 3, 0, 0);
  Add(u"many", 4, 5, 0);
  Add(u"fewer", 2, 5, 0);
  // With three texts, 3 or 2 occurrences qualify. body, div and fewer pass; many has 4, p and q
  // have 6 and root has 1, and none fails for its empty span.
  EXPECT_EQ(Names(M().GetElementCandidates(IndexWizardModel::kBibliographyPageId)),
            (std::vector<std::u16string>{u"body", u"div", u"fewer"}));
}

TEST_F(ProposalTest, UnitAndWordScoresAndTheUnicodeRulesDefault) {
  M().header().scannedCharacterTotal = 100;
  M().sentenceCount = 10;
  M().wordCount = 100;
  Add(u"p", 4, 90, 4);
  Add(u"s", 12, 90, 11);
  Add(u"w", 40, 90, 40);
  const ElementCandidates units = M().GetElementCandidates(IndexWizardModel::kUnitPageId);
  // The score is the distance between the sentence count and the occurrences in the sample: s
  // gives |10 - 11| = 1, p gives 6 and w gives 30, and the smallest comes first. The sample figure
  // 11 is used for s, not its 12 occurrences overall.
  EXPECT_EQ(Names(units), (std::vector<std::u16string>{u"s", u"p", u"w"}));
  EXPECT_EQ(units.rows[0].description, u"ns=10 n(s)=11");
  EXPECT_EQ(units.defaultElement, u"s");
  // The best word score, 60, is not below half the word count (50): no
  // default, so the page starts with the Unicode rules.
  const ElementCandidates words = M().GetElementCandidates(IndexWizardModel::kWordPageId);
  // The same distance is taken against the word count: |100 - 40| = 60 for w, against 89 for s and
  // 96 for p.
  EXPECT_EQ(words.rows[0].name, u"w");
  EXPECT_EQ(words.rows[0].description, u"nw=100 n(w)=40");
  EXPECT_TRUE(words.defaultElement.empty());
  M().wordCount = 79;  // score 39, half the count 39: not below
  EXPECT_TRUE(M().GetElementCandidates(IndexWizardModel::kWordPageId).defaultElement.empty());
  M().wordCount = 78;  // score 38 < 39
  EXPECT_EQ(M().GetElementCandidates(IndexWizardModel::kWordPageId).defaultElement, u"w");
}

TEST_F(ProposalTest, TeiDefaultsAndTheOneTextCorpus) {
  M().tei = 1;
  M().header().scannedCharacterTotal = 100;
  M().sentenceCount = 5;
  M().wordCount = 50;
  Add(u"TEI.2", 2, 100, 2, {{u"id", 0}, {u"lang", 0}});
  Add(u"s", 5, 90, 5, {{u"id", 0}});
  Add(u"titleStmt", 2, 60, 2);
  Add(u"w", 50, 80, 50);
  const ElementCandidates text = M().GetElementCandidates(IndexWizardModel::kTextPageId);
  // With the TEI flag set, well-known TEI names are preferred as defaults and their rows are
  // marked ";TEI". TEI.2 gets no default attribute although it has an id, while the unit element s
  // does.
  EXPECT_EQ(text.defaultElement, u"TEI.2");
  EXPECT_TRUE(text.defaultAttribute.empty());
  EXPECT_EQ(text.rows[0].description, u"span=100 span(TEI.2)=100;TEI");
  const ElementCandidates unit = M().GetElementCandidates(IndexWizardModel::kUnitPageId);
  EXPECT_EQ(unit.defaultElement, u"s");
  EXPECT_EQ(unit.defaultAttribute, u"id");
  const ElementCandidates word = M().GetElementCandidates(IndexWizardModel::kWordPageId);
  EXPECT_EQ(word.defaultElement, u"w");
  EXPECT_NE(word.rows[0].description.find(u";TEI"), std::u16string::npos);
  // The texts are now the TEI.2 elements. titleStmt occurs as often as they do and becomes the
  // default, although TEI.2 itself has the same number.
  M().SetReference(0, u"TEI.2", u"id", false);
  EXPECT_EQ(M().GetElementCandidates(IndexWizardModel::kBibliographyPageId).defaultElement, u"titleStmt");
  // Auto-number is added after the element's own attributes. For an element the header does not
  // know, the list stays empty instead of offering Auto-number alone.
  EXPECT_EQ(M().GetAttributeChoices(u"TEI.2"), (std::vector<std::u16string>{u"id", u"lang", u"Auto-number"}));
  EXPECT_TRUE(M().GetAttributeChoices(u"nothing").empty());

  // One text: its root occurs once and is never proposed.
  M().header().elements.clear();
  Add(u"text", 1, 100, 1);
  EXPECT_TRUE(M().GetElementCandidates(IndexWizardModel::kTextPageId).rows.empty());
}

TEST_F(ProposalTest, ReferencesAreWrittenToTheHeader) {
  corpus_model::CTarvHeader& h = M().header();
  Add(u"text", 2, 10, 2);
  Add(u"s", 4, 10, 4, {{u"id", 0}});
  Add(u"p", 4, 10, 4, {{u"n", 0}});
  h.WriteElementSpec();
  M().SetReference(0, u"text", u"Auto-number", false);
  M().SetReference(1, u"s", u"id", false);
  // Reading the section back makes the checks below apply to what SetReference wrote into the
  // header, not to values left in memory. The same step is needed after each later change.
  h.ReadRefSpec();
  ASSERT_GE(h.references.size(), 2u);
  EXPECT_TRUE(h.references[0].countSource) << "Auto-number is count()";
  EXPECT_EQ(h.references[0].elements, (std::vector<std::u16string>{u"text"}));
  EXPECT_FALSE(h.references[1].countSource);
  EXPECT_EQ(h.references[1].attribute, u"id");
  M().SetReference(1, u"", u"", true);
  h.ReadRefSpec();
  EXPECT_TRUE(h.references[1].pseudoSource);
  EXPECT_EQ(h.references[1].pseudoKind, corpus_model::kPseudoLineNo) << "units by line number";
  // This takes back the line-number setting: a unit is now a p with its n attribute, the form in
  // which ConvertTexts writes each line.
  M().SetPlainTextUnits();
  h.ReadRefSpec();
  EXPECT_EQ(h.references[1].elements, (std::vector<std::u16string>{u"p"}));
  EXPECT_EQ(h.references[1].attribute, u"n");
  EXPECT_FALSE(h.references[1].pseudoSource);
}

TEST_F(ProposalTest, KeysAreProposedFromTheWordElementsAttributes) {
  Add(u"w", 9, 90, 9, {{u"lemma", 5}, {u"pos", 0}, {u"n", 4}});
  EXPECT_TRUE(M().GetKeyCandidates().empty()) << "no word elements, no rows";
  M().SetWordElements({u"w"});
  const std::vector<KeyRow> rows = M().GetKeyCandidates();
  // One row for each attribute of w, in the order of the header.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].type, u"headword") << "5 is more than half of 9";
  EXPECT_EQ(rows[0].wiz, u"lt(5,9)");
  EXPECT_EQ(rows[1].type, u"poscode");
  EXPECT_EQ(rows[2].type, u"poscode") << "4 is not more than 9 / 2 = 4";
  // The user's choice is modelled by changing the row's type: "omit" leaves n without a key, so
  // the form key and two others remain out of three rows.
  std::vector<KeyRow> chosen = rows;
  chosen[2].type = u"omit";
  M().SetAdditionalKeys(chosen);
  corpus_model::CTarvHeader& h = M().header();
  h.ReadKeySpec();
  EXPECT_EQ(h.wordElements, (std::vector<std::u16string>{u"w"}));
  ASSERT_EQ(h.keys.size(), 3u) << "the form key, the headword key and the pos-code key";
  EXPECT_EQ(h.keys[1].ident, u"lemma");
  EXPECT_EQ(h.keys[1].defaultFromForm, 1);
  EXPECT_EQ(h.keys[2].ident, u"pos");
  EXPECT_EQ(h.keys[2].defaultFromForm, 0);
  EXPECT_EQ(h.keys[2].defaultValue, u"???");
  EXPECT_EQ(h.keys[2].elements, (std::vector<std::u16string>{u"w"}));
}

// ------------------------------------------------- names and language

TEST(IndexWizardNameTest, TheCorpusNameIsOneSafeComponent) {
  struct Case {
    std::u16string name;
    bool safe;
  };
  // The name becomes a folder name, so separators, characters reserved on Windows, control
  // characters, the two dot names and blanks at either end are refused. Letters outside ASCII and
  // blanks inside are accepted; 201 characters are too many.
  const Case cases[] = {
      {u"demo", true},      {u"Ádám korpusz 2", true}, {u"", false},        {u"..", false},
      {u".", false},        {u"a/b", false},           {u"a\\b", false},    {u"c:x", false},
      {u"what?", false},    {u" lead", false},         {u"trail ", false},  {u"tab\tin", false},
      {u"<x>", false},      {u"x|y", false},           {u"a\"b", false},    {std::u16string(201, u'x'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IndexWizardModel::IsSafeCorpusName(c.name), c.safe) << S(c.name);
}

TEST_F(IndexWizardTest, TheLanguageBecomesTheDefaultOnce) {
  MakeCorpus();
  M().header().LoadSkeleton();
  M().SetLanguage(u"en");
  // The second call is the point of the test: going back to the page and choosing the same
  // language again must not add a second entry.
  M().SetLanguage(u"en");
  M().header().ReadLanguages();
  ASSERT_EQ(M().header().languages.size(), 1u);
  ASSERT_NE(M().header().DefaultLanguage(), nullptr);
  EXPECT_EQ(M().header().DefaultLanguage()->locale, "en");
  EXPECT_EQ(M().languageId, u"en");
}

// ------------------------------------------------- the whole XML route

class Monitor : public nuvro::CNuvroIBootMonitor {
 public:
  void report(const char16_t* m) override { messages += S(m); }
  std::string messages;
};

// Keeps only position and maximum of each call; the text is not recorded.
class RecordingBibliography : public BibliographyPage {
 public:
  std::vector<std::pair<std::int64_t, std::int64_t>> reports;
  bool SetProgress(std::u16string_view, std::int64_t position, std::int64_t maximum) override {
    reports.emplace_back(position, maximum);
    return true;
  }
};

class RouteTest : public IndexWizardTest {
 protected:
  // Saves, indexes with the real indexer and counts the hits of a phrase
  // through the object API.
  int IndexAndCount(const fs::path& root, std::u16string_view phrase) {
    // The indexer works on the files that SaveAll writes, so saving has to come before RunIndexer,
    // and the server is opened only after that, on the finished index.
    project_->setIndexerPath(Bin("nuvra-indexer"));
    M().SaveAll();
    for (const char* f : {"demo.nvcorpus", "corpus_parameters.xml", "etc/file_index.xml", "corpushdr.xml"})
      EXPECT_TRUE(fs::exists(root / f)) << f;
    EXPECT_EQ(M().RunIndexer(), u"Indexer terminated with code 0 (OK)");
    Monitor monitor;
    // The parameter block holds bare character pointers, so the strings behind them need names;
    // with temporaries the pointers would dangle before getServer is called.
    const std::string params = (root / "corpus_parameters.xml").string();
    const std::string temp = dir_.string(), program = Bin("");
    const nuvro::CNuvroIParameters p{params.c_str(), &monitor, nullptr, temp.c_str(), program.c_str()};
    std::unique_ptr<nuvro::CNuvroInterface> server(nuvro::CNuvroImplementation::getServer(&p));
    EXPECT_NE(server, nullptr) << monitor.messages;
    // The ASSERT macros need a void function, so the helper returns -1, which fails the callers'
    // comparisons as well.
    if (server == nullptr) return -1;
    const std::u16string cql = u"<cql><phrase>" + std::u16string(phrase) + u"</phrase></cql>";
    // hits is declared after the server and so is released before it.
    std::unique_ptr<nuvro::CNuvroISolution> hits(server->solve(cql.c_str()));
    return hits == nullptr ? -1 : hits->getCount();
  }
  // This member hides the free function of the same name within the class, which is why the route
  // tests write kettrel::Read for files. An ASSERT failing here leaves only this helper, not the
  // calling test.
  void Read(const fs::path& root) {
    RecordingReading page;
    M().ReadTexts(&page);
    ASSERT_FALSE(page.reports.empty());
    // The last report carries the error total, so zero means that every text parsed; the log is
    // read only when the check fails.
    EXPECT_EQ(page.reports.back().errors, 0) << kettrel::Read(root / "etc" / "parselog.txt");
  }
};

TEST_F(RouteTest, TheXmlRouteEndsInAnIndexThatAnswers) {
  const fs::path from = dir_ / "mytexts";
  // The test works on a copy, so the sample corpus in the source tree stays as it is. Without the
  // drafts folder six texts remain, hence the 7 from GenerateFileList below.
  fs::copy(fs::path(MF_SOURCE_DIR) / "samples/demo/texts", from, fs::copy_options::recursive);
  fs::remove_all(from / "drafts");
  const fs::path root = MakeCorpus();
  ASSERT_TRUE(M().SurveyTextDirectory(U(from)));
  EXPECT_EQ(M().detectedFormat, kFormatXml);
  M().textLocation = U(from);
  ASSERT_TRUE(M().CopyTexts());
  EXPECT_EQ(M().GenerateFileList(u"*.xml"), 7);
  // Reading has to come before the proposals, as the candidates and keys are worked out from the
  // element statistics it collects.
  Read(root);
  M().SetLanguage(u"en");
  M().SetReference(0, u"", u"", true);
  ASSERT_FALSE(M().GetElementCandidates(IndexWizardModel::kUnitPageId).rows.empty());
  M().SetReference(1, u"s", u"Auto-number", false);
  // The key rows come from the attributes of the chosen word elements, so this must precede
  // GetKeyCandidates.
  M().SetWordElements({u"w"});
  const std::vector<KeyRow> keys = M().GetKeyCandidates();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].attribute, u"pos");
  EXPECT_EQ(keys[1].attribute, u"lemma");
  M().SetAdditionalKeys(keys);

  // The bibliography of each text's front matter, and the client's sheet
  // for it from beside the program; a sheet the corpus has is kept.
  RecordingBibliography bib;
  M().SetProgramDirectory(fs::path(MF_BINARY_DIR) / "bin");
  M().BuildBibliography(u"front", &bib);
  ASSERT_FALSE(bib.reports.empty());
  // Six texts, so the last report stands at 6 of 6.
  EXPECT_EQ(bib.reports.back(), (std::pair<std::int64_t, std::int64_t>{6, 6}));
  const std::string bytes = kettrel::Read(root / "bib.xml");
  ASSERT_GE(bytes.size(), 2u);
  std::u16string text;
  // bib.xml is UTF-16 with the low byte first; the loop starts at 2 to pass over the mark. The
  // unsigned casts matter, since a negative char would spread its sign bits into the high byte.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8));
  std::size_t entries = 0;
  // Counts the opening tags, moving one character on after each hit; one front element per text is
  // expected.
  for (std::size_t at = text.find(u"<front>"); at != std::u16string::npos; at = text.find(u"<front>", at + 1)) ++entries;
  EXPECT_EQ(entries, 6u) << S(text);
  EXPECT_EQ(kettrel::Read(root / "Usr" / "bib.tvy"), kettrel::Read(fs::path(MF_BINARY_DIR) / "bin" / "bibtei.tvy"));
  // Puts a sheet of the corpus's own in place, so the second build would show if it copied the
  // program's sheet over it.
  Write(root / "Usr" / "bib.tvy", "mine");
  M().BuildBibliography(u"front", &bib);
  EXPECT_EQ(kettrel::Read(root / "Usr" / "bib.tvy"), "mine");
  EXPECT_GT(IndexAndCount(root, u"the"), 10);
}

TEST_F(RouteTest, ThePlainTextRouteGivesLinesAsParagraphs) {
  const fs::path from = dir_ / "plain";
  // The byte E9 is é in ISO-8859-1 but is not valid UTF-8 before a blank, so this text depends on
  // the right converter being used.
  Write(from / "one.txt", "The harbour at dawn\nCaf\xE9 and bread\n");
  Write(from / "two.txt", "The second text\n");
  const fs::path root = MakeCorpus(kFormatPlain);
  ASSERT_TRUE(M().SurveyTextDirectory(U(from)));
  EXPECT_EQ(M().detectedFormat, kFormatPlain);
  M().textLocation = U(from);
  ASSERT_TRUE(M().CopyTexts());
  EXPECT_EQ(M().GenerateSourceList(), 3);
  std::string converter;
  EXPECT_FALSE(M().DetectSignature(converter));
  // The sample is taken from the first file of the list, one.txt, and shown whole because it is
  // far shorter than the sample size.
  EXPECT_EQ(M().ConvertSample("ISO-8859-1"), u"The harbour at dawn\nCaf\u00E9 and bread\n");
  EXPECT_EQ(M().ConvertTexts("ISO-8859-1"), 2);
  const std::string one = kettrel::Read(root / "texts" / "one.xml");
  // Caf\xE9 has become the UTF-8 bytes C3 A9. The second line carries n="1", so the lines are
  // numbered from 0.
  EXPECT_NE(one.find("<p n=\"1\">Caf\xC3\xA9 and bread"), std::string::npos) << one;
  Read(root);
  M().SetLanguage(u"en");
  // Has to match the p and n markup just checked, as it makes those paragraphs the units of the
  // index.
  M().SetPlainTextUnits();
  EXPECT_EQ(IndexAndCount(root, u"dawn"), 1);
}

TEST_F(RouteTest, TheSgmlRouteConvertsThroughOsx) {
  const fs::path from = dir_ / "sgml";
  // The DTD lets the end tag of p be left out, so the second p in a.sgm closes the first. The XML
  // needs those tags written out, which the conversion has to supply.
  Write(from / "doc.dtd", "<!ELEMENT doc - - (p+)>\n<!ELEMENT p - O (#PCDATA)>\n");
  Write(from / "a.sgm", "<!DOCTYPE doc SYSTEM \"doc.dtd\">\n<doc><p>The first text<p>and the second</doc>\n");
  Write(from / "b.sgm", "<!DOCTYPE doc SYSTEM \"doc.dtd\">\n<doc><p>The other one</doc>\n");
  const fs::path root = MakeCorpus(kFormatSgml);
  ASSERT_TRUE(M().SurveyTextDirectory(U(from)));
  // Two of the three files are SGML, which is more than half.
  EXPECT_EQ(M().detectedFormat, kFormatSgml);
  M().textLocation = U(from);
  ASSERT_TRUE(M().CopyTexts());
  // The DTD is copied and listed with the two texts, so 3 files give 4. The documents name it by a
  // relative path and therefore need it beside them.
  EXPECT_EQ(M().GenerateSourceList(), 4);
  EXPECT_EQ(M().ConvertSgmlTexts(), 2) << kettrel::Read(root / "source" / "err.txt");
  // Converting leaves the list describing the new XML texts: two of them, counted as 3.
  EXPECT_EQ(M().fileList().GetCount(), 3) << "the DTD is no text";
  Read(root);
  M().SetLanguage(u"en");
  // This route sets neither unit nor word elements, so the index is built with what the header has
  // by default.
  EXPECT_EQ(IndexAndCount(root, u"other"), 1);
}

}  // namespace
}  // namespace kettrel
