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
// receive or accept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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
  // Sends every byte, looping over partial sends and interrupted calls.
  Status sendAll(std::string_view bytes);
  // Receives at most `capacity` bytes; `received` 0 means the peer closed
  // the connection in order.
  Status receive(char* buffer, std::size_t capacity, std::size_t& received);
  // Ends both directions (a blocked receive on another thread returns 0)
  // and keeps the descriptor until close or destruction.
  void shutdown();
  void close();

 private:
  int fd_ = -1;
};

// Resolves host and port for IPv4 stream sockets and tries each address in
// turn, each with a new socket, until one accepts. A resolver failure gives
// the resolver's text; when no address accepts, the last connect error.
Status connectTcp(const std::string& host, int port, TcpStream& out);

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
  // takes any free one, which `port()` then tells.
  Status listen(const std::string& address, int port);
  int port() const { return port_; }
  bool isOpen() const { return fd_ >= 0; }
  // Waits for the next connection. After `shutdown` it fails.
  Status accept(TcpStream& out);
  void shutdown();
  void close();

 private:
  int fd_ = -1;
  int port_ = 0;
};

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
