// nuvra_proxy/proxy_transports.cpp
#include "nuvra_proxy/proxy_transports.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nuvra_proxy/proxy_server.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/xml_attribute.h"

namespace proxy {

namespace {

constexpr char kGreeting[] = "<?nuvra-client?>";
// Left open at the end because attributes follow it; connect compares just these characters,
// without the closing NUL that sizeof counts.
constexpr char kServerPrefix[] = "<?nuvra-server";
constexpr unsigned int kApiVersion = 1203;

// The value of attribute name='...' in a greeting reply, or none.
bool attribute(std::string_view reply, std::string_view name, std::string& value) {
  // The leading blank keeps a longer name that ends the same way from matching. In "<?nuvra-server
  // api='1203'?>" the name api gives "1203". The value is taken as written, with no entities
  // decoded, and is left untouched when the result is false.
  const std::string pattern = " " + std::string(name) + "='";
  const std::size_t at = reply.find(pattern);
  if (at == std::string_view::npos) return false;
  const std::size_t from = at + pattern.size();
  const std::size_t end = reply.find('\'', from);
  if (end == std::string_view::npos) return false;
  value.assign(reply.substr(from, end - from));
  return true;
}

char* copyOut(const std::string& message) {
  char* out = static_cast<char*>(std::malloc(message.size() + 1));
  if (out == nullptr) throwProxyError(api::CNuvroIError::general, u"Out of memory");
  std::memcpy(out, message.data(), message.size());
  out[message.size()] = '\0';
  return out;
}

}  // namespace

void CNuvroSocketDefault::fail(std::u16string_view message) {
  // Closing first makes the next Transport report "Not connected to the server", and clearing
  // drops the bytes of the broken exchange.
  socket_.close();
  framer_.clear();
  throwProxyError(api::CNuvroIError::general, message);
}

void CNuvroSocketDefault::connect() {
  platform::Status s = platform::connectTcp(host_, port_, socket_);
  if (!s) throwProxyError(api::CNuvroIError::general, platform::utf8ToUtf16(s.message()));
  // Built anew so that a limit set through setMaxReply counts and no bytes of an earlier
  // connection remain.
  framer_ = platform::NulFramer(maxReply_);
  char* raw = Transport(kGreeting);
  // Copied and freed at once, because each fail below throws and would otherwise leak the raw
  // reply.
  const std::string reply(raw);
  std::free(raw);
  // A daemon serving as many connections as it may says so instead.
  std::string refused;
  // Tested before the prefix: a refusal does not start with kServerPrefix and would be reported as
  // a foreign server.
  if (reply.rfind("<?nuvra-refused", 0) == 0 && attribute(reply, "reason", refused))
    fail(u"The server refused the connection: " + platform::utf8ToUtf16(refused));
  if (reply.compare(0, sizeof kServerPrefix - 1, kServerPrefix) != 0) fail(u"Server is not Nuvra 1.0");
  std::string api;
  unsigned long version = 0;
  // Without an api attribute the version stays 0 and is reported as a mismatch.
  if (attribute(reply, "api", api)) version = std::strtoul(api.c_str(), nullptr, 10);
  if (version != kApiVersion)
    fail(platform::format(u"API version mismatch (server=%u, client=%u)", version, kApiVersion));
  std::string authenticate;
  if (!attribute(reply, "authenticate", authenticate) || authenticate != "true") return;
  if (login_.user.empty()) fail(u"Login required by the server: connect through a transport that can log in");
  // Escaped as attribute values: a password may hold an apostrophe. One
  // attempt: a wrong password is not asked again here.
  raw = Transport(platform::format8("<?auth name='%s' pwd='%s'?>", platform::escapeXmlAttributeValue(login_.user),
                                    platform::escapeXmlAttributeValue(login_.password))
                      .c_str());
  const std::string answer(raw);
  std::free(raw);
  if (answer != "<?auth status='ok'?>") fail(u"Login failed");
}

void CNuvroSocketDefault::close() {
  socket_.close();
  framer_.clear();
}

char* CNuvroSocketDefault::Transport(const char* request) {
  if (!socket_.isOpen()) throwProxyError(api::CNuvroIError::general, u"Not connected to the server");
  // Bytes kept from the last reply answer nothing that was asked: the
  // exchange is out of step, and no later reply could be trusted.
  if (framer_.pending() > 0) fail(u"Unexpected data from server");
  const char* text = request != nullptr ? request : "";
  // The length includes the closing NUL, which marks the end of the request for the peer.
  platform::Status s = socket_.sendAll(std::string_view(text, std::strlen(text) + 1));
  if (!s) fail(platform::utf8ToUtf16(s.message()));
  if (chunk_.empty()) chunk_.resize(kChunk);
  std::string reply;
  // The framer is asked before each read, so a reply spread over several chunks is joined until
  // its NUL arrives. Bytes after that NUL stay pending, and the next request finds them and closes
  // the connection.
  while (!framer_.next(reply)) {
    if (framer_.overflowed())
      fail(platform::format(u"Reply from server longer than %u bytes", static_cast<unsigned long long>(maxReply_)));
    std::size_t n = 0;
    s = socket_.receive(chunk_.data(), chunk_.size(), n);
    if (!s) fail(platform::utf8ToUtf16(s.message()));
    // A successful read of no bytes means that the peer has ended the stream.
    if (n == 0) fail(u"Connection closed by server");
    framer_.append(chunk_.data(), n);
  }
  return copyOut(reply);
}

char* CNuvroLocalDefault::Transport(const char* request) {
  // The stub's reply is passed on as it is, and the caller frees it.
  char* reply = stub_.Transport(request != nullptr ? request : "");
  if (reply == nullptr) throwProxyError(api::CNuvroIError::general, u"Out of memory");
  return reply;
}

}  // namespace proxy
