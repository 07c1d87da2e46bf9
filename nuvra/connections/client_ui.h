// nuvra/connections/client_ui.h
//
// Everything the server connections need of the client's windows, as one
// small interface that the application implements over its main frame and
// dialogs (and tests implement by recording and scripting): message boxes,
// the status line, the busy lamp, the main window's state, the start-up
// failure dialogs, the login dialog, the interrupt dialog, the wait cursor,
// timers and the event pump of a request that waits for its reply. With it
// the connections run without a display.
//
// Long server calls run off the user-interface thread: an in-process
// server's calls on the corpus's one worker thread (CorpusWorker), a remote
// reply's receive on a thread of its own (ReplyChannel). The user-interface
// thread waits for them in PumpWhileWaiting, so the windows keep painting
// and Esc reaches the server's abort poll (the flags of client_context.h
// say when Esc may stop a call).
//
// Every operation is called on the user-interface thread only, and none of
// them is called while the interface is itself inside a call of the
// connections, except through PumpWhileWaiting, timers and the interrupt
// dialog's stop callback as stated below.
#pragma once

#include <functional>
#include <string>

#include "nuvra/connections/wait.h"

namespace connections {

class ClientUi {
 public:
  virtual ~ClientUi() = default;

  // A message box with these buttons; the answer is the button pressed
  // (Esc and the close box answer Cancel or No). helpContext is the help
  // topic shown with it, 0 for none.
  enum class Buttons { kOk, kOkCancel, kYesNo };
  enum class Answer { kOk, kCancel, kYes, kNo };
  virtual Answer MessageBox(const std::string& text, Buttons buttons, unsigned helpContext) = 0;
  // The same with a caption of its own (empty: the default caption).
  virtual Answer CaptionedMessageBox(const std::string& caption, const std::string& text, Buttons buttons,
                                     unsigned helpContext) {
    (void)caption;
    return MessageBox(text, buttons, helpContext);
  }

  // The main frame's status line: a text, or a string of the string table.
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetStatusId(unsigned stringId) = 0;
  // The main frame's busy lamp.
  virtual void SetBusy(bool busy) = 0;
  // The server pane of the status bar shows the server's state anew.
  virtual void RefreshServerPane() = 0;
  // The corpus opened with a default style sheet (path or name).
  virtual void SetCorpusStyleSheet(const std::string& styleSheet) = 0;

  // The main window: whether it takes input, switching that, and asking it
  // to close (posted: it closes after the current call returns).
  virtual bool IsMainWindowEnabled() = 0;
  virtual void EnableMainWindow(bool enable) = 0;
  virtual void PostCloseMainWindow() = 0;

  // The wait cursor of a blocking transfer.
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;

  // The two dialogs that report a server that cannot be started or
  // reached: the log dialog with a text that can be copied, and the short
  // dialog that offers to show the log. Their answer: OK, the short
  // dialog's "Log" button, or dismissed by Esc or the close box.
  enum class BootAnswer { kOk, kLog, kDismissed };
  virtual BootAnswer ShowBootLogDialog(const std::string& logText) = 0;
  virtual BootAnswer ShowStartFailureDialog() = 0;

  // The login dialog, labelled with label. user and password come in with
  // the values to show and go out with those entered; false on Cancel.
  virtual bool LogOn(const std::string& label, std::string& user, std::string& password) = 0;

  // The modeless interrupt dialog, shown while an interrupted request
  // finishes. Its stop button calls stop (from inside PumpWhileWaiting).
  virtual void ShowInterruptDialog(std::function<void()> stop) = 0;
  virtual void CloseInterruptDialog() = 0;

  // The user-interface thread's side of a server call that runs on another
  // thread (wait.h): keeps the windows alive until the wait is woken, then
  // returns; the connections call it again until the work has finished.
  // Meanwhile paint events and, while it is shown, the interrupt dialog's
  // events are served, and Esc is reported with EscapeKey::Press (which
  // wakes the wait); every other input is refused, not queued, and no timer
  // of the program fires, so no second request can start. The default,
  // for interfaces without windows, sleeps until woken.
  virtual void PumpWhileWaiting(Wait& wait) { wait.Sleep(); }

  // A repeating timer on the user-interface thread. Returns its id, or 0
  // when no timer can be made. The callback runs from the application's
  // event loop, never from inside PumpWhileWaiting.
  virtual unsigned StartTimer(unsigned milliseconds, std::function<void()> callback) = 0;
  virtual void StopTimer(unsigned id) = 0;
};

// A user interface that shows nothing: a message box answers OK, Cancel
// or No (so nothing is retried or accepted without a user), dialogs are
// cancelled or dismissed, timers are never made. For programs without a
// display that still connect to servers.
class SilentUi : public ClientUi {
 public:
  Answer MessageBox(const std::string&, Buttons buttons, unsigned) override {
    switch (buttons) {
      case Buttons::kOk: return Answer::kOk;
      case Buttons::kOkCancel: return Answer::kCancel;
      case Buttons::kYesNo: return Answer::kNo;
    }
    return Answer::kCancel;
  }
  void SetStatusText(const std::string&) override {}
  void SetStatusId(unsigned) override {}
  void SetBusy(bool) override {}
  void RefreshServerPane() override {}
  void SetCorpusStyleSheet(const std::string&) override {}
  bool IsMainWindowEnabled() override { return enabled_; }
  void EnableMainWindow(bool enable) override { enabled_ = enable; }
  void PostCloseMainWindow() override {}
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  BootAnswer ShowBootLogDialog(const std::string&) override { return BootAnswer::kDismissed; }
  BootAnswer ShowStartFailureDialog() override { return BootAnswer::kDismissed; }
  bool LogOn(const std::string&, std::string&, std::string&) override { return false; }
  void ShowInterruptDialog(std::function<void()>) override {}
  void CloseInterruptDialog() override {}
  unsigned StartTimer(unsigned, std::function<void()>) override { return 0; }
  void StopTimer(unsigned) override {}

 private:
  bool enabled_ = true;
};

}  // namespace connections
