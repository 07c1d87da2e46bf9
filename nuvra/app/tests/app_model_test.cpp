// The query client's models without a display: the help tables and the
// pages they name, the idle scheduler, the quick-query history, the
// query-document map, the corpus document's register of queries and its
// hints, and the system corpus root.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "nuvra/app/commands.h"
#include "nuvra/app/corpus_document.h"
#include "nuvra/app/idle_tasks.h"
#include "nuvra/app/query_doc_map.h"
#include "nuvra/app/quick_query_history.h"
#include "nuvra/app/recent_files.h"
#include "nuvra/connections/server_list.h"
#include "nuvra/connections/tests/support/recording_ui.h"
#include "nuvra/res/help_tables.h"
#include "nuvra/shell/persistent_data.h"
#include "nuvra/shell/stored_values.h"
#include "nuvra/shell/sys_corpus_root.h"
#include "platform/file.h"
#include "platform/system.h"

namespace nuvra_app {
namespace {

namespace fs = std::filesystem;

const fs::path kHelpDir = fs::path(MF_SOURCE_DIR) / "nuvra/res/html";

// A temporary directory that lives as long as the object. Declare it before whatever keeps files
// in it, since its destructor removes the whole tree; errors of the removal are ignored.
class ScratchDir {
 public:
  ScratchDir() { EXPECT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "app-test-", path_)); }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(HelpTablesTest, PagesOfIds) {
  struct Case { int id; const char* page; const char* why; };
  const Case cases[] = {
      {105, "html/pqdlg.html", "105 occurs twice: the first row (pqdlg) wins over brmnu"},
      {106, "html/addkeydlg.html", "106 occurs twice: addkeydlg before scmnu"},
      {100, "html/start.html", "the About box's row has no page"},
      {251, "html/start.html", "system information has no page of its own"},
      {125, "html/vi-pfdlg.html", "the custom settings"},
      {57375, "html/msg_select.html", "a message string id"},
      {4242, "html/start.html", "an id the table does not hold"},
  };
  for (const Case& c : cases) EXPECT_EQ(nuvra_res::HelpPageFor(c.id), c.page) << c.why;
  // Pins the size of the table: a row added or removed must change this number too.
  EXPECT_EQ(nuvra_res::HelpPageRows().size(), 89u);
}

TEST(HelpTablesTest, EveryPageNamedIsShipped) {
  std::set<std::string> missing;
  // A row with an empty page name is skipped, as such ids lead to start.html, which is checked
  // separately below.
  for (const nuvra_res::HelpPageRow& row : nuvra_res::HelpPageRows())
    if (row.page[0] != '\0' && !fs::exists(kHelpDir / (std::string(row.page) + ".html"))) missing.insert(row.page);
  EXPECT_TRUE(fs::exists(kHelpDir / "start.html"));
  // The message is evaluated only when the expectation fails, that is when the set has a first
  // element to show.
  EXPECT_TRUE(missing.empty()) << "first missing page: " << *missing.begin();
}

TEST(HelpTablesTest, PopupTopicsHaveTexts) {
  EXPECT_EQ(nuvra_res::PopupTopic(0x8064059B), 100);
  EXPECT_EQ(nuvra_res::PopupTopic(0x807F057D), 101);
  EXPECT_EQ(nuvra_res::PopupTopic(0x80FF0001), 0) << "an id not in the table";
  std::ifstream in(kHelpDir / "nuvrapop.txt");
  std::stringstream all;
  all << in.rdbuf();
  std::set<int> topics;
  std::string line;
  while (std::getline(all, line))
    if (line.rfind(".topic ", 0) == 0) topics.insert(std::stoi(line.substr(7)));
  std::set<std::uint32_t> seen;
  for (std::uint32_t id : nuvra_res::PopupIds()) {
    EXPECT_TRUE(seen.insert(id).second) << "id listed twice: " << std::hex << id;
    EXPECT_TRUE(topics.count(nuvra_res::PopupTopic(id))) << "no text for " << std::hex << id;
  }
}

// Writes its name to a shared log at each step and asks for more until its steps are used up: with
// 2 steps it returns 1, then 0. The log is held by reference and must outlive the task.
class CountingTask : public IdleTask {
 public:
  CountingTask(std::string name, int steps, std::vector<std::string>& log) : name_(std::move(name)), left_(steps), log_(log) {}
  int OnIdle() override {
    log_.push_back(name_);
    return --left_ > 0 ? 1 : 0;
  }

 private:
  std::string name_;
  int left_;
  std::vector<std::string>& log_;
};

TEST(IdleSchedulerTest, FrameworkFirstThenOneStepOfTheOldestTask) {
  std::vector<std::string> log;
  int frameworkPasses = 0;
  IdleScheduler idle([&](long) {
    log.push_back("framework");
    // An odd pass asks for another and an even one reports the end, so each round of the
    // framework's work takes two passes.
    return ++frameworkPasses % 2 == 1;  // two passes until it is finished
  });
  CountingTask a("a", 2, log), b("b", 1, log);
  idle.AddIdleTask(&a);
  idle.AddIdleTask(&b);
  long count = 0;
  // Each call logs one entry: counts 0 and 1 go to the framework, 2 and 3 to a, and 4 to b.
  while (idle.OnIdle(count++)) {
  }
  EXPECT_EQ(log, (std::vector<std::string>{"framework", "framework", "a", "a", "b"}))
      << "b gets no step until a reports completion";
  EXPECT_FALSE(idle.HasTasks());

  // A count of 0 (messages were handled) always lets the framework run again.
  CountingTask c("c", 5, log);
  idle.AddIdleTask(&c);
  log.clear();
  EXPECT_TRUE(idle.OnIdle(0));
  EXPECT_TRUE(idle.OnIdle(1));
  EXPECT_TRUE(idle.OnIdle(2));
  // Although c has four steps left, the count of 0 sends this call back to the framework.
  EXPECT_TRUE(idle.OnIdle(0));
  EXPECT_EQ(log, (std::vector<std::string>{"framework", "framework", "c", "framework"}));
  // c is unfinished and so still registered; it is a local object, so its pointer is taken out
  // before it goes out of scope.
  idle.RemoveIdleTask(&c);
  EXPECT_FALSE(idle.HasTasks());
}

TEST(QuickQueryHistoryTest, KeepsWholeWordsWithinTheBlock) {
  std::vector<std::u16string> items;
  for (int i = 0; i < 200; ++i) {
    std::u16string word = u"word";
    // Counting from 100000 gives six digits for each i, so the words all have 10 units and the
    // arithmetic below is exact.
    for (char c : std::to_string(100000 + i)) word += static_cast<char16_t>(c);
    ASSERT_EQ(word.size(), 10u);
    items.push_back(word);
  }
  const std::u16string block = QuickQueryBlock(items);
  const std::vector<std::u16string> kept = shell::CPersistentData::SplitWideList(block);
  ASSERT_EQ(kept.size(), 90u) << "90 x 11 + 1 units fit into 1000; the 91st does not";
  EXPECT_EQ(kept.front(), items.front());
  // 991 units. The 90th word still fits, as 979 + 10 + 2 = 991; the 91st would need 990 + 10 + 2 =
  // 1002.
  EXPECT_EQ(block.size(), 90u * 11 + 1);
  EXPECT_EQ(QuickQueryBlock({}), std::u16string(2, u'\0')) << "the empty list is two NUL units";
}

TEST(QuickQueryHistoryTest, ARepeatMovesToTheTop) {
  std::vector<std::u16string> items;
  PushQuickQuery(items, u"alma");
  PushQuickQuery(items, u"körte");
  PushQuickQuery(items, u"alma");
  EXPECT_EQ(items, (std::vector<std::u16string>{u"alma", u"körte"}));
  PushQuickQuery(items, std::u16string(1200, u'x'));
  EXPECT_EQ(items.front().size(), 999u) << "the box takes at most 999 units";
}

// The least a query document needs here: a fixed name. The tests use its address as the identity
// of the query.
struct Doc : QueryDocument {
  explicit Doc(std::string n) : name(std::move(n)) {}
  std::string QueryName() const override { return name; }
  std::string name;
};

TEST(QueryDocMapTest, TitlesUpToTheirFirstDot) {
  // Both documents have the same query name, so the lookups below can only depend on the title
  // given to Add.
  Doc first("q"), second("q");
  QueryDocMap<QueryDocument> map;
  map.Add(&first, "query1.tvq");
  map.Add(&second, "query1.backup");
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map.Find("query1"), &second) << "the second replaces the first";
  // The entry now belongs to the second document, so removal has to compare the document as well
  // as the name.
  map.Remove(&first);
  EXPECT_EQ(map.Find("query1"), &second) << "removing the replaced one leaves the map unchanged";
  map.Add(&first, "plain");
  EXPECT_EQ(map.Find("plain"), &first) << "a title without a dot is its own name";
  map.Remove(&second);
  EXPECT_EQ(map.size(), 1u);
}

// A corpus document on settings and servers in a temporary directory. Hints sent through the
// signal are collected in hints_, those for the query views in queryHints_; a test clears hints_
// between steps to see only what the next step sends.
class CorpusDocumentTest : public ::testing::Test {
 protected:
  CorpusDocumentTest()
      : location_(shell::SettingsLocation::InDirectory(scratch_.path() / "settings")),
        persist_(location_),
        servers_(scratch_.path()),
        doc_(shell::CorpusSession::Host{ui_, windows_, persist_, servers_, {}, location_, false},
             CClien2Doc::Links{{}, [this](int hint) { queryHints_.push_back(hint); }}) {
    QObject::connect(&doc_, &CClien2Doc::hint, [this](const CdHint& h) { hints_.push_back(h); });
  }
  // Reduces the hints to kind and index for comparison; tests that need the heading or the value
  // look into hints_ directly.
  std::vector<std::pair<int, int>> Hints() const {
    std::vector<std::pair<int, int>> out;
    for (const CdHint& h : hints_) out.emplace_back(h.kind, h.index);
    return out;
  }

  // Members are built in this order: the directory comes first because the settings location, the
  // store and the server list are made from it, and the document comes after the objects its host
  // is given.
  ScratchDir scratch_;
  shell::SettingsLocation location_;
  shell::CPersistentData persist_;
  connections::testing::RecordingUi ui_;
  shell::CorpusWindows windows_;
  CServerList servers_;
  CClien2Doc doc_;
  std::vector<CdHint> hints_;
  std::vector<int> queryHints_;
};

TEST_F(CorpusDocumentTest, RegisterKeepsIndexesDense) {
  Doc a("A"), b("B"), c("C"), d("D");
  doc_.AddQuery(&a);
  doc_.AddQuery(&b);
  doc_.AddQuery(&c);
  // A new query sends hint 0 and then hint 1, both with its index.
  EXPECT_EQ(Hints(), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}));
  EXPECT_EQ(hints_[2].heading, "B") << "the first registration carries the query's name";
  hints_.clear();
  doc_.AddQuery(&b);
  EXPECT_EQ(Hints(), (std::vector<std::pair<int, int>>{{1, 1}})) << "a known query only gets hint 1";

  hints_.clear();
  doc_.RemoveQuery(&b);
  EXPECT_EQ(Hints(), (std::vector<std::pair<int, int>>{{3, 1}}));
  EXPECT_EQ(doc_.QueryIndex(&c), 1) << "C moves down to 1";
  doc_.AddQuery(&d);
  EXPECT_EQ(doc_.QueryIndex(&d), 2) << "the next new query gets 2";

  hints_.clear();
  // B is unknown now, so none of these three calls may send a hint.
  doc_.RemoveQuery(&b);      // not registered any more
  doc_.QueryDone(&b);
  doc_.CountHitText("7", &b);
  EXPECT_TRUE(hints_.empty());
  doc_.QueryDone(&c);
  doc_.CountHitText("7", &c);
  doc_.ShowHitTexts(&a);
  EXPECT_TRUE(doc_.IsQueryDone(&c));
  // C answers with index 1, the place it took when B was removed; the text "7" arrives as the
  // number 7 in the hint's value.
  EXPECT_EQ(Hints(), (std::vector<std::pair<int, int>>{{5, 1}, {2, 1}, {6, 0}}));
  EXPECT_EQ(hints_[1].value, 7);

  hints_.clear();
  doc_.NotifyColumnAdded();
  doc_.NotifyColumnRemoved(3);
  doc_.NotifyColumnRenamed(2, "lemma");
  EXPECT_EQ(Hints(), (std::vector<std::pair<int, int>>{{7, 0}, {8, 3}, {9, 2}}));
  EXPECT_EQ(hints_[2].heading, "lemma");
}

// Stands in for the font dialog: it notes the font it was offered, and replaces it only when it is
// set to answer OK.
class Chooser : public BaseFontChooser {
 public:
  bool Choose(shell::BaseFont& font) override {
    shown = font;
    if (ok) font = {-20, "DejaVu Serif"};
    return ok;
  }
  bool ok = true;
  shell::BaseFont shown;
};

TEST_F(CorpusDocumentTest, BaseFontIsKeptPerUserAndAnnounced) {
  doc_.Session().m_baseFont = {-16, "Arial"};
  Chooser cancel;
  cancel.ok = false;
  EXPECT_FALSE(doc_.ChooseBaseFont(cancel));
  EXPECT_TRUE(hints_.empty());
  // The default of -1 is returned because the key was not written.
  EXPECT_EQ(shell::ReadInt(persist_, shell::stored::kBaseFontSize, -1), -1) << "Cancel stores nothing";

  Chooser ok;
  EXPECT_TRUE(doc_.ChooseBaseFont(ok));
  EXPECT_EQ(ok.shown.face, "Arial");
  // The chosen height is -20; the store holds the size without its sign.
  EXPECT_EQ(shell::ReadInt(persist_, shell::stored::kBaseFontSize), 20);
  EXPECT_EQ(shell::ReadString(persist_, shell::stored::kBaseFontFace), "DejaVu Serif");
  EXPECT_EQ(queryHints_, std::vector<int>{3}) << "every query view is told";
  EXPECT_EQ(Hints(), (std::vector<std::pair<int, int>>{{10, 0}}));
}

TEST(RecentFileListTest, NewestFirstAtMostFourKeptInTheProfile) {
  ScratchDir scratch;
  const auto location = shell::SettingsLocation::InDirectory(scratch.path());
  RecentFileList list("Recent Corpus List", "File%d", 4, 30, location);
  for (const char* p : {"/c/a.nvcorpus", "/c/b.nvcorpus", "/c/c.nvcorpus", "/c/d.nvcorpus", "/c/e.nvcorpus"})
    list.Add(p);
  // After five additions the list is e, d, c, b, with a dropped; adding c again moves it up and
  // gives c, e, d, b.
  list.Add("/c/c.nvcorpus");
  list.WriteList();
  // A second object reads the entries back, so the checks below cover the stored form and not the
  // first object's memory.
  RecentFileList again("Recent Corpus List", "File%d", 4, 30, location);
  again.ReadList();
  ASSERT_EQ(again.Size(), 4);
  EXPECT_EQ(again[0], "/c/c.nvcorpus");
  EXPECT_EQ(again[1], "/c/e.nvcorpus");
  EXPECT_EQ(again[3], "/c/b.nvcorpus") << "the oldest fell off";
  // The name takes 13 characters and ".../" 4, which leaves 30 - 13 - 4 = 13 for the start of the
  // path.
  EXPECT_EQ(RecentFileList::Abbreviate("/very/long/folder/names/that/go/on/demo.nvcorpus", 30),
            "/very/long/fo.../demo.nvcorpus") << "30 characters, the file name whole";
  list.Add("/c/R&D.nvcorpus");
  EXPECT_EQ(list.MenuText(0), "&1 /c/R&&D.nvcorpus") << "a & of the path is no mnemonic";
}

TEST(CorpusRootTest, MadeWithItsParents) {
  ScratchDir scratch;
  const auto location = shell::SettingsLocation::InDirectory(scratch.path() / "settings");
  connections::testing::RecordingUi ui;
  const fs::path nested = scratch.path() / "new" / "deeper" / "My corpora";
  EXPECT_TRUE(shell::SetSysCorpusRoot(nested.string(), ui, location));
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_EQ(shell::GetSysCorpusRoot(location), nested.string());
  EXPECT_TRUE(shell::SetSysCorpusRoot(nested.string(), ui, location)) << "an existing root is stored again";
  // A plain file in the middle of the path stops the creation whatever rights the process has, so
  // the failure does not depend on who runs the test.
  ASSERT_TRUE(platform::replaceFileContents(scratch.path() / "file", "x"));
  EXPECT_FALSE(shell::SetSysCorpusRoot((scratch.path() / "file" / "root").string(), ui, location))
      << "a file where a folder must go (the superuser too)";
  // Exactly one message in all, so the two successful calls above reported nothing.
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Cannot create system corpus root"});
  EXPECT_EQ(shell::GetSysCorpusRoot(location), nested.string()) << "the setting stays";
}

TEST(CommandTableTest, EveryCommandOnceAndEveryMenuItemKnown) {
  std::set<int> ids;
  for (const CommandInfo& c : Commands()) EXPECT_TRUE(ids.insert(static_cast<int>(c.id)).second) << static_cast<int>(c.id);
  for (int menu : {2, 104, 3, 105, 106}) {
    ASSERT_NE(Menu(menu), nullptr);
    // A std::function, because the lambda has to call itself for the popups. The walk stops only
    // at a kEnd item, so each item array must close with one.
    std::function<void(const MenuItem*)> walk = [&](const MenuItem* items) {
      for (const MenuItem* m = items; m->kind != MenuItem::Kind::kEnd; ++m) {
        if (m->kind == MenuItem::Kind::kCommand) EXPECT_NE(FindCommand(m->id), nullptr) << static_cast<int>(m->id);
        if (m->kind == MenuItem::Kind::kPopup) walk(m->items);
      }
    };
    walk(Menu(menu));
  }
  // A tool bar may hold kNone entries, which are no commands; the other ids must be in the command
  // table.
  for (int band : {1, 3, 4, 5, 6, 7})
    for (Cmd id : ToolBarButtons(band)) EXPECT_TRUE(id == Cmd::kNone || FindCommand(id) != nullptr);
  // The third popup of menu 3 holds the Selection popup third.
  const MenuItem* query = Menu(3)[2].items;
  EXPECT_EQ(Menu(3)[2].title, "&Lekérdezés");
  EXPECT_EQ(query[2].kind, MenuItem::Kind::kPopup);
  EXPECT_EQ(query[2].title, "Ki&választás");
  // The text loses its mnemonic sign and what follows the tab; a doubled "&" stands for one real
  // character.
  EXPECT_EQ(PlainText("&Megnyitás...\tCtrl+O"), "Megnyitás");
  EXPECT_EQ(PlainText("R&&D"), "R&D");
}

}  // namespace
}  // namespace nuvra_app
