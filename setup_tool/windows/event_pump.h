// setup_tool/windows/event_pump.h
//
// How the set-up tool stays alive while it works on the user-interface
// thread: the Esc poll of long loops (PollInterrupt) and the wait for a
// child process (WaitFor). One object, installed as the application's
// event filter at start-up. User-interface thread only.
#pragma once

#include <functional>

#include <QObject>

namespace kettrel {

class EventPump : public QObject {
  Q_OBJECT

 public:
  // The program's pump, installed on qApp at the first use.
  static EventPump& Instance();

  // Dispatches every waiting event. False when an Esc key press was among
  // them: the window got it as usual, and the caller's loop should stop.
  bool Poll();
  // Runs work on a thread of its own and returns when it has ended.
  // Meanwhile the windows are painted, the wait cursor shows, and input to
  // every window is refused (not queued), so no command can start.
  void WaitFor(const std::function<void()>& work);
  bool Waiting() const { return waiting_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  EventPump();
  bool polling_ = false;
  bool escSeen_ = false;
  bool waiting_ = false;
};

}  // namespace kettrel
