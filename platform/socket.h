// platform/socket.h
//
// TCP for the remote object API and the daemon: connecting to a host and
// port, listening, and streams whose sends never raise SIGPIPE and always
// send every byte. Failures are a Status whose message is the system's own
// text for the error ("Connection refused", the resolver's "Name or service
// not known"), so that callers can pass it on unchanged. Also the splitting
// of a byte stream into NUL-ended messages, which every socket user of the
// system needs. Distinct objects may be used from distinct threads; one
// object is used by one thread at a time, except that `shutdown` of a
// stream or listener may be called from another thread to end a blocked
// receive or accept. For servers: urgent (out-of-band) data, waiting on
// several sockets at once with a wake-up event, and the error codes that
// the daemon's logs print.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace platform {

// A connected TCP stream; closes its socket when destroyed. Move-only.
class TcpStream {
 public:
  TcpStream() = default;
  explicit TcpStream(int fd) : fd_(fd) {}
  ~TcpStream();
  TcpStream(TcpStream&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  TcpStream& operator=(TcpStream&& other) noexcept;
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  // The descriptor, for wait sets; it stays this object's.
  int fd() const { return fd_; }
  // Sends every byte, looping over partial sends and interrupted calls.
  Status sendAll(std::string_view bytes);
  // Sends bytes flagged urgent (the last byte carries the urgent mark).
  Status sendUrgent(std::string_view bytes);
  // Receives at most `capacity` bytes; `received` 0 means the peer closed
  // the connection in order.
  Status receive(char* buffer, std::size_t capacity, std::size_t& received);
  // As receive, but never waits: wouldBlock is set (and received 0) when
  // nothing is there yet.
  Status receiveNow(char* buffer, std::size_t capacity, std::size_t& received, bool& wouldBlock);
  // The error code (errno) of the last call of this stream that failed.
  int lastError() const { return lastError_; }
  // True when the next byte to receive is the one a peer's urgent send
  // marked. With urgent bytes inline a receive stops before that byte, so
  // it is the first byte of the receive after this answered true.
  bool atUrgentMark() const;

  // Options. Urgent bytes inline stay in the normal data stream where they
  // were sent; a receive timeout makes a receive that waits longer fail
  // (zero: wait for ever).
  Status setKeepAlive(bool on);
  // A peer that no longer answers at all (its machine or the network gone)
  // fails a waiting receive and a send after about this long: keep-alive
  // probes from half of it on, and a bound on unacknowledged sent data.
  Status setDeadPeerTimeout(std::chrono::seconds timeout);
  Status setUrgentInline(bool on);
  Status setReceiveTimeout(std::chrono::milliseconds timeout);

  // Ends both directions (a blocked receive on another thread returns 0)
  // and keeps the descriptor until close or destruction.
  void shutdown();
  void close();
  // Closes at once with a reset, dropping unsent bytes, as a peer that dies.
  void resetAndClose();

  // The peer's IPv4 address in dotted form; empty when unknown.
  std::string peerAddress() const;
  // The peer's host name from a reverse look-up, or its dotted form when
  // none is found. Takes as long as the resolver does.
  std::string peerName() const;

 private:
  Status fail(int err);

  int fd_ = -1;
  int lastError_ = 0;
};

// Resolves host and port for IPv4 stream sockets and tries each address in
// turn, each with a new socket, until one accepts. A resolver failure gives
// the resolver's text; when no address accepts, the last connect error.
Status connectTcp(const std::string& host, int port, TcpStream& out);
// The same, and the error code of the failure: the last connect error, or 0
// when the name could not be resolved.
Status connectTcp(const std::string& host, int port, TcpStream& out, int& error);

// A listening TCP socket. Move-only.
class TcpListener {
 public:
  TcpListener() = default;
  ~TcpListener();
  TcpListener(TcpListener&& other) noexcept : fd_(other.fd_), port_(other.port_) { other.fd_ = -1; }
  TcpListener& operator=(TcpListener&& other) noexcept;
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Listens on an IPv4 address ("127.0.0.1", "0.0.0.0") and port; port 0
  // takes any free one, which `port()` then tells. The system cuts the
  // backlog to its own limit.
  Status listen(const std::string& address, int port, int backlog = 128);
  int port() const { return port_; }
  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Waits for the next connection. After `shutdown` it fails.
  Status accept(TcpStream& out);
  void shutdown();
  void close();

  // After a failure: its error code, and for listen which step failed.
  enum class Step { kCreate, kBind, kListen };
  int lastError() const { return lastError_; }
  Step failedStep() const { return failedStep_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  int lastError_ = 0;
  Step failedStep_ = Step::kCreate;
};

// Whether an error code of accept means the process or the system has run
// out of descriptors or memory: trying again at once only fails again.
bool isResourceExhaustion(int err);

// The system's text for an error code.
std::string errorText(int err);

// An event one thread sets to end another's waitReady. Thread-safe.
class WakeEvent {
 public:
  WakeEvent();
  ~WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;
  int fd() const { return fd_; }
  void set();
  // Clears the event; whether it was set.
  bool clear();

 private:
  int fd_ = -1;
};

// One descriptor of a wait set.
struct WaitEntry {
  int fd = -1;
  bool urgent = false;  // wait for urgent data (or the peer's close) instead of readable data
  bool ready = false;   // out: ready, or hung up or failed
};

// Waits until some entry is ready or the timeout passes (negative: for
// ever). The number of ready entries; 0 on timeout or a signal; -1 on
// another error.
int waitReady(std::vector<WaitEntry>& entries, std::chrono::milliseconds timeout);

// Splits received bytes into messages, each ended by one NUL byte. Bytes
// after a NUL are kept for the next message; a message that grows past
// the limit before its NUL arrives marks the framer as overflowed (the
// caller ends the connection). Not thread-safe.
class NulFramer {
 public:
  explicit NulFramer(std::size_t maxMessage) : max_(maxMessage) {}

  void append(const char* data, std::size_t n) { buffer_.append(data, n); }
  // Takes the next complete message (without its NUL); false when none is
  // complete yet, or when the next message is longer than the limit.
  bool next(std::string& message);
  // True once `next` met a message longer than the limit, complete or not;
  // the framer then gives nothing more.
  bool overflowed() const { return overflow_; }
  // Bytes held that belong to no complete message.
  std::size_t pending() const { return buffer_.size() - start_; }
  // Those bytes, valid until the next call; and dropping the first n of
  // them (n <= pending()), for callers that take marks out of the stream
  // between messages.
  std::string_view peek() const { return std::string_view(buffer_).substr(start_); }
  void skip(std::size_t n);
  void clear() {
    buffer_.clear();
    start_ = 0;
    scanned_ = 0;
    overflow_ = false;
  }

 private:
  std::string buffer_;
  std::size_t start_ = 0;    // where the next message begins
  std::size_t scanned_ = 0;  // bytes from start_ already known to hold no NUL
  std::size_t max_;
  bool overflow_ = false;
};

}  // namespace platform
