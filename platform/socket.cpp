// platform/socket.cpp
#include "platform/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace platform {

namespace {

Status systemError(int err) {
  char text[256];
  // The GNU strerror_r returns the text, which may not be in `text`.
  const char* s = ::strerror_r(err, text, sizeof text);
  return Status::ioError("", s != nullptr ? s : "unknown socket error");
}

void closeFd(int& fd) {
  if (fd >= 0) {
    while (::close(fd) != 0 && errno == EINTR) {
    }
    fd = -1;
  }
}

struct AddrInfoRelease {
  void operator()(addrinfo* a) const {
    if (a != nullptr) ::freeaddrinfo(a);
  }
};

// An interrupted connect goes on in the background: wait for it to end
// and take its outcome (calling connect again would fail with EALREADY).
int finishInterruptedConnect(int fd) {
  pollfd p{fd, POLLOUT, 0};
  while (::poll(&p, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
  return err;
}

}  // namespace

TcpStream::~TcpStream() { closeFd(fd_); }

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
  if (this != &other) {
    closeFd(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Status TcpStream::sendAll(std::string_view bytes) {
  if (fd_ < 0) return systemError(ENOTCONN);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return Status::ok();
}

Status TcpStream::receive(char* buffer, std::size_t capacity, std::size_t& received) {
  received = 0;
  if (fd_ < 0) return systemError(ENOTCONN);
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, capacity, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError(errno);
    }
    received = static_cast<std::size_t>(n);
    return Status::ok();
  }
}

void TcpStream::shutdown() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void TcpStream::close() { closeFd(fd_); }

Status connectTcp(const std::string& host, int port, TcpStream& out) {
  out.close();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    if (rc == EAI_SYSTEM) return systemError(errno);
    return Status::ioError("", ::gai_strerror(rc));
  }
  std::unique_ptr<addrinfo, AddrInfoRelease> list(found);
  int lastError = ECONNREFUSED;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    // A socket whose connect failed is in an unspecified state: each
    // address gets a new one.
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    int err = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
    if (err == EINTR) err = finishInterruptedConnect(fd);
    if (err == 0) {
      // Requests and replies are single messages: no waiting to fill a segment.
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      out = TcpStream(fd);
      return Status::ok();
    }
    lastError = err;
    closeFd(fd);
  }
  return systemError(lastError);
}

TcpListener::~TcpListener() { closeFd(fd_); }

TcpListener& TcpListener::operator=(TcpListener&& other) noexcept {
  if (this != &other) {
    closeFd(fd_);
    fd_ = other.fd_;
    port_ = other.port_;
    other.fd_ = -1;
  }
  return *this;
}

Status TcpListener::listen(const std::string& address, int port) {
  close();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1)
    return Status::invalidArgument(address, "not an IPv4 address");
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return systemError(errno);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) {
    const int err = errno;
    closeFd(fd);
    return systemError(err);
  }
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    const int err = errno;
    closeFd(fd);
    return systemError(err);
  }
  fd_ = fd;
  port_ = ntohs(addr.sin_port);
  return Status::ok();
}

Status TcpListener::accept(TcpStream& out) {
  if (fd_ < 0) return systemError(EBADF);
  for (;;) {
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      out = TcpStream(fd);
      return Status::ok();
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    return systemError(errno);
  }
}

void TcpListener::shutdown() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void TcpListener::close() { closeFd(fd_); }

bool NulFramer::next(std::string& message) {
  if (overflow_) return false;
  const std::size_t nul = buffer_.find('\0', start_ + scanned_);
  if (nul == std::string::npos) {
    scanned_ = buffer_.size() - start_;
    if (scanned_ > max_) overflow_ = true;
    return false;
  }
  if (nul - start_ > max_) {
    overflow_ = true;
    return false;
  }
  message.assign(buffer_, start_, nul - start_);
  start_ = nul + 1;
  scanned_ = 0;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > (1u << 16) && start_ > buffer_.size() / 2) {
    // Keep the buffer from growing with every message of a long exchange.
    buffer_.erase(0, start_);
    start_ = 0;
  }
  return true;
}

}  // namespace platform
