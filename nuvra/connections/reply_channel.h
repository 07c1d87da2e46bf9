// nuvra/connections/reply_channel.h
//
// One conversation of NUL-ended messages over a TCP connection, driven
// from the user-interface thread, for both of the client's socket
// connections (the legacy server and the object-API transport). A request
// is sent on the user-interface thread; its reply is received on a worker
// thread while the user-interface thread pumps only what ClientUi lets
// through while waiting (painting, the interrupt dialog) and watches for
// Esc. A reply is complete when a received piece ends with a NUL byte; it
// is the text up to its first NUL (bytes after an early NUL are dropped).
// Replies are bounded: past the bound the wait ends with kTooLong and the
// caller gives the connection up.
//
// No wait lasts for ever: a connection whose peer is gone fails within
// kDeadPeer (keep-alive probes, a bound on unacknowledged data); a reply
// of which nothing arrives for the silence bound (default kSilence), or
// nothing within the interrupt bound (default kAfterInterrupt) after an
// interrupt was sent, ends the wait with kTimedOut, and the caller gives
// the connection up (a late reply would be taken for the next request's).
//
// Threads: every member is called on the user-interface thread. During
// Receive the worker alone touches the socket; the user-interface thread
// reaches it only through Interrupt and Stop, which hand their work to the
// worker.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/socket.h"
#include "platform/status.h"

namespace connections {

class ClientUi;

class ReplyChannel {
 public:
  // chunk: the most bytes taken by one receive; maxReply: the longest
  // reply accepted.
  static constexpr std::chrono::seconds kDeadPeer{60};
  static constexpr std::chrono::milliseconds kSilence{std::chrono::minutes(30)};
  static constexpr std::chrono::milliseconds kAfterInterrupt{std::chrono::seconds(15)};

  ReplyChannel(ClientUi& ui, std::size_t chunk, std::size_t maxReply);
  ~ReplyChannel();
  ReplyChannel(const ReplyChannel&) = delete;
  ReplyChannel& operator=(const ReplyChannel&) = delete;

  // Connects to each resolved address in turn. On failure error is the
  // system's error code (0 when the name could not be resolved) and the
  // status holds the system's text.
  platform::Status Connect(const std::string& host, int port, int& error);
  bool IsOpen() const { return stream_.isOpen(); }
  void Close();

  // The bounds of a wait (above); zero or less: none.
  void SetTimeouts(std::chrono::milliseconds silence, std::chrono::milliseconds afterInterrupt) {
    silence_ = silence;
    afterInterrupt_ = afterInterrupt;
  }

  // Sends text and its NUL, as urgent data when asked. error as above.
  platform::Status Send(std::string_view text, bool urgent, int& error);

  struct Result {
    enum class Kind {
      kReply,    // reply holds the text
      kClosed,   // the server closed the connection
      kError,    // a socket error: error and errorText
      kTooLong,  // the reply passed the bound
      kStopped,  // Stop was called
      kTimedOut, // a bound of the wait passed: errorText says which
    };
    Kind kind = Kind::kError;
    std::string reply;
    int error = 0;
    std::string errorText;
    std::size_t receives = 0;  // receive calls that took bytes
  };
  // Waits for one reply. While waiting, each Esc press that g_bInterruptible
  // allows is taken and onEscape runs (on this thread).
  Result Receive(const std::function<void()>& onEscape);

  // While Receive waits: sends these bytes as urgent data, once per call.
  void Interrupt(std::string bytes);
  // While Receive waits: ends the wait at once with kStopped. Outside a
  // wait: the next wait ends at once.
  void Stop();

 private:
  void Work(Result& result);

  ClientUi& ui_;
  const std::size_t chunk_;
  const std::size_t maxReply_;
  platform::TcpStream stream_;
  platform::WakeEvent wake_;
  std::mutex mutex_;                 // guards urgent_
  std::vector<std::string> urgent_;  // urgent messages not yet sent
  std::atomic<bool> stop_{false};
  std::chrono::milliseconds silence_ = kSilence;
  std::chrono::milliseconds afterInterrupt_ = kAfterInterrupt;
};

}  // namespace connections
