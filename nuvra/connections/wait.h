// nuvra/connections/wait.h
//
// One wait of the user-interface thread for a server call that runs on
// another thread: the corpus's worker (an in-process server, CorpusWorker)
// or the receive of a remote reply (ReplyChannel). The connections start
// the work, then hand the wait to ClientUi::PumpWhileWaiting, which keeps
// the windows alive until the wait is woken; the connections then look at
// why (the work finished, or Esc was pressed and may have to be passed on)
// and wait again until the work has finished.
//
// A wait is woken by Finish (the work is done) and by Wake (anything else
// the waiting connections must see: every EscapeKey::Press during the wait
// wakes it). One wake ends one PumpWhileWaiting; a wake that comes while
// nobody pumps ends the next one at once, so none is lost.
//
// How a user interface waits (PumpWhileWaiting, on the user-interface
// thread):
//   - headless: Sleep(), which blocks until woken (the default);
//   - with an event loop of its own: SetWaker with a function that makes
//     the loop return (a queued quit of a nested QEventLoop); when SetWaker
//     answers false a wake is already due and the loop is not entered; after
//     the loop, ClearWaker. The waker runs on the waking thread while the
//     wait's lock is held, so it must only post and return.
//
// Thread-safe: Finish, Wake, Finished and the waker side from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace connections {

class Wait {
 public:
  Wait() = default;
  Wait(const Wait&) = delete;
  Wait& operator=(const Wait&) = delete;

  // The work's side: done; wakes the waiting thread. Called once.
  void Finish();
  // Wakes the waiting thread without finishing.
  void Wake();
  bool Finished() const;

  // For PumpWhileWaiting: blocks until a wake is due (or, with a timeout,
  // until it passes) and takes the wake; true when there was one.
  bool Sleep();
  bool SleepFor(std::chrono::milliseconds timeout);
  // For PumpWhileWaiting: see the file comment.
  bool SetWaker(std::function<void()> waker);
  void ClearWaker();

  // While it lives, the wait is the one that EscapeKey::Press wakes (an
  // outer wait is woken again when an inner one ends).
  class Current {
   public:
    explicit Current(Wait& wait);
    ~Current();
    Current(const Current&) = delete;
    Current& operator=(const Current&) = delete;

   private:
    Wait* previous_;
  };
  // Wakes the current wait, when there is one.
  static void WakeCurrent();

 private:
  void WakeLocked();

  mutable std::mutex mutex_;
  std::condition_variable woken_;
  bool finished_ = false;
  bool due_ = false;  // a wake not yet taken
  std::function<void()> waker_;
};

}  // namespace connections
