// setup_tool/tests/project_test.cpp
//
// The set-up tool's model on a copy of the sample corpus: opening, the
// enabling rules, the close sequence, the indexer launch through a stub
// and through the real nuvra-indexer, the corpus description file and
// the header view.
#include "setup_tool/model/project.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "corpus_model/host_services.h"
#include "corpus_model/nvcorpus_format.h"
#include "platform/file.h"
#include "platform/locale.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "setup_tool/model/command_table.h"
#include "setup_tool/tests/support/test_ui.h"

namespace kettrel {
namespace {

namespace fs = std::filesystem;
using corpus_model::CTarvParameters;

std::string Bin(const char* program) { return std::string(MF_BINARY_DIR) + "/bin/" + program; }

// Each test has its own scratch folder, host and user interface. The usual order is Make, then
// CopyDemo, then OpenProject; questions, messages and reports are then read from host_ and ui_,
// where they are recorded instead of shown.
class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::pinDefaultLocale();
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its folder.
    ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "kettrel-project-", dir_).isOk());
  }
  void TearDown() override {
    // The project goes before the folder, so that whatever it does on destruction still finds its
    // files. The error_code form of remove_all does not throw during teardown.
    project_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // A copy of samples/demo in a folder of that name under the scratch
  // folder; returns its parameter file.
  std::u16string CopyDemo(const std::string& folder = "demo") {
    const fs::path root = dir_ / folder;
    // Only the parents are created, because the recursive copy makes the last folder itself. This
    // also lets a caller pass a name of several levels.
    fs::create_directories(root.parent_path());
    fs::copy(fs::path(MF_SOURCE_DIR) / "samples" / "demo", root, fs::copy_options::recursive);
    return platform::pathText(root / "corpus_parameters.xml");
  }
  Project& Make() {
    // The stub, the fixed amount of memory and the fixed host name are set before Start, so
    // results do not depend on the machine. The reference returned is valid until project_ is
    // reset or Make is called again.
    project_ = std::make_unique<Project>(host_, ui_, gui::SettingsLocation::InDirectory(dir_ / "settings"));
    project_->setIndexerPath(Bin("kettrel_stub_indexer"));
    project_->setAvailableMemory([] { return 3000000000ull; });
    project_->setHostName([] { return std::u16string(u"corpus-host"); });
    project_->Start();
    return *project_;
  }
  std::vector<std::u16string> Logged(std::u16string_view category) const { return host_.messagesIn(category); }
  // Runs the indexer command with the stub's answer; returns its arguments.
  std::vector<std::string> RunWithStub(const std::string& exit) {
    // The stub writes its arguments to the file named by one variable, one per line, and exits
    // with the code given in the other. Both are unset after the run so that they do not leak into
    // a later one.
    const fs::path record = dir_ / "args.txt";
    ::setenv("KETTREL_STUB_RECORD", record.c_str(), 1);
    ::setenv("KETTREL_STUB_EXIT", exit.c_str(), 1);
    project_->RunIndexerCommand();
    ::unsetenv("KETTREL_STUB_RECORD");
    ::unsetenv("KETTREL_STUB_EXIT");
    std::vector<std::string> got;
    // If no process was started there is no record file, the stream fails to open and the result
    // is empty. A test relies on this to show that nothing ran.
    std::ifstream in(record, std::ios::binary);
    for (std::string line; std::getline(in, line);) got.push_back(line);
    // Removed so that a second run in the same test cannot pick up the arguments of the first.
    fs::remove(record);
    return got;
  }
  static std::string Read(const std::u16string& path) {
    std::string bytes;
    // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns void.
    EXPECT_TRUE(platform::readWholeFile(platform::fsPath(path), bytes).isOk()) << platform::utf16ToUtf8(path);
    return bytes;
  }

  // project_ is declared last and so destroyed first, since it is built on the host and interface
  // objects above it.
  fs::path dir_;
  corpus_model::RecordingHostServices host_;
  TestUi ui_;
  std::unique_ptr<Project> project_;
};

TEST_F(ProjectTest, OpeningTheSampleLoadsItsHeader) {
  Project& p = Make();
  EXPECT_EQ(Logged(u"load"), std::vector<std::u16string>{u"Nuvra Indexer Tools v 1.0"});
  for (Rule r : {Rule::kHeader, Rule::kTexts, Rule::kModified, Rule::kIndex})
    EXPECT_FALSE(p.RuleHolds(r)) << "nothing open: rule " << static_cast<int>(r);
  const std::u16string path = CopyDemo();
  ASSERT_TRUE(p.OpenProject(path));
  EXPECT_EQ(Logged(u"read").back(), u"Found TEI Header");
  EXPECT_EQ(ui_.title, u"Nuvra Indexer Tools - Demo");
  EXPECT_TRUE(p.RuleHolds(Rule::kHeader));
  EXPECT_TRUE(p.RuleHolds(Rule::kTexts));
  EXPECT_TRUE(p.RuleHolds(Rule::kTextPath));
  EXPECT_FALSE(p.RuleHolds(Rule::kModified));
  EXPECT_FALSE(p.RuleHolds(Rule::kIndex)) << "not indexed yet";
  EXPECT_TRUE(p.RuleHolds(Rule::kAlways));
  EXPECT_EQ(p.settings().recentFiles, std::vector<std::string>{platform::utf16ToUtf8(path)});
  p.Touch();
  EXPECT_TRUE(p.RuleHolds(Rule::kModified));

  // Tried while a changed project is open: a path that does not exist makes OpenProject return
  // false, and the open project's title stays.
  EXPECT_FALSE(p.OpenProject(platform::pathText(dir_ / "missing" / "corpus_parameters.xml")));
  EXPECT_EQ(ui_.title, u"Nuvra Indexer Tools - Demo") << "a failed open changes nothing";
}

TEST_F(ProjectTest, EveryCommandHasOneEntryAndARule) {
  std::set<int> seen;
  // insert reports false in second when the id is already in the set, so a command listed twice
  // fails here with its number.
  for (const Command& c : Commands()) EXPECT_TRUE(seen.insert(static_cast<int>(c.id)).second) << int(c.id);
  EXPECT_EQ(FindCommand(Cmd::kViewHeader)->rule, Rule::kHeader);
  EXPECT_EQ(FindCommand(Cmd::kLemmaSchemes)->rule, Rule::kAlways) << "stays enabled without a header";
  EXPECT_EQ(FindCommand(Cmd::kRunIndexer)->rule, Rule::kTexts);
  EXPECT_EQ(FindCommand(Cmd::kTestIndex)->rule, Rule::kIndex);
  EXPECT_EQ(FindCommand(Cmd::kNvcorpusFile)->rule, Rule::kTextPath);
  EXPECT_EQ(FindCommand(Cmd::kFileSave)->rule, Rule::kModified);
  EXPECT_EQ(FindCommand(Cmd::kCopyLog)->shortcut, u"Ctrl+C");
}

TEST_F(ProjectTest, NewThenExitRunsTheStatusCheck) {
  Project& p = Make();
  EXPECT_TRUE(p.CanClose()) << "no project: nothing to check";
  EXPECT_TRUE(ui_.reports.empty());
  p.NewProject();
  EXPECT_EQ(Logged(u"new"), std::vector<std::u16string>{u"New corpus"});
  EXPECT_EQ(ui_.title, u"Nuvra Indexer Tools");
  ui_.reportAnswer = false;
  EXPECT_FALSE(p.CanClose()) << "Cancel keeps the program";
  ASSERT_EQ(ui_.reports.size(), 1u);
  // rfind with position 0 is a test for a prefix. The start of the report is fixed, and more
  // remarks may follow it.
  EXPECT_EQ(ui_.reports[0].rfind(u"0 texts\r\nThere are no texts in the corpus\r\n", 0), 0u) << "report";
  ui_.reportAnswer = true;
  EXPECT_TRUE(p.CanClose());
}

TEST_F(ProjectTest, SaveIsAskedOnlyForAChange) {
  Project& p = Make();
  ASSERT_TRUE(p.OpenProject(CopyDemo()));
  // Called first without a change, where it must neither ask nor save; after Touch the same call
  // asks once, and Yes both saves and clears the modified state.
  p.SaveModified();
  EXPECT_TRUE(host_.questions.empty());
  p.Touch();
  host_.answerYes = true;
  p.SaveModified();
  EXPECT_EQ(host_.questions, std::vector<std::u16string>{u"Save changes?"});
  EXPECT_FALSE(p.IsModified()) << "Yes saved";
}

TEST_F(ProjectTest, MakeHeaderAsksOnlyWithAHeaderLoaded) {
  Project& p = Make();
  p.NewProject();
  p.MakeHeader();
  EXPECT_TRUE(host_.questions.empty()) << "no header: no question";
  ASSERT_TRUE(p.OpenProject(CopyDemo()));
  // No answer is set for this question, and the recording host then counts as having said No, so
  // the project stays unmodified.
  p.MakeHeader();
  EXPECT_EQ(host_.questions.size(), 1u);
  EXPECT_EQ(host_.questions[0].rfind(u"This will delete the header and make a new one.", 0), 0u);
  EXPECT_FALSE(p.IsModified()) << "No keeps the header";
}

TEST_F(ProjectTest, TheIndexerGetsItsArgumentsWhateverThePath) {
  Project& p = Make();
  // Spaces, quotation marks and letters outside ASCII would each break a command line put together
  // as one string. The expected list below has the path as a single argument, byte for byte in
  // UTF-8.
  const std::u16string path = CopyDemo("my \"quoted\" Ünnepi kötet/demo 2");
  ASSERT_TRUE(p.OpenProject(path));
  // Marks the parameters as changed, so that the later check on IsModified shows that the run
  // saved them before starting the indexer.
  p.parameters().SetModified(true);
  EXPECT_EQ(RunWithStub("6"),
            (std::vector<std::string>{"-m", "-l", "53500000", "-p", platform::utf16ToUtf8(path)}));
  EXPECT_EQ(Logged(u"indexer"), (std::vector<std::u16string>{
                                    u"Launching indexer", u"Indexer terminated with code 6 (At least one file skipped)"}));
  EXPECT_FALSE(p.IsModified()) << "the project is saved first";
  EXPECT_EQ(ui_.waits, 1);

  p.settings().indexer = {1, 1, 0, 0, 0};
  EXPECT_EQ(RunWithStub("0"), (std::vector<std::string>{"-d", "-f", "-p", platform::utf16ToUtf8(path)}))
      << "all flags but -d -f off, fixed size 0: no -l";

  // Back to the default options, which bring -m again. With 25,000,000 bytes free the -l argument
  // is dropped and a message appears, yet the indexer is still started.
  p.settings().indexer = {};
  p.setAvailableMemory([] { return 25000000ull; });
  EXPECT_EQ(RunWithStub("0"), (std::vector<std::string>{"-m", "-p", platform::utf16ToUtf8(path)}));
  EXPECT_EQ(host_.messages.back().rfind(u"Free memory is very low.", 0), 0u);
}

TEST_F(ProjectTest, AnIndexerThatCannotRunIsReported) {
  Project& p = Make();
  ASSERT_TRUE(p.OpenProject(CopyDemo()));
  // Nothing creates this file, so starting it fails with the system's error 2, whose number and
  // text both appear in the message.
  p.setIndexerPath((dir_ / "no-indexer").string());
  p.RunIndexerCommand();
  EXPECT_EQ(host_.messages.back(), u"Error 2 (No such file or directory) starting index process");
  EXPECT_EQ(Logged(u"indexer").back(), u"Indexer aborted");
}

TEST_F(ProjectTest, ReadOnlyIndexRefusedMeansNoIndexing) {
  Project& p = Make();
  ASSERT_TRUE(p.OpenProject(CopyDemo()));
  const fs::path locked = dir_ / "demo" / "index" / "nvdblocs";
  // The temporary stream is closed at the end of the statement, before the permissions are cut
  // down to owner read. This makes an index file that a run could not overwrite without first
  // asking.
  std::ofstream(locked) << "old";
  fs::permissions(locked, fs::perms::owner_read);
  // The change is there to show the order of steps: the read-only question comes before saving, so
  // a No leaves the project still modified.
  p.Touch();
  host_.answerYes = false;
  EXPECT_TRUE(RunWithStub("0").empty()) << "no process started";
  EXPECT_EQ(Logged(u"indexer").back(), u"No indexing performed");
  EXPECT_TRUE(p.IsModified()) << "nothing saved";
  EXPECT_EQ(host_.questions.back(), u"Some index files are marked readonly. Make writeable?");
}

TEST_F(ProjectTest, CorpusDescriptionFilesReadBackThroughTheClientsReader) {
  Project& p = Make();
  ASSERT_TRUE(p.OpenProject(CopyDemo()));
  const fs::path usr = dir_ / "demo" / "Usr";
  fs::create_directories(usr);
  // The dialog's list is made from file names, so empty files will do. Of these four, notes.txt is
  // dropped for its extension and bib.tvy for its name, and the rest comes back sorted without
  // extension.
  for (const char* f : {"plain.tvy", "bib.tvy", "notes.txt", "fancy.tvy"}) std::ofstream(usr / f) << "";

  // With no onNvcorpus handler set the dialog's values are accepted as shown. They describe a
  // local corpus, so the file has the protocol but no host, port or style sheet.
  p.WriteNvcorpusFile();
  ASSERT_EQ(ui_.nvcorpusShown.size(), 1u);
  const NvcorpusDialogValues& shown = ui_.nvcorpusShown[0];
  EXPECT_EQ(shown.description.name, u"Demo");
  EXPECT_TRUE(shown.description.local);
  EXPECT_EQ(shown.description.port, 7000u);
  EXPECT_EQ(shown.description.protocol, u"nuvra");
  EXPECT_EQ(shown.description.host, u"corpus-host");
  // minta.tvy is the sample corpus's own sheet.
  EXPECT_EQ(shown.styleSheets, (std::vector<std::u16string>{u"fancy", u"minta", u"plain"})) << "bib is left out";
  EXPECT_EQ(Read(platform::pathText(dir_ / "demo" / "Demo.nvcorpus")),
            "<nvcorpus name=\"Demo\">\r\n<protocol>nuvra</protocol>\r\n</nvcorpus>\r\n");

  // The handler plays the user: it edits the values in place and returns true for OK or false for
  // Cancel.
  ui_.onNvcorpus = [](NvcorpusDialogValues& v) {
    v.description.local = false;
    v.description.styleSheet = u"plain";
    v.description.name = u"Tom & Jerry <\"Ünnep\">";
    return true;
  };
  p.WriteNvcorpusFile();
  // A description that is not local goes to a file with "-remote" after the corpus name, so it
  // does not overwrite the local one written before.
  const std::u16string remote = platform::pathText(dir_ / "demo" / "Demo-remote.nvcorpus");
  EXPECT_EQ(Read(remote),
            "<nvcorpus name=\"Tom &amp; Jerry &lt;&quot;\xC3\x9Cnnep&quot;&gt;\" local=\"no\">\r\n"
            "<protocol>nuvra</protocol>\r\n<dns>corpus-host</dns>\r\n<port>7000</port>\r\n<ss>plain</ss>\r\n"
            "</nvcorpus>\r\n")
      << "the edited name changes the content, not the file name";
  // Reading the file back checks that the escaping can be undone: the ampersand, angle brackets,
  // quotation marks and the accented letter must all return as they were typed.
  corpus_model::NvcorpusDocument doc;
  ASSERT_TRUE(doc.Parse(Read(remote), remote));
  const corpus_model::NvcorpusDescription back = doc.Description();
  EXPECT_EQ(back.name, u"Tom & Jerry <\"Ünnep\">");
  EXPECT_FALSE(back.local);
  EXPECT_EQ(back.host, u"corpus-host");
  EXPECT_EQ(back.port, 7000u);
  EXPECT_EQ(back.styleSheet, u"plain");

  ui_.onNvcorpus = [](NvcorpusDialogValues&) { return false; };
  // The local file from the first call is removed, so that its absence afterwards shows that
  // Cancel wrote nothing.
  fs::remove(dir_ / "demo" / "Demo.nvcorpus");
  p.WriteNvcorpusFile();
  EXPECT_FALSE(fs::exists(dir_ / "demo" / "Demo.nvcorpus")) << "Cancel writes nothing";
}

TEST_F(ProjectTest, TheDescriptionFileNameIsOneSafeComponent) {
  Project& p = Make();
  ASSERT_TRUE(p.OpenProject(CopyDemo()));
  struct Case {
    std::u16string name, file;
  };
  // Separators of both kinds and control characters become underscores, one for one: the three
  // slashes of "../../etc/passwd" give ".._.._etc_passwd". Dots inside a longer name stay, but a
  // name that is just ".." turns into "__" and an empty one into "_", so the result is always a
  // file directly in the corpus folder.
  const Case cases[] = {
      {u"../../etc/passwd", u".._.._etc_passwd.nvcorpus"},
      {u"..", u"__.nvcorpus"},
      {u"a\\b\tc", u"a_b_c.nvcorpus"},
      {u"", u"_.nvcorpus"},
      {u"Ünnep", u"Ünnep.nvcorpus"},
  };
  for (const Case& c : cases) {
    p.parameters().SetValue(u"name", c.name);
    EXPECT_EQ(p.NvcorpusFilePath(true), platform::pathText(dir_ / "demo") + u"/" + c.file)
        << platform::utf16ToUtf8(c.name);
  }
}

TEST_F(ProjectTest, TheHeaderViewIsAPrivateTemporaryFile) {
  Project& p = Make();
  ASSERT_TRUE(p.OpenProject(CopyDemo()));
  // Taken before the call, so that the check below looks for a stray temp.xml in the folder the
  // test was running in.
  const fs::path cwd = fs::current_path();
  p.ViewHeader();
  ASSERT_EQ(ui_.opened.size(), 1u);
  const fs::path viewed = platform::fsPath(ui_.opened[0]);
  EXPECT_FALSE(fs::exists(cwd / "temp.xml"));
  // Two levels up is the system's temporary folder, which means that the file lies in a subfolder
  // of its own and not directly among other programs' files.
  EXPECT_EQ(viewed.parent_path().parent_path(), platform::systemTempDirectory());
  EXPECT_NE(Read(ui_.opened[0]).find("teiHeader"), std::string::npos);
  // Destroying the project must delete the viewed file. The reference p is no longer valid after
  // this line, and the second reset in TearDown finds an empty pointer and does nothing.
  project_.reset();
  EXPECT_FALSE(fs::exists(viewed)) << "removed with the project";
}

TEST_F(ProjectTest, TheSampleIndexesWithTheRealIndexer) {
  Project& p = Make();
  const std::u16string path = CopyDemo("sample corpus");
  // Times in the order a finished project has them: texts, header, then
  // the bibliography; the index comes after all of them.
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
  // The copy leaves times that depend on the order of copying, so every file is set to one hour
  // ago and bib.xml then to a minute later. The index written by the run below is newer than both.
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "sample corpus"))
    if (e.is_regular_file()) fs::last_write_time(e.path(), base);
  fs::last_write_time(dir_ / "sample corpus" / "bib.xml", base + std::chrono::minutes(1));
  ASSERT_TRUE(p.OpenProject(path));
  // Replaces the stub that Make has set, so this run goes through the real program and its exit
  // code.
  p.setIndexerPath(Bin("nuvra-indexer"));
  // The fixture's 3 GB of free memory would hand the indexer a location
  // buffer of 1.5 GB, which the kernel kills on a loaded machine.
  p.setAvailableMemory([] { return 256ull << 20; });
  p.RunIndexerCommand();
  EXPECT_EQ(Logged(u"indexer").back(), u"Indexer terminated with code 0 (OK)");
  // The rule failed for the freshly copied sample in the opening test; it holds now because the
  // run has produced an index.
  EXPECT_TRUE(p.RuleHolds(Rule::kIndex));
  // The sample keeps one disabled draft: the only remark left.
  EXPECT_TRUE(p.CheckStatus(false));
  // Remarks are shown in one report even though CheckStatus returns true. The text starts with the
  // number of texts and adds a line ending in CR LF for each remark.
  ASSERT_EQ(ui_.reports.size(), 1u);
  EXPECT_EQ(ui_.reports[0], u"7 texts\r\nThere are disabled files; either correct them or remove them\r\n");
}

}  // namespace
}  // namespace kettrel
