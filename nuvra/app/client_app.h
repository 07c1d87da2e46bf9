// nuvra/app/client_app.h
//
// CClientApp: the query client's application object. It runs the
// start-up (InitInstance), owns the process-wide objects (main frame,
// options, server list, recent lists, idle tasks, the stored settings, the
// corpus document) and offers the services the windows use: help pages
// and pop-up texts, opening corpora and the recent list, the user
// directory, the system corpus root, custom colours, the server list
// dialog. One corpus is open per process: opening a second one names the
// open corpus and offers a new nuvra process for the file. Used on the
// user-interface thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "gui/font_map.h"
#include "gui/help.h"
#include "nuvra/app/corpus_document.h"
#include "nuvra/app/idle_tasks.h"
#include "nuvra/app/recent_files.h"
#include "nuvra/connections/server_list.h"
#include "nuvra/shell/options.h"
#include "nuvra/shell/persistent_data.h"
#include "nuvra/shell/server_choice.h"

namespace nuvra_app {

class CMainFrame;
class QtClientUi;
class QtQueryHost;

class CClientApp : public QObject, public gui::HelpSource, public shell::IdleTaskList {
  Q_OBJECT

 public:
  // What start-up may be told from outside (tests).
  struct Setup {
    QString programDir;               // empty: the program file's folder
    shell::ServerChoice servers;      // empty makers: the linked roads
    std::filesystem::path serverListDir;  // empty: the user's configuration folder
    bool showWindows = true;          // false: nothing is shown (tests drive it)
    // Starts a new nuvra process on a corpus file (tests replace it).
    std::function<bool(const QString&)> startProcess;
  };

  CClientApp();
  explicit CClientApp(Setup setup);
  ~CClientApp() override;
  static CClientApp* Instance();

  // The start-up sequence; false ends the program. args are the command
  // line after the program name.
  bool InitInstance(const QStringList& args);
  // Writes what the run changed (options, recent list). Idempotent.
  int ExitInstance();

  // --- the open corpus
  // Opens a corpus description file (command line, open command, recent
  // list, a dropped file). With a corpus open already: the mend of one
  // corpus per process.
  bool OpenCorpus(const QString& path);
  CClien2Doc* CorpusDoc() const { return corpusDoc_.get(); }
  CServer* Server() const;
  bool HasServer() const { return Server() != nullptr; }

  // --- commands
  void OnOpenCorpus();
  void OnOpenQuery();
  void OnFileOpen();
  void OnOptions();
  void OnSystemInfo();
  void OnCorpusSettings();
  void OnFont();
  void OnHelp();
  // The next query document's kind (0-8); nothing without a server.
  bool NewQuery(int kind);
  bool NewQuickQuery(const std::u16string& text);
  int m_nQueryKind = 0;
  bool m_bLogging = false;
  bool m_bNoHelp = false;
  std::u16string m_strQuickQuery;

  // --- services
  QString HelpPage(int id) const override;
  QString PopupText(quint32 controlHelpId) const override;
  // The page file of an id relative to the program folder, or empty when
  // help is unavailable.
  QString GetHelpPage(int id) const;
  static int GetPopupTopic(quint32 controlHelpId);
  QString GetUserDir() const;
  QString GetProgramDir() const { return programDir_; }
  static QString GetConfigSection();
  QString GetSysCorpusRoot() const;
  bool SetSysCorpusRoot(const QString& path);
  void LoadCustomColours();
  void SaveCustomColours();
  // The colour chooser over the 16 custom colours (kept after it): the
  // colour picked (0x00BBGGRR) from initial, -1 on Cancel.
  long ChooseColour(unsigned initial, QWidget* parent);
  // The font converter (command 226) and the colour store (230).
  void OnFontConverter();
  void OnColourStore();
  // The per-script faces: "fm.txt" of the program folder, the user's own
  // copy in the configuration folder once the map was edited.
  gui::CFontMap* FontMap() const { return fontMap_.get(); }
  std::array<unsigned, 16> m_customColours{};
  void AddToCorpusMRU(const std::string& path);
  // The server list dialog; servers.txt is written whatever its outcome.
  void EditServerList();
  // Whether a list view activates items with one click (the desktop's
  // setting).
  static bool SingleClickActivates();

  CMainFrame* MainFrame() const { return frame_.get(); }
  QtClientUi& Ui() const { return *ui_; }
  shell::CPersistentData& Persist() { return persist_; }
  shell::COptions* Options() const { return options_.get(); }
  CServerList* ServerList() const { return serverList_.get(); }
  RecentFileList* CorpusMRU() const { return corpusMru_.get(); }
  QtQueryHost* QueryHost() const { return queryHost_.get(); }
  IdleScheduler& Idle() { return idle_; }
  void AddIdleTask(IdleTask* task) override;
  void RemoveIdleTask(IdleTask* task) override { idle_.RemoveIdleTask(task); }
  // Runs idle passes now (after a message: the count starts at 0).
  void KickIdle();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BindCommands();
  bool HasRequiredFiles();
  void RefreshRecentItems();
  void LoadPopupTexts() const;
  void IdleStep();

  Setup setup_;
  QString programDir_;
  shell::CPersistentData persist_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<QtClientUi> ui_;
  std::unique_ptr<shell::COptions> options_;
  std::unique_ptr<CServerList> serverList_;
  std::unique_ptr<gui::CFontMap> fontMap_;
  std::unique_ptr<RecentFileList> corpusMru_;
  std::unique_ptr<RecentFileList> queryMru_;
  std::unique_ptr<CClien2Doc> corpusDoc_;
  std::unique_ptr<QtQueryHost> queryHost_;
  IdleScheduler idle_;
  QTimer idleTimer_;
  long idleCount_ = 0;
  bool exited_ = false;
  mutable bool popupsLoaded_ = false;
  mutable std::map<int, QString> popupTexts_;  // topic -> text
};

}  // namespace nuvra_app
