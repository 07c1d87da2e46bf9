// User options in the profile, the custom settings dialog's model, the
// XML set-up and the system corpus root.
#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include "nuvra/shell/options.h"
#include "nuvra/shell/persistent_data.h"
#include "nuvra/shell/sys_corpus_root.h"
#include "nuvra/shell/tests/support/shell_fixture.h"

namespace shell {
namespace {

using testing::Scratch;

// Drives COptions and the XML set-up through scripted dialogs, then checks both the object and the
// stored settings. The fixture's scratch directory is the shared state: options built twice in one
// test see the same store, while separate tests share nothing. Dialog and XmlDialog play the user
// by recording what they are offered, changing it and answering OK or Cancel. Messages meant for
// the user collect in ui_.
class OptionsTest : public ::testing::Test {
 protected:
  SettingsLocation Location() const { return SettingsLocation::InDirectory(scratch_ / "settings"); }
  // Asks the store itself, because through COptions a missing key and a stored default would look
  // the same.
  bool Stored(const std::string& key) const {
    return Location().Open(kProfileStore)->contains(QString::fromStdString("config0/" + key));
  }
  Scratch scratch_;
  connections::testing::RecordingUi ui_;
};

class Dialog : public UserPrefDialog {
 public:
  bool Run(UserPrefValues& values) override {
    // Copied before the change runs, so shown keeps what the options offered.
    shown = values;
    // Runs even when ok is false, so a cancelled dialog still hands back changed values that Edit
    // has to drop.
    if (change) change(values);
    return ok;
  }
  std::function<void(UserPrefValues&)> change;
  UserPrefValues shown;
  bool ok = true;
};

TEST_F(OptionsTest, FirstRunDefaults) {
  const COptions o(Location());
  EXPECT_EQ(o.m_strSection, "config0");
  EXPECT_EQ(o.m_nViewType, 0);
  EXPECT_EQ(o.m_nMaxDownloads, 100);
  EXPECT_EQ(o.m_strScriptLanguage, "JScript");
  EXPECT_EQ(o.m_bFlyBys, 1);
  EXPECT_EQ(o.m_nInitialScope, 0);
  EXPECT_EQ(o.m_strCorpusRoot, DefaultSysCorpusRoot());
}

TEST_F(OptionsTest, ValuesEqualToTheirDefaultsLeaveTheProfile) {
  const std::string root = (scratch_ / "corpora").string();
  {
    COptions o(Location());
    Dialog d;
    d.change = [&](UserPrefValues& v) {
      v.maxDownloads = 250;
      v.concordance = true;
      v.flyBys = false;
      v.corpusRoot = root;
    };
    ASSERT_TRUE(o.Edit(d, ui_));
  }
  EXPECT_TRUE(Stored("maxdl"));
  EXPECT_FALSE(Stored("script_language")) << "a string equal to its default is not written";
  {
    // A second object on the same location, so these values come from the store and not from
    // memory.
    COptions o(Location());
    EXPECT_EQ(o.m_nMaxDownloads, 250);
    EXPECT_EQ(o.m_nViewType, 1);
    EXPECT_EQ(o.m_bFlyBys, 0);
    EXPECT_EQ(o.m_strCorpusRoot, root);
    EXPECT_TRUE(std::filesystem::is_directory(root));
    Dialog d;
    // 250 is stored at this point, so going back to 100 needs a removal; merely skipping the write
    // would leave 250 behind.
    d.change = [](UserPrefValues& v) { v.maxDownloads = 100; };
    ASSERT_TRUE(o.Edit(d, ui_));
  }
  EXPECT_FALSE(Stored("maxdl")) << "an int equal to its default is removed";
  // This dialog left concordance as shown, so view type 1 still differs from its default 0 and
  // stays.
  EXPECT_TRUE(Stored("viewtype"));
}

TEST_F(OptionsTest, DialogShowsAndStores) {
  Location().Open(kProfileStore)->setValue("config0/viewtype", 2);
  COptions o(Location());
  Dialog d;
  ASSERT_TRUE(o.Edit(d, ui_));
  EXPECT_FALSE(d.shown.concordance) << "only view type 1 is the concordance view";
  // The dialog has just a yes or no for the view, so accepting it untouched turns the stored 2
  // into 0.
  EXPECT_EQ(o.m_nViewType, 0);

  Dialog cancel;
  cancel.ok = false;
  cancel.change = [](UserPrefValues& v) { v.maxDownloads = 5; };
  EXPECT_FALSE(o.Edit(cancel, ui_));
  EXPECT_EQ(o.m_nMaxDownloads, 100);
}

TEST_F(OptionsTest, CorpusRootThatCannotBeMade) {
  // A plain file in the place of a parent directory makes creating the root fail.
  ASSERT_TRUE(platform::replaceFileContents(scratch_ / "file", "x"));
  const std::string bad = (scratch_ / "file" / "below").string();
  COptions o(Location());
  Dialog d;
  d.change = [&](UserPrefValues& v) { v.corpusRoot = bad; };
  // True means the dialog was accepted, not that the root could be made.
  ASSERT_TRUE(o.Edit(d, ui_));
  EXPECT_EQ(ui_.MessageTexts(), (std::vector<std::string>{"Cannot create system corpus root"}));
  EXPECT_EQ(o.m_strCorpusRoot, bad) << "the options keep the text";
  EXPECT_EQ(GetSysCorpusRoot(Location()), DefaultSysCorpusRoot()) << "nothing stored";
  EXPECT_TRUE(SetSysCorpusRoot((scratch_ / "exists").string(), ui_, Location()));
  EXPECT_TRUE(SetSysCorpusRoot((scratch_ / "exists").string(), ui_, Location())) << "an existing root is fine";
  EXPECT_EQ(ui_.messages.size(), 1u);
}

class XmlDialog : public XmlSetupDialog {
 public:
  bool Run(int& e, std::string& h) override {
    // Both arguments carry values in and out, so they are saved before being overwritten.
    shown = {e, h};
    e = encoding;
    h = header;
    return ok;
  }
  std::pair<int, std::string> shown;
  int encoding = 1;
  std::string header = "<x/>";
  bool ok = true;
};

TEST_F(OptionsTest, XmlSetup) {
  CPersistentData persist(Location());
  XmlDialog d;
  ASSERT_TRUE(RunXmlSetup(persist, d));
  EXPECT_EQ(d.shown, (std::pair<int, std::string>{0, ""}));
  d.ok = false;
  d.encoding = 2;
  EXPECT_FALSE(RunXmlSetup(persist, d));
  // The second run is offered what the first one accepted, which shows that RunXmlSetup stored it.
  EXPECT_EQ(d.shown, (std::pair<int, std::string>{1, "<x/>"}));
}

}  // namespace
}  // namespace shell
