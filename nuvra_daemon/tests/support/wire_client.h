// nuvra_daemon/tests/support/wire_client.h
//
// A client of the daemon's wire for tests and benchmarks: NUL-ended
// messages over one loopback TCP connection, the greeting and login texts,
// and XML-RPC calls built with the proxy's own writer. Every receive gives
// up after a while, so that a fault shows as a failed expectation instead
// of a hang. One thread per client.
#pragma once

#include <chrono>
#include <initializer_list>
#include <string>

#include "platform/socket.h"
#include "xmlrpc/xmlrpc_writer.h"

namespace nuvra_daemon::testing {

inline const std::string kGreeting = "<?nuvra-client?>";

class WireClient {
 public:
  // Connects to 127.0.0.1:port; connected() tells whether it worked.
  explicit WireClient(int port, std::chrono::milliseconds receiveTimeout = std::chrono::seconds(60));

  bool connected() const { return socket_.isOpen(); }
  bool sendRaw(const std::string& bytes);
  bool send(const std::string& message);
  bool sendUrgent(const std::string& bytes);
  // The next reply without its NUL; "<closed>" once the daemon has closed
  // (or reset) the connection, "<error N>" on another receive error.
  std::string reply();
  std::string ask(const std::string& message);
  // True when nothing has arrived and the connection is still open.
  bool nothingWaiting();
  platform::TcpStream& socket() { return socket_; }

 private:
  platform::TcpStream socket_;
  std::string pending_;
};

// An XML-RPC methodCall as the proxy writes it (UTF-8, without the NUL).
std::string methodCall(std::u16string_view method, std::initializer_list<xmlrpc::Param> params = {});
// A call whose one parameter is a string.
std::string methodCall(std::u16string_view method, const std::string& stringParameter);

// The first <string> of a reply ("sol(3)", "null"); empty when none.
std::string firstString(const std::string& reply);

}  // namespace nuvra_daemon::testing
