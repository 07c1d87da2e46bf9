// nuvra_daemon/session.h
//
// One connection from its first byte to its close: the thin socket loop
// around the session state machine (session_machine.h). It receives
// messages through its framer, answers greetings and logins itself, hands
// every other message to the adapter, and sends each reply with its NUL.
// While a request runs the interrupt watcher may feed urgent input into
// the framer; the framer's lock keeps the two apart.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "nuvra_daemon/daemon_logs.h"
#include "nuvra_daemon/interrupt_watcher.h"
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
  // The pause before answering a failed login.
  std::chrono::milliseconds failedLoginDelay{1000};
  std::size_t maxMessageBytes = kMaxMessageBytes;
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

  int watchedDescriptor() const override { return socket_.fd(); }
  bool takeUrgentInput() override;

 private:
  enum class Input { kMessage, kEnded, kError, kOverflow };
  // Waits for the next complete message (ReceiveMessage).
  Input receiveMessage(MessageFramer::Message& message, int& error);
  // Reads what is waiting into the framer without blocking; false at the
  // end of input. Framer lock held.
  bool drainNow();
  std::string forward(const MessageFramer::Message& message);

  const SessionServices& services_;
  platform::TcpStream socket_;
  std::mutex lifeMutex_;  // guards adapterSession_ and closed_ against abort()
  std::unique_ptr<AdapterSession> adapterSession_;
  bool closed_ = false;
  SessionLog log_;

  std::mutex inputMutex_;  // guards framer_, inputEnded_, inputError_
  MessageFramer framer_;
  bool inputEnded_ = false;
  int inputError_ = 0;
  bool requestRunning_ = false;  // guarded by inputMutex_
};

}  // namespace nuvra_daemon
