// nuvra/app/qt_client_ui.h
//
// The query client's user interface as the server connections see it
// (connections::ClientUi), over the main frame and the connection
// dialogs. While a server call runs on another thread, the windows wait
// for it in a nested event loop (PumpWhileWaiting): paint events and the
// interrupt dialog are served; keyboard and mouse input to every other
// window is refused, not queued, and the program's own timers, idle work
// and a posted close wait their turn, so no second request can start; Esc
// is passed to the connections (EscapeKey::Press, which wakes the wait).
// Used on the user-interface thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

#include "nuvra/connections/client_ui.h"

class QTimer;

namespace nuvra_app {

class CInt;
class CMainFrame;

class QtClientUi : public QObject, public connections::ClientUi {
  Q_OBJECT

 public:
  explicit QtClientUi(CMainFrame* frame);
  ~QtClientUi() override;

  Answer MessageBox(const std::string& text, Buttons buttons, unsigned helpContext) override;
  Answer CaptionedMessageBox(const std::string& caption, const std::string& text, Buttons buttons,
                             unsigned helpContext) override;
  void SetStatusText(const std::string& text) override;
  void SetStatusId(unsigned stringId) override;
  void SetBusy(bool busy) override;
  void RefreshServerPane() override;
  // Kept, and told the frame, which makes it the corpus's default sheet.
  void SetCorpusStyleSheet(const std::string& styleSheet) override;
  bool IsMainWindowEnabled() override;
  void EnableMainWindow(bool enable) override;
  void PostCloseMainWindow() override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  BootAnswer ShowBootLogDialog(const std::string& logText) override;
  BootAnswer ShowStartFailureDialog() override;
  bool LogOn(const std::string& label, std::string& user, std::string& password) override;
  void ShowInterruptDialog(std::function<void()> stop) override;
  void CloseInterruptDialog() override;
  void PumpWhileWaiting(connections::Wait& wait) override;
  unsigned StartTimer(unsigned milliseconds, std::function<void()> callback) override;
  void StopTimer(unsigned id) override;

  // True inside PumpWhileWaiting: the program's timers and idle work wait.
  bool Waiting() const { return waiting_ > 0; }
  const std::string& CorpusStyleSheet() const { return styleSheet_; }
  // Input events refused during waits (for tests).
  int RefusedInputs() const { return refused_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CMainFrame* frame_;
  QPointer<CInt> interrupt_;
  int waiting_ = 0;
  int refused_ = 0;
  int waitCursor_ = 0;
  std::string styleSheet_;
  unsigned nextTimer_ = 1;
  std::map<unsigned, QTimer*> timers_;
};

}  // namespace nuvra_app
