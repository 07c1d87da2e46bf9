// setup_tool/tests/status_check_test.cpp
#include "setup_tool/model/status_check.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "corpus_model/host_services.h"
#include "corpus_model/tarv_file_list.h"
#include "corpus_model/tarv_parameters.h"
#include "platform/path.h"
#include "platform/system.h"

namespace kettrel {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// A project folder whose files get the times a case gives (seconds after
// a fixed start); a time of -1 leaves the file out.
class StatusCheckTest : public ::testing::Test {
 public:
  void SetUp() override {
    // A failed ASSERT returns from SetUp here, so the parameters and start_ are set only once the
    // folder exists.
    ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "kettrel-status-", dir_).isOk());
    parameters_.SetDefaults(u"status", platform::pathText(dir_));
    // Case times count from a day ago, so even the largest one used, 90, stays in the past and no
    // file looks newer than the clock.
    start_ = fs::file_time_type::clock::now() - std::chrono::hours(24);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Makes missing parent folders, so a name such as "sub/b.xml" works. One byte is enough for most
  // files, since the cases vary presence and time; the word list is the one file given other
  // content.
  void Put(const std::string& relative, int at, const std::string& bytes = "x") {
    if (at < 0) return;
    const fs::path p = dir_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    // The stream above is a temporary that closes at the end of its statement. The time has to be
    // set after that, or the write would replace it.
    fs::last_write_time(p, start_ + seconds(at));
  }
  // The word list's first 8 bytes: signature and version, little-endian
  // or swapped.
  static std::string WordList(std::uint32_t version, bool swapped = false) {
    // The lowest byte comes first: 27000 is 0x6978 and gives 78 69 00 00. The braces build the
    // string from four chars, so zero bytes count towards its length.
    auto le = [](std::uint32_t v) {
      return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                         static_cast<char>(v >> 24)};
    };
    auto be = [](std::uint32_t v) {
      return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                         static_cast<char>(v)};
    };
    return swapped ? be(27000) + be(version) : le(27000) + le(version);
  }
  // All index files share one time, so a case compares against a single number. With lemma false
  // the lemma table is left out and the rest of the index stays complete.
  void PutIndex(int at, const std::string& wordList = WordList(26), bool lemma = true) {
    Put("index/nvdblocs", at);
    Put("index/nvdbdict", at);
    Put("index/nvdbwl", at, wordList);
    if (lemma) Put("index/nvdblemma0", at);
  }
  // The text is listed even when a negative time keeps Put from writing it; that is how a case
  // gets a listed but missing text.
  void AddText(const std::string& name, int at, bool enabled = true) {
    Put("texts/" + name, at);
    files_.AddText(platform::pathText(name), u"");
    // Relies on the text just added being the last in the list.
    if (!enabled) files_.SetEnabled(files_.GetCount() - 1, false);
  }
  // One code from each check; 10 stands for no problem in all three. The defaulted comparison lets
  // a test compare a whole result at once.
  struct Codes {
    int texts, bibliography, index;
    bool operator==(const Codes&) const = default;
  };
  // One CStatus runs the checks in the order texts, bibliography, index. Each Run makes a new one,
  // so nothing found by an earlier Run carries over.
  Codes Run() {
    CStatus status(parameters_, files_);
    const int t = status.CheckTexts();
    const int b = status.CheckBibliography();
    return {t, b, status.CheckIndex()};
  }

  fs::path dir_;
  fs::file_time_type start_;
  // Declaration order matters: parameters_ is built from host_, and files_ from both.
  corpus_model::RecordingHostServices host_;
  corpus_model::CTarvParameters parameters_{host_};
  corpus_model::CTarvFileList files_{parameters_, host_};
};


// The times rise in the order header, texts, bibliography, index (10 to 50), so nothing is newer
// than what is built from it.
TEST_F(StatusCheckTest, AReadyProjectHasNoProblem) {
  Put("corpushdr.xml", 10);
  AddText("a.xml", 20);
  AddText("sub/b.xml", 30);
  Put("bib.xml", 40);
  PutIndex(50);
  EXPECT_EQ(Run(), (Codes{10, 10, 10}));
  std::vector<std::u16string> shown;
  CStatus status(parameters_, files_);
  // The callback would answer false, so a true result also shows that it was not asked.
  EXPECT_TRUE(status.Check(true, [&](const std::u16string& r) { shown.push_back(r); return false; }));
  EXPECT_TRUE(shown.empty()) << "silent with no problem shows nothing";
  // When not silent, the report is shown even without problems, and the callback's false becomes
  // the result.
  EXPECT_FALSE(status.Check(false, [&](const std::u16string& r) { shown.push_back(r); return false; }));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], u"2 texts\r\nNo problems found\r\n");
}

TEST_F(StatusCheckTest, EachFaultGivesItsCode) {
  // make receives the fixture as an argument, so the table can be built once and its lambdas
  // capture nothing.
  struct Case {
    const char* why;
    std::function<void(StatusCheckTest&)> make;
    Codes codes;
  };
  const Case cases[] = {
      {"a text edited after indexing (the first one too)",
       [](StatusCheckTest& t) {
         t.Put("corpushdr.xml", 10);
         // 60 is later than the bibliography's 40, which gives 7, and later than the index's 50,
         // which gives 1.
         t.AddText("a.xml", 60);
         t.Put("bib.xml", 40);
         t.PutIndex(50);
       },
       {10, 7, 1}},
      {"the header edited after indexing",
       [](StatusCheckTest& t) {
         // The header at 60 makes the index stale, but the bibliography at 40 still gets 10: its
         // check does not compare it with the header.
         t.Put("corpushdr.xml", 60);
         t.AddText("a.xml", 20);
         t.Put("bib.xml", 40);
         t.PutIndex(50);
       },
       {10, 10, 1}},
      {"a missing text",
       [](StatusCheckTest& t) {
         t.Put("corpushdr.xml", 10);
         t.AddText("a.xml", 20);
         // Listed but never written. The other two checks still give 10, so a missing text does
         // not spoil their time comparisons.
         t.AddText("gone.xml", -1);
         t.Put("bib.xml", 40);
         t.PutIndex(50);
       },
       {2, 10, 10}},
      {"a missing header wins over missing texts",
       [](StatusCheckTest& t) {
         // No header is put, so code 3 replaces the 2 that a missing text gives by itself.
         t.AddText("gone.xml", -1);
         t.Put("bib.xml", 40);
         t.PutIndex(50);
       },
       {3, 10, 10}},
      {"a disabled text counts only as disabled; its time plays no part",
       [](StatusCheckTest& t) {
         t.Put("corpushdr.xml", 10);
         t.AddText("a.xml", 20);
         // At 90 this text would make both the bibliography (40) and the index (50) stale if its
         // time were counted.
         t.AddText("late.xml", 90, false);
         t.Put("bib.xml", 40);
         t.PutIndex(50);
       },
       {9, 10, 10}},
      {"no bibliography",
       [](StatusCheckTest& t) {
         t.Put("corpushdr.xml", 10);
         t.AddText("a.xml", 20);
         t.PutIndex(50);
       },
       {10, 6, 10}},
      {"the bibliography newer than the index",
       [](StatusCheckTest& t) {
         t.Put("corpushdr.xml", 10);
         t.AddText("a.xml", 20);
         // Later than the text at 20, so not 7, but later than the index at 50, hence 8. The index
         // check itself still gives 10.
         t.Put("bib.xml", 60);
         t.PutIndex(50);
       },
       {10, 8, 10}},
      {"an index of version 25: no time comparison",
       [](StatusCheckTest& t) {
         t.Put("corpushdr.xml", 10);
         // 60 is later than the index's 50, which would give 1 for a current index; the old
         // version gives 5 instead.
         t.AddText("a.xml", 60);
         t.Put("bib.xml", 70);
         t.PutIndex(50, WordList(25));
       },
       {10, 8, 5}},
      {"a byte-swapped word list of version 26 is current",
       [](StatusCheckTest& t) {
         t.Put("corpushdr.xml", 10);
         t.AddText("a.xml", 20);
         t.Put("bib.xml", 40);
         t.PutIndex(50, WordList(26, true));
       },
       {10, 10, 10}},
      {"a byte-swapped word list of version 25 is out of date",
       [](StatusCheckTest& t) {
         t.Put("corpushdr.xml", 10);
         t.AddText("a.xml", 20);
         t.Put("bib.xml", 40);
         t.PutIndex(50, WordList(25, true));
       },
       {10, 10, 5}},
      {"no lemma table: no index",
       [](StatusCheckTest& t) {
         t.Put("corpushdr.xml", 10);
         t.AddText("a.xml", 20);
         t.Put("bib.xml", 40);
         t.PutIndex(50, WordList(26), false);
       },
       {10, 10, 0}},
      {"a word list cut short: no index",
       [](StatusCheckTest& t) {
         t.Put("corpushdr.xml", 10);
         t.AddText("a.xml", 20);
         t.Put("bib.xml", 40);
         t.PutIndex(50, "abc");
       },
       {10, 10, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The framework has already run SetUp once, so each case first drops the folder it finds.
    // Texts left in the list would count as missing in the new folder. The framework's own
    // TearDown removes the last folder.
    TearDown();
    files_.RemoveAllTexts();
    SetUp();
    c.make(*this);
    const Codes got = Run();
    // Fields are compared one by one, so a failure names the check that differs, and SCOPED_TRACE
    // adds the case.
    EXPECT_EQ(got.texts, c.codes.texts);
    EXPECT_EQ(got.bibliography, c.codes.bibliography);
    EXPECT_EQ(got.index, c.codes.index);
  }
}

TEST_F(StatusCheckTest, AnEmptyProjectReportsEveryMissingPart) {
  CStatus status(parameters_, files_);
  // Starts false, so the true expected below must come from Report.
  bool problems = false;
  EXPECT_EQ(status.Report(problems),
            u"0 texts\r\nThere are no texts in the corpus\r\n"
            u"The bibliography is missing: run bibliography builder\r\n"
            u"The index does not exist or is corrupt: run indexer\r\n");
  EXPECT_TRUE(problems);
  int shown = 0;
  // Silent mode still shows the report when there are problems, once, and hands back the
  // callback's answer.
  EXPECT_FALSE(status.Check(true, [&](const std::u16string&) { ++shown; return false; }))
      << "silent with problems: the user's Cancel stops the caller";
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace kettrel
