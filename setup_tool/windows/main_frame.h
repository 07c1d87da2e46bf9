// setup_tool/windows/main_frame.h
//
// CMainFrame: the set-up tool's one main window: menu 128 and the tool bar
// built from the command table, the status bar, and the log view as its
// only client. Each command's QAction is made once; the application binds
// its handler and evaluates its enabling rule. Closing the window runs the
// application's close sequence. User-interface thread only.
#pragma once

#include <functional>
#include <map>

#include <QMainWindow>

#include "setup_tool/model/command_table.h"

class QAction;
class QMenu;

namespace kettrel {

class CChildView;

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  // dispatch runs a command; enabled answers its update rule; canClose is
  // the close sequence.
  CMainFrame(std::function<void(Cmd)> dispatch, std::function<bool(Cmd)> enabled,
             std::function<bool()> canClose);

  // One log line: the time stamp when on, "(category) message".
  void Log(const QString& category, const QString& message);
  void SetStatusBarText(const QString& text);
  CChildView* LogView() const { return log_; }
  QAction* Action(Cmd id) const;
  bool Timestamps() const { return timestamps_; }
  void SetTimestamps(bool on);
  // The recent entries' texts ("&1 path"), hidden when empty.
  void SetRecentFiles(const QStringList& files);
  // Re-evaluates every action's enabling.
  void UpdateCommands();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QMenu* MenuFor(const QString& path);

  std::function<void(Cmd)> dispatch_;
  std::function<bool(Cmd)> enabled_;
  std::function<bool()> canClose_;
  CChildView* log_;
  std::map<Cmd, QAction*> actions_;
  std::map<QString, QMenu*> menus_;
  bool timestamps_ = false;
};

}  // namespace kettrel
