// nuvra/connections/tests/support/fake_legacy_server.h
//
// A scripted peer on a loopback port for the socket tests: it accepts
// connections one after the other, splits what it receives into NUL-ended
// messages (urgent data arrives inline), records every message and sends
// whatever the script answers, byte for byte: in pieces, without a NUL,
// then closing, or after the client's interrupt. An urgent "<?in" before a
// message (the object-API interrupt) is taken out and counted; a legacy
// "INT" message is recorded and counted like any other.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"

namespace connections::testing {

// A loopback port on which nothing listens (it was free a moment ago).
int ClosedLoopbackPort();

class FakePeer {
 public:
  struct Reply {
    std::string bytes;                // sent as they are (a NUL is not added)
    bool send = true;                 // false: no reply at all
    std::vector<std::size_t> pieces;  // sizes of the sends; the rest goes last
    bool close = false;               // close the connection after sending
    bool afterInterrupt = false;      // wait for an interrupt before sending
  };
  // A reply of text and its NUL.
  static Reply Text(const std::string& text) {
    Reply r;
    r.bytes = text + std::string(1, '\0');
    return r;
  }
  static Reply None() {
    Reply r;
    r.send = false;
    return r;
  }

  using Answer = std::function<Reply(const std::string& message)>;

  explicit FakePeer(Answer answer);
  ~FakePeer();

  int port() const { return listener_.port(); }
  std::vector<std::string> Messages() const;
  int Interrupts() const { return interrupts_.load(); }
  int Connections() const { return connections_.load(); }
  // Waits until n messages have been received or the wait is long.
  bool WaitForMessages(std::size_t n);

 private:
  void Serve();
  void Handle(platform::TcpStream& stream);
  bool Send(platform::TcpStream& stream, const Reply& reply);

  Answer answer_;
  platform::TcpListener listener_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> messages_;
  std::atomic<int> interrupts_{0};
  std::atomic<int> connections_{0};
  std::atomic<bool> stopping_{false};
  platform::TcpStream* current_ = nullptr;  // guarded by mutex_
};

}  // namespace connections::testing
