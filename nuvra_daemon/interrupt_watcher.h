// nuvra_daemon/interrupt_watcher.h
//
// While a connection's request runs, its thread is inside the adapter and
// reads nothing; a client that wants the request stopped sends its
// interrupt mark as urgent data. One watcher thread per daemon waits for
// urgent data on the sockets of the connections whose request runs and
// hands it to the connection, which takes the bytes into its framer and
// interrupts its own request (never another connection's). A peer that
// closes its connection is seen the same way, and its request stops too.
//
// Starting to watch costs a request nothing: the watcher takes up new
// requests at its next look, every kTick while requests come, so an
// interrupt is seen at most a tick late (urgent data waits in the socket
// until then). After kIdle without requests it sleeps until the next one
// wakes it.
#pragma once

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/socket.h"

namespace nuvra_daemon {

class UrgentInputTarget {
 public:
  // The socket to watch.
  virtual int watchedDescriptor() const = 0;
  // Urgent data (or the end of input) is waiting: take what is there.
  // False when the watcher should stop watching this target for the rest
  // of the request (input ended, or no more may be buffered).
  virtual bool takeUrgentInput() = 0;

 protected:
  ~UrgentInputTarget() = default;
};

class InterruptWatcher {
 public:
  static constexpr std::chrono::milliseconds kTick{20};
  static constexpr std::chrono::milliseconds kIdle{1000};

  InterruptWatcher();
  // Stops the thread; nothing may be watched any more.
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

  // Starts watching (the target's request is about to run).
  void watch(UrgentInputTarget* target);
  // Stops watching; once it returns the watcher no longer calls the target.
  void unwatch(UrgentInputTarget* target);

 private:
  struct Entry {
    UrgentInputTarget* target;
    bool active;
  };
  void loop();

  platform::WakeEvent wake_;
  std::mutex mutex_;  // guards entries_, stopping_, sleeping_; held while a target takes input
  std::vector<Entry> entries_;
  bool stopping_ = false;
  bool sleeping_ = false;  // the thread waits without a tick; watch() must wake it
  std::thread thread_;
};

}  // namespace nuvra_daemon
