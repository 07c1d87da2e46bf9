// nuvra_daemon/listener.cpp
#include "nuvra_daemon/listener.h"

#include <system_error>
#include <thread>

#include "platform/format.h"

namespace nuvra_daemon {

// The stored pause is returned and then doubled up to the cap, so failures in a row wait 20, 40,
// 80, 160, 320, 640 and then 1000 ms each time. Other errors return zero and leave the stored
// pause as it was.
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

// std::thread throws system_error when the system can give no thread; the caller gets false
// instead. Nothing joins a detached thread, so the daemon learns of its end only through
// finished().
bool startDetachedThread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

Refuser::Refuser() : thread_([this] { run(); }) {}

// Replies already queued are still sent before the join returns, because run() leaves only once
// the queue is empty.
Refuser::~Refuser() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

// Called with the daemon's mutex held, so it only queues and never touches the network except to
// close.
void Refuser::refuse(platform::TcpStream socket, std::string reply) {
  constexpr std::size_t kWaiting = 64;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopping_ && queue_.size() < kWaiting) {
      queue_.emplace_back(std::move(socket), std::move(reply));
      changed_.notify_all();
      return;
    }
  }
  socket.close();
}

void Refuser::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    auto [socket, reply] = std::move(queue_.front());
    queue_.erase(queue_.begin());
    // Copied while the lock is held, since it is used after the unlock. During a stop the reads
    // wait 1 ms instead of 200, which keeps the join short.
    const bool stopping = stopping_;
    lock.unlock();
    reply.push_back('\0');
    (void)socket.setReceiveTimeout(std::chrono::milliseconds(stopping ? 1 : 200));
    if (socket.sendAll(reply)) {
      char sink[4096];
      std::size_t n = 0;
      // Ends at a timeout, an error or the peer's close, and after 16 reads (64 KiB) at the
      // latest, so a peer that keeps sending cannot hold up the queue.
      for (int i = 0; i < 16 && socket.receive(sink, sizeof sink, n).isOk() && n > 0; ++i) {
      }
    }
    socket.close();
    lock.lock();
  }
}

std::string Daemon::refusalReply(bool legacy, std::size_t limit) {
  const std::string why = platform::format8(
      "The server is serving as many connections as it may (%zu); try again later", limit);
  return legacy ? "NO BUSY " + why : "<?nuvra-refused reason='" + why + "'?>";
}

// With refusals at 0, 0.3, 0.6 and 1.2 s, the first is written, two are counted, and the fourth is
// written with "(and 2 more since the last such line)".
void Daemon::logRefusal(int kind, const std::string& what) {
  const auto now = std::chrono::steady_clock::now();
  if (now - lastRefusalLog_[kind] < std::chrono::seconds(1)) {
    ++unloggedRefusals_[kind];
    return;
  }
  std::string line = what;
  if (unloggedRefusals_[kind] > 0)
    line += platform::format8(" (and %d more since the last such line)", unloggedRefusals_[kind]);
  unloggedRefusals_[kind] = 0;
  lastRefusalLog_[kind] = now;
  accessLog_.write(line);
}

bool Daemon::makeRoom() {
  std::shared_ptr<Connection> oldest;
  for (auto& [key, weak] : live_) {
    if (evicted_.count(key) != 0) continue;
    std::shared_ptr<Connection> c = weak.lock();
    // A null pointer means the connection is already destroyed and its finished() is still to
    // come.
    if (c == nullptr || c->established()) continue;
    if (oldest == nullptr || c->acceptedAt() < oldest->acceptedAt()) oldest = c;
  }
  if (oldest == nullptr) return false;
  // Keys come only from live_ and finished() erases them from both maps, so live_.size() -
  // evicted_.size() cannot wrap below zero.
  evicted_[oldest.get()] = true;
  oldest->abort();
  return true;
}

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
  // The event is set under the lock: run() may wake for another reason,
  // see stopping_ and return, and its caller destroy this object, while a
  // set() after the lock was still to come.
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = true;
  stopEvent_.set();
}

std::size_t Daemon::liveConnections() {
  std::lock_guard<std::mutex> lock(mutex_);
  return live_.size();
}

// The pointer serves only as a key, as its object may be gone. Notifying under the lock keeps
// run() from returning, and its caller from destroying this object, before the call is done.
void Daemon::finished(Connection* connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  live_.erase(connection);
  evicted_.erase(connection);
  allEnded_.notify_all();
}

void Daemon::serve(platform::TcpStream socket) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    // Connections closed to make room still count until their threads
    // end, but no more than one is closed for each newcomer.
    if (live_.size() - evicted_.size() >= maxConnections_) {
      const std::string peer = socket.peerAddress();
      if (makeRoom()) {
        logRefusal(1, "Closed a connection that had not logged in, to make room for one from " + peer +
                   platform::format8(" (%zu connections at most)", maxConnections_));
      } else {
        logRefusal(0, "Refused a connection from " + peer +
                   platform::format8(": %zu connections are served, as many as may be", maxConnections_));
        if (refuser_ == nullptr) refuser_ = std::make_unique<Refuser>();
        refuser_->refuse(std::move(socket), refusalReply(services_.config.legacy, maxConnections_));
        return;
      }
    }
  }
  auto connection = std::make_shared<Connection>(services_, std::move(socket));
  Connection* key = connection.get();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // stop() may have come while the lock was free.
    if (stopping_) return;
    // Registered before the thread starts; otherwise a short connection could call finished()
    // first and leave an entry that never goes away.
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
    // The body never ran, so the entry is removed here; left in, it would count against the limit
    // and make run() wait out its whole drain timeout.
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
        // The listener is left out because its pending connection would end the wait at once;
        // stop() still cuts the pause short.
        std::vector<platform::WaitEntry> stopOnly{{stopEvent_.fd(), false, false}};
        platform::waitReady(stopOnly, pause);
      }
      continue;
    }
    backoff.afterSuccess();
    serve(std::move(socket));
  }
  listener_.close();
  refuser_.reset();

  std::unique_lock<std::mutex> lock(mutex_);
  for (auto& [key, weak] : live_)
    if (std::shared_ptr<Connection> c = weak.lock()) c->abort();
  // The wait releases the mutex that finished() needs. On false, some threads still run and will
  // use this object, so it must outlive them.
  return allEnded_.wait_for(lock, drainTimeout, [this] { return live_.empty(); });
}

}  // namespace nuvra_daemon
