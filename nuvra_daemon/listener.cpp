// nuvra_daemon/listener.cpp
#include "nuvra_daemon/listener.h"

#include <system_error>
#include <thread>

namespace nuvra_daemon {

std::chrono::milliseconds AcceptBackoff::afterFailure(int error) {
  if (!platform::isResourceExhaustion(error)) return std::chrono::milliseconds(0);
  const std::chrono::milliseconds pause = next_;
  next_ = std::min(next_ * 2, kLongest);
  return pause;
}

namespace {

// The first daemon listened with a backlog of 1: clients that connected
// together waited for the system to retry their connection requests. The
// system cuts this to its own limit.
constexpr int kBacklog = 4096;

bool acceptFromListener(platform::TcpListener& listener, platform::TcpStream& out, int& error) {
  if (listener.accept(out)) return true;
  error = listener.lastError();
  return false;
}

bool startDetachedThread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

Daemon::Daemon(const SessionServices& services, AccessLog& accessLog, Console console)
    : services_(services),
      accessLog_(accessLog),
      console_(std::move(console)),
      startThread_(startDetachedThread),
      accept_(acceptFromListener) {}

Daemon::~Daemon() = default;

platform::Status Daemon::listen(int port, bool loopbackOnly) {
  return listener_.listen(loopbackOnly ? "127.0.0.1" : "0.0.0.0", port, kBacklog);
}

void Daemon::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stopEvent_.set();
}

std::size_t Daemon::liveConnections() {
  std::lock_guard<std::mutex> lock(mutex_);
  return live_.size();
}

void Daemon::finished(Connection* connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  live_.erase(connection);
  allEnded_.notify_all();
}

void Daemon::serve(platform::TcpStream socket) {
  auto connection = std::make_shared<Connection>(services_, std::move(socket));
  Connection* key = connection.get();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    live_.emplace(key, connection);
  }
  const bool started = startThread_([this, connection]() mutable {
    const std::string peer = connection->lookUpPeerName();
    accessLog_.write("Connection from " + peer);
    connection->run();
    accessLog_.write(peer + " disconnected");
    Connection* done = connection.get();
    // The connection (and the adapter session it holds) is gone before the
    // daemon learns that this thread is done with it.
    connection.reset();
    finished(done);
  });
  if (!started) {
    finished(key);
    if (console_) console_("Cannot start a thread for a new connection; it was closed\n");
  }
}

bool Daemon::run(std::chrono::milliseconds drainTimeout) {
  AcceptBackoff backoff;
  std::vector<platform::WaitEntry> wait;
  for (;;) {
    wait = {{listener_.fd(), false, false}, {stopEvent_.fd(), false, false}};
    platform::waitReady(wait, std::chrono::milliseconds(-1));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) break;
    }
    if (!wait[0].ready) continue;
    platform::TcpStream socket;
    int error = 0;
    if (!accept_(listener_, socket, error)) {
      const std::chrono::milliseconds pause = backoff.afterFailure(error);
      if (pause.count() > 0) {
        std::vector<platform::WaitEntry> stopOnly{{stopEvent_.fd(), false, false}};
        platform::waitReady(stopOnly, pause);
      }
      continue;
    }
    backoff.afterSuccess();
    serve(std::move(socket));
  }
  listener_.close();

  std::unique_lock<std::mutex> lock(mutex_);
  for (auto& [key, weak] : live_)
    if (std::shared_ptr<Connection> c = weak.lock()) c->abort();
  return allEnded_.wait_for(lock, drainTimeout, [this] { return live_.empty(); });
}

}  // namespace nuvra_daemon
