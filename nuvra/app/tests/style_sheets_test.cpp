// The frame's style sheets and corpus display settings without windows:
// the description file's sheet on a first opening and after the user's
// choice ("usersetss"), the user directory's sheets (the bibliography's
// file skipped whatever its case, a damaged one named), the stored
// settings over the file's, and a closed sheet that views still refer to.
#include "nuvra/app/style_sheets.h"

#include <gtest/gtest.h>

#include "nuvra/shell/persistent_data.h"
#include "nuvra/shell/settings_location.h"
#include "nuvra/shell/stored_values.h"
#include "nuvra/shell/tests/support/shell_fixture.h"
#include "platform/file.h"

namespace nuvra_app {
namespace {

namespace st = shell::stored;

// The stored settings live as long as the fixture while each Open() makes a new list, so a second
// Open() in a test stands for opening the same corpus again later.
class StyleSheetsTest : public ::testing::Test {
 protected:
  StyleSheetsTest()
      : persist_(shell::SettingsLocation::InDirectory(scratch_ / "settings"), [] { return std::string("Demo"); }) {
    // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(platform::makeDirectories(userDir()));
  }
  std::filesystem::path userDir() const { return scratch_ / "Usr"; }
  void WriteSheet(const std::string& file, const std::string& name) {
    display::CStyleSheet sheet;
    sheet.name = name;
    ASSERT_TRUE(sheet.SaveFile(userDir() / file).isOk());
  }
  // A corpus opening: the list the frame would make.
  std::unique_ptr<StyleSheetList> Open(_corpset& settings, const std::string& corpusSheet = "") {
    auto list = std::make_unique<StyleSheetList>(persist_);
    // Set before loading, since it is the loading that weighs this name against the stored
    // default.
    list->SetCorpusStyleSheet(corpusSheet);
    messages_.clear();
    // settings goes in with the file's values and comes back with stored ones over them, such as
    // the default partition and region. Messages are cleared first, so they belong to the latest
    // opening only.
    list->LoadCorpusDisplaySettings(userDir(), settings, [this](const std::string& m) { messages_.push_back(m); });
    return list;
  }

  // Must stay declared before persist_, whose initializer builds its path from it.
  shell::testing::Scratch scratch_;
  shell::CPersistentData persist_;
  std::vector<std::string> messages_;
};

TEST_F(StyleSheetsTest, TheDescriptionFilesSheetUntilTheUserChooses) {
  WriteSheet("minta.tvy", "Minta");
  WriteSheet("other.tvy", "Other");
  _corpset settings;
  auto list = Open(settings, "Minta");
  // The file's choice is written to the store on opening, not merely used for this list.
  EXPECT_EQ(shell::ReadInt(persist_, st::kCorpusDefaultData), kDisplaySheet);
  EXPECT_EQ(shell::ReadString(persist_, st::kCorpusDefaultSheet), "Minta");
  EXPECT_EQ(list->Names(), (std::vector<std::string>{"Minta", "Other"}));
  int kind = -1;
  SheetPtr sheet;
  list->GetDefaultDisplay(kind, sheet);
  EXPECT_EQ(kind, kDisplaySheet);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->name, "Minta");

  // The user confirms the settings with "Plain": the file's sheet no longer
  // replaces the stored default.
  StyleSheetList::Choice plain;
  plain.kind = kDisplayPlain;
  plain.defaultPartition = "genre";
  list->ApplySettings(plain);
  EXPECT_EQ(shell::ReadInt(persist_, st::kCorpusUserSetSheet), 1);
  // A fresh struct, so "genre" below can only have come from the store.
  _corpset again;
  list = Open(again, "Minta");
  list->GetDefaultDisplay(kind, sheet);
  EXPECT_EQ(kind, kDisplayPlain);
  EXPECT_EQ(again.defaultPartition, "genre") << "the stored default partition is the one the corpus opens on";

  // A default sheet that is not in the directory: plain text.
  shell::WriteInt(persist_, st::kCorpusDefaultData, kDisplaySheet);
  // The store now asks for a sheet no file supplies, and no corpus sheet is passed to Open(), so
  // the default kind falls back to plain.
  shell::WriteString(persist_, st::kCorpusDefaultSheet, "Gone");
  _corpset third;
  list = Open(third);
  EXPECT_EQ(list->DefaultKind(), kDisplayPlain);
}

TEST_F(StyleSheetsTest, AFileThatNamesASheetNotThere) {
  _corpset settings;
  auto list = Open(settings, "Minta");
  // The name stays stored although no sheet matches it; only the list's own default falls back.
  EXPECT_EQ(shell::ReadString(persist_, st::kCorpusDefaultSheet), "Minta");
  EXPECT_EQ(list->DefaultKind(), kDisplayPlain) << "no sheet of that name: plain text";
}

TEST_F(StyleSheetsTest, TheBibliographySheetIsSkippedAndADamagedFileNamed) {
  WriteSheet("BIB.TVY", "Bib upper");
  WriteSheet("one.tvy", "One");
  ASSERT_TRUE(platform::replaceFileContents(userDir() / "broken.tvy", "not a sheet").isOk());
  _corpset settings;
  auto list = Open(settings);
  EXPECT_EQ(list->Names(), (std::vector<std::string>{"One"}));
  // The damaged file is reported with its full path and does not stop the loading: One is still
  // listed.
  EXPECT_EQ(messages_, (std::vector<std::string>{"Cannot open stylesheet " + (userDir() / "broken.tvy").string()}));
  ASSERT_NE(list->Bib(), nullptr);
  EXPECT_TRUE(list->Bib()->bibliography);
  // The bibliography sheet has the lower-case path even though only BIB.TVY was written. Once
  // bib.tvy exists, the next opening takes its name from that file.
  EXPECT_EQ(list->Bib()->path, userDir() / "bib.tvy");

  WriteSheet("bib.tvy", "Bibliography");
  list = Open(settings);
  EXPECT_EQ(list->Bib()->name, "Bibliography");
}

TEST_F(StyleSheetsTest, StoredSettingsOverTheFiles) {
  _corpset settings;
  settings.hitColour = 0x00FF00;
  settings.defaultRegion = "north";
  settings.keyboard = "Default";
  auto list = Open(settings);
  // Nothing is stored yet, so the values passed in come through unchanged.
  EXPECT_EQ(list->settings.hitColour, 0x00FF00);
  EXPECT_EQ(list->settings.defaultRegion, "north");
  StyleSheetList::Choice c;
  c.hitColour = 0xFF0000;
  c.hitColourByRules = 1;
  c.defaultRegion = "south";
  c.keyboard = "Greek";
  c.keyboardDirect = 1;
  c.keyboardRange = 1;
  list->ApplySettings(c);
  list = Open(settings);
  EXPECT_EQ(list->settings.hitColour, 0xFF0000);
  EXPECT_EQ(list->settings.hitColourByRules, 1);
  // Read from the caller's struct, not the list: loading has replaced its "north" with the stored
  // "south".
  EXPECT_EQ(settings.defaultRegion, "south");
  EXPECT_EQ(list->settings.keyboard, "Greek");
  EXPECT_EQ(list->settings.keyboardDirect, 1);
  EXPECT_EQ(list->settings.keyboardRange, 1);
}

TEST_F(StyleSheetsTest, AClosedSheetIsGoneForItsViews) {
  WriteSheet("one.tvy", "One");
  _corpset settings;
  auto list = Open(settings, "One");
  SheetRef view = list->FindByName("One");  // what a view keeps
  ASSERT_FALSE(view.expired());
  EXPECT_EQ(list->FindByPath(userDir() / "one.tvy"), view.lock());
  // The temporary from lock() owns the sheet until this statement ends, so the reference can be
  // seen to expire only on the next line.
  EXPECT_TRUE(list->Remove(view.lock().get()));
  EXPECT_TRUE(view.expired()) << "the view shows plain text";
  int kind = -1;
  SheetPtr sheet;
  list->GetDefaultDisplay(kind, sheet);
  EXPECT_EQ(kind, kDisplayPlain) << "the default went with it";
  EXPECT_EQ(sheet, nullptr);
}

}  // namespace
}  // namespace nuvra_app
