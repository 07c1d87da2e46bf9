// nuvra_proxy/tests/support/loopback_server.cpp
#include "nuvra_proxy/tests/support/loopback_server.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace proxy::testing {

// One thread accepts connections and starts another for each, which cuts the incoming bytes into
// NUL-ended messages and sends a reply to one before taking the next. The connection list is
// shared between the accept thread and the destructor under the mutex. On teardown the accept
// thread is joined before the connections are shut down, so none can be added in between.
LoopbackServer::LoopbackServer(Answer answer) : LoopbackServer(std::move(answer), Behaviour()) {}

LoopbackServer::LoopbackServer(Answer answer, Behaviour behaviour)
    : answer_(std::move(answer)), behaviour_(std::move(behaviour)) {
  platform::Status s = listener_.listen("127.0.0.1", 0);
  EXPECT_TRUE(s) << s.message();
  acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackServer::Answer LoopbackServer::stub(NUVRO_NAMESPACE::CNuvroIStubServer& stub) {
  // The stub is captured by reference and must outlive every use of the returned function.
  return [&stub](const std::string& request) {
    char* reply = stub.Transport(request.c_str());
    std::string out = reply != nullptr ? reply : "";
    std::free(reply);
    return out;
  };
}

LoopbackServer::~LoopbackServer() {
  stopping_ = true;
  listener_.shutdown();
  acceptor_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (platform::TcpStream& s : connections_) s.shutdown();
  }
  // The lock is released before joining, since a serving thread may need it to finish its answer.
  for (std::thread& t : threads_) t.join();
}

void LoopbackServer::acceptLoop() {
  for (;;) {
    platform::TcpStream s;
    if (!listener_.accept(s) || stopping_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.push_back(std::move(s));
    // A std::list keeps element addresses stable as it grows, so the thread's pointer stays valid.
    platform::TcpStream* stream = &connections_.back();
    threads_.emplace_back([this, stream] { serve(stream); });
  }
}

bool LoopbackServer::sendReply(platform::TcpStream& stream, const std::string& reply) {
  std::string bytes = reply;
  bytes.push_back('\0');
  bytes += behaviour_.trailer;
  if (behaviour_.piece == 0) return stream.sendAll(bytes).isOk();
  for (std::size_t at = 0; at < bytes.size(); at += behaviour_.piece)
    if (!stream.sendAll(std::string_view(bytes).substr(at, behaviour_.piece))) return false;
  return true;
}

void LoopbackServer::serve(platform::TcpStream* stream) {
  platform::NulFramer framer(64u << 20);
  char buffer[4096];
  int replies = 0;
  for (;;) {
    std::size_t n = 0;
    if (!stream->receive(buffer, sizeof buffer, n) || n == 0) break;
    framer.append(buffer, n);
    std::string message;
    while (framer.next(message)) {
      std::string reply;
      if (message == "<?nuvra-client?>") {
        reply = behaviour_.greeting;
      } else {
        ++requests_;
        std::lock_guard<std::mutex> lock(mutex_);
        reply = answer_(message);
      }
      if (!sendReply(*stream, reply)) return;
      // The greeting's reply counts too: with closeAfter 1 the connection ends before any request
      // is answered.
      if (behaviour_.closeAfter > 0 && ++replies >= behaviour_.closeAfter) {
        stream->shutdown();
        return;
      }
    }
  }
}

}  // namespace proxy::testing
