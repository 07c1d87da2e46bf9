// Qt Test on the offscreen platform: the Format and Partition bars' boxes
// and the frame's style sheets, on a corpus served by a scripted legacy
// server. A stand-in query window offers the concordance view's controls.
// The format, scope and alignment controls follow the active view (off
// without one); "Eleje" only says it is not built and the box shows the
// view's alignment again; the scope spins within 0 to 100; a region goes
// to the server and the status bar and is deactivated again; the
// partition and class boxes drive the corpus; a sheet opened twice is
// listed once; closing the shown sheet leaves its views in plain text.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <deque>

#include "gui/prompts.h"
#include "nuvra/app/client_app.h"
#include "nuvra/app/main_frame.h"
#include "nuvra/app/view_controls.h"
#include "nuvra/connections/client_context.h"
#include "nuvra/shell/corpus_session.h"
#include "nuvra/shell/settings_location.h"
#include "nuvra/shell/stored_values.h"
#include "nuvra/shell/tests/support/shell_fixture.h"
#include "platform/file.h"

using namespace nuvra_app;

namespace {

// Takes the place of the real dialogs, so a test never waits on a modal window. A message is
// answered with OK and its text kept; a file request takes the next name from the queue, and an
// empty queue gives an empty name.
class ScriptedPrompts : public gui::Prompts {
 public:
  Answer Message(QWidget*, const QString&, const QString& text, Buttons, Icon, int) override {
    messages << text;
    return Answer::kOk;
  }
  QString OpenFile(QWidget*, const QString&, const QString& dir, const QString&, const QString&,
                   const QString&) override {
    // Recorded before the queue is looked at, so a request that gets no file is listed as well.
    openDirs << dir;
    if (files.empty()) return {};
    const QString f = files.front();
    files.pop_front();
    return f;
  }
  QString SaveFile(QWidget*, const QString&, const QString&, const QString&, const QString&, const QString&) override {
    return {};
  }
  QString ChooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
  // init() empties messages and files but leaves openDirs, so openDirs.front() is the first folder
  // asked for since this object was built.
  QStringList messages, openDirs;
  std::deque<QString> files;
};

// A legacy server that also records the region filters it is given.
class RegionServer : public shell::testing::ScriptedServer {
 public:
  using ScriptedServer::ScriptedServer;
  void SelectAddkeyFilter(const std::string& region, int index) override {
    // Written as name/index: choosing the second region gives "south/1", and deactivating it gives
    // "/-1", an empty name with index -1.
    filters.push_back(region + "/" + std::to_string(index));
  }
  std::vector<std::string> filters;
};

// The public fields let a test change the view without the frame knowing. The boxes follow such a
// change only after UpdateCommands().
class FakeQueryWindow : public QWidget, public CommandTarget, public HitViewControls {
 public:
  int MenuId() const override { return 3; }
  int GetStyle() const override { return kind; }
  // The view holds its sheet weakly, so this gives null as soon as the last owner lets the sheet
  // go, even while kind still says a sheet is shown.
  SheetPtr GetStyleSheet() const override { return sheet.lock(); }
  void SetStyle(int k, const SheetPtr& s) override {
    kind = k;
    sheet = s;
  }
  int GetScope() const override { return scope; }
  void SetScope(int s) override { scope = s; }
  int GetAlignment() const override { return alignment; }
  void SetAlignment(int a) override { alignment = a; }
  int kind = 0;
  SheetRef sheet;
  int scope = 0;
  int alignment = 0;
};

}  // namespace

class FrameBoxesTest : public QObject {
  Q_OBJECT

 private:
  // Opens a corpus made in the test's own folder and returns null when starting or opening fails,
  // so callers must check the result. A non-empty ss becomes the description's <ss> element;
  // otherwise the element is left out.
  std::unique_ptr<CClientApp> Start(const QString& ss = {}) {
    CClientApp::Setup setup;
    setup.servers.local = [this](const CServerEntry&, connections::ClientUi& ui) {
      auto s = std::make_unique<RegionServer>(ui);
      s->corpusName = "Demo";
      // The replies below have to agree with these lines. Texts a and c, 500 + 170 = 670 words,
      // are in class 1, and b with 300 is in class 2; the SCWORDS requests number the classes one
      // higher, so genre 2 answers 670 and genre 3 answers 300. The SCENUM reply repeats the last
      // column, 0 0 1 2 1.
      s->lines = {"lemmata lemma Lemma", "lemmdef lemma", "tax genre Kind of writing", "taxcode prose Prose",
                  "taxcode verse Verse", "text header 30 0", "text bibliography 0 0", "text a 500 1",
                  "text b 300 2", "text c 170 1", "region north loc Northern texts",
                  "region south loc Southern texts"};
      s->replies = {{"SUBCORPUS Demo x", "OK 5 1.5 2.5 77 1000"}, {"SCWORDS all 1", "OK 30"},
                    {"SCWORDS all 2", "OK 970"},                  {"SCWORDS genre 1", "OK 30"},
                    {"SCWORDS genre 2", "OK 670"},                {"SCWORDS genre 3", "OK 300"},
                    {"SCENUM genre 0 5", "OK 0 0 1 2 1"}};
      // Taken before ownership passes out with the return. The pointer is borrowed, so it may be
      // used only while the application that holds the server is alive.
      server_ = s.get();
      return s;
    };
    setup.programDir = QStringLiteral(MF_BINARY_DIR "/bin");
    setup.serverListDir = dir_->filePath("servers").toStdString();
    auto app = std::make_unique<CClientApp>(std::move(setup));
    if (!app->InitInstance({})) return nullptr;
    const QString file = dir_->filePath("corpus/demo.nvcorpus");
    // Makes corpus and corpus/Usr in one call; the description file written next needs the first
    // of them to exist.
    QDir().mkpath(dir_->filePath("corpus/Usr"));
    platform::Status st = platform::replaceFileContents(
        file.toStdString(), "<?xml version=\"1.0\"?>\n<nvcorpus name=\"Demo\"><protocol>tarv</protocol>" +
                                (ss.isEmpty() ? std::string() : "<ss>" + ss.toStdString() + "</ss>") +
                                "<options/></nvcorpus>");
    if (!st.isOk() || !app->OpenCorpus(file)) return nullptr;
    return app;
  }
  QString UserDir() const { return dir_->filePath("corpus/Usr"); }
  // Call it before Start() for a sheet that should be listed when the corpus opens; one written
  // later gets in only through the open command. It makes the directory itself because Start() may
  // not have run yet.
  void WriteSheet(const QString& file, const std::string& name) {
    QDir().mkpath(UserDir());
    display::CStyleSheet s;
    s.name = name;
    QVERIFY(s.SaveFile((UserDir() + u'/' + file).toStdString()).isOk());
  }
  // The MDI area owns the new window through its subwindow, so the returned pointer is borrowed.
  // The window is activated before UpdateCommands(), since the boxes are filled from the active
  // view.
  FakeQueryWindow* AddQueryWindow(CMainFrame& f) {
    auto* w = new FakeQueryWindow;
    QMdiSubWindow* sub = f.Mdi()->addSubWindow(w);
    sub->show();
    f.Mdi()->setActiveSubWindow(sub);
    f.UpdateCommands();
    return w;
  }
  template <typename T>
  static T* Find(CMainFrame& f, int id) {
    // The frame's controls carry their decimal command id as object name. A missing control gives
    // null, which the tests check before using it.
    return f.findChild<T*>(QString::number(id));
  }
  static void Choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    // Qt sends activated only for a user's choice, not for setCurrentIndex, so the signal is sent
    // by hand to reach the frame's handler.
    emit box->activated(index);
  }

  // Replaced before each test, which deletes the previous folder with its corpus and sheets. The
  // application is a local of the test and so is gone by then.
  std::unique_ptr<QTemporaryDir> dir_;
  ScriptedPrompts prompts_;
  RegionServer* server_ = nullptr;

 private slots:
  void initTestCase() { gui::Prompts::Install(&prompts_); }
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    // Must come before an application is built. With a settings folder of its own, a test does not
    // see defaults stored by the one before it.
    shell::SettingsLocation::SetDefault(shell::SettingsLocation::InDirectory(dir_->filePath("settings").toStdString()));
    prompts_.messages.clear();
    prompts_.files.clear();
  }
  void cleanupTestCase() { gui::Prompts::Install(nullptr); }

  void formatScopeAndAlignmentFollowTheView() {
    WriteSheet("minta.tvy", "Minta");
    auto app = Start();
    QVERIFY(app);
    CMainFrame& f = *app->MainFrame();
    auto* format = Find<QComboBox>(f, 32805);
    auto* alignment = Find<QComboBox>(f, 32806);
    auto* scope = Find<QLineEdit>(f, 32808);
    auto* spin = Find<QWidget>(f, 40100);
    QVERIFY(format && alignment && scope && spin);
    // Two fixed entries come first, so the only sheet in the user directory stands at index 2.
    QCOMPARE(format->count(), 3);
    QCOMPARE(format->itemText(2), QStringLiteral("Minta"));
    f.UpdateCommands();
    QVERIFY2(!format->isEnabled() && !alignment->isEnabled() && !scope->isEnabled() && !spin->isEnabled(),
             "only the corpus window: no view to act on");

    FakeQueryWindow* view = AddQueryWindow(f);
    QVERIFY(f.GetActiveClientView() == view);
    QVERIFY(format->isEnabled() && alignment->isEnabled() && scope->isEnabled());
    QCOMPARE(format->currentIndex(), 0);

    Choose(format, 2);
    // The box index is not the display kind: index 2 gives kind 3, a style sheet, and index 1
    // gives kind 2.
    QCOMPARE(view->kind, 3);
    QVERIFY(view->GetStyleSheet() != nullptr && view->GetStyleSheet()->name == "Minta");
    Choose(format, 1);
    QCOMPARE(view->kind, 2);
    f.UpdateCommands();
    QCOMPARE(format->currentIndex(), 1);

    view->alignment = 1;
    f.UpdateCommands();
    QCOMPARE(alignment->currentIndex(), 1);
    Choose(alignment, 2);  // "Eleje"
    QCOMPARE(prompts_.messages, QStringList{QStringLiteral("Not yet implemented")});
    QCOMPARE(view->alignment, 1);
    // Checked without an UpdateCommands() in between: Choose() had moved the box to 2, so the
    // handler itself has to put it back to 1.
    QCOMPARE(alignment->currentIndex(), 1);  // the view's alignment again
    Choose(alignment, 0);
    QCOMPARE(view->alignment, 0);

    auto* up = f.findChild<QToolButton*>("40100up");
    auto* down = f.findChild<QToolButton*>("40100down");
    // One step below the upper limit: the first click gives 100 and the second must leave it
    // there. The text and the view's value are both checked, as they are kept separately.
    view->scope = 99;
    f.UpdateCommands();
    QCOMPARE(scope->text(), QStringLiteral("99"));
    up->click();
    QCOMPARE(scope->text(), QStringLiteral("100"));
    QCOMPARE(view->scope, 100);
    up->click();
    QCOMPARE(scope->text(), QStringLiteral("100"));
    view->scope = 0;
    f.UpdateCommands();
    down->click();
    QCOMPARE(view->scope, 0);
    QCOMPARE(scope->text(), QStringLiteral("0"));
  }

  void partitionClassAndRegionBoxes() {
    auto app = Start();
    QVERIFY(app);
    CMainFrame& f = *app->MainFrame();
    shell::CorpusSession& session = app->CorpusDoc()->Session();
    auto* partition = Find<QComboBox>(f, 32814);
    auto* klass = Find<QComboBox>(f, 32815);
    auto* region = Find<QComboBox>(f, 32816);
    QVERIFY(partition && klass && region);
    f.UpdateCommands();
    // "all" and the one taxonomy, genre.
    QCOMPARE(partition->count(), 2);
    QCOMPARE(partition->itemText(0), QStringLiteral("all"));
    QCOMPARE(partition->currentIndex(), 1);  // the first taxonomy is active
    QCOMPARE(klass->count(), 3);
    QCOMPARE(klass->currentIndex(), -1);
    QCOMPARE(region->count(), 2);

    Choose(partition, 0);
    // Compares addresses: the active partition must be the session's own default one, not a copy
    // of it.
    QCOMPARE(session.m_pActivePartition, &session.m_defaultPartition);
    QCOMPARE(klass->count(), 2);
    QCOMPARE(klass->itemText(1), QStringLiteral("Text"));
    Choose(klass, 1);
    // Classes count from 1 and 0 means none, so box index 1 is class 2, and clearing the class
    // gives 0 in the session and -1 in the box.
    QCOMPARE(session.m_nActiveClass, 2);
    f.UpdateCommands();
    QCOMPARE(klass->currentIndex(), 1);
    QVERIFY(f.Action(Cmd::kClearClass)->isEnabled());
    f.Execute(Cmd::kClearClass);
    QCOMPARE(session.m_nActiveClass, 0);
    QCOMPARE(klass->currentIndex(), -1);

    // Kept before a region is chosen, so the checks do not depend on the pane's wording: the
    // region is added in brackets and has to vanish without trace when cleared.
    const QString label = f.PaneText(1);
    Choose(region, 1);
    QCOMPARE(server_->filters, std::vector<std::string>{"south/1"});
    QCOMPARE(f.PaneText(1), label + QStringLiteral("(south)"));
    f.UpdateCommands();
    QCOMPARE(region->currentIndex(), 1);
    f.Execute(Cmd::kClearRegion);
    QCOMPARE(server_->filters, (std::vector<std::string>{"south/1", "/-1"}));
    QCOMPARE(f.PaneText(1), label);
    f.UpdateCommands();
    QCOMPARE(region->currentIndex(), -1);
  }

  void sheetsOpenedOnceAndClosedUnderTheirViews() {
    WriteSheet("minta.tvy", "Minta");
    WriteSheet("BIB.TVY", "Upper-case bibliography");
    auto app = Start(QStringLiteral("Minta"));
    QVERIFY(app);
    CMainFrame& f = *app->MainFrame();
    QCOMPARE(f.Sheets().Names(), std::vector<std::string>{"Minta"});
    int kind = -1;
    SheetPtr sheet;
    f.Sheets().GetDefaultDisplay(kind, sheet);
    QCOMPARE(kind, 3);
    QVERIFY2(sheet && sheet->name == "Minta", "the sheet the description file names, on the first opening");
    // Held any longer, this pointer would keep Minta alive after its removal at the end of the
    // test, and the view's weak reference would still find it.
    sheet.reset();  // a view's reference is weak
    QVERIFY(!f.Action(Cmd::kStyleSheetNew)->isEnabled());  // the editor comes with its own window

    // The same file twice: listed once, selected the second time.
    WriteSheet("extra.tvy", "Extra");
    FakeQueryWindow* view = AddQueryWindow(f);
    auto* format = Find<QComboBox>(f, 32805);
    for (int i = 0; i < 2; ++i) {
      // Filled again in each round, because OpenFile() takes the name off the queue.
      prompts_.files = {UserDir() + QStringLiteral("/extra.tvy")};
      QVERIFY(f.Action(Cmd::kStyleSheetOpen)->isEnabled());
      f.Execute(Cmd::kStyleSheetOpen);
      QCOMPARE(f.Sheets().Names(), (std::vector<std::string>{"Minta", "Extra"}));
      QCOMPARE(format->currentText(), QStringLiteral("Extra"));
      QCOMPARE(view->kind, 3);
    }
    QCOMPARE(prompts_.openDirs.front(), UserDir());

    // Closing the shown sheet: its views show plain text, the box "Plain".
    FakeQueryWindow* other = view;
    QVERIFY(f.Action(Cmd::kStyleSheetClose)->isEnabled());
    // Closes the sheet the active view shows, here Extra, and leaves Minta listed. The view goes
    // from kind 3 to 0.
    f.Execute(Cmd::kStyleSheetClose);
    QCOMPARE(f.Sheets().Names(), std::vector<std::string>{"Minta"});
    QVERIFY(other->GetStyleSheet() == nullptr);
    QCOMPARE(view->kind, 0);
    f.UpdateCommands();
    QCOMPARE(format->currentIndex(), 0);
    QVERIFY(!f.Action(Cmd::kStyleSheetClose)->isEnabled());

    // A view left on a sheet that goes shows "Plain" at the next update.
    Choose(format, 2);
    // With Extra gone, index 2 is Minta again.
    QCOMPARE(view->kind, 3);
    // Removes the sheet from the list directly, not through the close command, so the box has to
    // be rebuilt by the call below. The temporary from FindByName() keeps the sheet alive until
    // Remove() has returned.
    f.Sheets().Remove(f.Sheets().FindByName("Minta").get());
    f.RefreshFormatCombo();
    f.UpdateCommands();
    QCOMPARE(format->currentIndex(), 0);
  }
};

QTEST_MAIN(FrameBoxesTest)
#include "frame_boxes_test.moc"
