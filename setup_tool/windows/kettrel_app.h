// setup_tool/windows/kettrel_app.h
//
// CKettrelApp: the set-up tool's application object. It makes the main
// window, owns the project model, binds every command number to its
// handler and its enabling rule, and is the Qt side of the host services:
// the log, message boxes and questions (through gui::Prompts, which tests
// answer), the Esc poll, progress, the encoding question and the tool's
// own dialogs. One instance per process; user-interface thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include <QObject>
#include <QString>

#include "corpus_model/host_services.h"
#include "gui/font_map.h"
#include "gui/settings_location.h"
#include "setup_tool/model/command_table.h"
#include "setup_tool/model/kettrel_host.h"
#include "setup_tool/model/project.h"

namespace kettrel {

class CMainFrame;
class CProgress;
class KettrelHelp;

class CKettrelApp : public QObject, public corpus_model::HostServices, public KettrelUi {
  Q_OBJECT

 public:
  explicit CKettrelApp(gui::SettingsLocation location = gui::SettingsLocation::Default());
  ~CKettrelApp() override;

  // Start-up: the main window made and shown, the version logged, the
  // programs located, the font map read. False ends the program.
  bool InitInstance();

  CMainFrame* frame() const { return frame_.get(); }
  // The per-script fonts, made at start-up on "fm.txt" in the working
  // directory.
  gui::CFontMap* fontMap() const { return fontMap_.get(); }
  Project& project() { return *project_; }
  // Runs a command as its menu item would (when it is enabled).
  void OnCommand(Cmd id);
  // The command's update rule, and whether a handler is bound to it.
  bool IsEnabled(Cmd id) const;
  bool IsBound(Cmd id) const { return handlers_.count(id) != 0; }
  // The Esc poll of long loops; false (after logging "(interrupt) ") when
  // an Esc key press was waiting.
  bool PollInterrupt();
  // The display font from the settings (face and pixel height).
  QFont DisplayFont() const;
  // Where the help pages are.
  static QString HelpDirectory();

  // ------------------------------------------------ host services
  void log(std::u16string_view category, std::u16string_view message) override;
  void showErrorPrompt(corpus_model::ErrorPrompt prompt) override;
  void showMessage(std::u16string_view text) override;
  bool askYesNo(std::u16string_view question) override;
  bool pollInterrupt() override { return PollInterrupt(); }
  void setStatusText(std::u16string_view text) override;
  bool reportProgress(std::u16string_view text, std::int64_t position, std::int64_t last, int errors) override;
  std::string chooseEncoding(bool& allTextsSame) override;
  bool editParameters(corpus_model::ParametersDialogValues& values) override;
  bool editFileList(corpus_model::FileListDialogValues& values) override;
  void openProgress(std::u16string_view caption) override;
  void setProgressText(std::u16string_view text) override;
  bool progressCancelled() override;
  void closeProgress() override;
  void addRecentFile(std::u16string_view path) override;
  bool editBibliographyRules(corpus_model::BibliographyRulesDialogValues& values) override;

  // -------------------------------------------------- the tool's UI
  bool showStatusReport(const std::u16string& report) override;
  bool editIndexerOptions(IndexerOptions& options) override;
  bool editNvcorpus(NvcorpusDialogValues& values) override;
  bool editSourceTrans(SourceTransValues& values) override;
  void waitFor(const std::function<void()>& work) override;
  void openExternally(const std::u16string& path) override;
  void setTitle(std::u16string_view title) override;

 private:
  void BindCommands();
  void OpenFile();
  // Test / Test add-ins / Dresk lemmata: the rule files, then the dialog.
  void DreskLemmata();
  void OpenRecent(int index);
  // File / "Index &wizard": the new-corpus wizard over the project.
  void RunIndexWizard();
  void ChooseFont();
  void RefreshRecentFiles();

  gui::SettingsLocation location_;
  std::unique_ptr<KettrelHelp> help_;
  std::unique_ptr<Project> project_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<CProgress> progress_;
  std::unique_ptr<gui::CFontMap> fontMap_;
  std::map<Cmd, std::function<void()>> handlers_;
};

}  // namespace kettrel
