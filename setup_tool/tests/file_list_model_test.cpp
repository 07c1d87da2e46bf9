// setup_tool/tests/file_list_model_test.cpp
//
// The file list dialog's entries without a display: Generate over a real
// folder, Add inside and outside the text root and twice, the moves of a
// multiple selection, Sort, the source mode and the flags handed back.
#include "setup_tool/model/file_list_model.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "corpus_model/host_services.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/system.h"

namespace kettrel {
namespace {

namespace fs = std::filesystem;
using corpus_model::FileListDialogValues;
using Entries = FileListDialogValues::Entries;

// Holds the values a model is built from, all set to paths under a fresh temporary folder. Each
// test fills in its lists and builds its own model. Files exist only where a test calls Put.
class FileListModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "kettrel-filelist-", dir_).isOk());
    values_.textRoot = platform::pathText(dir_ / "corp" / "texts");  // no closing separator: the model adds it
    // Given with its closing separator, unlike the text root. Both have to come out of Root() with
    // exactly one.
    values_.sourceRoot = platform::pathText(dir_ / "corp" / "source") + u"/";
    values_.headerPath = platform::pathText(dir_ / "corp" / "texts" / "corpushdr.xml");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void Put(const std::string& relative) {
    fs::create_directories((dir_ / relative).parent_path());
    ASSERT_TRUE(platform::replaceFileContents(dir_ / relative, "<t/>").isOk());
  }
  std::u16string At(const std::string& relative) const { return platform::pathText(dir_ / relative); }
  // Builds the expected entries with every flag enabled, the state in which Generate and Add enter
  // a file.
  static Entries Named(std::initializer_list<const char16_t*> names) {
    Entries out;
    for (const char16_t* n : names) out.emplace_back(n, true);
    return out;
  }

  fs::path dir_;
  FileListDialogValues values_;
  corpus_model::RecordingHostServices host_;
};

TEST_F(FileListModelTest, GenerateListsFolderFilesFirstAndLeavesTheHeaderOut) {
  // Created in mixed order, so the order in the result is the model's own. corpushdr.xml matches
  // *.xml and is kept out only because it is the header path.
  for (const char* f : {"corp/texts/sub/b.xml", "corp/texts/a.xml", "corp/texts/corpushdr.xml",
                        "corp/texts/notes.txt", "corp/texts/sub/deeper/c.xml", "corp/source/s.txt"})
    Put(f);
  // A disabled entry with no file behind it: Generate replaces the list, so it must be gone
  // afterwards.
  values_.textList = {{u"stale.xml", false}};
  FileListModel model(values_, host_);
  EXPECT_EQ(model.Root(), At("corp/texts") + u"/");

  model.Generate(u"*.xml", true);
  EXPECT_EQ(model.Result(), Named({u"a.xml", u"sub/b.xml", u"sub/deeper/c.xml"}))
      << "the folder's files, then each subfolder's, with \"/\"; the header never";
  EXPECT_EQ(model.CountText(), u"3 files");
  model.Generate(u"*.xml", false);
  EXPECT_EQ(model.Result(), Named({u"a.xml"})) << "subdirectories off";
  model.Generate(u"*.*", false);
  EXPECT_EQ(model.Result(), Named({u"a.xml", u"notes.txt"}));

  // From here Generate searches the source root instead of the text root.
  model.SetSourceMode(true);
  EXPECT_EQ(model.Root(), At("corp/source") + u"/");
  model.Generate(u"*.txt", true);
  EXPECT_EQ(model.Result(), Named({u"s.txt"}));
}

TEST_F(FileListModelTest, AddTakesOnlyNewFilesUnderTheTextRoot) {
  values_.textList = {{u"sub/one.xml", true}};
  FileListModel model(values_, host_);
  struct Case {
    const char* why;
    std::string chosen;
    FileListModel::AddResult result;
  };
  using R = FileListModel::AddResult;
  // The cases share one model and run in order, so "again" depends on the Add before it. None of
  // these files is created: the answer comes from the path alone. The corp/texts2 case fails if
  // the root is compared without its closing separator.
  const Case cases[] = {
      {"a file in a subfolder", "corp/texts/sub/two.xml", R::kAdded},
      {"the same file again", "corp/texts/sub/two.xml", R::kAlreadyListed},
      {"the same file through a step", "corp/texts/sub/../sub/two.xml", R::kAlreadyListed},
      {"a listed file", "corp/texts/sub/one.xml", R::kAlreadyListed},
      {"a folder beside the root whose name begins like it", "corp/texts2/x.xml", R::kNotUnderRoot},
      {"the source folder", "corp/source/s.xml", R::kNotUnderRoot},
      {"letter case counts", "corp/Texts/a.xml", R::kNotUnderRoot},
      {"another name by case only is another file", "corp/texts/sub/ONE.xml", R::kAdded},
      {"the root itself", "corp/texts", R::kNotUnderRoot},
  };
  for (const Case& c : cases) EXPECT_EQ(model.Add(At(c.chosen)), c.result) << c.why;
  // Accepted files go to the end in the order they were added, and refused ones leave no trace.
  EXPECT_EQ(model.Result(), Named({u"sub/one.xml", u"sub/two.xml", u"sub/ONE.xml"}));
}

TEST_F(FileListModelTest, UpAndDownMoveTheSelectionTogether) {
  struct Case {
    const char* why;
    bool up;
    std::vector<int> selected;
    std::vector<int> after;
    const char* order;  // the names' first letters afterwards
  };
  // Each selected row moves one place, or none does if a valid selected row is already at the
  // edge. From abcde, rows 0 and 2 down take a past b and c past d, giving badce and the new
  // selection 1 and 3. The rows returned are those to select next.
  const Case cases[] = {
      {"second and third up", true, {1, 2}, {0, 1}, "bcade"},
      {"first and third up: the top one stays, nothing moves", true, {0, 2}, {0, 2}, "abcde"},
      {"scattered rows down", false, {0, 2}, {1, 3}, "badce"},
      {"the bottom one selected: nothing moves", false, {3, 4}, {3, 4}, "abcde"},
      {"nothing selected", true, {}, {}, "abcde"},
      {"rows out of range are ignored", false, {1, 9, -1}, {2}, "acbde"},
  };
  for (const Case& c : cases) {
    // The list is set anew for each case, with b and e disabled so that a flag left behind shows
    // up.
    values_.textList = {{u"a", true}, {u"b", false}, {u"c", true}, {u"d", true}, {u"e", false}};
    FileListModel model(values_, host_);
    EXPECT_EQ(c.up ? model.Up(c.selected) : model.Down(c.selected), c.after) << c.why;
    std::string order;
    for (const FileListModel::Entry& e : model.Entries()) {
      order += static_cast<char>(e.name[0]);
      EXPECT_EQ(e.enabled, e.name != u"b" && e.name != u"e") << c.why << ": a flag moves with its name";
    }
    EXPECT_EQ(order, c.order) << c.why;
  }
}

TEST_F(FileListModelTest, SortDeleteAndSelectKeepTheFlags) {
  values_.textList = {{u"c.xml", true}, {u"B.xml", false}, {u"a.xml", true}, {u"_x.xml", true}, {u"b.xml", true}};
  FileListModel model(values_, host_);
  // In ASCII "_" lies between the upper-case and the lower-case letters, so folding to upper case
  // would put _x.xml last. B.xml and b.xml tie when case is ignored, and "B" has the smaller code.
  model.Sort();
  EXPECT_EQ(model.Result(),
            (Entries{{u"_x.xml", true}, {u"a.xml", true}, {u"B.xml", false}, {u"b.xml", true}, {u"c.xml", true}}))
      << "letter case ignored (\"_\" before the letters, as lower case sorts), ties by the exact name";
  // Both rows are counted in the list as it was before the call: 0 is _x.xml and 4 is c.xml.
  // Removing row 0 first and then counting again would miss c.xml.
  model.Delete({0, 4});
  EXPECT_EQ(model.Result(), (Entries{{u"a.xml", true}, {u"B.xml", false}, {u"b.xml", true}}));
  // The reverse of Delete: the rows named are kept and the others go.
  model.Select({1, 2});
  EXPECT_EQ(model.Result(), (Entries{{u"B.xml", false}, {u"b.xml", true}}));
  model.Select({});
  EXPECT_TRUE(model.Result().empty()) << "Select with nothing selected empties the list";
}

TEST_F(FileListModelTest, SourceModeShowsTheSourcesEnabledAndDropsEdits) {
  values_.textList = {{u"t1.xml", true}, {u"drafts/storm.xml", false}};
  // Disabled here, yet expected as enabled below: source mode ignores the flag.
  values_.sourceList = {{u"s1.txt", false}};
  FileListModel model(values_, host_);
  EXPECT_EQ(model.Result(), values_.textList) << "a disabled text stays disabled";
  // An edit that must be lost once the mode is switched there and back.
  model.Delete({0});
  model.SetSourceMode(true);
  EXPECT_EQ(model.Result(), Named({u"s1.txt"}));
  model.SetSourceMode(false);
  EXPECT_EQ(model.Result(), values_.textList) << "switching refills from the list given";
  // No extension gives the XML mask, "*" gives the mask for all files, and any other extension is
  // put after "*.".
  EXPECT_EQ(FileListModel::InitialMask(u""), u"*.xml");
  EXPECT_EQ(FileListModel::InitialMask(u"*"), u"*.*");
  EXPECT_EQ(FileListModel::InitialMask(u"txt"), u"*.txt");
}

}  // namespace
}  // namespace kettrel
