// platform/socket.cpp
#include "platform/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// Turns an errno value into an I/O status. The empty first argument keeps join from adding a
// "where: " prefix, so the message is the system's text alone.
Status systemError(int err) {
  char text[256];
  // The GNU strerror_r returns the text, which may not be in `text`.
  const char* s = ::strerror_r(err, text, sizeof text);
  return Status::ioError("", s != nullptr ? s : "unknown socket error");
}

// Takes the descriptor by reference and leaves -1 in it, so a close followed by the destructor
// does not close a number that the system may have given out again.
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
  // A socket becomes writable when its connect ends, whether it succeeded or failed, so the poll
  // tells only that there is an outcome. SO_ERROR below tells which: 0 for connected, else the
  // connect error.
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
  // Without this test a self-move would close the socket and then keep -1.
  if (this != &other) {
    closeFd(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

// Keeps the code for lastError() and gives the matching status, so the send and receive paths
// report both from one call.
Status TcpStream::fail(int err) {
  lastError_ = err;
  return systemError(err);
}

namespace {

// Sends every byte with the given flags; 0 or the error code.
int sendEvery(int fd, std::string_view bytes, int flags) {
  // One send may take only part of the bytes. With 10 bytes to send and 4 taken, done is 4 and the
  // next call offers the 6 from offset 4. Empty input makes no system call and succeeds. After an
  // error the caller does not learn how many bytes had gone out.
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | flags);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

Status setOption(int fd, int level, int name, int value) {
  if (::setsockopt(fd, level, name, &value, sizeof value) != 0) return systemError(errno);
  return Status::ok();
}

}  // namespace

Status TcpStream::sendAll(std::string_view bytes) {
  if (fd_ < 0) return fail(ENOTCONN);
  const int err = sendEvery(fd_, bytes, 0);
  return err == 0 ? Status::ok() : fail(err);
}

Status TcpStream::sendUrgent(std::string_view bytes) {
  if (fd_ < 0) return fail(ENOTCONN);
  const int err = sendEvery(fd_, bytes, MSG_OOB);
  return err == 0 ? Status::ok() : fail(err);
}

Status TcpStream::receive(char* buffer, std::size_t capacity, std::size_t& received) {
  received = 0;
  if (fd_ < 0) return fail(ENOTCONN);
  for (;;) {
    // A capacity of 0 would also give n == 0, which callers read as the peer's close, so pass room
    // for at least one byte. With a receive timeout set, running out of time arrives below as
    // EAGAIN and is a failure here.
    const ssize_t n = ::recv(fd_, buffer, capacity, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    received = static_cast<std::size_t>(n);
    return Status::ok();
  }
}

Status TcpStream::receiveNow(char* buffer, std::size_t capacity, std::size_t& received,
                             bool& wouldBlock) {
  received = 0;
  wouldBlock = false;
  if (fd_ < 0) return fail(ENOTCONN);
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, capacity, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Having no data yet is an answer and not a failure: the status is ok, lastError_ keeps its
      // value, and wouldBlock is what tells this case from a peer's close, since received is 0 in
      // both.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        wouldBlock = true;
        return Status::ok();
      }
      return fail(errno);
    }
    received = static_cast<std::size_t>(n);
    return Status::ok();
  }
}

// sockatmark gives -1 on an error, so the comparison with 1 makes an error count as not at the
// mark.
bool TcpStream::atUrgentMark() const { return fd_ >= 0 && ::sockatmark(fd_) == 1; }

Status TcpStream::setKeepAlive(bool on) { return setOption(fd_, SOL_SOCKET, SO_KEEPALIVE, on ? 1 : 0); }

Status TcpStream::setDeadPeerTimeout(std::chrono::seconds timeout) {
  // Half the time is spent idle and the rest is shared among the probes. For 30 seconds: idle 15,
  // interval (30 - 15) / 3 = 5, so a silent peer is given up after about 15 + 3 * 5 = 30. The
  // floor of 4 keeps idle at 2 or more; there the interval would be 2 / 3 = 0, which the max
  // raises to 1.
  const int total = static_cast<int>(std::max<long long>(timeout.count(), 4));
  const int probes = 3;
  const int idle = total / 2;
  const int interval = std::max((total - idle) / probes, 1);
  const int options[][3] = {{SOL_SOCKET, SO_KEEPALIVE, 1},
                            {IPPROTO_TCP, TCP_KEEPIDLE, idle},
                            {IPPROTO_TCP, TCP_KEEPINTVL, interval},
                            {IPPROTO_TCP, TCP_KEEPCNT, probes},
                            {IPPROTO_TCP, TCP_USER_TIMEOUT, total * 1000}};
  // Stops at the first option the system refuses; those set before it stay in force.
  for (const auto& o : options) {
    Status s = setOption(fd_, o[0], o[1], o[2]);
    if (!s) return s;
  }
  return Status::ok();
}

Status TcpStream::setUrgentInline(bool on) { return setOption(fd_, SOL_SOCKET, SO_OOBINLINE, on ? 1 : 0); }

Status TcpStream::setReceiveTimeout(std::chrono::milliseconds timeout) {
  // A negative time becomes 0, which the socket option takes as no limit.
  const long long ms = timeout.count() < 0 ? 0 : timeout.count();
  timeval tv{};
  // Splits into whole seconds and the rest in microseconds: 1500 ms gives 1 s and 500000 us.
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return systemError(errno);
  return Status::ok();
}

void TcpStream::shutdown() {
  // Does not touch fd_, so the number cannot be reused for another socket while a second thread is
  // still blocked on it.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void TcpStream::close() { closeFd(fd_); }

void TcpStream::resetAndClose() {
  if (fd_ < 0) return;
  // Lingering switched on with a time of zero makes the close drop unsent data and send a reset
  // instead of the normal orderly end.
  linger l{};
  l.l_onoff = 1;
  l.l_linger = 0;
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  closeFd(fd_);
}

std::string TcpStream::peerAddress() const {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET)
    return std::string();
  char text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text) == nullptr) return std::string();
  return text;
}

std::string TcpStream::peerName() const {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return std::string();
  char host[NI_MAXHOST] = {};
  // NI_NAMEREQD makes the look-up fail when there is no name, instead of handing back the numeric
  // form; the dotted form then comes from peerAddress.
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&a), len, host, sizeof host, nullptr, 0, NI_NAMEREQD) == 0)
    return host;
  return peerAddress();
}

Status connectTcp(const std::string& host, int port, TcpStream& out) {
  int error = 0;
  return connectTcp(host, port, out, error);
}

Status connectTcp(const std::string& host, int port, TcpStream& out, int& error) {
  error = 0;
  // An earlier connection in `out` is closed before anything can fail, so after an error `out` is
  // closed, never the old stream.
  out.close();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    // For this one resolver result the cause is in errno, so `error` gets it; for the others
    // `error` stays 0 and only the resolver's text is returned.
    if (rc == EAI_SYSTEM) {
      error = errno;
      return systemError(error);
    }
    return Status::ioError("", ::gai_strerror(rc));
  }
  std::unique_ptr<addrinfo, AddrInfoRelease> list(found);
  // Stands only if the loop records no error of its own; otherwise the last address tried decides
  // what is reported.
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
    // From here on err holds the final outcome, taken out of errno before closeFd can overwrite
    // it.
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
  error = lastError;
  return systemError(lastError);
}

TcpListener::~TcpListener() { closeFd(fd_); }

// The port moves along with the descriptor, so port() goes on telling the bound port. The error
// fields are not moved.
TcpListener& TcpListener::operator=(TcpListener&& other) noexcept {
  if (this != &other) {
    closeFd(fd_);
    fd_ = other.fd_;
    port_ = other.port_;
    other.fd_ = -1;
  }
  return *this;
}

Status TcpListener::listen(const std::string& address, int port, int backlog) {
  close();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  // Set ahead for the address check below, so that text that is no IPv4 address reports as a bind
  // failure with EINVAL. They are not reset on success, so read them only after a failure.
  failedStep_ = Step::kBind;
  lastError_ = EINVAL;
  if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1)
    return Status::invalidArgument(address, "not an IPv4 address");
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    failedStep_ = Step::kCreate;
    lastError_ = errno;
    return systemError(lastError_);
  }
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  // listen runs only if bind succeeded, so errno belongs to the step that `bound` selects. It is
  // saved before closeFd, which may change it.
  if (!bound || ::listen(fd, backlog) != 0) {
    failedStep_ = bound ? Step::kListen : Step::kBind;
    lastError_ = errno;
    closeFd(fd);
    return systemError(lastError_);
  }
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    const int err = errno;
    closeFd(fd);
    return systemError(err);
  }
  fd_ = fd;
  // The address was read back from the socket, so a request for port 0 yields the port the system
  // chose.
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
    // ECONNABORTED means that one client left before it was accepted; the listener itself still
    // works, so the next connection is awaited.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    lastError_ = errno;
    return systemError(lastError_);
  }
}

void TcpListener::shutdown() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void TcpListener::close() { closeFd(fd_); }

// scanned_ counts from start_, so it shrinks as start_ advances: with 5 bytes scanned, skipping 2
// leaves 3. Skipping more than was scanned leaves 0, and the search starts afresh.
void NulFramer::skip(std::size_t n) {
  if (n > pending()) n = pending();
  start_ += n;
  scanned_ = scanned_ > n ? scanned_ - n : 0;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
}

// Searches only bytes not seen before. With "ab", a NUL and "cd" held, the first call gives "ab"
// and sets start_ to 3; the second finds no NUL and sets scanned_ to 2, so after more bytes arrive
// the search resumes at offset 5. Without scanned_, a long message arriving in small parts would
// be searched from its start each time.
bool NulFramer::next(std::string& message) {
  if (overflow_) return false;
  const std::size_t nul = buffer_.find('\0', start_ + scanned_);
  if (nul == std::string::npos) {
    scanned_ = buffer_.size() - start_;
    // Exactly max_ bytes are still allowed, since the NUL may come next: with a limit of 4, 4
    // waiting bytes pass and 5 overflow.
    if (scanned_ > max_) overflow_ = true;
    return false;
  }
  // Catches a message over the limit whose NUL arrived before a call could see it incomplete.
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

bool isResourceExhaustion(int err) {
  // The first two are the descriptor limits of the process and of the system, the others are lack
  // of buffers or memory.
  return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM;
}

std::string errorText(int err) { return systemError(err).message(); }

// Non-blocking, so that clear() on an event that is not set returns instead of waiting. If the
// system refuses the descriptor, fd_ is -1 and set() and clear() do nothing.
WakeEvent::WakeEvent() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeEvent::~WakeEvent() { closeFd(fd_); }

// Adds 1 to the event's counter. Several sets before a clear add up, and one read takes the whole
// sum, so they count as one wake-up.
void WakeEvent::set() {
  const std::uint64_t one = 1;
  while (fd_ >= 0 && ::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool WakeEvent::clear() {
  std::uint64_t value = 0;
  ssize_t n;
  do {
    n = fd_ >= 0 ? ::read(fd_, &value, sizeof value) : -1;
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof value) && value != 0;
}

int waitReady(std::vector<WaitEntry>& entries, std::chrono::milliseconds timeout) {
  std::vector<pollfd> fds(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    fds[i].fd = entries[i].fd;
    // For urgent entries POLLIN is left out, so ordinary data waiting to be read does not end the
    // wait; POLLRDHUP lets the peer's close end it.
    fds[i].events = entries[i].urgent ? POLLPRI | POLLRDHUP : POLLIN;
    entries[i].ready = false;
  }
  const int ms = timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
  const int n = ::poll(fds.data(), fds.size(), ms);
  // A signal ends the wait early with 0, like a timeout, and the ready flags are still false from
  // the loop above. Callers must be ready to wait again.
  if (n < 0) return errno == EINTR ? 0 : -1;
  // poll reports hang-up, error and a bad descriptor without being asked, so they are added to the
  // mask here; otherwise n could count an entry that no flag shows.
  for (std::size_t i = 0; i < entries.size(); ++i)
    entries[i].ready = (fds[i].revents & (fds[i].events | POLLHUP | POLLERR | POLLNVAL)) != 0;
  return n;
}

}  // namespace platform
