// The text list's model against a recording server (the legacy command
// client over scripted replies): rows fetched only when queued or
// downloaded, the sort rules, every hint, classifying, and making
// partitions in each mode with their files and registration.
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "nuvra/analysis/text_list_model.h"
#include "nuvra/connections/client_context.h"
#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/corpus_session.h"
#include "nuvra/shell/partition_file.h"
#include "nuvra/shell/persistent_data.h"
#include "nuvra/shell/tests/support/shell_fixture.h"
#include "platform/file.h"
#include "platform/format.h"

namespace analysis {
namespace {

namespace fs = std::filesystem;
using shell::CdHint;
using shell::testing::ScriptedServer;
using shell::testing::Scratch;

// The order is kind, index, value, heading, partition. H(2, 1, 3) is therefore one more hit for
// query 1 in text 3, and H(5, 1) says that query 1 is finished.
CdHint H(int kind, int index = 0, int value = 0, std::string heading = {}, shell::_scd* partition = nullptr) {
  return CdHint{kind, index, value, std::move(heading), partition};
}

// QCoreApplication keeps references to argc and argv, so these are static like the application
// itself. Being a local static, it is built on the first call and shared by all the tests of the
// process.
QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "text_list_model_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Texts 2 to 5 with a title and a year (a numeric column).
const char* kTitles[] = {"header", "bibliography", "beta", "Alpha", "gamma", "alpha2"};
// Texts 0 and 1 have no year. An empty cell counts as 0 in a numeric sort, which puts them before
// 9.
const char* kYears[] = {"", "", "1990", "9", "10", "2001"};

// Six texts with two header columns, so the list's columns are 0 Text, 1 Class, 2 Title and 3
// Year, and the first query is column 4. The tests drive the model directly or through hints, and
// then check both its cells and the commands the server recorded.
class TextListModelTest : public ::testing::Test {
 protected:
  // The application has to exist before the model, which owns a QTimer. The session is opened
  // next, because the model takes its number of texts and its columns from it.
  TextListModelTest() : persist_(shell::SettingsLocation::InDirectory(scratch_ / "settings")) {
    App();
    servers_.local = [this](const CServerEntry& entry, connections::ClientUi& ui) -> std::unique_ptr<CServer> {
      auto s = std::make_unique<ScriptedServer>(ui);
      // The last number of a text is its class in the taxonomy: t2 and t4 are prose (1), t3 and t5
      // verse (2). The word counts matter too: 30 + 0 + 500 + 300 + 170 + 5 is the 1005 that
      // Answer gives for the corpus.
      s->lines = {"tax genre Kind", "taxcode prose Prose", "taxcode verse Verse", "text header 30 0",
                  "text bibliography 0 0", "text t2 500 1", "text t3 300 2", "text t4 170 1", "text t5 5 2",
                  "col Title 100 title - -", "col Year 60 date when 0 N"};
      // The replies go through a replaceable function, so a test can answer some commands itself
      // and pass the rest on to Answer.
      s->answer = [this](const std::string& c) { return Answer(c); };
      (void)entry;
      // A plain pointer for looking at the commands. The server itself is handed over to the
      // caller, so the pointer is good only as long as the session keeps that server.
      server_ = s.get();
      return s;
    };
    servers_.remote = servers_.local;
    const fs::path dir = scratch_ / "corpus";
    EXPECT_TRUE(platform::makeDirectories(dir));
    EXPECT_TRUE(platform::replaceFileContents(
        dir / "demo.nvcorpus",
        "<?xml version=\"1.0\"?>\n<nvcorpus name=\"Demo\"><protocol>tarv</protocol></nvcorpus>"));
    session_ = std::make_unique<shell::CorpusSession>(
        shell::CorpusSession::Host{ui_, windows_, persist_, serverList_, servers_, shell::SettingsLocation::InDirectory(scratch_ / "settings"), false});
    EXPECT_TRUE(session_->Open((dir / "demo.nvcorpus").string())) << ::testing::PrintToString(ui_.MessageTexts());
    // model_ is still null here and after the destructor's reset, hence the test. From the next
    // step on, what the session announces reaches the model as it would in the program.
    session_->sendHint = [this](const CdHint& h) {
      if (model_) model_->OnUpdate(h);
    };
    model_ = std::make_unique<TextListModel>(*session_, ui_);
    // Opening the corpus has already sent commands; they are dropped so that each test counts only
    // its own.
    server_->commands.clear();
  }
  // The model goes before the session it refers to. Clearing the Esc key keeps a press that a test
  // left pending from stopping a download in the next one.
  ~TextListModelTest() override {
    model_.reset();
    session_.reset();
    connections::TheClient() = {};
    shell::TheShell() = {};
    connections::EscapeKey::Clear();
  }

  // The first pattern that matches answers, and whatever is not listed gets a bare "OK". GETSC n
  // gives the name "tn", and the header requests use that name to find the text's number again, so
  // GET1SOL t3 title - - answers "Alpha".
  std::string Answer(const std::string& c) {
    std::smatch m;
    if (c == "SUBCORPUS Demo x") return "OK 6 1.5 2.5 77 1005";
    if (std::regex_match(c, m, std::regex("GETSC (\\d+)"))) return "OK t" + m[1].str();
    if (std::regex_match(c, m, std::regex("GET1SOL t(\\d+) title - -")))
      return std::string("OK ") + kTitles[std::stoi(m[1])];
    if (std::regex_match(c, m, std::regex("GET1SOL t(\\d+) date when 0")))
      return std::string("OK ") + kYears[std::stoi(m[1])];
    if (std::regex_match(c, m, std::regex("GET1SOL t(\\d+) lang - -")))
      return std::string("OK \xE0\xA4\xB8\xE0\xA4\x82") + m[1].str();  // Devanagari, then the number
    if (c.rfind("SCWORDS", 0) == 0) return "OK 10";
    if (c.rfind("SCENUM genre 0 6", 0) == 0) return "OK 0 0 1 2 1 2";
    return "OK";
  }
  // Matches at the start of the command only. Text numbers here have one digit, so a prefix such
  // as "GETSC 3" stands for a single text.
  int Count(const std::string& prefix) const {
    return static_cast<int>(std::count_if(server_->commands.begin(), server_->commands.end(),
                                          [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
  }
  // Reads through CellText, which returns what is cached and queues nothing, so looking at a
  // column does not change what the test measures. The cells come in row order and therefore show
  // the effect of a sort.
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> out;
    for (int r = 0; r < model_->rowCount(); ++r) out.push_back(model_->CellText(r, column).toStdString());
    return out;
  }
  std::vector<int> Texts() const {
    std::vector<int> out;
    for (int r = 0; r < model_->rowCount(); ++r) out.push_back(model_->TextOfRow(r));
    return out;
  }
  // A query column with these hits per text, finished.
  void AddQuery(int index, const std::string& name, const std::vector<int>& hitsPerText, bool finish = true) {
    // Follows the order in which a query reports: the column is inserted, its cells are set to 0,
    // then one hint arrives for each hit, so {0, 0, 3} sends three for text 2. Without finish the
    // query stays in the state of one still counting.
    model_->OnUpdate(H(0, index, 0, name));
    model_->OnUpdate(H(1, index));
    for (std::size_t t = 0; t < hitsPerText.size(); ++t)
      for (int h = 0; h < hitsPerText[t]; ++h) model_->OnUpdate(H(2, index, static_cast<int>(t)));
    if (finish) model_->OnUpdate(H(5, index));
  }

  Scratch scratch_;
  connections::testing::RecordingUi ui_;
  shell::CorpusWindows windows_;
  shell::CPersistentData persist_;
  CServerList serverList_{scratch_.path()};
  shell::ServerChoice servers_;
  ScriptedServer* server_ = nullptr;
  std::unique_ptr<shell::CorpusSession> session_;
  std::unique_ptr<TextListModel> model_;
};

TEST_F(TextListModelTest, RowsAreFetchedWhenQueuedNeverInsideData) {
  ASSERT_EQ(model_->rowCount(), 6);
  EXPECT_EQ(model_->columnCount(), 4);
  EXPECT_EQ(model_->Heading(2).toStdString(), "Title");
  EXPECT_EQ(model_->headerData(3, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
            Qt::AlignRight)
      << "a numeric column is right-aligned";
  // Asking for the text number of a row needs no fetch and queues nothing; before a sort, row and
  // text number are the same.
  EXPECT_EQ(model_->data(model_->index(4, 0), TextListModel::kTextRole).toInt(), 4);

  int changed = 0;
  QObject::connect(model_.get(), &QAbstractItemModel::dataChanged, [&changed] { ++changed; });
  EXPECT_EQ(model_->data(model_->index(2, 0), Qt::DisplayRole).toString(), QString()) << "unfetched rows show empty";
  model_->data(model_->index(2, 3), Qt::DisplayRole);
  model_->data(model_->index(3, 1), Qt::DisplayRole);
  EXPECT_TRUE(server_->commands.empty()) << "data() asks the server nothing";
  // Row 2 was asked for twice, in columns 0 and 3, and row 3 once.
  EXPECT_EQ(model_->QueuedRows(), 2) << "one request per row";
  EXPECT_EQ(ui_.timers.size(), 1u) << "the user interface's timer, which waits never fire";
  ui_.FireTimers();
  EXPECT_TRUE(ui_.timers.empty());
  EXPECT_EQ(model_->QueuedRows(), 0);
  EXPECT_EQ(Count("GETSC"), 2);
  // Two rows with two header columns each.
  EXPECT_EQ(Count("GET1SOL"), 4);
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"", "", "t2", "t3", "", ""}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"", "", "prose", "verse", "", ""})) << "the class of genre";
  EXPECT_EQ(Column(3), (std::vector<std::string>{"", "", "1990", "9", "", ""}));
  model_->data(model_->index(2, 0), Qt::DisplayRole);
  EXPECT_EQ(model_->QueuedRows(), 0) << "a fetched row is not asked again";

  // Esc stops the download after the current row.
  connections::EscapeKey::Press();
  EXPECT_EQ(model_->DownloadAllRows(), 0);
  EXPECT_EQ(model_->RowsFetched(), 3);
  EXPECT_EQ(model_->DownloadAllRows(), 1);
  EXPECT_EQ(model_->RowsFetched(), 6);
  EXPECT_EQ(ui_.statuses.back(), "");
  EXPECT_NE(std::find(ui_.statuses.begin(), ui_.statuses.end(), "Downloading...(<esc> to stop)"),
            ui_.statuses.end());
}

TEST_F(TextListModelTest, SortRules) {
  AddQuery(0, "q", {0, 0, 3, 1, 7, 0});
  AddQuery(1, "slow", {0, 0, 1, 2, 3, 4}, false);
  // A query column: numeric, descending first, without a download.
  ASSERT_TRUE(model_->Sort(4));
  EXPECT_EQ(Count("GETSC"), 0) << "a query column needs no download";
  // Hits 7, 3 and 1 come first. Texts 0, 1 and 5 all have 0 and keep the order they had before.
  EXPECT_EQ(Texts(), (std::vector<int>{4, 2, 3, 0, 1, 5}));
  ASSERT_TRUE(model_->Sort(4));
  EXPECT_EQ(model_->SortDirection(4), 1);
  EXPECT_EQ(Column(4), (std::vector<std::string>{"0", "0", "0", "1", "3", "7"}));
  // An unfinished query does not sort.
  const std::vector<int> before = Texts();
  // Refused before the direction is touched, so the column still counts as never sorted.
  EXPECT_FALSE(model_->Sort(5));
  EXPECT_EQ(model_->SortDirection(5), 0);
  EXPECT_EQ(Texts(), before);

  // Sorting by the year downloads exactly the rows not yet fetched,
  // whatever their position after the last sort.
  model_->FetchRow(model_->RowOfText(3));
  server_->commands.clear();
  ASSERT_TRUE(model_->Sort(3));
  EXPECT_EQ(Count("GETSC"), 5);
  EXPECT_EQ(Count("GETSC 3"), 0);
  // Read as numbers, the two empty cells are 0 and come first, then 9 before 10; compared as text,
  // "10" would precede "9".
  EXPECT_EQ(Column(3), (std::vector<std::string>{"", "", "9", "10", "1990", "2001"})) << "10 after 9";
  ASSERT_TRUE(model_->Sort(3));
  EXPECT_EQ(Column(3), (std::vector<std::string>{"2001", "1990", "10", "9", "", ""}));
  // Text compares without regard to case.
  ASSERT_TRUE(model_->Sort(2));
  // Folded, "alpha" is a prefix of "alpha2" and sorts before it. A comparison by character code
  // would put "Alpha" first only because of its capital.
  EXPECT_EQ(Column(2), (std::vector<std::string>{"Alpha", "alpha2", "beta", "bibliography", "gamma", "header"}));
  ASSERT_TRUE(model_->Sort(2));
  EXPECT_EQ(Column(2).front(), "header");
  EXPECT_EQ(model_->SortDirection(3), -1) << "each column keeps its own direction";
  // A download stopped with Esc sorts nothing.
  model_ = std::make_unique<TextListModel>(*session_, ui_);
  connections::EscapeKey::Press();
  EXPECT_FALSE(model_->Sort(1));
  EXPECT_EQ(model_->SortDirection(1), 0);
}

TEST_F(TextListModelTest, Hints) {
  model_->FetchRow(2);
  model_->FetchRow(3);
  AddQuery(0, "first", {});
  // Inserted at index 0, it moves "first" to index 1 and list column 5. The finished flag has to
  // move with it.
  AddQuery(0, "second", {}, false);  // inserted before "first"
  EXPECT_EQ(model_->Heading(4).toStdString(), "second");
  EXPECT_EQ(model_->Heading(5).toStdString(), "first");
  EXPECT_TRUE(model_->QueryDone(1));
  EXPECT_FALSE(model_->QueryDone(0));
  EXPECT_EQ(Column(4), (std::vector<std::string>(6, "0"))) << "hint 1 resets every cell to 0";
  ASSERT_TRUE(model_->Sort(5));
  const int row = model_->RowOfText(3);
  model_->OnUpdate(H(2, 1, 3));
  model_->OnUpdate(H(2, 1, 3));
  EXPECT_EQ(model_->CellText(row, 5).toStdString(), "2") << "hint 2 counts in the row of its text";
  model_->OnUpdate(H(2, 1, 99));  // outside the corpus: nothing
  // Removing "second" brings "first" back to index 0, list column 4, with its two hits.
  model_->OnUpdate(H(3, 0));
  EXPECT_EQ(model_->QueryColumns(), 1);
  EXPECT_EQ(model_->Heading(4).toStdString(), "first");
  EXPECT_TRUE(model_->QueryDone(0)) << "the later query's flag moves down";
  EXPECT_EQ(model_->CellText(row, 4).toStdString(), "2");

  // Hint 4: the class cells of fetched rows follow the partition.
  session_->ActivatePartition("all");
  EXPECT_EQ(model_->CellText(model_->RowOfText(3), 1).toStdString(), "Text");
  EXPECT_EQ(model_->CellText(model_->RowOfText(4), 1).toStdString(), "") << "not fetched";
  // Three texts and two classes, made to miss in both ways. Text 2 has class 5, which does not
  // exist, and text 3 is past the three texts and falls back to class 0, "Header".
  shell::_scd small;
  small.texts = 3;
  small.classes = {0, 1, 5};
  small.parts = {{"Header"}, {"One"}};
  model_->OnUpdate(H(4, 0, 0, "small", &small));
  EXPECT_EQ(model_->CellText(model_->RowOfText(2), 1).toStdString(), "None") << "a class that does not exist";
  EXPECT_EQ(model_->CellText(model_->RowOfText(3), 1).toStdString(), "Header") << "beyond the partition's texts";

  // Hints 7, 8, 9: a column appended gets values in the fetched rows only,
  // as UTF-16 from the server (no code-page conversion).
  session_->Desc()->AddColumn("Lang", "Lang", "lang", "-", "");
  model_->OnUpdate(H(7));
  ASSERT_EQ(model_->FixedColumns(), 5);
  EXPECT_EQ(model_->Heading(4).toStdString(), "Lang");
  EXPECT_EQ(model_->Heading(5).toStdString(), "first");
  EXPECT_EQ(model_->CellText(model_->RowOfText(3), 4), QString::fromUtf8("\xE0\xA4\xB8\xE0\xA4\x82" "3"));
  EXPECT_EQ(model_->CellText(model_->RowOfText(4), 4), QString());
  // Text 4 had not been fetched when the column arrived; an ordinary fetch now fills the new
  // column along with the others.
  model_->FetchRow(model_->RowOfText(4));
  EXPECT_EQ(model_->CellText(model_->RowOfText(4), 4), QString::fromUtf8("\xE0\xA4\xB8\xE0\xA4\x82" "4"));
  // The index counts header columns: Title is 0, Year 1 and Lang 2, which is list column 4.
  model_->OnUpdate(H(9, 2, 0, "Nyelv"));
  EXPECT_EQ(model_->Heading(4).toStdString(), "Nyelv");
  // Title goes, so each column to its right moves one place left and the query is column 4 again.
  model_->OnUpdate(H(8, 0));
  EXPECT_EQ(model_->FixedColumns(), 4);
  EXPECT_EQ(model_->Heading(2).toStdString(), "Year");
  EXPECT_EQ(model_->Heading(4).toStdString(), "first");
  const int columns = model_->columnCount();
  for (int kind : {6, 10, 11}) model_->OnUpdate(H(kind, 0));
  EXPECT_EQ(model_->columnCount(), columns);
}

TEST_F(TextListModelTest, ClassifyingTheSelection) {
  session_->ActivatePartition("all");
  EXPECT_FALSE(model_->CanClassify()) << "not in the default partition";
  session_->ActivatePartition("genre");
  ASSERT_TRUE(model_->CanClassify());
  // Classify writes only the cells it changes, so the others have to be downloaded for the whole
  // column to be compared.
  ASSERT_EQ(model_->DownloadAllRows(), 1);
  server_->commands.clear();
  // Class 2 is verse. Text 3 is in it already, so what changes is the class number of text 0 and
  // both the number and the cell of text 1.
  model_->Classify({0, 1, 3}, 2);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"header", "verse", "prose", "verse", "prose", "verse"}));
  EXPECT_EQ(session_->m_pActivePartition->classes, (std::vector<int>{2, 2, 1, 2, 1, 2}))
      << "text 0 is filed in memory, its cell stays";
  EXPECT_TRUE(server_->commands.empty()) << "the server is not told";
}

TEST_F(TextListModelTest, CreationModes) {
  AddQuery(0, "q", {0, 0, 3, 0, 1, 0});
  // The labels are filled in for each mode, though only mode 2 makes classes of them. The second
  // path is derived from the first: "bycol.sc" gives "bycol.nvsc".
  auto spec = [&](int mode, const std::string& name) {
    TextListModel::NewPartition p;
    p.name = name;
    p.description = name + " desc";
    p.path = (scratch_ / (name + ".sc")).string();
    p.xmlPath = shell::PartitionXmlPath(p.path);
    p.mode = mode;
    p.yesLabel = "Van";
    p.noLabel = "Nincs";
    return p;
  };

  // Mode 1 from a column whose values are, in row order, A, B, A and ""
  // (the bibliography's "y" makes no class: it is filed under "Header").
  const char* values[] = {"x", "y", "A", "B", "A", ""};
  // No row has been fetched yet, so these titles are what the first CreatePartition downloads.
  // Other commands go on to the usual answers.
  server_->answer = [&](const std::string& c) {
    std::smatch m;
    if (std::regex_match(c, m, std::regex("GET1SOL t(\\d+) title - -")))
      return std::string("OK ") + values[std::stoi(m[1])];
    return Answer(c);
  };
  TextListModel::NewPartition byColumn = spec(1, "bycol");
  byColumn.column = 0;
  ASSERT_EQ(model_->CreatePartition(byColumn), TextListModel::Made::kMade);
  shell::_scd* p = session_->FindPartition("bycol");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(session_->m_pActivePartition, p);
  // "A" occurs twice and makes one class; the empty value makes one of its own. With "Header" as
  // class 0 the texts get 0, 0, 1, 2, 1, 3.
  EXPECT_EQ(session_->GetClassNames(*p), (CStringList{"Header", "A", "B", ""}));
  EXPECT_EQ(p->parts[3].colour, shell::kClassPalette[3]);
  EXPECT_EQ(p->classes, (std::vector<int>{0, 0, 1, 2, 1, 3}));
  EXPECT_TRUE(fs::exists(p->filePath));
  EXPECT_TRUE(fs::exists(scratch_ / "bycol.nvsc"));
  EXPECT_EQ(Count("SCDEF bycol bycol desc"), 1);
  // The blank at the end belongs to the check: the last class has an empty name.
  EXPECT_EQ(Count("SCNAMES bycol Header A B "), 1);
  EXPECT_EQ(Column(1)[0], "Header");

  // Mode 2: "0" hits go to the no class.
  TextListModel::NewPartition byHits = spec(2, "byhits");
  byHits.query = 0;
  ASSERT_EQ(model_->CreatePartition(byHits), TextListModel::Made::kMade);
  p = session_->FindPartition("byhits");
  EXPECT_EQ(session_->GetClassNames(*p), (CStringList{"Header", "Van", "Nincs"}));
  // Texts 2 and 4 have 3 hits and 1 hit and go to "Van". Texts 0 and 1 have none either, but they
  // stay under "Header" and not under "Nincs".
  EXPECT_EQ(p->classes, (std::vector<int>{0, 0, 1, 2, 1, 2}));
  EXPECT_EQ(model_->yesLabel, "Van");

  // A query still counting its hits makes no partition: its column holds
  // only the hits counted so far.
  AddQuery(1, "counting", {0, 0, 1, 0, 0, 0}, false);
  TextListModel::NewPartition early = spec(2, "early");
  early.query = 1;
  ui_.messages.clear();
  server_->commands.clear();
  EXPECT_EQ(model_->CreatePartition(early), TextListModel::Made::kQueryNotDone);
  EXPECT_EQ(ui_.MessageTexts(), (std::vector<std::string>{QueryNotDoneMessage("counting").toStdString()}));
  EXPECT_NE(ui_.MessageTexts().front().find("counting"), std::string::npos);
  EXPECT_EQ(session_->FindPartition("early"), nullptr);
  EXPECT_FALSE(fs::exists(scratch_ / "early.sc"));
  EXPECT_TRUE(server_->commands.empty()) << "nothing downloaded, nothing registered";
  // The same request passes as soon as the query reports its end. Only text 2 has a hit, so the
  // rest from text 3 on go to the no class.
  model_->OnUpdate(H(5, 1));
  EXPECT_EQ(model_->CreatePartition(early), TextListModel::Made::kMade) << "once counted it is made";
  EXPECT_EQ(session_->FindPartition("early")->classes, (std::vector<int>{0, 0, 1, 2, 2, 2}));

  // Mode 0: every text but the header in the first listed class.
  TextListModel::NewPartition empty = spec(0, "empty");
  empty.classes = {"one", "two"};
  ASSERT_EQ(model_->CreatePartition(empty), TextListModel::Made::kMade);
  p = session_->FindPartition("empty");
  EXPECT_EQ(p->classes, (std::vector<int>{0, 0, 1, 1, 1, 1}));
  // The words of texts 2 to 5: 500 + 300 + 170 + 5. The 30 of the header text stay with "Header".
  EXPECT_EQ(p->parts[1].words, 975);

  // A file that cannot be made: nothing is made; one that exists is kept
  // whole when the download is stopped.
  TextListModel::NewPartition nowhere = spec(0, "nowhere");
  nowhere.classes = {"one"};
  // The directory does not exist, so the check of the path fails before a partition is added to
  // the session.
  nowhere.path = (scratch_ / "missing" / "x.sc").string();
  ui_.messages.clear();
  EXPECT_EQ(model_->CreatePartition(nowhere), TextListModel::Made::kCannotCreateFile);
  EXPECT_EQ(ui_.MessageTexts(), (std::vector<std::string>{"Cannot create partition file"}));
  EXPECT_EQ(session_->FindPartition("nowhere"), nullptr);

  const std::string kept = "old partition";
  ASSERT_TRUE(platform::replaceFileContents(scratch_ / "stopped.sc", kept));
  auto fresh = std::make_unique<TextListModel>(*session_, ui_);
  model_ = std::move(fresh);
  // The path passes the check and the download is then stopped after its first row. That return
  // comes before the partition is added and before the file is written, so both the session and
  // the old contents stay as they were.
  connections::EscapeKey::Press();
  TextListModel::NewPartition stopped = spec(0, "stopped");
  stopped.classes = {"one"};
  EXPECT_EQ(model_->CreatePartition(stopped), TextListModel::Made::kStopped);
  std::string bytes;
  ASSERT_TRUE(platform::readWholeFile(scratch_ / "stopped.sc", bytes));
  EXPECT_EQ(bytes, kept);
  EXPECT_EQ(session_->FindPartition("stopped"), nullptr);
}

TEST_F(TextListModelTest, SavingWritesTheClassCells) {
  session_->ActivatePartition("genre");
  shell::_scd* genre = session_->m_pActivePartition;
  ui_.messages.clear();
  EXPECT_FALSE(model_->WritePartition(*genre)) << "a server partition has no file";
  EXPECT_EQ(ui_.MessageTexts(), (std::vector<std::string>{"A felosztást tartalmazó fájl nem hozható létre"}));
  genre->filePath = (scratch_ / "genre.sc").string();
  // Moves text 5 from verse to prose in the cells, which are what the saving reads.
  model_->Classify({5}, 1);
  ASSERT_TRUE(model_->WritePartition(*genre));
  // "header", "prose" and "verse" are classes 0 to 2, and names are compared with their case, so
  // "Header" is added as class 3.
  EXPECT_EQ(genre->classes, (std::vector<int>{3, 3, 1, 2, 1, 1}))
      << "texts 0 and 1 go under \"Header\", which the taxonomy's \"header\" is not";
  shell::_scd* read = session_->LoadPartition(genre->filePath);
  ASSERT_NE(read, nullptr);
  // The session still holds the partition named "genre", so the one read from the file gets a name
  // of its own.
  EXPECT_EQ(read->name, "genre1");
  EXPECT_EQ(read->classes, genre->classes);
}

}  // namespace
}  // namespace analysis
