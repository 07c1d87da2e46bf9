// nuvra_proxy/tests/support/loopback_server.h
//
// A small server on a loopback port that greets like the network daemon
// ("<?nuvra-client?>" answered by the daemon's greeting reply) and hands
// every later message to a stub server, one connection per thread, every
// stub call under one lock. Misbehaviours on request let tests show what
// the socket transport does with a peer that closes, a wrong greeting,
// replies in pieces or bytes that belong to no request.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "platform/socket.h"
#include "server/include/nuvro.h"

namespace proxy::testing {

class LoopbackServer {
 public:
  struct Behaviour {
    // The reply to the greeting.
    std::string greeting = "<?nuvra-server api='1203' name='Demo' url=''?>";
    // Replies are sent in sends of this many bytes (0: one send).
    std::size_t piece = 0;
    // Sent right after each reply's NUL, in the same send.
    std::string trailer;
    // The connection is closed after this many replies (0: never).
    int closeAfter = 0;
  };

  // Every message after the greeting goes to `answer`.
  using Answer = std::function<std::string(const std::string& request)>;

  explicit LoopbackServer(Answer answer);
  LoopbackServer(Answer answer, Behaviour behaviour);
  // The answer of a stub server.
  static Answer stub(NUVRO_NAMESPACE::CNuvroIStubServer& stub);
  // Stops listening, ends every connection and waits for its thread.
  ~LoopbackServer();

  int port() const { return listener_.port(); }
  // Messages received after greetings, over all connections.
  int requests() const { return requests_.load(); }

 private:
  void acceptLoop();
  void serve(platform::TcpStream* stream);
  bool sendReply(platform::TcpStream& stream, const std::string& reply);

  Answer answer_;
  Behaviour behaviour_;
  platform::TcpListener listener_;
  std::thread acceptor_;
  std::mutex mutex_;  // guards connections_ and every answer_ call
  std::list<platform::TcpStream> connections_;
  std::list<std::thread> threads_;
  std::atomic<int> requests_{0};
  std::atomic<bool> stopping_{false};
};

}  // namespace proxy::testing
