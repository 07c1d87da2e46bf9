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
#include <thread>
#include <vector>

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

// Refused connections get a reply that says why, on a thread of its own
// so that the accept loop never waits for a peer: the reply is sent, what
// the peer sends meanwhile is read for a moment (closing over unread bytes
// would reset the connection and lose the reply), then it is closed. Past
// a few waiting, the rest are closed at once.
class Refuser {
 public:
  Refuser();
  ~Refuser();
  void refuse(platform::TcpStream socket, std::string reply);

 private:
  void run();
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<platform::TcpStream, std::string>> queue_;  // guarded by mutex_
  bool stopping_ = false;
  std::thread thread_;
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
  // At most this many connections are served at once (the default:
  // unlimited).
  void setMaxConnections(std::size_t n) { maxConnections_ = n; }
  // The reply of a refused connection (what the protocol lets a client
  // show), without its NUL.
  static std::string refusalReply(bool legacy, std::size_t limit);

  // Tests replace how threads are made and how connections are accepted.
  void setThreadStarter(ThreadStarter starter) { startThread_ = std::move(starter); }
  void setAcceptor(Acceptor acceptor) { accept_ = std::move(acceptor); }

 private:
  void serve(platform::TcpStream socket);
  void finished(Connection* connection);
  // With the limit reached: closes the oldest connection that has not
  // logged in to make room, true; false when there is none. mutex_ held.
  bool makeRoom();
  // Access log lines of refusals (kind 0) and evictions (kind 1), at most
  // one of a kind a second under a flood (with the count since the last).
  // mutex_ held.
  void logRefusal(int kind, const std::string& what);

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
  std::size_t maxConnections_ = static_cast<std::size_t>(-1);
  // Closed to make room, not ended yet; guarded by mutex_.
  std::map<Connection*, bool> evicted_;
  std::chrono::steady_clock::time_point lastRefusalLog_[2]{};
  int unloggedRefusals_[2] = {0, 0};
  std::unique_ptr<Refuser> refuser_;
};

}  // namespace nuvra_daemon
