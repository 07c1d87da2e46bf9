// Qt Test on the offscreen platform, settings in a temporary folder: the
// query client's start-up with and without a corpus file (the splash
// rule), the bars kept across a restart, the busy lamp, the small and
// server dialogs, one corpus per process, and the refused server-list
// fields. The corpus opened is the indexed sample corpus, in process
// through the object API.
#include <QCheckBox>
#include <QClipboard>
#include <QMimeData>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>
#include <deque>
#include <thread>

#include "gui/prompts.h"
#include "gui/tests/support/scripted_prompts.h"
#include "nuvra/app/client_app.h"
#include "nuvra/app/corpus_window.h"
#include "nuvra/analysis/subcorp_list_view.h"
#include <QMenu>
#include <QMenuBar>
#include "nuvra/app/dialogs/connection_dialogs.h"
#include "nuvra/app/dialogs/options_dialogs.h"
#include "nuvra/app/dialogs/server_dialogs.h"
#include "nuvra/app/dialogs/small_dialogs.h"
#include "nuvra/app/main_frame.h"
#include "nuvra/app/qt_client_ui.h"
#include "nuvra/app/query_frame.h"
#include "nuvra/connections/client_context.h"
#include "nuvra/connections/legacy_library.h"
#include "nuvra/connections/server.h"
#include "nuvra/connections/server_list.h"
#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/persistent_data.h"
#include "nuvra/shell/settings_location.h"
#include "nuvra/shell/stored_values.h"
#include "platform/text.h"
#include "server/include/nuvro.h"
#include "server/tests/support/sample_corpus.h"

using namespace nuvra_app;

namespace {

using gui::testing::ScriptedPrompts;

// The query dialogs: every entry cancelled, the reports recorded.
class RecordingQueryDialogs : public queries::QueryDialogs {
 public:
  bool EditPhrase(queries::PhraseEntry&) override { return false; }
  bool EditAddkey(queries::AddkeyEntry&) override { return false; }
  bool EditPattern(queries::PatternEntry&) override { return false; }
  bool EditCql(std::u16string&) override { return false; }
  bool AskThinning(queries::ThinRequest&) override { return false; }
  void ShowNoSolutions(unsigned id, const std::u16string&, const std::string&) override { refused.push_back(id); }
  void Message(const std::string&) override {}
  std::vector<unsigned> refused;
};

// The hits of cql per text number, read through the object API on a
// server of the sample corpus's own (the program's must be closed).
std::map<int, int> HitsPerText(const std::u16string& cql) {
  using namespace NUVRO_NAMESPACE;
  server::testing::SampleCorpus& corpus = server::testing::SampleCorpus::get();
  server::testing::ScratchDir temp;
  const auto parameters = corpus.parameters(temp);
  const CNuvroIParameters p = parameters.record(nullptr);
  std::unique_ptr<CNuvroInterface> server(CNuvroImplementation::getServer(&p));
  std::map<int, int> perText;
  if (!server) return perText;
  std::unique_ptr<CNuvroISolution> solution(server->solve(cql.c_str()));
  for (int i = 0; solution && i < solution->getCount(); ++i) {
    std::unique_ptr<CNuvroIHit> hit(solution->getHit(i));
    std::unique_ptr<CNuvroICorpusText> text(hit->getCorpusText());
    ++perText[text->getIndex()];
  }
  return perText;
}

// Runs f on the next modal dialog once it is up.
void OnModal(std::function<void(QWidget*)> f) {
  QTimer::singleShot(0, [f] {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr) {
      OnModal(f);
      return;
    }
    f(w);
  });
}

QString SampleFile(const char* name) {
  return QString::fromStdString((server::testing::SampleCorpus::get().root() / name).string());
}

}  // namespace

class AppTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<CClientApp> Start(const QStringList& args, QStringList* started = nullptr,
                                    shell::ServerChoice servers = {}) {
    CClientApp::Setup setup;
    setup.servers = std::move(servers);
    setup.programDir = QStringLiteral(MF_BINARY_DIR "/bin");
    setup.serverListDir = dir_->filePath("servers").toStdString();
    if (started != nullptr) setup.startProcess = [started](const QString& p) {
      started->append(p);
      return true;
    };
    auto app = std::make_unique<CClientApp>(std::move(setup));
    if (!app->InitInstance(args)) return nullptr;
    return app;
  }
  static QWidget* Splash() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "100" && w->isVisible()) return w;
    return nullptr;
  }

  std::unique_ptr<QTemporaryDir> dir_;
  ScriptedPrompts prompts_;

 private slots:
  void initTestCase() {
    dir_ = std::make_unique<QTemporaryDir>();
    shell::SettingsLocation::SetDefault(shell::SettingsLocation::InDirectory(dir_->filePath("settings").toStdString()));
    qputenv("HOME", dir_->path().toUtf8());
    gui::Prompts::Install(&prompts_);
  }
  void init() {
    prompts_.messages.clear();
    prompts_.answers.clear();
  }
  void cleanupTestCase() { gui::Prompts::Install(nullptr); }

  void startsWithoutAFileShowingTheVersionForSixSeconds() {
    auto app = Start({});
    QVERIFY(app);
    QWidget* splash = Splash();
    QVERIFY(splash != nullptr);
    QCOMPARE(splash->findChild<QLabel*>("1177")->text(),
             QStringLiteral("Nuvra version 1.22.12.24 built (API 1203) Dec 24 2006"));
    QCOMPARE(app->MainFrame()->CurrentMenu(), 2);
    QVERIFY2(!app->MainFrame()->Action(Cmd::kNewWordQuery)->isEnabled(), "no server: no query");
    // First start: quick query, Query, Format, Windows and Files shown in that order.
    QList<int> shown;
    for (int band : {2, 3, 4, 5, 1, 6, 7})
      if (app->MainFrame()->IsBandShown(band)) shown << band;
    QCOMPARE(shown, (QList<int>{2, 3, 4, 5, 1}));
    splash->close();
  }

  void startsWithAFileShowingLoadingUntilItOpened() {
    const QString file = SampleFile("demo.nvcorpus");
    // What the splash says while the server object is made.
    QString splashText;
    shell::ServerChoice servers = shell::LegacyServers(connections::VostelLibrary());
    servers.objectApi = [&splashText](const CServerEntry& e, connections::ClientUi& ui) {
      if (QWidget* s = Splash()) splashText = s->findChild<QLabel*>("1177")->text();
      return shell::ObjectApiServerMaker()(e, ui);
    };
    auto app = Start({file}, nullptr, servers);
    QVERIFY(app);
    QCOMPARE(splashText, QStringLiteral("Loading ") + file);
    QVERIFY2(Splash() == nullptr, "the splash closes as soon as the corpus opened");
    QVERIFY(app->CorpusDoc() != nullptr);
    QVERIFY(app->MainFrame()->CorpusWindow() != nullptr);
    QCOMPARE(app->MainFrame()->CorpusWindow()->windowTitle(), QStringLiteral("Demo(nuvra)"));
    QVERIFY(app->MainFrame()->CorpusWindow()->isMaximized());
    QCOMPARE(app->MainFrame()->CurrentMenu(), 104);
    // The sample corpus names no default lemma scheme: no lemmatisation is
    // selected, and the pane shows no scheme rather than its identifier
    // "null"; a scheme selected shows by its name.
    QCOMPARE(app->MainFrame()->PaneText(2), QString());
    app->Server()->SelectLemmaScheme("lemma");
    app->MainFrame()->RefreshServerPane();
    QCOMPARE(app->MainFrame()->PaneText(2), QStringLiteral("lemma"));
    app->Server()->SelectLemmaScheme(kNoLemmaScheme);
    app->MainFrame()->RefreshServerPane();
    QCOMPARE(app->MainFrame()->PaneText(2), QString());
    QCOMPARE(app->CorpusMRU()->Size(), 1);

    // One corpus per process: the second is refused, naming the first,
    // and offered to a new process.
    prompts_.answers = {gui::Prompts::Answer::kYes};
    QStringList started;
    app.reset();
    app = Start({file}, &started);
    QVERIFY(app && app->CorpusDoc() != nullptr);
    CClien2Doc* first = app->CorpusDoc();
    prompts_.messages.clear();
    prompts_.answers = {gui::Prompts::Answer::kYes};
    const QString second = SampleFile("demo-tarv.nvcorpus");
    QVERIFY(!app->OpenCorpus(second));
    QCOMPARE(app->CorpusDoc(), first);
    QCOMPARE(prompts_.messages.size(), 1);
    QVERIFY(prompts_.messages.front().contains("Demo"));
    QCOMPARE(started, QStringList{second});
    // A file dropped on the window is the same second corpus.
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(second)});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(app->MainFrame(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(app->MainFrame(), &drop);
    QCOMPARE(prompts_.messages.size(), 2);
    QCOMPARE(started.size(), 1);  // answered No this time
    delete mime;
    QCOMPARE(connections::TheClient().currentServer, first->Session().Server());  // the server stays the first's
  }

  void ctrlOOpensACorpusOrASavedQuery() {
    auto app = Start({});
    if (QWidget* s = Splash()) s->close();
    prompts_.openFilters.clear();
    prompts_.openDirs.clear();
    app->MainFrame()->show();
    app->MainFrame()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(app->MainFrame()));
    QTest::keyClick(app->MainFrame(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(prompts_.openFilters, QStringList{"Nuvra corpora (*.nvcorpus)|*.nvcorpus||"});  // no corpus: 32978
    QVERIFY(app->OpenCorpus(SampleFile("demo.nvcorpus")));
    app->MainFrame()->Mdi()->setActiveSubWindow(app->MainFrame()->CorpusWindow());
    QTest::keyClick(app->MainFrame(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(prompts_.openFilters.size(), 2);
    QCOMPARE(prompts_.openFilters.last(), QStringLiteral("Nuvra query (*.tvq)|*.tvq||"));  // the corpus window: 57601
    QCOMPARE(prompts_.openDirs.last(), app->GetUserDir());
    QVERIFY(!app->GetUserDir().isEmpty());
    // The corpus window cannot be closed, saved or doubled.
    app->MainFrame()->UpdateCommands();
    for (Cmd id : {Cmd::kFileClose, Cmd::kFileSave, Cmd::kFileSaveAs, Cmd::kNewWindow})
      QVERIFY(!app->MainFrame()->Action(id)->isEnabled());
    QAction* logging = app->MainFrame()->Action(Cmd::kLogging);
    logging->trigger();
    logging->trigger();
    QVERIFY(!app->m_bLogging);
  }

  void quickQueryHistoryIsKeptPerCorpus() {
    {
      auto app = Start({});
      if (QWidget* s = Splash()) s->close();
      QComboBox* box = app->MainFrame()->QuickQueryBox();
      box->setEditText("alma");
      app->MainFrame()->OnQuickQuery();
      QCOMPARE(box->count(), 0);  // no server: Enter does nothing
      QVERIFY(app->OpenCorpus(SampleFile("demo.nvcorpus")));
      RecordingQueryDialogs dialogs;
      app->QueryHost()->SetDialogs(&dialogs);
      for (const char* word : {"alma", "körte", "alma"}) {
        box->setEditText(QString::fromUtf8(word));
        app->MainFrame()->OnQuickQuery();
      }
      QCOMPARE(box->count(), 2);
      QCOMPARE(box->itemText(0), QStringLiteral("alma"));
      QCOMPARE(std::u16string(app->m_strQuickQuery), std::u16string(u"alma"));
      // Words the corpus does not hold: "Nincs találat", no window.
      QCOMPARE(dialogs.refused, (std::vector<unsigned>{57350, 57350, 57350}));
      QVERIFY(app->MainFrame()->Mdi()->subWindowList().size() == 1);
      // One it holds opens a query window, which drops its solution when it closes.
      box->setEditText(QStringLiteral("tide"));
      app->MainFrame()->OnQuickQuery();
      QCOMPARE(app->MainFrame()->Mdi()->subWindowList().size(), 2);
      auto* window = qobject_cast<CClientChildWnd*>(app->MainFrame()->Mdi()->activeSubWindow()->widget());
      QVERIFY(window != nullptr);
      QCOMPARE(window->windowTitle(), QStringLiteral("Query1"));
      QVERIFY(window->Doc().m_nHits >= 2);
      const std::string solution = window->Doc().m_strSolution;
      long hits = 0;
      int texts = 0;
      QCOMPARE(app->Server()->Solve(solution, u"<cql><this/></cql>", &hits, &texts), std::string("OK"));
      app->MainFrame()->Mdi()->activeSubWindow()->close();
      QTRY_COMPARE(app->MainFrame()->Mdi()->subWindowList().size(), 1);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QVERIFY(app->Server()->Solve(solution, u"<cql><this/></cql>", &hits, &texts) != "OK");
      app->QueryHost()->SetDialogs(nullptr);
      app->MainFrame()->close();
    }
    auto app = Start({SampleFile("demo.nvcorpus")});
    QComboBox* box = app->MainFrame()->QuickQueryBox();
    QCOMPARE(box->count(), 3);
    QCOMPARE(box->itemText(0), QStringLiteral("tide"));
    QCOMPARE(box->itemText(2), QStringLiteral("körte"));
  }

  // A query window adds a column to the corpus window holding its hits per
  // text, as many as the object API finds in each; a partition is made
  // from them; the column goes when the window closes.
  void aQueryWindowCountsItsHitsInTheCorpusWindow() {
    std::map<int, int> shown;
    int queryHits = 0;
    {
      auto app = Start({SampleFile("demo.nvcorpus")});
      QVERIFY(app && app->CorpusDoc() != nullptr);
      app->MainFrame()->show();
      auto* corpusWindow = qobject_cast<CorpusWindow*>(app->MainFrame()->CorpusWindow()->widget());
      analysis::CSubcorpListView* view = corpusWindow->View();
      analysis::TextListModel& model = view->Model();
      const int fixed = model.FixedColumns();
      QCOMPARE(model.QueryColumns(), 0);
      QComboBox* box = app->MainFrame()->QuickQueryBox();
      box->setEditText(QStringLiteral("tide"));
      app->MainFrame()->OnQuickQuery();
      auto* window = qobject_cast<CClientChildWnd*>(app->MainFrame()->Mdi()->activeSubWindow()->widget());
      QVERIFY(window != nullptr);
      queryHits = window->Doc().m_nHits;
      QCOMPARE(model.QueryColumns(), 1);
      QCOMPARE(model.Heading(fixed), QStringLiteral("Query1"));
      // The new-partition dialog's query mode: texts with hits and without.
      const QString path = dir_->filePath(QStringLiteral("bytide.sc"));
      view->runDialog = [&](QDialog& d) {
        d.findChild<QLineEdit*>("1202")->setText("bytide");
        d.findChild<QLineEdit*>("1224")->setText(path);
        auto* queries = d.findChild<QListWidget*>("1041");
        if (queries == nullptr || queries->count() != 1) return int(QDialog::Rejected);
        d.findChild<QRadioButton*>("1323")->setChecked(true);
        queries->setCurrentRow(0);
        d.findChild<QLineEdit*>("1557")->setText("T");
        d.findChild<QLineEdit*>("1556")->setText("F");
        d.accept();
        return d.result();
      };
      // The Window menu lists both windows, the active one checked, and
      // takes the user back to the corpus window.
      QMenu* windows = nullptr;
      for (QAction* a : app->MainFrame()->menuBar()->actions())
        if (a->text() == QStringLiteral("&Ablak")) windows = a->menu();
      QVERIFY(windows != nullptr);
      emit windows->aboutToShow();
      emit windows->aboutToShow();  // the list is made afresh, not added twice
      QAction* first = windows->findChild<QAction*>("window1");
      QAction* second = windows->findChild<QAction*>("window2");
      QVERIFY(first != nullptr && second != nullptr);
      QCOMPARE(windows->findChildren<QAction*>("window1").size(), 1);
      QCOMPARE(first->text(), QStringLiteral("&1 Demo(nuvra)"));
      QCOMPARE(second->text(), QStringLiteral("&2 Query1"));
      QVERIFY(!first->isChecked() && second->isChecked());
      first->trigger();
      QCOMPARE(app->MainFrame()->Mdi()->activeSubWindow(), app->MainFrame()->CorpusWindow());
      // Its hits are counted at idle time: until then the dialog refuses it.
      QVERIFY(!model.QueryDone(0));
      prompts_.messages.clear();
      app->MainFrame()->Execute(Cmd::kCreatePartition);
      QCOMPARE(prompts_.messages, QStringList{analysis::QueryNotDoneMessage("Query1")});
      QVERIFY(app->CorpusDoc()->Session().FindPartition("bytide") == nullptr);
      QVERIFY(!QFileInfo::exists(path));
      QTRY_VERIFY(model.QueryDone(0));
      for (int row = 0; row < model.rowCount(); ++row) {
        const QString cell = model.CellText(row, fixed);
        if (cell.toInt() > 0) shown[model.TextOfRow(row)] = cell.toInt();
        else QVERIFY2(cell.isEmpty() || cell == "0", qPrintable(cell));
      }

      // Counted, the query makes the partition.
      app->MainFrame()->Mdi()->setActiveSubWindow(app->MainFrame()->CorpusWindow());
      app->MainFrame()->Execute(Cmd::kCreatePartition);
      const shell::_scd* made = app->CorpusDoc()->Session().FindPartition("bytide");
      QVERIFY(made != nullptr);
      QCOMPARE(made->parts.size(), std::size_t{3});
      // The header and the bibliography (texts 0 and 1) stay "Header".
      for (int text = 0; text < model.TextCount(); ++text)
        QCOMPARE(made->classes[static_cast<std::size_t>(text)], text < 2 ? 0 : shown.count(text) != 0 ? 1 : 2);

      window->parentWidget()->close();
      QTRY_COMPARE(model.QueryColumns(), 0);
      QCOMPARE(model.columnCount(), fixed);
      app->MainFrame()->close();
    }
    const std::map<int, int> expected = HitsPerText(u"<cql><phrase>tide</phrase></cql>");
    int total = 0;
    for (const auto& [text, hits] : expected) total += hits;
    QCOMPARE(total, queryHits);
    QVERIFY(expected.size() >= 2);
    QCOMPARE(shown, expected);
  }

  // The corpus window lists the texts, fetching the rows it shows; its
  // Texts menu files a selection under the classes of the active
  // partition; the activate-class dialog restricts the server and the
  // status bar reads "corpus:class"; the partition commands of the tool
  // bar reach the list from another window too.
  // The font converter (226) edits the shipped map into the user's copy:
  // the map beside the program is left as it was.
  void theFontConverterWritesTheUsersCopy() {
    auto app = Start({});
    QVERIFY(app && app->FontMap() != nullptr);
    QFile shipped(QStringLiteral(MF_BINARY_DIR "/bin/fm.txt"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    const QByteArray before = shipped.readAll();
    shipped.close();
    const int entries = static_cast<int>(app->FontMap()->Entries().size());
    QVERIFY(entries >= 2);
    const QString second = app->FontMap()->Entries()[1].face;
    QString title;
    OnModal([&](QWidget* w) {
      title = w->windowTitle();
      auto* list = w->findChild<QListWidget*>("1490");
      if (list == nullptr || list->count() != entries) return static_cast<QDialog*>(w)->reject();
      list->setCurrentRow(1);
      w->findChild<QPushButton*>("1493")->click();  // "Fel"
      w->findChild<QPushButton*>("1")->click();
    });
    app->MainFrame()->Execute(Cmd::kFontConverter);
    QCOMPARE(title, QStringLiteral("Betűkészlet konverter"));
    QCOMPARE(app->FontMap()->Entries()[0].face, second);
    QFile copy(dir_->filePath("servers/fm.txt"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QVERIFY(copy.readAll().startsWith(second.toUtf8() + ':'));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    QCOMPARE(shipped.readAll(), before);
    QVERIFY(prompts_.messages.empty());
  }

  void corpusWindowListsAndClassifiesTexts() {
    auto app = Start({SampleFile("demo-tarv.nvcorpus")});
    QVERIFY(app && app->CorpusDoc() != nullptr);
    app->MainFrame()->show();
    auto* window = qobject_cast<CorpusWindow*>(app->MainFrame()->CorpusWindow()->widget());
    QVERIFY(window != nullptr);
    analysis::CSubcorpListView* view = window->View();
    analysis::TextListModel& model = view->Model();
    QCOMPARE(model.rowCount(), 8);
    QTRY_VERIFY(model.IsFetched(6));
    QCOMPARE(model.CellText(6, 0), QStringLiteral("verse/tideline"));
    QCOMPARE(model.CellText(6, 1), QStringLiteral("verse"));  // the first taxonomy is active
    QCOMPARE(view->columnWidth(0), 80);
    QCOMPARE(view->columnWidth(1), 80);

    // A right click outside the first column opens no menu.
    QVERIFY(!view->OpensPopupAt(view->visualRect(model.index(2, 1)).center()));
    QVERIFY(view->OpensPopupAt(view->visualRect(model.index(2, 0)).center()));
    view->selectRow(2);
    QMenu popup;
    window->FillPopup(popup);
    QStringList items;
    for (QAction* a : popup.actions())
      if (!a->isSeparator()) items << a->text();
    // The classes after the first, by position (the description may list
    // the taxonomy's classes nested or flat).
    const shell::_scd& genre = *app->CorpusDoc()->Session().m_pActivePartition;
    QStringList expected{"&Böngészés", "&Forrás"};
    int verse = -1;
    for (std::size_t k = 1; k < genre.parts.size(); ++k) {
      expected << QString::fromStdString(genre.parts[k].name);
      if (genre.parts[k].name == "verse") verse = static_cast<int>(k);
    }
    QCOMPARE(items, expected);
    QVERIFY(verse > 0);
    QAction* toVerse = popup.findChild<QAction*>(QString::number(40000 + verse));
    QVERIFY(toVerse != nullptr && toVerse->isEnabled());
    toVerse->trigger();
    QCOMPARE(model.CellText(2, 1), QStringLiteral("verse"));
    QCOMPARE(genre.classes[2], verse);

    // The Texts menu's class submenu holds the same classes when it opens.
    auto* classify = app->MainFrame()->menuBar()->findChild<QMenu*>("popup40000");
    QVERIFY(classify != nullptr);
    app->MainFrame()->Mdi()->setActiveSubWindow(app->MainFrame()->CorpusWindow());
    emit classify->aboutToShow();
    QCOMPARE(classify->actions().size(), static_cast<qsizetype>(genre.parts.size() - 1));
    QCOMPARE(classify->actions().first()->text(), QString::fromStdString(genre.parts[1].name));

    // The class dialog: the status bar shows the class.
    view->runDialog = [verse](QDialog& d) {
      auto* list = d.findChild<QListWidget*>("1402");
      list->setCurrentRow(verse);
      d.accept();
      return int(QDialog::Accepted);
    };
    app->MainFrame()->Mdi()->setActiveSubWindow(app->MainFrame()->CorpusWindow());
    app->MainFrame()->Execute(Cmd::kActivateClass);
    QCOMPARE(app->MainFrame()->PaneText(1), QStringLiteral("Demo:verse"));
    QCOMPARE(app->CorpusDoc()->Session().m_nActiveClass, verse + 1);

    // A column added (hint 7) takes the width of its record; the width the
    // user drags goes back to the record when the columns dialog closes.
    shell::CCorpusDesc& desc = *app->CorpusDoc()->Session().Desc();
    QVERIFY(desc.AddColumn("Genre", "Genre", "text", "class", "genre"));
    app->CorpusDoc()->NotifyColumnAdded();
    QCOMPARE(model.FixedColumns(), 3);
    QCOMPARE(view->columnWidth(2), 100);
    QCOMPARE(model.CellText(6, 2), QStringLiteral("Verse"));  // a fetched row gets its value at once
    view->setColumnWidth(2, 140);
    view->runDialog = [](QDialog& d) { d.reject(); return int(QDialog::Rejected); };
    app->MainFrame()->Execute(Cmd::kTextColumns);
    QCOMPARE(desc.m_columns.back().width, 140);
    // A heading wider than its record's 100 pixels widens the column, so
    // the heading shows whole; so does one renamed longer.
    const QString longHeading = QStringLiteral("Kind of writing as the taxonomy names it");
    QVERIFY(desc.AddColumn(longHeading.toStdString(), "Genre", "text", "class", "genre"));
    app->CorpusDoc()->NotifyColumnAdded();
    QHeaderView* heading = view->horizontalHeader();
    QCOMPARE(model.Heading(3), longHeading);
    QVERIFY(heading->sectionSizeHint(3) > 100);
    QCOMPARE(view->columnWidth(3), heading->sectionSizeHint(3));
    const std::string renamed = longHeading.toStdString() + " again";
    QVERIFY(desc.RenameColumn(0, renamed));
    app->CorpusDoc()->NotifyColumnRenamed(0, renamed);
    QVERIFY(view->columnWidth(2) >= heading->sectionSizeHint(2));
    QVERIFY(view->columnWidth(2) > view->columnWidth(3));
    for (int c = 0; c < model.columnCount(); ++c) QVERIFY(view->columnWidth(c) >= heading->sectionSizeHint(c));

    // The partition commands are bound at the frame as well.
    app->MainFrame()->UpdateCommands();
    for (Cmd id : {Cmd::kCreatePartition, Cmd::kOpenPartition, Cmd::kSavePartition, Cmd::kPartitionProperties})
      QVERIFY(app->MainFrame()->Action(id)->isEnabled());
  }

  // In the program, on both roads: a partition made from a taxonomy's
  // column with the new-partition dialog, saved, opened again after a
  // restart, a class of it activated, and a query then counting only that
  // class's hits.
  void partitionsRoundTripThroughTheProgram_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("legacy library") << SampleFile("demo-tarv.nvcorpus");
    QTest::newRow("object API") << SampleFile("demo.nvcorpus");
  }
  void partitionsRoundTripThroughTheProgram() {
    QFETCH(QString, file);
    const QString path = dir_->filePath(QStringLiteral("bygenre-%1.sc").arg(QTest::currentDataTag()[0] == 'l' ? 1 : 2));
    const std::u16string cql = u"<cql><phrase>the</phrase></cql>";
    auto hits = [&](CClientApp& app) {
      CServer& server = *app.Server();
      long n = -1;
      int texts = -1;
      const std::string name = server.NewQueryName();
      const std::string reply = server.Solve(name, cql, &n, &texts);
      server.RemoveQuery(name);
      return reply == "OK" ? n : -1;
    };
    auto textList = [](CClientApp& app) {
      return qobject_cast<CorpusWindow*>(app.MainFrame()->CorpusWindow()->widget())->View();
    };
    long inVerse = 0;
    {
      auto app = Start({file});
      QVERIFY(app && app->CorpusDoc() != nullptr);
      shell::CorpusSession& s = app->CorpusDoc()->Session();
      QVERIFY(s.Desc()->AddColumn("Genre", "Genre", "text", "class", "genre"));
      app->CorpusDoc()->NotifyColumnAdded();
      analysis::CSubcorpListView* view = textList(*app);
      view->runDialog = [&](QDialog& d) {
        d.findChild<QLineEdit*>("1202")->setText("bygenre");
        d.findChild<QLineEdit*>("1539")->setText("By genre");
        d.findChild<QLineEdit*>("1224")->setText(path);
        d.findChild<QListWidget*>("1326")->setCurrentRow(0);
        d.accept();
        return d.result();
      };
      app->MainFrame()->Execute(Cmd::kCreatePartition);
      const shell::_scd* made = s.FindPartition("bygenre");
      QVERIFY(made != nullptr);
      QCOMPARE(s.m_pActivePartition, made);
      QVERIFY(QFileInfo::exists(path));
      QVERIFY(QFileInfo::exists(QString(path).replace(".sc", ".nvsc")));
      s.ActivatePartition("genre");
      QCOMPARE(s.ActivateClassByName("verse"), 1);
      inVerse = hits(*app);
      app->MainFrame()->close();
    }
    auto app = Start({file});
    QVERIFY(app && app->CorpusDoc() != nullptr);
    shell::CorpusSession& s = app->CorpusDoc()->Session();
    const long everywhere = hits(*app);
    prompts_.openAnswer = path;
    app->MainFrame()->Execute(Cmd::kOpenPartition);
    prompts_.openAnswer.clear();
    const shell::_scd* read = s.FindPartition("bygenre");
    QVERIFY(read != nullptr);
    QCOMPARE(s.m_pActivePartition, read);
    QVERIFY(s.ActivateClassByName("Verse") == 1);
    QCOMPARE(app->MainFrame()->PaneText(1), QStringLiteral("Demo:Verse"));
    const long inClass = hits(*app);
    QVERIFY(inClass > 0);
    QVERIFY(inClass < everywhere);
    QCOMPARE(inClass, inVerse);
  }

  void opensTheLegacyRoadWithItsTitle() {
    auto app = Start({SampleFile("demo-tarv.nvcorpus")});
    QVERIFY(app && app->CorpusDoc() != nullptr);
    QCOMPARE(app->MainFrame()->CorpusWindow()->windowTitle(), QStringLiteral("Demo(tarv)"));
    QCOMPARE(app->MainFrame()->PaneText(2), QString());  // no lemmatisation on this road either
  }

  void aCorpusThatDoesNotOpenShowsItsMessage() {
    const QString bad = dir_->filePath("nothing.nvcorpus");
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not xml");
    f.close();
    auto app = Start({bad});
    QVERIFY(app);
    QVERIFY(Splash() == nullptr);
    QVERIFY(app->CorpusDoc() == nullptr);
    QCOMPARE(app->MainFrame()->CurrentMenu(), 2);
    QCOMPARE(prompts_.messages, QStringList{bad + " nem érvényes nvcorpus fájl"});
  }

  void theFilesBandStaysHiddenAcrossARestart() {
    {
      auto app = Start({});
      if (QWidget* s = Splash()) s->close();
      OnModal([](QWidget* w) {
        w->findChild<QCheckBox*>("1287")->setChecked(false);
        static_cast<QDialog*>(w)->accept();
      });
      app->MainFrame()->OnToolBars();
      QVERIFY(!app->MainFrame()->IsBandShown(1));
      QVERIFY(app->MainFrame()->Band(1)->isHidden());
      app->MainFrame()->close();
    }
    auto app = Start({});
    if (QWidget* s = Splash()) s->close();
    QVERIFY(!app->MainFrame()->IsBandShown(1));
    QVERIFY(app->MainFrame()->Band(1)->isHidden());
    QVERIFY(!app->MainFrame()->Band(3)->isHidden());
    bool unticked = false;
    OnModal([&unticked](QWidget* w) {
      unticked = !w->findChild<QCheckBox*>("1287")->isChecked();
      static_cast<QDialog*>(w)->reject();
    });
    app->MainFrame()->OnToolBars();
    QVERIFY(unticked);
    app->MainFrame()->close();
  }

  void aStoredSelectOfAnotherLength() {
    shell::CPersistentData persist;
    shell::WriteIntArray(persist, shell::stored::kToolbarsSelect, {0, 0, 1});
    {
      CMainFrame frame(persist);
      QCOMPARE(frame.BarVisibility(), (std::vector<int>{0, 0, 1, 0, 0, 0, 0, 0}));  // entries not stored stay 0
    }
    shell::WriteIntArray(persist, shell::stored::kToolbarsSelect, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    CMainFrame frame(persist);
    QCOMPARE(frame.BarVisibility().size(), std::size_t{8});  // a longer one is cut to 8
    persist.DeleteAll();
  }

  void theBusyLampIsRedAndDrawnOnlyOnChanges() {
    shell::CPersistentData persist;
    CMainFrame frame(persist);
    frame.BuildRebar();
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    BusyLamp* lamp = frame.Lamp();
    const int before = lamp->Draws();
    frame.SetBusy(1);
    frame.SetBusy(1);
    QCOMPARE(lamp->Draws(), before + 1);
    const QImage busy = lamp->grab().toImage();
    QCOMPARE(busy.pixelColor(busy.width() / 2, busy.height() / 2), QColor(255, 0, 0));
    frame.SetBusy(0);
    const QImage idle = lamp->grab().toImage();
    QVERIFY(idle.pixelColor(idle.width() / 2, idle.height() / 2) != QColor(255, 0, 0));
    QCOMPARE(lamp->Draws(), before + 2);
  }

  void theWaitRefusesInputButPaints() {
    shell::CPersistentData persist;
    CMainFrame frame(persist);
    QtClientUi ui(&frame);
    frame.BuildRebar();
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QComboBox* box = frame.QuickQueryBox();
    // Input that arrives while a call runs is refused, not queued; Esc is
    // passed on and wakes the wait; paint events are served.
    connections::Wait wait;
    connections::Wait::Current current(wait);
    connections::EscapeKey::Clear();
    QCoreApplication::postEvent(box->lineEdit(), new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    QCoreApplication::postEvent(box->lineEdit(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    int ticks = 0;
    const unsigned timer = ui.StartTimer(1, [&ticks] { ++ticks; });
    ui.PumpWhileWaiting(wait);  // woken by the Esc
    QVERIFY(connections::EscapeKey::Take());
    QVERIFY(ui.RefusedInputs() >= 2);
    std::thread worker([&wait] {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      wait.Finish();
    });
    const int painted = frame.Lamp()->Draws();
    QTimer::singleShot(10, [&frame] { frame.SetBusy(1); });  // a repaint during the wait
    ui.PumpWhileWaiting(wait);  // until the work finished
    worker.join();
    QVERIFY(wait.Finished());
    QCOMPARE(frame.Lamp()->Draws(), painted + 1);
    QVERIFY(box->currentText().isEmpty());
    QCOMPARE(ticks, 0);  // no timer of the program fired during the wait
    ui.StopTimer(timer);
    int fired = 0;
    const unsigned id = ui.StartTimer(1, [&fired] { ++fired; });
    QTest::qWait(20);
    QVERIFY(fired > 0);
    ui.StopTimer(id);
    QTest::keyClicks(box->lineEdit(), "b");
    QCOMPARE(box->currentText(), QStringLiteral("b"));  // outside a wait the box takes keys
  }

  void serverListKeepsOneDefaultArrow() {
    CServers::Entries entries;
    for (const char* name : {"alpha", "beta", "gamma"}) {
      auto e = std::make_unique<CServerEntry>();
      e->name = name;
      e->address = "host.example";
      e->port = 7000;
      entries.push_back(std::move(e));
    }
    CServers dialog(entries);
    dialog.m_strDefault = "gamma";
    dialog.show();
    QTreeWidget* list = dialog.List();
    QCOMPARE(list->topLevelItemCount(), 3);
    QCOMPARE(dialog.DefaultRow(), 2);
    list->topLevelItem(0)->setSelected(true);
    dialog.OnDelete();  // the row above the default
    QCOMPARE(dialog.DefaultRow(), 1);  // the default moves up with its entry
    QVERIFY(dialog.IsDefaultItem(1));
    list->clearSelection();
    list->topLevelItem(0)->setSelected(true);
    dialog.OnDefault();
    int arrows = 0;
    for (int r = 0; r < list->topLevelItemCount(); ++r) arrows += dialog.IsDefaultItem(r) ? 1 : 0;
    QCOMPARE(arrows, 1);
    QVERIFY(dialog.IsDefaultItem(0));

    // A port "8080" entered in the properties dialog.
    OnModal([](QWidget* w) {
      w->findChild<QLineEdit*>("1135")->setText("8080");
      static_cast<QDialog*>(w)->accept();
    });
    QVERIFY(dialog.EditItem(0));
    QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("8080"));

    // A new row cancelled in the properties dialog disappears again.
    OnModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    dialog.OnAdd();
    QCOMPARE(list->topLevelItemCount(), 2);

    // A choice is required: OK without one keeps the dialog and the list.
    dialog.m_bMustChoose = true;
    list->clearSelection();
    prompts_.messages.clear();
    static_cast<QDialog&>(dialog).accept();
    QCOMPARE(prompts_.messages.size(), 1);
    QVERIFY(prompts_.messages.front().startsWith("Adjon meg egy szervert"));
    QCOMPARE(entries.size(), std::size_t{3});
    list->topLevelItem(1)->setSelected(true);
    static_cast<QDialog&>(dialog).accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(entries.size(), std::size_t{2});
    QCOMPARE(entries.front()->port, 8080);
    QCOMPARE(dialog.m_strDefault, QStringLiteral("beta"));
    QCOMPARE(dialog.m_strChosen, QStringLiteral("gamma"));
  }

  void serverListRefusesACommaInABareField() {
    CServers::Entries entries;
    auto e = std::make_unique<CServerEntry>();
    e->name = "alpha";
    e->script = "/scripts/start.tvs";
    e->userDir = "/corpora/alpha/Usr";
    entries.push_back(std::move(e));
    CServers dialog(entries);
    dialog.show();
    // Through the properties dialog: refused there, which stays open.
    bool stayedOpen = false;
    OnModal([&stayedOpen](QWidget* w) {
      w->findChild<QLineEdit*>("1419")->setText("al,pha");
      static_cast<QDialog*>(w)->accept();
      stayedOpen = w->isVisible();
      static_cast<QDialog*>(w)->reject();
    });
    prompts_.messages.clear();
    QVERIFY(!dialog.EditItem(0));
    QVERIFY(stayedOpen);
    QCOMPARE(prompts_.messages.size(), 1);
    // A comma that reached a row (typed in the list) is refused on OK.
    dialog.List()->topLevelItem(0)->setText(3, "us,er");
    static_cast<QDialog&>(dialog).accept();
    QCOMPARE(prompts_.messages.size(), 2);
    QVERIFY(dialog.isVisible());
    QCOMPARE(entries.front()->user, std::string());
    // Fields the dialog does not show are carried over on OK.
    dialog.List()->topLevelItem(0)->setText(3, "user");
    static_cast<QDialog&>(dialog).accept();
    QCOMPARE(entries.front()->user, std::string("user"));
    QCOMPARE(entries.front()->userDir, std::string("/corpora/alpha/Usr"));
    QCOMPARE(entries.front()->script, std::string("/scripts/start.tvs"));
  }

  void passwordsGoAsOneWordEach() {
    std::string request;
    QVERIFY(CPwd::PasswordRequest("old", "n3w", &request));
    QCOMPARE(request, std::string("PWD old n3w"));
    QVERIFY(CPwd::PasswordRequest("my old one", "", &request));
    QCOMPARE(request, std::string("PWD \"my old one\" \"\""));
    QVERIFY2(!CPwd::PasswordRequest("a\"b", "x", &request), "a quote cannot be part of a word");

    CPwd pwd;
    std::vector<std::string> sent;
    pwd.sendRequest = [&sent](const std::string& r) {
      sent.push_back(r);
      return std::string("OK");
    };
    pwd.show();
    pwd.findChild<QLineEdit*>("1142")->setText("one");
    pwd.findChild<QLineEdit*>("1140")->setText("two");
    QCOMPARE(pwd.findChild<QLineEdit*>("1142")->echoMode(), QLineEdit::Password);
    prompts_.messages.clear();
    pwd.OnSend();
    QVERIFY2(sent.empty(), "a repetition that differs sends nothing");
    QCOMPARE(prompts_.messages, QStringList{"A jelszó nem változott"});
    pwd.findChild<QLineEdit*>("1140")->setText("one");
    pwd.OnSend();
    QCOMPARE(sent.size(), std::size_t{1});
    QCOMPARE(sent.front(), std::string("PWD \"\" one"));
    QCOMPARE(prompts_.messages.last(), QStringLiteral("A jelszó megváltozott"));
  }

  void connectionDialogs() {
    // The login: the caller's label or none, the change button disabled,
    // the password masked.
    CLogOn logon;
    logon.m_strUser = "reader";
    OnModal([](QWidget* w) {
      QVERIFY(!w->findChild<QPushButton*>("1075")->isEnabled());
      QVERIFY(w->findChild<QLabel*>("1170")->text().isEmpty());
      QCOMPARE(w->findChild<QLineEdit*>("1427")->echoMode(), QLineEdit::Password);
      w->findChild<QLineEdit*>("1427")->setText("titok");
      static_cast<QDialog*>(w)->accept();
    });
    QCOMPARE(logon.exec(), int(QDialog::Accepted));
    QCOMPARE(logon.GetPassword(), QStringLiteral("titok"));
    QCOMPARE(logon.GetUserName(), QStringLiteral("reader"));

    // The start-up failure dialogs show string 57361 whatever the caller set.
    CCSL2 log;
    log.m_strText = "something else";
    log.m_strLogText = "";
    OnModal([](QWidget* w) {
      QCOMPARE(w->findChild<QLabel*>("1191")->text(), QStringLiteral("A szerver nem tudja megnyitni a korpuszt"));
      QApplication::clipboard()->setText("before");
      w->findChild<QPushButton*>("1472")->click();  // "Másolás" of an empty log
      QVERIFY(w->isVisible());
      w->findChild<QPushButton*>("1471")->click();
    });
    log.exec();
    QCOMPARE(log.m_nResult, 0);
    QCOMPARE(QApplication::clipboard()->text(), QString());
    CCSL1 brief;
    OnModal([](QWidget* w) { w->findChild<QPushButton*>("1190")->click(); });
    brief.exec();
    QCOMPARE(brief.m_nResult, 1);  // "Log"
    OnModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    brief.exec();
    QCOMPARE(brief.m_nResult, -1);  // Esc sets no result

    // The interrupt dialog: "Abbahagy" gives the request up and stays until
    // its owner closes it.
    int stops = 0;
    CInt interrupt([&stops] { ++stops; });
    interrupt.show();
    interrupt.findChild<QPushButton*>("1425")->click();
    QCOMPARE(stops, 1);
    QVERIFY(interrupt.isVisible());
    QTest::keyClick(&interrupt, Qt::Key_Escape);
    QCOMPARE(stops, 2);
  }

  void corpusOptionsNeedAViewAndAKeyboard() {
    CCorpusOptions dialog;
    dialog.m_viewNames = {"Egyszerű szöveg", "XML", "irodalom"};
    dialog.m_keyboardNames = {"Alapértelmezett billentyűzet"};
    dialog.m_partitionIds = {"all", "genre"};
    dialog.m_values.viewMode = 1;  // a mode 1 selects the sheet of its name, here none
    dialog.m_values.styleSheet = "nincs";
    dialog.m_values.keyboard = "Alapértelmezett billentyűzet";
    dialog.show();
    auto* views = dialog.findChild<QListWidget*>("1505");
    QVERIFY(views->selectedItems().isEmpty());
    static_cast<QDialog&>(dialog).accept();
    QVERIFY2(dialog.isVisible(), "no view chosen: OK does nothing");
    views->setCurrentRow(1);
    static_cast<QDialog&>(dialog).accept();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.m_values.viewMode, 2);
    QCOMPARE(dialog.m_values.styleSheet, QStringLiteral("nincs"));  // the second view leaves the sheet
    dialog.m_values.viewMode = 0;
    dialog.show();
    views->setCurrentRow(2);
    static_cast<QDialog&>(dialog).accept();
    QCOMPARE(dialog.m_values.viewMode, 3);
    QCOMPARE(dialog.m_values.styleSheet, QStringLiteral("irodalom"));
  }

  void showOnceMessagesAndAnEmptyGoTo() {
    QSettings profile(dir_->filePath("profile.ini"), QSettings::IniFormat);
    int runs = 0;
    auto tick = [&runs](CNRMessage& m) {
      ++runs;
      m.m_bSilence = true;
      return int(QDialog::Accepted);
    };
    CNRMessage::ShowOnce(57361, profile, nullptr, tick);
    CNRMessage::ShowOnce(57361, profile, nullptr, tick);
    QCOMPARE(runs, 1);  // checked once, never shown again
    QCOMPARE(profile.value("Messages/57361").toInt(), 1);

    CGoTo go;
    go.show();
    QVERIFY2(!go.findChild<QPushButton*>("1")->isEnabled(), "no bookmark: only Cancel");
    go.AddEntry("first", 7);
    go.List()->setCurrentRow(0);
    QVERIFY(go.findChild<QPushButton*>("1")->isEnabled());
    static_cast<QDialog&>(go).accept();
    QCOMPARE(go.m_nChosenData, 7);
  }

  void userPrefRefusesAScopeAbove100() {
    CUserPref pref;
    shell::UserPrefValues v;
    pref.Show(v);
    pref.show();
    pref.findChild<QLineEdit*>("1401")->setText("101");
    prompts_.messages.clear();
    static_cast<QDialog&>(pref).accept();
    QVERIFY(pref.isVisible());
    QCOMPARE(prompts_.messages.size(), 1);
    pref.findChild<QLineEdit*>("1401")->setText("100");
    pref.findChild<QLineEdit*>("1138")->setText("250");
    static_cast<QDialog&>(pref).accept();
    QVERIFY(!pref.isVisible());
    QVERIFY(pref.Take(v));
    QCOMPARE(v.maxDownloads, 250);
    QCOMPARE(v.initialScope, 100);
  }

  void systemInformationNamesWhatItCannotKnow() {
    const QStringList facts = CSysInfo::Facts();
    QCOMPARE(facts.size(), 5);
    QCOMPARE(facts[2], QStringLiteral("Unavailable"));  // no service packs here
    QVERIFY(facts[1].contains("(Build "));
    CSysInfo dialog;
    QCOMPARE(dialog.findChild<QLineEdit*>("1532")->text(), facts[3]);
    QVERIFY(dialog.findChild<QLineEdit*>("1043")->isReadOnly());
  }

  void helpPagesOfTheDialogsExist() {
    auto app = Start({});
    if (QWidget* s = Splash()) s->close();
    for (int id : {100, 125, 149, 185, 195, 233, 251, 113, 147, 145, 146, 104})
      QVERIFY2(QFileInfo::exists(app->HelpPage(id)), qPrintable(app->HelpPage(id)));
    QCOMPARE(app->PopupText(0x8064059B), QStringLiteral("Opens the product's web page."));
    QVERIFY(app->PopupText(0x80FF0001).isEmpty());
  }
};

QTEST_MAIN(AppTest)
#include "app_test.moc"
