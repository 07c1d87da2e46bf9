// CPersistentData on INI files in a scratch directory: defaults, the byte
// forms of arrays and wide lists, shared and per-corpus sections, the
// restore-defaults command, and the global settings.
#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include "nuvra/shell/persistent_data.h"
#include "nuvra/shell/tests/support/shell_fixture.h"

namespace shell {
namespace {

using testing::Scratch;

// Checks CPersistentData from both sides: values set through it are inspected raw in the INI
// store, and raw values planted there are read through it. The last bool of its getters and
// setters chooses a section of the current corpus instead of the shared one. The corpus name comes
// from a callback on corpus_, so assigning that member switches corpus in the middle of a test.
// persist_ must stay declared after scratch_, because its initialiser calls Location(). Global
// settings live in a file of their own, and the last test covers the cleaning of corpus names for
// use in keys.
class PersistentDataTest : public ::testing::Test {
 protected:
  SettingsLocation Location() const { return SettingsLocation::InDirectory(scratch_ / "settings"); }
  // The raw stored value of a key of the store "TARV".
  QVariant Raw(const std::string& key) const {
    // A missing key gives an invalid QVariant, so isValid() tells whether anything was stored.
    return Location().Open(kPersistStore)->value(QString::fromStdString(key));
  }
  Scratch scratch_;
  std::string corpus_ = "Demo";
  CPersistentData persist_{Location(), [this] { return corpus_; }};
};

TEST_F(PersistentDataTest, ReadsGiveTheirDefaults) {
  // Starts at a value that is not the default, so a getter that leaves its target alone is caught.
  int lim = -1;
  persist_.GetInt("colloc", "lim", &lim, 10, false);
  EXPECT_EQ(lim, 10);
  std::string score;
  persist_.GetString("colloc", "minscore", &score, "10.0", false);
  EXPECT_EQ(score, "10.0");
  EXPECT_EQ(persist_.GetIntArray("toolbars", "select", {0, 1, 1, 1, 1, 1, 0, 0}, false),
            (std::vector<int>{0, 1, 1, 1, 1, 1, 0, 0}));
  // The length 9 is given because the block holds NULs. The answer keeps a, NUL, b and the two
  // closing NULs, 5 units, and drops the junk.
  EXPECT_EQ(persist_.GetWideList("qqbar", "mruw", std::u16string(u"a\0b\0\0junk", 9), true),
            std::u16string(u"a\0b\0\0", 5))
      << "a copy of the default block up to its two NULs";
}

TEST_F(PersistentDataTest, StoredForms) {
  persist_.SetInt("wq", "lim1", -7, false);
  persist_.SetString("ftsave", "sep", "", false);
  persist_.SetIntArray("usercols", "usercols", {1, -2, 0x01020304}, false);
  persist_.SetWideList("qqbar", "mruw", CPersistentData::MakeWideList({}), true);

  EXPECT_EQ(Raw("persist/wq/lim1").toInt(), -7);
  // Each int takes four bytes, low byte first, so -2 is FE FF FF FF.
  EXPECT_EQ(Raw("persist/usercols/usercols").toByteArray(),
            QByteArray("\x01\0\0\0\xFE\xFF\xFF\xFF\x04\x03\x02\x01", 12));
  EXPECT_EQ(Raw("persist/Demo/qqbar/mruw").toByteArray(), QByteArray("\0\0\0\0", 4)) << "the empty list is 4 bytes";

  int n = 0;
  persist_.GetInt("wq", "lim1", &n, 100, false);
  EXPECT_EQ(n, -7);
  std::string sep = "x";
  persist_.GetString("ftsave", "sep", &sep, " ", false);
  EXPECT_EQ(sep, "") << "an empty string is a value, not an absent one";
  EXPECT_EQ(persist_.GetIntArray("usercols", "usercols", {}, false), (std::vector<int>{1, -2, 0x01020304}));
  // The default differs from the stored block, so falling back to it would show.
  const std::u16string empty = persist_.GetWideList("qqbar", "mruw", u"z\0\0", true);
  EXPECT_EQ(empty, std::u16string(u"\0\0", 2));
  EXPECT_TRUE(CPersistentData::SplitWideList(empty).empty());

  // The empty item is left out, since two NULs in a row end the list. That leaves 7 units and a
  // NUL, 1 unit and a NUL, and the closing NUL: 11 units, or 22 bytes.
  const std::u16string two = CPersistentData::MakeWideList({u"the sea", u"", u"\u0151"});
  persist_.SetWideList("qqbar", "mruw", two, true);
  EXPECT_EQ(Raw("persist/Demo/qqbar/mruw").toByteArray().size(), 2 * 11);
  EXPECT_EQ(CPersistentData::SplitWideList(persist_.GetWideList("qqbar", "mruw", u"\0\0", true)),
            (std::vector<std::u16string>{u"the sea", u"\u0151"}));
}

TEST_F(PersistentDataTest, DataOfTheWrongFormStaysInBounds) {
  auto store = Location().Open(kPersistStore);
  // Three ints where the default has eight: the stored length wins and nothing is filled up from
  // the default.
  store->setValue("persist/toolbars/select", QByteArray("\x01\0\0\0\x02\0\0\0\x03\0\0\0", 12));
  // Six bytes hold one whole int; the two left over are dropped.
  store->setValue("persist/odd/array", QByteArray("\x05\0\0\0\x06\0", 6));
  // Three bytes hold one whole UTF-16 unit, and the odd byte is dropped.
  store->setValue("persist/Demo/qqbar/mruw", QByteArray("a\0b", 3));
  store->setValue("persist/wq/lim1", QString("many"));
  store->setValue("persist/wq/lim2", QString("99999999999"));
  // Destroying the QSettings writes the planted values out before the reads below.
  store.reset();
  EXPECT_EQ(persist_.GetIntArray("toolbars", "select", {0, 1, 1, 1, 1, 1, 0, 0}, false), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(persist_.GetIntArray("odd", "array", {}, false), (std::vector<int>{5}));
  EXPECT_EQ(persist_.GetWideList("qqbar", "mruw", u"\0\0", true), std::u16string(u"a\0\0", 3))
      << "a block without its end gets one";
  int n = 0;
  persist_.GetInt("wq", "lim1", &n, 100, false);
  EXPECT_EQ(n, 100);
  persist_.GetInt("wq", "lim2", &n, 99, false);
  EXPECT_EQ(n, 99) << "a value that does not fit 4 bytes";
}

TEST_F(PersistentDataTest, CorporaKeepTheirOwnSections) {
  persist_.SetString("tagdisplay", "defss", "demo.tvy", true);
  persist_.SetInt("tagdisplay", "fontsize", 20, false);
  corpus_ = "Other";
  std::string ss;
  persist_.GetString("tagdisplay", "defss", &ss, "none", true);
  EXPECT_EQ(ss, "none");
  int size = 0;
  persist_.GetInt("tagdisplay", "fontsize", &size, 16, false);
  EXPECT_EQ(size, 20) << "the shared section is the same for every corpus";
  // Still in the corpus Other, which has no font size of its own; the shared 20 must not show
  // through.
  persist_.GetInt("tagdisplay", "fontsize", &size, 16, true);
  EXPECT_EQ(size, 16) << "a per-corpus section of the same name is another section";
  corpus_ = "Demo";
  persist_.GetString("tagdisplay", "defss", &ss, "none", true);
  EXPECT_EQ(ss, "demo.tvy");

  // A slash left in the name would split the key into further groups. The two dots may stay
  // because the name is more than dots.
  corpus_ = "../x/y";
  persist_.SetInt("dtd", "n", 1, true);
  EXPECT_EQ(persist_.Key("dtd", "n", true), "persist/.._x_y/dtd/n");
  EXPECT_TRUE(Raw("persist/.._x_y/dtd/n").isValid());
}

TEST_F(PersistentDataTest, DeleteAllRestoresEveryDefault) {
  persist_.SetInt("colloc", "lim", 3, false);
  persist_.SetString("dtd", "cols", "a,b,1,c,d,-,0\n", true);
  SetGlobalSetting("syscorpusroot", "/corpora", Location());
  // The two values above went to a shared and a per-corpus section, and one call has to clear
  // both.
  persist_.DeleteAll();
  int lim = 0;
  persist_.GetInt("colloc", "lim", &lim, 10, false);
  EXPECT_EQ(lim, 10);
  std::string cols = "x";
  persist_.GetString("dtd", "cols", &cols, "", true);
  EXPECT_EQ(cols, "");
  EXPECT_EQ(GetGlobalSetting("syscorpusroot", "", Location()), "/corpora") << "global settings are not persist's";
}

TEST_F(PersistentDataTest, GlobalSettings) {
  EXPECT_EQ(GetGlobalSetting("syscorpusroot", "/default/", Location()), "/default/");
  EXPECT_FALSE(std::filesystem::exists(scratch_ / "settings" / "global.ini")) << "a read creates nothing";
  // 401 characters, more than a buffer of the customary 260 would hold.
  const std::string deep = "/" + std::string(400, 'd');
  SetGlobalSetting("syscorpusroot", deep, Location());
  EXPECT_EQ(GetGlobalSetting("syscorpusroot", "", Location()), deep) << "long paths are read whole";
  QSettings global(QString::fromStdString((scratch_ / "settings" / "global.ini").string()), QSettings::IniFormat);
  // The setting's name becomes a group, and the value sits in it under Default.
  EXPECT_EQ(global.value("syscorpusroot/Default").toString().toStdString(), deep);
}

// Slashes, backslashes and control characters each become an underscore. Dots are replaced when
// the name is . or .., which would mean a directory, and an empty name becomes an underscore so
// that the key has no empty part.
TEST(SafeCorpusComponentTest, OneSafeComponent) {
  struct Row {
    const char* name;
    const char* component;
  } rows[] = {
      {"Demo", "Demo"},         {"a/b\\c", "a_b_c"}, {"..", "__"}, {".", "_"}, {"", "_"},
      {"x\ty\n", "x_y_"},       {"..x", "..x"},      {"Ünnep", "Ünnep"},
  };
  for (const Row& r : rows) EXPECT_EQ(SafeCorpusComponent(r.name), r.component) << r.name;
  // The accented letter fills bytes 200 and 201, so a cut after 200 bytes would keep half of it;
  // the whole letter goes instead.
  const std::string longName = std::string(199, 'a') + "\xC3\xA9" + "tail";
  EXPECT_EQ(SafeCorpusComponent(longName), std::string(199, 'a')) << "cut without splitting a character";
}

}  // namespace
}  // namespace shell
