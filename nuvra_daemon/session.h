// nuvra_daemon/session.h
//
// One connection from its first byte to its close: the thin socket loop
// around the session state machine (session_machine.h). It receives
// messages through its framer, answers greetings and logins itself, hands
// every other message to the adapter, and sends each reply with its NUL.
// While a request runs the interrupt watcher may feed urgent input into
// the framer; the framer's lock keeps the two apart.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "nuvra_daemon/daemon_logs.h"
#include "nuvra_daemon/interrupt_watcher.h"
#include "nuvra_daemon/login_throttle.h"
#include "nuvra_daemon/message_framer.h"
#include "nuvra_daemon/server_adapter.h"
#include "nuvra_daemon/session_machine.h"
#include "nuvra_daemon/users_file.h"
#include "platform/socket.h"

namespace nuvra_daemon {

// What every session of one daemon shares; read-only once serving starts.
struct SessionServices {
  SessionConfig config;
  CNuvraServer* adapter = nullptr;
  const UsersTable* users = nullptr;        // null without logins
  SessionLogNumbers* sessionLogs = nullptr;  // null without -g
  InterruptWatcher* watcher = nullptr;
  // Paces login attempts over every connection (null: only the pause
  // below, per connection).
  LoginThrottle* throttle = nullptr;
  // Where failed and unchecked logins are told (null: nowhere).
  AccessLog* accessLog = nullptr;
  // The pause before answering a failed login when there is no throttle.
  std::chrono::milliseconds failedLoginDelay{1000};
  std::size_t maxMessageBytes = kMaxMessageBytes;
  // The limit before logging in (object-API mode).
  std::size_t preLoginMessageBytes = kMaxPreLoginMessageBytes;
  // Time allowed from the connection's start to its login (the greeting
  // and the login exchange), and silence allowed between requests after it
  // (0: for ever).
  std::chrono::milliseconds loginTimeout{std::chrono::seconds(300)};
  std::chrono::milliseconds idleTimeout{std::chrono::hours(1)};
};

class Connection final : public UrgentInputTarget {
 public:
  Connection(const SessionServices& services, platform::TcpStream socket);
  ~Connection();

  // The peer's name: a reverse look-up, which may take a while, so it runs
  // on the connection's own thread.
  std::string lookUpPeerName();
  // Runs the session to its end (RunSession) and closes the socket.
  void run();
  // From another thread: interrupts the running request and wakes the
  // session so that it ends soon.
  void abort();
  // Whether it has logged in (object-API mode) or sent its first message
  // (legacy mode); until then it may be closed to make room for others.
  bool established() const { return established_.load(std::memory_order_relaxed); }
  // When it was accepted.
  std::chrono::steady_clock::time_point acceptedAt() const { return acceptedAt_; }

  int watchedDescriptor() const override { return socket_.fd(); }
  bool takeUrgentInput() override;

 private:
  enum class Input { kMessage, kEnded, kError, kOverflow, kTimedOut };
  // Waits for the next complete message (ReceiveMessage) until the
  // deadline (max(): for ever). A message still being assembled past
  // pendingLimit bytes is an overflow.
  Input receiveMessage(MessageFramer::Message& message, int& error, std::chrono::steady_clock::time_point deadline,
                       std::size_t pendingLimit);
  // Reads what is waiting into the framer without blocking; false at the
  // end of input. Framer lock held.
  bool drainNow();
  std::string forward(const MessageFramer::Message& message);
  // CheckLogin through the throttle; unparsed is a message that named no
  // user (it failed without a check, but counts against the address).
  bool checkLogin(std::string_view name, std::string_view password);
  void failedWithoutCheck();
  void logLogin(const std::string& line);

  const SessionServices& services_;
  platform::TcpStream socket_;
  std::mutex lifeMutex_;  // guards adapterSession_ and closed_ against abort()
  std::unique_ptr<AdapterSession> adapterSession_;
  bool closed_ = false;
  SessionLog log_;
  std::string peerAddress_;  // dotted, for the throttle and the log
  std::atomic<bool> established_{false};
  const std::chrono::steady_clock::time_point acceptedAt_ = std::chrono::steady_clock::now();

  std::mutex inputMutex_;  // guards framer_, inputEnded_, inputError_
  MessageFramer framer_;
  bool inputEnded_ = false;
  int inputError_ = 0;
  bool requestRunning_ = false;  // guarded by inputMutex_
};

}  // namespace nuvra_daemon
