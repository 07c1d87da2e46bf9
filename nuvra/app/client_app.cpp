// nuvra/app/client_app.cpp
#include "nuvra/app/client_app.h"

#include <QApplication>
#include <QColorDialog>
#include <QStatusBar>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QProcess>
#include <QSettings>
#include <QStyleHints>
#include <QWhatsThis>

#include "gui/font_map_dialog.h"
#include "gui/help_browser.h"
#include "gui/prompts.h"
#include "nuvra/analysis/source_desc.h"
#include "nuvra/app/corpus_window.h"
#include "nuvra/app/dialogs/options_dialogs.h"
#include "nuvra/app/dialogs/server_dialogs.h"
#include "nuvra/app/dialogs/small_dialogs.h"
#include "nuvra/app/main_frame.h"
#include "nuvra/app/qt_client_ui.h"
#include "nuvra/app/query_frame.h"
#include "nuvra/connections/client_context.h"
#include "nuvra/connections/legacy_library.h"
#include "nuvra/connections/server.h"
#include "nuvra/display/col_book.h"
#include "nuvra/display/run_font.h"
#include "nuvra/res/help_tables.h"
#include "nuvra/res/string_table.h"
#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/stored_values.h"
#include "nuvra/shell/sys_corpus_root.h"

// The icons are linked from a static library: their registration must be
// asked for.
static void InitIcons() { Q_INIT_RESOURCE(icons); }

namespace nuvra_app {

namespace {

// Null until a CClientApp is constructed. The constructor sets it, and the destructor clears it
// only if it still points at that same object.
CClientApp* g_app = nullptr;

QString Q(const std::string& s) { return QString::fromStdString(s); }

gui::Prompts::Answer Ask(QWidget* parent, const QString& text, gui::Prompts::Buttons buttons) {
  return gui::Prompts::Current().Message(parent, {}, text, buttons,
                                         buttons == gui::Prompts::Buttons::kYesNo ? gui::Prompts::Icon::kQuestion
                                                                                  : gui::Prompts::Icon::kWarning,
                                         0);
}

// The base-font dialog of the corpus document.
class QtFontChooser : public BaseFontChooser {
 public:
  explicit QtFontChooser(QWidget* parent) : parent_(parent) {}
  // A negative height is a size in pixels, and the result is written back in that form: -16 opens
  // the dialog at 16 px, and choosing 20 px stores -20. A height of 0 is raised to 1, because
  // setPixelSize needs a value above 0. Cancel returns false and leaves the font as it was.
  bool Choose(shell::BaseFont& font) override {
    QFont start(Q(font.face));
    start.setPixelSize(font.height < 0 ? -font.height : std::max(font.height, 1));
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, start, parent_, QStringLiteral("Betűtípus"),
                                              QFontDialog::ScalableFonts | QFontDialog::DontUseNativeDialog);
    if (!ok) return false;
    font.face = chosen.family().toStdString();
    // pixelSize() is -1 for a font given in points, so the size is then taken from QFontInfo,
    // which reports the pixels the font resolves to.
    const int px = chosen.pixelSize() > 0 ? chosen.pixelSize() : QFontInfo(chosen).pixelSize();
    font.height = -px;
    return true;
  }

 private:
  QWidget* parent_;
};

}  // namespace

CClientApp::CClientApp() : CClientApp(Setup{}) {}

CClientApp::CClientApp(Setup setup)
    : setup_(std::move(setup)), idle_([this](long count) {
        // The framework's own idle work: command states and the lamp.
        (void)count;
        // The frame exists only from InitInstance until the destructor resets it, while this
        // callback lives as long as idle_, hence the test.
        if (frame_) {
          frame_->UpdateCommands();
          frame_->SetBusy(0);
        }
        return false;
      }) {
  g_app = this;
  // Q_INIT_RESOURCE must not be used inside a namespace, so it is wrapped in a function at global
  // scope.
  InitIcons();
  // With interval 0 the timer fires each time the event loop has run out of pending events. It is
  // only set up here; KickIdle starts it.
  idleTimer_.setInterval(0);
  connect(&idleTimer_, &QTimer::timeout, this, &CClientApp::IdleStep);
}

// Must run while qApp still exists. ExitInstance comes first so that options and lists are written
// while the frame is still there; if the frame's closing signal has already run it, this call does
// nothing.
CClientApp::~CClientApp() {
  ExitInstance();
  qApp->removeEventFilter(this);
  // The corpus window goes before its document, the document (and its
  // server) before the frame it reports to.
  if (frame_)
    for (QMdiSubWindow* sub : frame_->Mdi()->subWindowList()) delete sub;
  corpusDoc_.reset();
  // InitInstance registered this object as the help source, so the pointer is withdrawn before the
  // object goes.
  gui::SetHelpSource(nullptr);
  ui_.reset();
  frame_.reset();
  if (g_app == this) g_app = nullptr;
}

CClientApp* CClientApp::Instance() { return g_app; }

// Returns false only when the start page is missing and the user declines to go on. The frame and
// the user interface exist by then, but the recent lists, options and server list do not, so
// ExitInstance has to cope with their absence.
bool CClientApp::InitInstance(const QStringList& args) {
  // The program folder; the help pages lie in it.
  programDir_ = setup_.programDir.isEmpty() ? QCoreApplication::applicationDirPath() : setup_.programDir;
  while (programDir_.size() > 1 && programDir_.endsWith(u'/')) programDir_.chop(1);

  // The frame comes first: the user interface object is built on it, and the question about
  // missing files uses it as its parent.
  frame_ = std::make_unique<CMainFrame>(persist_);
  ui_ = std::make_unique<QtClientUi>(frame_.get());
  gui::SetHelpSource(this);
  gui::HelpBrowser::Instance().SetHomePage(programDir_ + u'/' + QString::fromLatin1(nuvra_res::kStartPage));

  if (!HasRequiredFiles()) return false;

  // Needed before RefreshRecentItems below, which uses the list without testing it.
  corpusMru_ = std::make_unique<RecentFileList>("Recent Corpus List", "File%d", 4, 30);
  corpusMru_->ReadList();
  queryMru_ = std::make_unique<RecentFileList>("Recent File List", "File%d", 4, 30);
  queryMru_->ReadList();
  LoadCustomColours();

  // The links handed to the frame from here on look at corpusDoc_ when they are called, not now,
  // so they follow the opening of a corpus without being set again.
  frame_->hasServer = [this] { return HasServer(); };
  frame_->hasCorpus = [this] { return corpusDoc_ != nullptr; };
  frame_->corpus = [this]() -> const shell::CorpusSession* {
    return corpusDoc_ ? &corpusDoc_->Session() : nullptr;
  };
  frame_->newQuickQuery = [this](const std::u16string& text) { return NewQuickQuery(text); };
  queryHost_ = std::make_unique<QtQueryHost>(*this);
  frame_->queryHintSink = [this](QueryDocument* doc, int hint) { queryHost_->SendHint(doc, hint); };
  // Uses corpusDoc_ without a test, so the frame may call it only while a document is set.
  // OpenCorpus stores the document before it opens it, which makes the window available during
  // opening. The font map is created further down but read only when this runs.
  frame_->makeCorpusWindow = [this]() -> QWidget* {
    analysis::CSubcorpListView::Links links;
    links.singleClick = SingleClickActivates();
    // The source description through the bibliography sheet, as display
    // markup in page mode; a sheet without rules leaves the description's
    // text a paragraph an element.
    links.bibStyle.render = [this](const std::u16string& description) {
      const SheetPtr bib = frame_->Sheets().Bib();
      if (!bib || bib->Rules().empty()) return analysis::DescriptionMarkup(description);
      int start = 0, length = 0;
      std::unique_ptr<display::DescStyleCorpus> corpus;
      if (const shell::CCorpusDesc* desc = shell::TheShell().corpusDesc)
        corpus = std::make_unique<display::DescStyleCorpus>(*desc);
      return bib->Render(description, start, length, true, corpus.get());
    };
    links.bibStyle.faces.fontFace = QString::fromStdString(corpusDoc_->Session().m_baseFont.face);
    links.bibStyle.faces.fontMap = fontMap_.get();
    links.bibStyle.edit = [this] {
      if (const SheetPtr bib = frame_->Sheets().Bib(); bib && frame_->editStyleSheet) frame_->editStyleSheet(*bib);
    };
    return new CorpusWindow(*corpusDoc_, *frame_, *ui_, persist_, std::move(links));
  };
  frame_->openDropped = [this](const QString& path) { OpenCorpus(path); };
  // The Partition bar asks the corpus document.
  frame_->partitionLinks.activePartition = [this]() -> int {
    if (!corpusDoc_) return -1;
    const shell::CorpusSession& s = corpusDoc_->Session();
    // Position 0 stands for the default partition and position i + 1 for m_partitions[i], so the
    // third registered partition is reported as 3. The result is -1 without a corpus, or when the
    // active partition is in neither place.
    if (s.m_pActivePartition == &s.m_defaultPartition) return 0;
    for (std::size_t i = 0; i < s.m_partitions.size(); ++i)
      if (s.m_partitions[i].get() == s.m_pActivePartition) return static_cast<int>(i) + 1;
    return -1;
  };
  frame_->partitionLinks.activeClass = [this] { return corpusDoc_ ? corpusDoc_->Session().m_nActiveClass : 0; };
  frame_->partitionLinks.activatePartition = [this](int index) {
    if (corpusDoc_) corpusDoc_->Session().ActivatePartitionByIndex(index);
  };
  frame_->partitionLinks.activateClass = [this](int position) {
    if (corpusDoc_) corpusDoc_->Session().ActivateClass(position);
  };
  // Closing the frame writes options and lists at once, while the frame still exists, instead of
  // waiting for the destructor.
  connect(frame_.get(), &CMainFrame::closing, this, [this] { ExitInstance(); });

  QString file;
  // The first argument without a leading dash is the corpus to open, and later ones are ignored:
  // "-x a.nvcorpus b.nvcorpus" opens a.nvcorpus. The caller must leave out the program's own path,
  // which would otherwise be taken for the file.
  for (const QString& a : args) {
    if (!a.startsWith(u'-') && file.isEmpty()) file = a;
  }

  options_ = std::make_unique<shell::COptions>();
  serverList_ = setup_.serverListDir.empty() ? std::make_unique<CServerList>()
                                             : std::make_unique<CServerList>(setup_.serverListDir);
  serverList_->Load();
  {
    // The user's fm.txt lies in the same directory as the server list, so a Setup that redirects
    // one redirects both. The installed faces are listed once here and copied into the lookup,
    // which compares names without regard to case.
    const std::filesystem::path config =
        setup_.serverListDir.empty() ? CServerList::DefaultDirectory() : setup_.serverListDir;
    const QStringList faces = QFontDatabase::families();
    fontMap_ = std::make_unique<gui::CFontMap>(
        programDir_ + QStringLiteral("/fm.txt"), QString::fromStdString((config / "fm.txt").string()),
        [faces](const QString& face) { return faces.contains(face, Qt::CaseInsensitive); },
        [this](const QString& message) { Ask(frame_.get(), message, gui::Prompts::Buttons::kOk); });
  }
  BindCommands();
  RefreshRecentItems();
  frame_->BuildRebar();
  qApp->installEventFilter(this);

  if (setup_.showWindows) {
    frame_->show();
    frame_->UpdateCommands();
  }
  if (!file.isEmpty()) {
    // Made absolute so that the path kept by the document does not depend on the current
    // directory.
    const QString path = QFileInfo(file).absoluteFilePath();
    CAboutDlg* splash = setup_.showWindows ? CAboutDlg::ShowSplash(true, path, 0, frame_.get()) : nullptr;
    // Opening the corpus keeps this function from returning to the event loop, so pending events
    // are handled now to let the splash window paint first. The splash is closed whether or not
    // the corpus opens.
    if (splash != nullptr) QCoreApplication::processEvents();
    OpenCorpus(path);
    if (splash != nullptr) splash->close();
  } else if (setup_.showWindows) {
    CAboutDlg::ShowSplash(true, QString(), 6000, frame_.get());
  }
  KickIdle();
  return true;
}

// Reached both from the frame's closing signal and from the destructor. The flag lets the work
// happen once, and it is set before anything is released. Without a frame InitInstance never ran
// and there is nothing to write. The result is always 0.
int CClientApp::ExitInstance() {
  if (exited_ || !frame_) return 0;
  exited_ = true;
  options_.reset();  // writes the options
  serverList_.reset();
  if (corpusMru_) corpusMru_->WriteList();
  if (queryMru_) queryMru_->WriteList();
  return 0;
}

bool CClientApp::HasRequiredFiles() {
  QString missing;
  if (!QFileInfo::exists(programDir_ + u'/' + QString::fromLatin1(nuvra_res::kStartPage)))
    missing += QString::fromLatin1(nuvra_res::kStartPage) + u' ';
  if (missing.isEmpty()) return true;
  // Set before the question is asked, so that after a Yes the program runs without help:
  // GetHelpPage and PopupText return empty strings and the help contents command is disabled.
  m_bNoHelp = true;
  return Ask(frame_.get(),
             QStringLiteral("The following files are missing: ") + missing +
                 QStringLiteral("\nThis means that some features of Tarv will not be available. \nProceed?"),
             gui::Prompts::Buttons::kYesNo) == gui::Prompts::Answer::kYes;
}

// Each Bind takes the command, its action, then optionally a test for whether it is enabled and a
// test for whether it is checked; {} skips the enabling test. The tests are lambdas so that
// UpdateCommands gets the state of the moment.
void CClientApp::BindCommands() {
  CMainFrame& f = *frame_;
  auto server = [this] { return HasServer(); };
  auto corpus = [this] { return corpusDoc_ != nullptr; };
  auto never = [] { return false; };

  f.Bind(Cmd::kFileOpen, [this] { OnFileOpen(); });
  f.Bind(Cmd::kOpenCorpus, [this] { OnOpenCorpus(); });
  f.Bind(Cmd::kLogging, [this] { m_bLogging = !m_bLogging; }, {}, [this] { return m_bLogging; });
  const Cmd recent[] = {Cmd::kRecentCorpus1, Cmd::kRecentCorpus2, Cmd::kRecentCorpus3, Cmd::kRecentCorpus4};
  for (int i = 0; i < 4; ++i) {
    f.Bind(recent[i], [this, i] {
      // The list may hold fewer than four paths, so the index is tested in the action as well as
      // in the enabling test. Q copies the path into a new string, which stays valid when
      // AddToCorpusMRU rearranges the list during the opening.
      if (i < corpusMru_->Size()) OpenCorpus(Q((*corpusMru_)[i]));
    }, [this, i] { return i < corpusMru_->Size(); });
  }
  f.Bind(Cmd::kAbout, [this] { CAboutDlg::ShowSplash(false, QString(), 0, frame_.get()); });
  f.Bind(Cmd::kHelpContents, [this] { gui::ShowHelpFor(100); }, [this] { return !m_bNoHelp; });
  f.Bind(Cmd::kOptions, [this] { OnOptions(); });
  f.Bind(Cmd::kCloseAll, [this] {
    // subWindowList returns a copy, so windows can be closed while it is walked. Windows whose
    // widget is no CommandTarget, or reports another menu id than 3, stay open.
    for (QMdiSubWindow* sub : frame_->Mdi()->subWindowList()) {
      auto* target = dynamic_cast<CommandTarget*>(sub->widget());
      if (target != nullptr && target->MenuId() == 3) sub->close();
    }
  });
  f.Bind(Cmd::kRestoreDefaults, [this] { persist_.DeleteAll(); });
  f.Bind(Cmd::kSystemInfo, [this] { OnSystemInfo(); });
  f.Bind(Cmd::kPrintSetup, [this] {
    QPrinter printer;
    QPageSetupDialog dialog(&printer, frame_.get());
    dialog.exec();
  });
  f.Bind(Cmd::kExit, [this] { frame_->close(); });
  f.Bind(Cmd::kToolBars, [this] { frame_->OnToolBars(); });
  f.Bind(Cmd::kViewStatusBar, [this] { frame_->statusBar()->setVisible(!frame_->statusBar()->isVisible()); }, {},
         [this] { return frame_->statusBar()->isVisible(); });
  f.Bind(Cmd::kFont, [this] { OnFont(); }, corpus);
  f.Bind(Cmd::kCorpusSettings, [this] { OnCorpusSettings(); }, corpus);
  f.Bind(Cmd::kFontConverter, [this] { OnFontConverter(); });
  f.Bind(Cmd::kColourStore, [this] { OnColourStore(); }, corpus);
  f.Bind(Cmd::kContextHelp, [] { QWhatsThis::enterWhatsThisMode(); });
  f.Bind(Cmd::kDefaultHelp, [this] { OnHelp(); });
  // The partition commands of the tool bar reach the corpus window's list
  // whichever window is active.
  auto textList = [this]() -> analysis::CSubcorpListView* {
    // Looked up on every call, because the corpus window may not exist yet or may have gone since
    // the commands were bound. Null means there is no list, and hasTextList then disables the four
    // partition commands.
    QMdiSubWindow* w = frame_->CorpusWindow();
    auto* window = w != nullptr ? qobject_cast<CorpusWindow*>(w->widget()) : nullptr;
    return window != nullptr ? window->View() : nullptr;
  };
  auto hasTextList = [textList] { return textList() != nullptr; };
  f.Bind(Cmd::kCreatePartition, [textList] { if (auto* v = textList()) v->OnCreatePartition(); }, hasTextList);
  f.Bind(Cmd::kOpenPartition, [textList] { if (auto* v = textList()) v->OnOpenPartition(); }, hasTextList);
  f.Bind(Cmd::kSavePartition, [textList] { if (auto* v = textList()) v->OnSavePartition(); }, hasTextList);
  f.Bind(Cmd::kPartitionProperties, [textList] { if (auto* v = textList()) v->OnPartitionProperties(); },
         hasTextList);
  // The element, builder and word queries come with their dialogs; until
  // then their commands stay disabled.
  for (Cmd id : {Cmd::kNewWordQuery, Cmd::kNewPhraseQuery, Cmd::kNewAddkeyQuery, Cmd::kNewPatternQuery,
                 Cmd::kNewXmlQuery, Cmd::kNewCompoundQuery, Cmd::kNewCqlQuery}) {
    // The numbers are the kinds NewQuery passes on to OpenQueryWindow. Kind 6 is absent because it
    // belongs to the quick query, which comes in through NewQuickQuery.
    const int kind = id == Cmd::kNewWordQuery       ? 7
                     : id == Cmd::kNewPhraseQuery   ? 0
                     : id == Cmd::kNewAddkeyQuery   ? 1
                     : id == Cmd::kNewPatternQuery  ? 2
                     : id == Cmd::kNewXmlQuery      ? 3
                     : id == Cmd::kNewCompoundQuery ? 4
                                                    : 5;
    // Only these kinds can be enabled, and then only with a server. The phrase query is kind 0 and
    // follows server(); the XML query is kind 3, so its test falls through to never() and stays
    // false.
    const bool ready = kind == 0 || kind == 1 || kind == 2 || kind == 5;
    f.Bind(id, [this, kind] { NewQuery(kind); }, [server, never, ready] { return server() && (ready || never()); });
  }
}

void CClientApp::RefreshRecentItems() {
  std::vector<std::string> texts;
  for (int i = 0; i < corpusMru_->Size(); ++i) texts.push_back(corpusMru_->MenuText(i));
  frame_->SetRecentCorpusItems(texts);
}

CServer* CClientApp::Server() const { return connections::TheClient().currentServer; }

// True only when the corpus was opened in this process. While another corpus is open the result is
// false even if the user has the new one opened in a second process.
bool CClientApp::OpenCorpus(const QString& path) {
  if (corpusDoc_) {
    // One corpus per process: a second one would re-open the legacy
    // library under the first and move its windows to a server without
    // their solutions.
    const QString text = QStringLiteral("The corpus %1 is open already; Nuvra opens one corpus at a time.\n\n"
                                        "Open %2 in a new Nuvra window?")
                             .arg(Q(corpusDoc_->Session().m_strEntryName), path);
    if (Ask(frame_.get(), text, gui::Prompts::Buttons::kYesNo) == gui::Prompts::Answer::kYes) {
      if (setup_.startProcess) setup_.startProcess(path);
      else QProcess::startDetached(QCoreApplication::applicationFilePath(), {path});
    }
    return false;
  }
  shell::ServerChoice servers = setup_.servers;
  // A Setup that names at least one way to reach a server is used as it stands; only when it names
  // none are the choices taken from the legacy library.
  if (!servers.objectApi && !servers.local && !servers.remote)
    servers = shell::LegacyServers(connections::VostelLibrary());
  shell::CorpusSession::Host host{*ui_, *frame_, persist_, *serverList_, servers,
                                  shell::SettingsLocation::Default(), m_bLogging};
  CClien2Doc::Links links;
  links.addToRecent = [this](const std::string& p) { AddToCorpusMRU(p); };
  links.updateQueryViews = [this](int hint) { frame_->UpdateQueryViews(hint); };
  auto doc = std::make_unique<CClien2Doc>(host, std::move(links));
  // Stored before OnOpenDocument because the frame's links, the one that makes the corpus window
  // among them, read corpusDoc_ and may be called during the opening. On failure it is reset, so
  // hasCorpus turns false again and another corpus can be tried.
  corpusDoc_ = std::move(doc);
  const bool opened = corpusDoc_->OnOpenDocument(path.toStdString());
  if (!opened) {
    corpusDoc_.reset();
    frame_->SetMenu(2);
    return false;
  }
  // Must precede the next line, which reads the title from the document.
  corpusDoc_->SetPathName(path.toStdString(), true);
  if (QMdiSubWindow* w = frame_->CorpusWindow()) w->setWindowTitle(Q(corpusDoc_->Title()));
  frame_->RefreshServerPane();
  frame_->RefreshCorpusPane();
  frame_->UpdateCommands();
  return true;
}

void CClientApp::OnOpenCorpus() {
  const QString path = gui::Prompts::Current().OpenFile(frame_.get(), QStringLiteral("Megnyitás"), GetSysCorpusRoot(),
                                                        QString(), QStringLiteral("Nuvra corpora (*.nvcorpus)|*.nvcorpus||"),
                                                        QStringLiteral(".nvcorpus"));
  if (!path.isEmpty()) OpenCorpus(path);
}

void CClientApp::OnOpenQuery() {
  const QString path = gui::Prompts::Current().OpenFile(frame_.get(), QStringLiteral("Megnyitás"), GetUserDir(),
                                                        QString(), QStringLiteral("Nuvra query (*.tvq)|*.tvq||"),
                                                        QStringLiteral(".tvq"));
  // The saved queries open with the query windows; until then the file
  // is only chosen.
  (void)path;
}

void CClientApp::OnFileOpen() {
  if (HasServer()) OnOpenQuery();
  else OnOpenCorpus();
}

void CClientApp::OnOptions() {
  CUserPref dialog(frame_.get());
  // The callbacks hold the dialog by reference, which is sound only because they are called while
  // Edit is running and the dialog is still on this stack.
  dialog.xmlSetup = [this, &dialog] {
    CXMLSetup xml(&dialog);
    shell::RunXmlSetup(persist_, xml);
  };
  dialog.editServers = [this] { EditServerList(); };
  options_->Edit(dialog, *ui_);
}

void CClientApp::OnSystemInfo() {
  CSysInfo dialog(frame_.get());
  dialog.exec();
}

// Returns the colour as a reference value, or -1 on Cancel, which is why the type is signed. Qt
// keeps its 16 custom colours for the whole application, so they are loaded from m_customColours
// before the dialog and copied back and stored only after OK; after Cancel the member keeps its
// old values.
long CClientApp::ChooseColour(unsigned initial, QWidget* parent) {
  QColorDialog chooser(display::ColourFromRef(initial), parent);
  for (int i = 0; i < 16; ++i)
    QColorDialog::setCustomColor(i, display::ColourFromRef(m_customColours[static_cast<std::size_t>(i)]));
  if (chooser.exec() != QDialog::Accepted) return -1;
  for (int i = 0; i < 16; ++i)
    m_customColours[static_cast<std::size_t>(i)] = display::RefFromColour(QColorDialog::customColor(i));
  SaveCustomColours();
  return static_cast<long>(display::RefFromColour(chooser.selectedColor()));
}

void CClientApp::OnFontConverter() {
  if (!fontMap_) return;
  // Faces and colours of the laid-out hits are made again.
  if (gui::CFontMapDlg::Edit(*fontMap_, gui::CFontMapDlg::ClientTexts(), frame_.get())) frame_->UpdateQueryViews(3);
}

void CClientApp::OnColourStore() {
  shell::CCorpusDesc* desc = corpusDoc_ ? corpusDoc_->Session().Desc() : nullptr;
  if (desc == nullptr) return;
  if (desc->GetColouredAttCount() == 0) {
    Ask(frame_.get(), QString::fromUtf8(nuvra_res::LoadResString(nuvra_res::kIdsNoColourBooks)),
        gui::Prompts::Buttons::kOk);
    return;
  }
  // The book picks colours through ChooseColour, so it shares the user's custom colours with the
  // corpus settings dialog.
  display::CColBook book(*desc, [this](unsigned initial, QWidget* parent) { return ChooseColour(initial, parent); },
                         frame_.get());
  book.exec();
  // Whatever closed the dialog, the records were changed in place.
  desc->SaveColours();
  frame_->UpdateQueryViews(5);
}

// Fills the dialog with two sets of values: m_defaults from the session's settings, for the
// restore button, and m_values from the style sheet list, which holds what is in force now.
// Nothing changes until OK, when the edited values go to the frame in a single call.
void CClientApp::OnCorpusSettings() {
  if (!corpusDoc_) return;
  const shell::CorpusSession& s = corpusDoc_->Session();
  const StyleSheetList& sheets = frame_->Sheets();
  CCorpusOptions dialog(frame_.get());
  dialog.m_viewNames = {QStringLiteral("Plain"), QStringLiteral("XML")};
  for (const std::string& name : sheets.Names()) dialog.m_viewNames << Q(name);
  dialog.m_keyboardNames = {QString::fromUtf8(nuvra_res::LoadResString(nuvra_res::kIdsDefaultKeyboard))};
  for (const std::string& id : s.GetPartitionIds()) dialog.m_partitionIds << Q(id);
  if (const shell::CCorpusDesc* desc = s.Desc())
    for (const auto& [name, region] : desc->m_regions) dialog.m_regionNames << Q(name);
  // "Helyreállítás" brings back the corpus description file's options.
  CCorpusOptions::Values defaults;
  defaults.viewMode = s.m_settings.displayKind;
  defaults.styleSheet = Q(s.m_settings.styleSheet);
  defaults.hitColour = static_cast<unsigned>(s.m_settings.hitColour);
  defaults.defaultPartition = Q(s.m_settings.defaultPartition);
  defaults.defaultRegion = Q(s.m_settings.defaultRegion);
  // An empty keyboard name means the default one, so the first entry of the keyboard list is shown
  // for it. The current value below falls back on this result: if both names are empty, both sets
  // show that first entry.
  defaults.keyboard = s.m_settings.keyboard.empty() ? dialog.m_keyboardNames.front() : Q(s.m_settings.keyboard);
  defaults.hitColourByRules = s.m_settings.trans != 0;
  defaults.directUnicode = s.m_settings.ukKeyboard != 0;
  defaults.wholeTable = s.m_settings.allRanges != 0;
  dialog.m_defaults = defaults;
  CCorpusOptions::Values v;
  SheetPtr current;
  // Fills the view mode and, where one applies, the sheet. A null sheet leaves the style sheet
  // name empty.
  sheets.GetDefaultDisplay(v.viewMode, current);
  if (current) v.styleSheet = Q(current->name);
  v.hitColour = static_cast<unsigned>(sheets.settings.hitColour);
  v.defaultPartition = Q(sheets.settings.defaultPartition);
  v.defaultRegion = Q(sheets.settings.defaultRegion);
  v.keyboard = sheets.settings.keyboard.empty() ? defaults.keyboard : Q(sheets.settings.keyboard);
  v.hitColourByRules = sheets.settings.hitColourByRules != 0;
  v.directUnicode = sheets.settings.keyboardDirect != 0;
  v.wholeTable = sheets.settings.keyboardRange != 0;
  dialog.m_values = v;
  // The dialog itself is the parent, so that the colour chooser opens above it.
  dialog.chooseColour = [this, &dialog](unsigned bgr) -> long { return ChooseColour(bgr, &dialog); };
  if (dialog.exec() != QDialog::Accepted) return;
  const CCorpusOptions::Values& r = dialog.m_values;
  StyleSheetList::Choice choice;
  choice.kind = r.viewMode;
  choice.sheetName = r.styleSheet.toStdString();
  choice.hitColour = static_cast<int>(r.hitColour);
  choice.hitColourByRules = r.hitColourByRules ? 1 : 0;
  choice.defaultPartition = r.defaultPartition.toStdString();
  choice.defaultRegion = r.defaultRegion.toStdString();
  choice.keyboard = r.keyboard.toStdString();
  choice.keyboardDirect = r.directUnicode ? 1 : 0;
  choice.keyboardRange = r.wholeTable ? 1 : 0;
  frame_->ApplyCorpusSettings(choice);
}

void CClientApp::OnFont() {
  if (!corpusDoc_) return;
  QtFontChooser chooser(frame_.get());
  // The quick query box shows text in the corpus font, so it is updated as soon as a new font has
  // been accepted.
  if (corpusDoc_->ChooseBaseFont(chooser)) frame_->UpdateQuickQueryFont(corpusDoc_->Session().m_baseFont);
}

void CClientApp::OnHelp() {
  CommandTarget* target = frame_->ActiveTarget();
  gui::ShowHelpFor(target != nullptr ? target->MenuId() : 0);
}

// Returns whether a window was made. The options are tested because ExitInstance releases them;
// both panes then count as switched off. Only kind 6 takes the stored quick query text, the other
// kinds start empty.
bool CClientApp::NewQuery(int kind) {
  if (!HasServer() || !queryHost_) return false;
  m_nQueryKind = kind;
  const bool queryPane = options_ && options_->m_bQueryPane != 0;
  const bool notePane = options_ && options_->m_bAnnotationPane != 0;
  return OpenQueryWindow(*queryHost_, *frame_, kind, kind == 6 ? m_strQuickQuery : std::u16string(), queryPane,
                         notePane) != nullptr;
}

bool CClientApp::NewQuickQuery(const std::u16string& text) {
  if (!HasServer()) return false;
  // Stored first, since NewQuery(6) takes the text from the member and not from an argument.
  m_strQuickQuery = text;
  return NewQuery(6);
}

QString CClientApp::GetHelpPage(int id) const {
  if (m_bNoHelp) return {};
  return QString::fromStdString(nuvra_res::HelpPageFor(id));
}

// Turns the page name into a path in the program folder. An empty name stays empty, so that a
// missing page is not mistaken for the folder itself.
QString CClientApp::HelpPage(int id) const {
  const QString page = GetHelpPage(id);
  return page.isEmpty() ? QString() : programDir_ + u'/' + page;
}

int CClientApp::GetPopupTopic(quint32 controlHelpId) { return nuvra_res::PopupTopic(controlHelpId); }

void CClientApp::LoadPopupTexts() const {
  // Set before the file is opened, so a file that cannot be read is tried once and not again at
  // every popup.
  popupsLoaded_ = true;
  // "nuvrapop.txt": ".topic N" lines, each followed by its text.
  QFile file(programDir_ + QStringLiteral("/html/nuvrapop.txt"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
  int topic = 0;
  QString text;
  // Stores the text gathered so far under its topic. Topic 0 covers lines before the first
  // ".topic" and headings whose number does not parse; their text is dropped. A topic that occurs
  // twice keeps its last text.
  auto flush = [&] {
    if (topic != 0) popupTexts_[topic] = text.trimmed();
    text.clear();
  };
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine());
    if (line.startsWith(QStringLiteral(".topic "))) {
      flush();
      // 7 is the length of ".topic " with its space, so ".topic 12" gives 12.
      topic = line.mid(7).trimmed().toInt();
    } else {
      text += line;
    }
  }
  // No heading follows the last topic, so its text has to be stored here.
  flush();
}

// Goes from control to topic to text, so several controls can share one topic. The file is read at
// the first request only.
QString CClientApp::PopupText(quint32 controlHelpId) const {
  if (m_bNoHelp) return {};
  if (!popupsLoaded_) LoadPopupTexts();
  auto it = popupTexts_.find(GetPopupTopic(controlHelpId));
  return it == popupTexts_.end() ? QString() : it->second;
}

QString CClientApp::GetUserDir() const {
  return corpusDoc_ ? Q(corpusDoc_->Session().UserDir()) : QString();
}

QString CClientApp::GetConfigSection() { return Q(shell::COptions::ConfigSection()); }

QString CClientApp::GetSysCorpusRoot() const { return Q(shell::GetSysCorpusRoot()); }

bool CClientApp::SetSysCorpusRoot(const QString& path) { return shell::SetSysCorpusRoot(path.toStdString(), *ui_); }

void CClientApp::LoadCustomColours() {
  const std::vector<int> stored = shell::ReadIntArray(persist_, shell::stored::kUserColours);
  // Slots the stored array does not reach become 0, and stored values beyond the sixteenth are
  // ignored.
  m_customColours.fill(0);
  for (std::size_t i = 0; i < stored.size() && i < 16; ++i) m_customColours[i] = static_cast<unsigned>(stored[i]);
}

void CClientApp::SaveCustomColours() {
  std::vector<int> values(m_customColours.begin(), m_customColours.end());
  shell::WriteIntArray(persist_, shell::stored::kUserColours, values);
}

// The list is written at once and not only in ExitInstance, so the entry is kept even if the
// program ends without reaching it. The menu is then rebuilt from the new order.
void CClientApp::AddToCorpusMRU(const std::string& path) {
  if (!corpusMru_) return;
  corpusMru_->Add(path);
  corpusMru_->WriteList();
  RefreshRecentItems();
}

void CClientApp::EditServerList() {
  CServers dialog(serverList_->Entries(), frame_.get());
  dialog.m_strChosen = Q(serverList_->SelectedName());
  dialog.m_strDefault = Q(serverList_->DefaultName());
  dialog.m_bLog = serverList_->LogFlag();
  dialog.m_bMustChoose = false;
  if (dialog.exec() == QDialog::Accepted) {
    serverList_->SetSelectedName(dialog.m_strChosen.toStdString());
    serverList_->SetDefaultName(dialog.m_strDefault.toStdString());
    serverList_->SetLogFlag(dialog.m_bLog);
  }
  // Runs after Cancel too: only the chosen name, the default name and the log flag depend on OK. A
  // failed write is reported to the user and has no other effect here.
  if (const platform::Status st = serverList_->Save(); !st.isOk())
    ui_->MessageBox(st.message(), connections::ClientUi::Buttons::kOk, 0);
}

bool CClientApp::SingleClickActivates() {
  return QGuiApplication::styleHints()->singleClickActivation();
}

void CClientApp::AddIdleTask(IdleTask* task) {
  idle_.AddIdleTask(task);
  // The timer may have stopped after the last round of idle work, and a new task would then wait
  // until the next user event.
  KickIdle();
}

void CClientApp::KickIdle() {
  // Idle work starts over from count 0 even when a round is under way.
  idleCount_ = 0;
  if (!idleTimer_.isActive()) idleTimer_.start();
}

// Calls OnIdle with 0, 1, 2 and so on until it returns false; if that happens at count 2, the
// timer stops and rests until the next KickIdle. The early return during a server wait leaves the
// timer running and the count unchanged, so the work resumes when the wait is over.
void CClientApp::IdleStep() {
  // No idle work inside a wait for a server.
  if (ui_ && ui_->Waiting()) return;
  if (!idle_.OnIdle(idleCount_++)) idleTimer_.stop();
}

// Installed on the application object, so it sees the events of the widgets too. It only watches:
// the chosen events may have changed command states and therefore restart idle work, and the event
// is passed on in every case.
bool CClientApp::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::FocusIn:
    case QEvent::WindowActivate:
      KickIdle();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace nuvra_app
