// setup_tool/tests/kettrel_settings_test.cpp
#include "setup_tool/model/kettrel_settings.h"

#include <filesystem>
#include <fstream>

#include <QSettings>
#include <gtest/gtest.h>

#include "platform/system.h"

namespace kettrel {
namespace {

namespace fs = std::filesystem;

// Each test has its own settings store below a temporary folder. Location() names the same place
// on every call, so what one call saves another can load.
class KettrelSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "kettrel-settings-", dir_).isOk());
  }
  void TearDown() override { fs::remove_all(dir_); }
  gui::SettingsLocation Location() const { return gui::SettingsLocation::InDirectory(dir_ / "settings"); }
  fs::path dir_;
};

TEST_F(KettrelSettingsTest, AFirstStartReadsTheDefaults) {
  // Nothing has been written, not even the settings folder, so every value comes from the defaults
  // in the code.
  const KettrelSettings s = LoadSettings(Location());
  EXPECT_EQ(s.fontFace, "Arial");
  EXPECT_EQ(s.fontHeight, 20);
  EXPECT_EQ(s.indexer, (IndexerOptions{0, 0, 1, 1, 0})) << "-m on, automatic buffer size";
  EXPECT_EQ(s.server, (ServerConfig{"", 7000, 1, 0})) << "internal test server on port 7000";
  EXPECT_TRUE(s.recentFiles.empty());
  // The comparison covers names and order, so a key that is added, renamed or moved must be
  // changed here too.
  EXPECT_EQ(SettingKeys(), (std::vector<std::string>{"Font/Face", "serverconfig/dns", "Font/Height",
                                                      "Indexer/indexlog", "Indexer/ftab", "Indexer/sysmem",
                                                      "Indexer/automem", "Indexer/mem", "serverconfig/port",
                                                      "serverconfig/bLocal", "serverconfig/bXMLRPC"}));
}

TEST_F(KettrelSettingsTest, WrittenValuesReadBackUnderTheirKeys) {
  KettrelSettings s;
  s.fontFace = "DejaVu Sans";
  s.fontHeight = 14;
  s.indexer = {1, 1, 0, 0, 300000};
  AddRecentFile(s.recentFiles, "/a/corpus_parameters.xml");
  AddRecentFile(s.recentFiles, "/b/corpus_parameters.xml");
  // The third call repeats the first path: the list goes from b, a to a, b and does not grow.
  AddRecentFile(s.recentFiles, "/a/corpus_parameters.xml");
  SaveFontSettings(s, Location());
  SaveIndexerSettings(s, Location());
  SaveRecentFiles(s, Location());
  // The three saves together must cover every field that was changed. The server part was not
  // saved, so it matches only if loading falls back to the same defaults as a new KettrelSettings.
  EXPECT_EQ(LoadSettings(Location()), s);
  EXPECT_EQ(s.recentFiles, (std::vector<std::string>{"/a/corpus_parameters.xml", "/b/corpus_parameters.xml"}))
      << "an entry opened again moves to the top";

  // Read with plain QSettings, past the functions under test, so the file name and the keys are
  // fixed as well and not just the round trip. File1 is the newest entry.
  QSettings ini(QString::fromStdString((dir_ / "settings" / "NUVRA Index Toolkit.ini").string()),
                QSettings::IniFormat);
  EXPECT_EQ(ini.value("Font/Face").toString(), "DejaVu Sans");
  EXPECT_EQ(ini.value("Indexer/mem").toInt(), 300000);
  EXPECT_EQ(ini.value("Recent File List/File1").toString(), "/a/corpus_parameters.xml");

  // Six new paths on top of two would make eight; the oldest drop out.
  for (int i = 0; i < 6; ++i) AddRecentFile(s.recentFiles, "/c" + std::to_string(i));
  EXPECT_EQ(s.recentFiles.size(), 4u) << "four entries at most";
}

TEST_F(KettrelSettingsTest, SystemCorpusRootIsTheClientsGlobalSetting) {
  EXPECT_EQ(GetSysCorpusRoot(Location()), "") << "empty when not set";
  std::string error;
  const std::string root = (dir_ / "corpora" / "deep" / "root").string();
  ASSERT_TRUE(SetSysCorpusRoot(root, error, Location())) << error;
  EXPECT_TRUE(fs::is_directory(root)) << "every missing level is made";
  EXPECT_EQ(GetSysCorpusRoot(Location()), root);
  // The same value read through the general function, which pins the key's name.
  EXPECT_EQ(gui::GetGlobalSetting("syscorpusroot", "", Location()), root) << "the key the client reads";

  // A regular file stands where a folder would be needed, so the path can't be made, whatever
  // rights the test runs with.
  std::ofstream(dir_ / "file") << "x";
  EXPECT_FALSE(SetSysCorpusRoot((dir_ / "file" / "under").string(), error, Location()));
  // The earlier root survives, so the folder has to be made before the setting is written.
  EXPECT_EQ(GetSysCorpusRoot(Location()), root) << "a folder that cannot be made stores nothing";
}

}  // namespace
}  // namespace kettrel
