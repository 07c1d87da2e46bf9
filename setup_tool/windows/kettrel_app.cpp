// setup_tool/windows/kettrel_app.cpp
#include "setup_tool/windows/kettrel_app.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontDialog>
#include <QStatusBar>
#include <QToolBar>

#include "gui/font_map_dialog.h"
#include "gui/help.h"
#include "gui/help_browser.h"
#include "gui/prompts.h"
#include "platform/system.h"
#include "setup_tool/model/kettrel_texts.h"
#include "setup_tool/model/parameters_form.h"
#include "setup_tool/res/dialog_texts.h"
#include "setup_tool/windows/about_dialog.h"
#include "setup_tool/windows/bib_rules_dialog.h"
#include "setup_tool/windows/encoding_dialog.h"
#include "setup_tool/windows/event_pump.h"
#include "setup_tool/windows/file_list_dialog.h"
#include "setup_tool/windows/index_opts_dialog.h"
#include "setup_tool/windows/index_wizard.h"
#include "setup_tool/windows/lan_lem_dialog.h"
#include "setup_tool/windows/log_view.h"
#include "setup_tool/windows/main_frame.h"
#include "setup_tool/windows/nvcorpus_dialog.h"
#include "setup_tool/windows/parameters_dialog.h"
#include "setup_tool/windows/progress_dialog.h"
#include "setup_tool/windows/source_trans_dialog.h"
#include "setup_tool/windows/status_dialog.h"

// The icons live in a static library: their registration is called by
// name so that the linker keeps it.
static void InitKettrelResources() { Q_INIT_RESOURCE(kettrel); }

namespace kettrel {

namespace {

QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
QString AppName() { return Q(text::kAppName); }

}  // namespace

// The help pages of the dialog table, in the help folder beside the
// program; pop-up texts from the same table.
class KettrelHelp : public gui::HelpSource {
 public:
  QString HelpPage(int id) const override {
    if (id == kettrel_res::kMainWindowId) return CKettrelApp::HelpDirectory() + u'/' + Q(text::kStartPage);
    const kettrel_res::DialogText* d = kettrel_res::FindDialog(id);
    return d == nullptr ? QString() : CKettrelApp::HelpDirectory() + u'/' + Q(d->page);
  }
  QString PopupText(quint32 controlHelpId) const override {
    const quint32 rest = controlHelpId - 0x80000000u;
    return Q(kettrel_res::ControlHelp(static_cast<int>(rest / 65536u), static_cast<int>(rest % 65536u)));
  }
};

CKettrelApp::CKettrelApp(gui::SettingsLocation location)
    : location_(std::move(location)), help_(std::make_unique<KettrelHelp>()) {
  project_ = std::make_unique<Project>(*this, *this, location_);
}

CKettrelApp::~CKettrelApp() {
  if (gui::TheHelpSource() == help_.get()) gui::SetHelpSource(nullptr);
}

QString CKettrelApp::HelpDirectory() {
  return QString::fromStdString((platform::programDirectory() / "kettrel-help").string());
}

bool CKettrelApp::InitInstance() {
  InitKettrelResources();
  gui::SetHelpSource(help_.get());
  gui::HelpBrowser::Instance().SetTexts(QStringLiteral("Help"), QStringLiteral("Back"), QStringLiteral("Forward"),
                                        QStringLiteral("Contents"));
  gui::HelpBrowser::Instance().SetHomePage(help_->HelpPage(kettrel_res::kMainWindowId));
  frame_ = std::make_unique<CMainFrame>([this](Cmd id) { OnCommand(id); }, [this](Cmd id) { return IsEnabled(id); },
                                        [this] { return project_->CanClose(); });
  BindCommands();
  frame_->LogView()->CreateLogFont(DisplayFont());
  frame_->resize(820, 560);
  frame_->show();
  RefreshRecentFiles();
  EventPump::Instance();
  project_->Start();
  const QStringList faces = QFontDatabase::families();
  fontMap_ = std::make_unique<gui::CFontMap>(
      QStringLiteral("fm.txt"), [faces](const QString& face) { return faces.contains(face, Qt::CaseInsensitive); },
      [this](const QString& message) { showMessage(message.toStdU16String()); });
  frame_->UpdateCommands();
  return true;
}

QFont CKettrelApp::DisplayFont() const {
  QFont font(QString::fromStdString(project_->settings().fontFace));
  // The stored height is the font's cell height in pixels, as the
  // original's lfHeight was; a negative one is the character height.
  font.setPixelSize(qMax(1, qAbs(project_->settings().fontHeight) * 3 / 4));
  return font;
}

bool CKettrelApp::IsEnabled(Cmd id) const {
  if (!IsBound(id)) return false;
  const Command* c = FindCommand(id);
  return c != nullptr && project_->RuleHolds(c->rule);
}

void CKettrelApp::OnCommand(Cmd id) {
  if (!IsEnabled(id)) return;
  handlers_.at(id)();
  if (frame_ != nullptr) frame_->UpdateCommands();
}

void CKettrelApp::BindCommands() {
  Project& p = *project_;
  handlers_ = {
      {Cmd::kFileNew, [&p] { p.NewProject(); }},
      {Cmd::kFileOpen, [this] { OpenFile(); }},
      {Cmd::kFileSave, [&p] { p.SaveProject(); }},
      {Cmd::kIndexWizard, [this] { RunIndexWizard(); }},
      {Cmd::kRecent1, [this] { OpenRecent(0); }},
      {Cmd::kRecent2, [this] { OpenRecent(1); }},
      {Cmd::kRecent3, [this] { OpenRecent(2); }},
      {Cmd::kRecent4, [this] { OpenRecent(3); }},
      {Cmd::kExit, [this] { frame_->close(); }},
      {Cmd::kCopyLog, [this] { frame_->LogView()->OnCopyLog(); }},
      {Cmd::kClearLog, [this] { frame_->LogView()->ClearLog(); }},
      {Cmd::kTimestampLog, [this] { frame_->SetTimestamps(!frame_->Timestamps()); }},
      {Cmd::kStatus, [&p] { p.CheckStatus(false); }},
      {Cmd::kFont, [this] { ChooseFont(); }},
      {Cmd::kFontMapper,
       [this] { gui::CFontMapDlg::Edit(*fontMap_, gui::CFontMapDlg::SetupToolTexts(), frame_.get()); }},
      {Cmd::kViewHeader,
       [&p] {
         QApplication::setOverrideCursor(Qt::WaitCursor);
         p.ViewHeader();
         QApplication::restoreOverrideCursor();
       }},
      {Cmd::kViewToolbar,
       [this] {
         for (QToolBar* bar : frame_->findChildren<QToolBar*>()) bar->setVisible(frame_->Action(Cmd::kViewToolbar)->isChecked());
       }},
      {Cmd::kViewStatusBar,
       [this] { frame_->statusBar()->setVisible(frame_->Action(Cmd::kViewStatusBar)->isChecked()); }},
      {Cmd::kParameterFile, [&p] { p.EditParameters(); }},
      {Cmd::kFileList, [&p] { p.EditFileList(); }},
      {Cmd::kPreprocess, [&p] { p.Preprocess(); }},
      {Cmd::kNvcorpusFile, [&p] { p.WriteNvcorpusFile(); }},
      {Cmd::kParseAll, [&p] { p.ParseAll(); }},
      {Cmd::kMakeHeader, [&p] { p.MakeHeader(); }},
      {Cmd::kRefreshAll, [&p] { p.RefreshAll(); }},
      {Cmd::kTouch, [&p] { p.Touch(); }},
      {Cmd::kMakeBibliography, [&p] { p.MakeBibliography(); }},
      {Cmd::kDreskLemmata, [this] { DreskLemmata(); }},
      {Cmd::kRunIndexer, [&p] { p.RunIndexerCommand(); }},
      {Cmd::kIndexerOptions, [&p] { p.EditIndexerOptions(); }},
      {Cmd::kHelpContents, [] { gui::ShowHelpFor(kettrel_res::kMainWindowId); }},
      {Cmd::kAbout, [this] { CAboutDlg(frame_.get()).exec(); }},
  };
}

void CKettrelApp::DreskLemmata() {
  if (!project_->LoadLemmatiserFromEtc()) {
    showMessage(text::kCannotFindLemmata);
    return;
  }
  CLanLem(frame_.get()).exec();
}

void CKettrelApp::OpenFile() {
  const QString path = gui::Prompts::Current().OpenFile(
      frame_.get(), QStringLiteral("Open"), QString::fromStdString(project_->GetSysCorpusRoot()),
      QStringLiteral("corpus_parameters.xml"), QString(), QStringLiteral("xml"));
  if (path.isEmpty()) return;
  project_->OpenProject(path.toStdU16String());
  RefreshRecentFiles();
}

void CKettrelApp::RunIndexWizard() {
  CIndexWizard wizard(*project_, *this, *this, DisplayFont(), frame_.get());
  wizard.exec();
  // Whatever the wizard made stays the open project, Finish or Cancel.
  const std::u16string name = project_->parameters().GetValue(corpus_model::CTarvParameters::kName);
  if (!name.empty()) setTitle(std::u16string(text::kWindowTitlePrefix) + name);
  RefreshRecentFiles();
}

void CKettrelApp::OpenRecent(int index) {
  const std::vector<std::string>& recent = project_->settings().recentFiles;
  if (index >= static_cast<int>(recent.size())) return;
  const std::string path = recent[static_cast<std::size_t>(index)];
  project_->OpenProject(QString::fromStdString(path).toStdU16String());
  RefreshRecentFiles();
}

void CKettrelApp::RefreshRecentFiles() {
  QStringList files;
  for (const std::string& f : project_->settings().recentFiles) files << QString::fromStdString(f);
  frame_->SetRecentFiles(files);
}

void CKettrelApp::ChooseFont() {
  bool ok = false;
  const QFont font = QFontDialog::getFont(&ok, DisplayFont(), frame_.get(), QStringLiteral("Font"),
                                          QFontDialog::DontUseNativeDialog);
  if (!ok) return;
  KettrelSettings& s = project_->settings();
  s.fontFace = font.family().toStdString();
  const int pixels = font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * 96 / 72);
  s.fontHeight = pixels * 4 / 3;
  SaveFontSettings(s, location_);
  frame_->LogView()->CreateLogFont(DisplayFont());
}

bool CKettrelApp::PollInterrupt() {
  if (EventPump::Instance().Poll()) return true;
  log(text::kInterruptCategory, u"");
  return false;
}

// ------------------------------------------------------------ host services

void CKettrelApp::log(std::u16string_view category, std::u16string_view message) {
  if (frame_ != nullptr) frame_->Log(Q(category), Q(message));
}

void CKettrelApp::showErrorPrompt(corpus_model::ErrorPrompt prompt) {
  gui::Prompts::Current().Message(frame_.get(), AppName(), Q(corpus_model::errorPromptText(static_cast<int>(prompt))),
                                  gui::Prompts::Buttons::kOk, gui::Prompts::Icon::kWarning, 0);
}

void CKettrelApp::showMessage(std::u16string_view text) {
  gui::Prompts::Current().Message(frame_.get(), AppName(), Q(text), gui::Prompts::Buttons::kOk,
                                  gui::Prompts::Icon::kInformation, 0);
}

bool CKettrelApp::askYesNo(std::u16string_view question) {
  return gui::Prompts::Current().Message(frame_.get(), AppName(), Q(question), gui::Prompts::Buttons::kYesNo,
                                         gui::Prompts::Icon::kQuestion, 0) == gui::Prompts::Answer::kYes;
}

void CKettrelApp::setStatusText(std::u16string_view text) {
  if (frame_ != nullptr) frame_->SetStatusBarText(Q(text));
}

bool CKettrelApp::reportProgress(std::u16string_view text, std::int64_t, std::int64_t, int) {
  setStatusText(text);
  return PollInterrupt();
}

std::string CKettrelApp::chooseEncoding(bool& allTextsSame) {
  CEncodingDialog dialog(frame_.get());
  dialog.SetSameForAll(allTextsSame);
  if (dialog.exec() != QDialog::Accepted) return {};
  allTextsSame = dialog.SameForAll();
  return dialog.ChosenConverter();
}

void CKettrelApp::openProgress(std::u16string_view caption) {
  progress_ = std::make_unique<CProgress>(frame_.get());
  if (!caption.empty()) progress_->setWindowTitle(Q(caption));
}

void CKettrelApp::setProgressText(std::u16string_view text) {
  if (progress_ != nullptr) progress_->SetText(Q(text));
}

bool CKettrelApp::progressCancelled() { return progress_ != nullptr && progress_->Cancelled(); }

void CKettrelApp::closeProgress() { progress_.reset(); }

void CKettrelApp::addRecentFile(std::u16string_view path) {
  AddRecentFile(project_->settings().recentFiles, QString::fromUtf16(path.data(), path.size()).toStdString());
  SaveRecentFiles(project_->settings(), location_);
  if (frame_ != nullptr) RefreshRecentFiles();
}

bool CKettrelApp::editBibliographyRules(corpus_model::BibliographyRulesDialogValues& values) {
  const QFont font = DisplayFont();
  CBibRules dialog(values.rules, values.references, &font, frame_.get());
  if (dialog.exec() != QDialog::Accepted) return false;
  values.rules = dialog.Rules();
  values.changed = dialog.Changed();
  return true;
}

bool CKettrelApp::showStatusReport(const std::u16string& report) {
  return CStatusDlg(QString::fromStdU16String(report), frame_.get()).exec() == QDialog::Accepted;
}

bool CKettrelApp::editIndexerOptions(IndexerOptions& options) {
  CIndexOpts dialog(options, frame_.get());
  if (dialog.exec() != QDialog::Accepted) return false;
  options = dialog.Options();
  return true;
}

bool CKettrelApp::editNvcorpus(NvcorpusDialogValues& values) {
  CNvCorpus dialog(values, frame_.get());
  if (dialog.exec() != QDialog::Accepted) return false;
  values = dialog.Values();
  return true;
}

bool CKettrelApp::editParameters(corpus_model::ParametersDialogValues& values) {
  CParameters dialog(values, SysCorpusRootOrDefault(project_->GetSysCorpusRoot()), frame_.get());
  if (dialog.exec() != QDialog::Accepted) return false;
  values = dialog.Values();
  return true;
}

bool CKettrelApp::editFileList(corpus_model::FileListDialogValues& values) {
  CFileList dialog(values, *this, frame_.get());
  if (dialog.exec() != QDialog::Accepted) return false;
  values = dialog.Values();
  return true;
}

bool CKettrelApp::editSourceTrans(SourceTransValues& values) {
  CSourceTrans dialog(values, frame_.get());
  if (dialog.exec() != QDialog::Accepted) return false;
  values = dialog.Values();
  return true;
}

void CKettrelApp::waitFor(const std::function<void()>& work) {
  setStatusText(text::kIndexerRunning);
  EventPump::Instance().WaitFor(work);
  setStatusText(text::kReady);
}

void CKettrelApp::openExternally(const std::u16string& path) {
  gui::Prompts::Current().OpenExternally(QString::fromStdU16String(path));
}

void CKettrelApp::setTitle(std::u16string_view title) {
  if (frame_ != nullptr) frame_->setWindowTitle(Q(title));
}

}  // namespace kettrel
