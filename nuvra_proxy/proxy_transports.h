// nuvra_proxy/proxy_transports.h
//
// The proxy library's own transports. CNuvroSocketDefault is a TCP client
// of the network daemon: it greets as the daemon expects ("<?nuvra-client?>"
// answered by "<?nuvra-server api='%d' name='%s' url='%s'?>"), checks the
// API version, and then sends each request with its NUL and reads the
// reply up to the first NUL. CNuvroLocalDefault hands each request to a
// stub server in the same process. Failures are CNuvroProxyError with code
// 0 and the system's text or one of the messages below.
// Each transport serves one proxy server and is used by one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/socket.h"
#include "server/include/nuvro.h"

namespace proxy {

namespace api = NUVRO_NAMESPACE;

// A transport this library made: the proxy server deletes it.
class ProxyTransport : public api::CNuvroTransport {
 public:
  virtual ~ProxyTransport() = default;
  void reserved() override {}
  void message(const char*) override {}
};

class CNuvroSocketDefault final : public ProxyTransport {
 public:
  // The largest reply taken; one longer ends the connection with an error.
  static constexpr std::size_t kMaxReply = 64u << 20;
  // Replies are read in chunks of at most this many bytes.
  static constexpr std::size_t kChunk = 500000;

  // The user and password (UTF-8) it logs in with when the daemon asks
  // for a login; without a user it cannot log in.
  struct Login {
    std::string user, password;
  };

  CNuvroSocketDefault(std::string host, int port, Login login = {})
      : host_(std::move(host)), port_(port), login_(std::move(login)) {}

  // Connects and greets. Throws "Server is not Nuvra 1.0" when the peer
  // does not answer as the daemon does, "API version mismatch (server=%d,
  // client=%d)", and, when the daemon asks for a login, "Login required by
  // the server: ..." without a user or "Login failed" when the daemon
  // refuses the login.
  void connect() override;
  void close() override;
  // Throws "Connection closed by server", the system's text for a socket
  // error, "Reply from server longer than %u bytes" (the connection is then
  // closed), "Unexpected data from server" when bytes arrived that belong to
  // no request (closed too), and "Not connected to the server" afterwards.
  char* Transport(const char* request) override;

  // The reply limit, lowered by tests.
  void setMaxReply(std::size_t bytes) { maxReply_ = bytes; }

 private:
  [[noreturn]] void fail(std::u16string_view message);

  std::string host_;
  int port_;
  Login login_;
  platform::TcpStream socket_;
  std::size_t maxReply_ = kMaxReply;
  platform::NulFramer framer_{kMaxReply};
  std::vector<char> chunk_;
};

class CNuvroLocalDefault final : public ProxyTransport {
 public:
  explicit CNuvroLocalDefault(api::CNuvroIStubServer& stub) : stub_(stub) {}
  void connect() override {}
  void close() override {}
  char* Transport(const char* request) override;

 private:
  api::CNuvroIStubServer& stub_;
};

}  // namespace proxy
