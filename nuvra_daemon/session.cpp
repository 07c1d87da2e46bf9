// nuvra_daemon/session.cpp
#include "nuvra_daemon/session.h"

#include <algorithm>
#include <thread>

#include "platform/format.h"

namespace nuvra_daemon {

namespace {

// Receives in chunks of this size (the first daemon read 1,000 bytes at a
// time; large requests then took many calls).
constexpr std::size_t kChunk = 64 * 1024;

MessageFramer::Mode framerMode(const SessionConfig& config) {
  return config.legacy ? MessageFramer::Mode::kLegacy : MessageFramer::Mode::kObjectApi;
}

}  // namespace

Connection::Connection(const SessionServices& services, platform::TcpStream socket)
    : services_(services),
      socket_(std::move(socket)),
      framer_(framerMode(services.config), services.maxMessageBytes) {}

Connection::~Connection() = default;

std::string Connection::lookUpPeerName() { return socket_.peerName(); }

bool Connection::drainNow() {
  char buffer[kChunk];
  for (;;) {
    std::size_t n = 0;
    bool wouldBlock = false;
    const bool urgent = socket_.atUrgentMark();
    const bool ok = socket_.receiveNow(buffer, sizeof buffer, n, wouldBlock).isOk();
    if (ok && wouldBlock) return true;
    if (!ok || n == 0) {
      inputEnded_ = true;
      inputError_ = ok ? 0 : socket_.lastError();
      // A peer that closed or reset the connection waits for no reply (no
      // client of this wire ends only its sending side): its request stops.
      if (requestRunning_) services_.adapter->interrupt(*adapterSession_);
      return false;
    }
    const MessageFramer::FeedResult fed = framer_.feed(std::string_view(buffer, n), urgent);
    if (fed.interrupts > 0 && requestRunning_) services_.adapter->interrupt(*adapterSession_);
    if (fed.overflow) return false;
    // Pipelined messages wait in the framer; past the limit nothing more is
    // taken until the session has answered some of them.
    if (framer_.bufferedBytes() > services_.maxMessageBytes) return false;
  }
}

bool Connection::takeUrgentInput() {
  std::lock_guard<std::mutex> lock(inputMutex_);
  if (inputEnded_ || framer_.overflowed()) return false;
  return drainNow();
}

Connection::Input Connection::receiveMessage(MessageFramer::Message& message, int& error,
                                             std::chrono::steady_clock::time_point deadline,
                                             std::size_t pendingLimit) {
  char buffer[kChunk];
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(inputMutex_);
      if (framer_.hasMessage()) {
        message = framer_.next();
        return Input::kMessage;
      }
      // Checked only now, with every message before it answered: a
      // greeting may have lifted the limit for what follows it.
      if (framer_.overflowed() || framer_.pendingBytes() > pendingLimit) return Input::kOverflow;
      if (inputEnded_) {
        error = inputError_;
        return error != 0 ? Input::kError : Input::kEnded;
      }
    }
    if (deadline != std::chrono::steady_clock::time_point::max()) {
      // abort() shuts the socket down, which wakes this wait too.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      std::vector<platform::WaitEntry> wait{{socket_.fd(), false, false}};
      if (left.count() <= 0 || platform::waitReady(wait, left) == 0) return Input::kTimedOut;
    }
    // Only this thread reads outside a request, so the blocking receive
    // needs no lock.
    std::size_t n = 0;
    const bool urgent = socket_.atUrgentMark();
    const bool ok = socket_.receive(buffer, sizeof buffer, n).isOk();
    std::lock_guard<std::mutex> lock(inputMutex_);
    if (!ok || n == 0) {
      inputEnded_ = true;
      inputError_ = ok ? 0 : socket_.lastError();
      continue;
    }
    framer_.feed(std::string_view(buffer, n), urgent);
  }
}

std::string Connection::forward(const MessageFramer::Message& message) {
  adapterSession_->setInterrupted(message.interruptFollows);
  {
    std::lock_guard<std::mutex> lock(inputMutex_);
    requestRunning_ = true;
  }
  services_.watcher->watch(this);
  std::string reply = services_.adapter->request(*adapterSession_, message.text);
  services_.watcher->unwatch(this);
  std::lock_guard<std::mutex> lock(inputMutex_);
  requestRunning_ = false;
  return reply;
}

void Connection::run() {
  const SessionConfig& config = services_.config;
  (void)socket_.setKeepAlive(true);
  // Urgent bytes stay where they were sent, so the framer can take the
  // whole interrupt mark out instead of leaving a fragment that would spoil
  // the next message.
  (void)socket_.setUrgentInline(true);
  {
    std::lock_guard<std::mutex> lock(lifeMutex_);
    if (closed_) return;
    adapterSession_ = services_.adapter->openSession();
  }
  if (services_.sessionLogs != nullptr) log_.start(*services_.sessionLogs);

  peerAddress_ = socket_.peerAddress();
  bool checked = false;
  const LoginCheck check = [this, &checked](std::string_view name, std::string_view password) {
    checked = true;
    return checkLogin(name, password);
  };
  SessionState state = initialState(config);
  // Until it has logged in a client has nothing to send but its greeting
  // and its login, both short, and soon.
  const auto loginDeadline = acceptedAt_ + services_.loginTimeout;
  const std::size_t preLoginLimit = std::min(services_.preLoginMessageBytes, services_.maxMessageBytes);
  for (;;) {
    MessageFramer::Message message;
    int error = 0;
    // A legacy connection is logged in from the start, but one that never
    // says anything is closed as one that never logs in.
    const bool waitingForLogin = !established_;
    const auto deadline = waitingForLogin ? loginDeadline
                          : services_.idleTimeout.count() > 0
                              ? std::chrono::steady_clock::now() + services_.idleTimeout
                              : std::chrono::steady_clock::time_point::max();
    const Input in =
        receiveMessage(message, error, deadline, state.loggedIn ? services_.maxMessageBytes : preLoginLimit);
    if (in == Input::kError && log_.isOpen()) log_.socketError(error);
    if (in == Input::kTimedOut) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
          waitingForLogin ? services_.loginTimeout : services_.idleTimeout);
      if (log_.isOpen()) log_.record(platform::format8("<timeout seconds='%d'/>", static_cast<long long>(seconds.count())));
      logLogin(platform::format8(!waitingForLogin ? "Closed the connection from %s: no request for %d s"
                                                : "Closed the connection from %s: not logged in within %d s",
                                 peerAddress_, static_cast<long long>(seconds.count())));
    }
    if (in == Input::kOverflow && !state.loggedIn)
      logLogin(platform::format8("Closed the connection from %s: a message before logging in was longer than %d bytes",
                                 peerAddress_, static_cast<long long>(services_.preLoginMessageBytes)));
    if (in != Input::kMessage) break;
    if (log_.isOpen()) log_.record(messageForLog(config, state, message.text));

    checked = false;
    const SessionStep step = stepSession(config, state, message.text, check);
    state = step.next;
    if (state.loggedIn) established_ = true;
    std::string reply =
        step.action == SessionStep::Action::kForward ? forward(message) : step.reply;
    if (step.loginFailed && !checked) failedWithoutCheck();
    if (log_.isOpen()) log_.record(reply);
    reply.push_back('\0');
    if (!socket_.sendAll(reply)) {
      if (log_.isOpen()) log_.socketError(socket_.lastError());
      break;
    }
    if (step.close) break;
  }
  if (log_.isOpen()) log_.end();
  std::lock_guard<std::mutex> lock(lifeMutex_);
  closed_ = true;
  adapterSession_.reset();
  socket_.close();
}

namespace {

// A user name as the log shows it: printable ASCII, others as \xNN, cut
// to a bounded length (it comes from the client).
std::string loggedName(std::string_view name) {
  std::string out;
  for (char c : name.substr(0, 99)) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && c != '\\' && c != '"') out.push_back(c);
    else out += platform::format8("\\x%02X", static_cast<int>(u));
  }
  return out;
}

}  // namespace

void Connection::logLogin(const std::string& line) {
  if (services_.accessLog != nullptr) services_.accessLog->write(line);
}

bool Connection::checkLogin(std::string_view name, std::string_view password) {
  if (services_.users == nullptr) return false;
  if (services_.throttle == nullptr) {
    const bool ok = services_.users->CheckUser(name, password);
    if (!ok) std::this_thread::sleep_for(services_.failedLoginDelay);
    return ok;
  }
  LoginThrottle::Turn turn(*services_.throttle, name, peerAddress_);
  if (!turn.granted()) {
    logLogin(platform::format8("Login of user \"%s\" from %s not checked: other attempts for that user or "
                               "from that address are paced (waited %d ms)",
                               loggedName(name), peerAddress_, static_cast<long long>(turn.waited().count())));
    return false;
  }
  const bool ok = services_.users->CheckUser(name, password);
  if (ok) {
    (void)turn.finish(true);
    return true;
  }
  // Logged before the pause, while the attempt is still news.
  const int failures = std::max(services_.throttle->failuresOfUser(name) + 1,
                                services_.throttle->failuresOfAddress(peerAddress_) + 1);
  logLogin(platform::format8("Failed login of user \"%s\" from %s (%d recent failures; the next attempt for "
                             "that user or from that address waits %d ms)",
                             loggedName(name), peerAddress_, failures,
                             static_cast<long long>(services_.throttle->delayAfter(failures).count())));
  (void)turn.finish(false);
  return false;
}

void Connection::failedWithoutCheck() {
  if (services_.throttle == nullptr) {
    std::this_thread::sleep_for(services_.failedLoginDelay);
    return;
  }
  LoginThrottle::Turn turn(*services_.throttle, std::string_view(), peerAddress_);
  if (turn.granted()) (void)turn.finish(false);
}

void Connection::abort() {
  std::lock_guard<std::mutex> lock(lifeMutex_);
  if (closed_) return;
  closed_ = true;
  if (adapterSession_ != nullptr) services_.adapter->interrupt(*adapterSession_);
  socket_.shutdown();
}

}  // namespace nuvra_daemon
