// nuvra_daemon/session.cpp
#include "nuvra_daemon/session.h"

#include <thread>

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
    const bool ok = socket_.receiveNow(buffer, sizeof buffer, n, wouldBlock).isOk();
    if (ok && wouldBlock) return true;
    if (!ok || n == 0) {
      inputEnded_ = true;
      inputError_ = ok ? 0 : socket_.lastError();
      // A peer that reset the connection will never read the reply: its
      // request stops. (One that only ended its sending side still may.)
      if (!ok && requestRunning_) services_.adapter->interrupt(*adapterSession_);
      return false;
    }
    const MessageFramer::FeedResult fed = framer_.feed(std::string_view(buffer, n));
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

Connection::Input Connection::receiveMessage(MessageFramer::Message& message, int& error) {
  char buffer[kChunk];
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(inputMutex_);
      if (framer_.hasMessage()) {
        message = framer_.next();
        return Input::kMessage;
      }
      if (framer_.overflowed()) return Input::kOverflow;
      if (inputEnded_) {
        error = inputError_;
        return error != 0 ? Input::kError : Input::kEnded;
      }
    }
    // Only this thread reads outside a request, so the blocking receive
    // needs no lock.
    std::size_t n = 0;
    const bool ok = socket_.receive(buffer, sizeof buffer, n).isOk();
    std::lock_guard<std::mutex> lock(inputMutex_);
    if (!ok || n == 0) {
      inputEnded_ = true;
      inputError_ = ok ? 0 : socket_.lastError();
      continue;
    }
    framer_.feed(std::string_view(buffer, n));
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

  const LoginCheck check = [this](std::string_view name, std::string_view password) {
    return services_.users != nullptr && services_.users->CheckUser(name, password);
  };
  SessionState state = initialState(config);
  for (;;) {
    MessageFramer::Message message;
    int error = 0;
    const Input in = receiveMessage(message, error);
    if (in == Input::kError && log_.isOpen()) log_.socketError(error);
    if (in != Input::kMessage) break;
    if (log_.isOpen()) log_.record(messageForLog(config, state, message.text));

    const SessionStep step = stepSession(config, state, message.text, check);
    state = step.next;
    std::string reply =
        step.action == SessionStep::Action::kForward ? forward(message) : step.reply;
    if (step.loginFailed) std::this_thread::sleep_for(services_.failedLoginDelay);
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

void Connection::abort() {
  std::lock_guard<std::mutex> lock(lifeMutex_);
  if (closed_) return;
  closed_ = true;
  if (adapterSession_ != nullptr) services_.adapter->interrupt(*adapterSession_);
  socket_.shutdown();
}

}  // namespace nuvra_daemon
