// nuvra_daemon/tests/support/wire_client.cpp
#include "nuvra_daemon/tests/support/wire_client.h"

#include <cerrno>

#include "platform/text.h"

namespace nuvra_daemon::testing {

WireClient::WireClient(int port, std::chrono::milliseconds receiveTimeout) {
  // The timeout can only be set on an open socket; after a failed connect the client stays
  // unconnected and connected() tells so.
  if (platform::connectTcp("127.0.0.1", port, socket_)) (void)socket_.setReceiveTimeout(receiveTimeout);
}

bool WireClient::sendRaw(const std::string& bytes) { return socket_.sendAll(bytes).isOk(); }

// The NUL is built with a count, because appending the literal "\0" would add nothing.
bool WireClient::send(const std::string& message) { return sendRaw(message + std::string(1, '\0')); }

bool WireClient::sendUrgent(const std::string& bytes) { return socket_.sendUrgent(bytes).isOk(); }

// TCP keeps no message borders, so bytes gather in pending_ until a NUL shows up. If "a", NUL and
// "b" arrive together, this call returns "a" and the "b" waits for the next one.
std::string WireClient::reply() {
  for (;;) {
    const std::size_t nul = pending_.find('\0');
    if (nul != std::string::npos) {
      std::string r = pending_.substr(0, nul);
      pending_.erase(0, nul + 1);
      return r;
    }
    char buffer[65536];
    std::size_t n = 0;
    const bool ok = socket_.receive(buffer, sizeof buffer, n).isOk();
    if (!ok && socket_.lastError() != ECONNRESET) return "<error " + std::to_string(socket_.lastError()) + ">";
    if (!ok || n == 0) return "<closed>";
    pending_.append(buffer, n);
  }
}

std::string WireClient::ask(const std::string& message) {
  if (!send(message)) return "<send failed>";
  return reply();
}

bool WireClient::nothingWaiting() {
  char b;
  std::size_t n = 0;
  bool wouldBlock = false;
  // Bytes left over from an earlier receive count as waiting too, so pending_ is checked before
  // the socket. A closed connection does not report wouldBlock and gives false.
  return pending_.empty() && socket_.receiveNow(&b, 1, n, wouldBlock).isOk() && wouldBlock;
}

std::string methodCall(std::u16string_view method, std::initializer_list<xmlrpc::Param> params) {
  return platform::utf16ToUtf8(xmlrpc::xmlrpcMethodCall(method, static_cast<int>(params.size()), params.begin()));
}

std::string methodCall(std::u16string_view method, const std::string& stringParameter) {
  const std::u16string text = platform::utf8ToUtf16(stringParameter);
  return methodCall(method, {xmlrpc::Param::string(text)});
}

std::string firstString(const std::string& reply) {
  const std::size_t open = reply.find("<string>");
  if (open == std::string::npos) return std::string();
  const std::size_t close = reply.find("</string>", open);
  if (close == std::string::npos) return std::string();
  // 8 is the length of "<string>". The text is returned as it stands in the XML, with entities
  // such as &lt; left undecoded.
  return reply.substr(open + 8, close - open - 8);
}

}  // namespace nuvra_daemon::testing
