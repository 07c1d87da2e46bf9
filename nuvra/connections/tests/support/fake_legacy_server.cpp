// nuvra/connections/tests/support/fake_legacy_server.cpp
#include "nuvra/connections/tests/support/fake_legacy_server.h"

#include <chrono>

#include <gtest/gtest.h>

namespace connections::testing {

namespace {

// Runs a scripted peer on a thread of its own, which serves one connection at a time until the
// destructor stops it. Received bytes are split into messages, and a message is recorded before
// the script answers it; the reply goes out at once or is held back until an interrupt comes. The
// test thread and the peer thread share the message list and the current stream under one mutex,
// while the counters and the stop flag are atomic.
constexpr char kObjectApiInterrupt[] = "<?in";

}  // namespace

int ClosedLoopbackPort() {
  platform::TcpListener probe;
  EXPECT_TRUE(probe.listen("127.0.0.1", 0));
  return probe.port();
}

FakePeer::FakePeer(Answer answer) : answer_(std::move(answer)) {
  platform::Status s = listener_.listen("127.0.0.1", 0);
  EXPECT_TRUE(s) << s.message();
  // Started in the body, once the mutex, the counters and the other members that Serve uses have
  // been constructed.
  thread_ = std::thread([this] { Serve(); });
}

FakePeer::~FakePeer() {
  // The flag goes up before current_ is read, while Serve sets current_ before it reads the flag.
  // Whichever thread is first, the open stream is shut down or Handle is not entered, so the join
  // can end.
  stopping_.store(true);
  listener_.shutdown();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ != nullptr) current_->shutdown();
  }
  thread_.join();
}

std::vector<std::string> FakePeer::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

bool FakePeer::WaitForMessages(std::size_t n) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return messages_.size() >= n; });
}

void FakePeer::Serve() {
  while (!stopping_.load()) {
    platform::TcpStream stream;
    if (!listener_.accept(stream)) return;
    ++connections_;
    (void)stream.setUrgentInline(true);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      current_ = &stream;
    }
    if (!stopping_.load()) Handle(stream);
    // Declared after the stream and so released before it: current_ is null by the time the stream
    // is destroyed.
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = nullptr;
  }
}

bool FakePeer::Send(platform::TcpStream& stream, const Reply& reply) {
  std::size_t at = 0;
  // Ten bytes with pieces {3, 4} go out as 3, 4 and a last 3.
  for (std::size_t piece : reply.pieces) {
    if (at >= reply.bytes.size()) break;
    const std::size_t n = std::min(piece, reply.bytes.size() - at);
    if (!stream.sendAll(std::string_view(reply.bytes).substr(at, n))) return false;
    at += n;
    // Pieces apart in time arrive as receives of their own.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  if (at < reply.bytes.size() && !stream.sendAll(std::string_view(reply.bytes).substr(at))) return false;
  return !reply.close;
}

void FakePeer::Handle(platform::TcpStream& stream) {
  platform::NulFramer framer(64u << 20);
  std::vector<char> buffer(65536);
  bool pendingReply = false;
  Reply pending;
  for (;;) {
    std::string message;
    while (!framer.next(message)) {
      std::size_t got = 0;
      if (!stream.receive(buffer.data(), buffer.size(), got) || got == 0) return;
      framer.append(buffer.data(), got);
      // An object-API interrupt mark stands before the next message.
      while (framer.peek().substr(0, 4) == kObjectApiInterrupt) {
        framer.skip(4);
        ++interrupts_;
        if (pendingReply) {
          pendingReply = false;
          if (!Send(stream, pending)) return;
        }
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back(message);
    }
    changed_.notify_all();
    if (message == "INT") {
      ++interrupts_;
      if (pendingReply) {
        pendingReply = false;
        if (!Send(stream, pending)) return;
      }
      continue;
    }
    // The mutex is not held here, so the script may itself call Messages().
    Reply reply = answer_(message);
    if (!reply.send) continue;
    if (reply.afterInterrupt) {
      pending = reply;
      pendingReply = true;
      continue;
    }
    if (!Send(stream, reply)) return;
  }
}

}  // namespace connections::testing
