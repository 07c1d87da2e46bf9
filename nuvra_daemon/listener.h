// nuvra_daemon/listener.h
//
// The daemon's listening socket and accept loop: each accepted connection
// runs on a thread of its own (session.h) and writes its arrival and its
// end to the access log. The loop never ends on an error: a failed accept
// is tried again, after a pause when the process has run out of
// descriptors or memory (retrying at once would spin), and a connection
// whose thread cannot be made is closed while the daemon goes on. stop()
// ends the loop and every connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <map>
#include <string>

#include "nuvra_daemon/daemon_logs.h"
#include "nuvra_daemon/session.h"
#include "platform/socket.h"

namespace nuvra_daemon {

// The pauses after accept fails for want of resources: short at first,
// growing while the failures go on, back to none after a success.
class AcceptBackoff {
 public:
  static constexpr std::chrono::milliseconds kFirst{20};
  static constexpr std::chrono::milliseconds kLongest{1000};
  // The pause after a failure with this error code (zero for errors that
  // retrying can mend at once, such as a connection that aborted).
  std::chrono::milliseconds afterFailure(int error);
  void afterSuccess() { next_ = kFirst; }

 private:
  std::chrono::milliseconds next_ = kFirst;
};

class Daemon {
 public:
  // Starts a thread for a connection; false when none could be made.
  using ThreadStarter = std::function<bool(std::function<void()> body)>;
  // Lines for the console (errors after start-up).
  using Console = std::function<void(const std::string& line)>;
  // Accepts one connection; on failure error is the system's code.
  using Acceptor = std::function<bool(platform::TcpListener& listener, platform::TcpStream& out, int& error)>;

  Daemon(const SessionServices& services, AccessLog& accessLog, Console console);
  ~Daemon();

  // Binds and listens on all local addresses (or 127.0.0.1) at the port
  // (0: any free one). On failure listener() tells which step failed and
  // why.
  platform::Status listen(int port, bool loopbackOnly);
  const platform::TcpListener& listener() const { return listener_; }
  int port() const { return listener_.port(); }

  // Accepts connections until stop(); then ends every connection and waits
  // for their threads, at most drainTimeout. True when all of them ended.
  bool run(std::chrono::milliseconds drainTimeout = std::chrono::seconds(5));
  // Thread-safe; run() returns soon after.
  void stop();

  // Connections whose thread has not ended yet.
  std::size_t liveConnections();

  // Tests replace how threads are made and how connections are accepted.
  void setThreadStarter(ThreadStarter starter) { startThread_ = std::move(starter); }
  void setAcceptor(Acceptor acceptor) { accept_ = std::move(acceptor); }

 private:
  void serve(platform::TcpStream socket);
  void finished(Connection* connection);

  const SessionServices& services_;
  AccessLog& accessLog_;
  Console console_;
  ThreadStarter startThread_;
  Acceptor accept_;
  platform::TcpListener listener_;
  platform::WakeEvent stopEvent_;

  std::mutex mutex_;  // guards live_ and stopping_
  std::condition_variable allEnded_;
  // Weak: a connection belongs to its thread, which may end at any time.
  std::map<Connection*, std::weak_ptr<Connection>> live_;
  bool stopping_ = false;
};

}  // namespace nuvra_daemon
