// nuvra/connections/transport.cpp
#include "nuvra/connections/transport.h"

#include <cstdlib>
#include <cstring>

#include "nuvra/connections/client_ui.h"
#include "nuvra/connections/reply_scan.h"
#include "platform/format.h"
#include "platform/socket.h"
#include "platform/text.h"
#include "platform/xml_attribute.h"

namespace {

using connections::ClientUi;

constexpr char kGreeting[] = "<?nuvra-client?>";
constexpr char kServerPrefix[] = "<?nuvra-server";
// The first four bytes of "<?int?>", sent out of band.
constexpr char kInterrupt[] = "<?in";
// The longest server name taken from the greeting.
constexpr std::size_t kMaxServerName = 50;

// The text between "url='" and the next apostrophe.
std::string UpdateAddress(const std::string& greeting) {
  const std::size_t at = greeting.find("url='");
  if (at == std::string::npos) return {};
  const std::size_t from = at + 5;
  const std::size_t end = greeting.find('\'', from);
  return greeting.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// The name of "<?nuvra-server api='%d' name='%50[^']'": at least one and
// at most 50 characters other than an apostrophe.
bool ServerName(const std::string& greeting, std::string& name) {
  connections::ReplyScan<char> scan(greeting);
  int api = 0;
  if (!scan.Literal("<?nuvra-server api='") || !scan.Int(api) || !scan.Literal("' name='")) return false;
  const std::string_view rest = scan.Rest();
  std::size_t n = 0;
  while (n < rest.size() && n < kMaxServerName && rest[n] != '\'') ++n;
  if (n == 0) return false;
  name.assign(rest.substr(0, n));
  return true;
}

// Switches the busy lamp on for as long as it lives.
class BusyLamp {
 public:
  explicit BusyLamp(ClientUi& ui) : ui_(ui) { ui_.SetBusy(true); }
  ~BusyLamp() { ui_.SetBusy(false); }

 private:
  ClientUi& ui_;
};

}  // namespace

unsigned GetClientAPIVersion() { return NUVRO_NAMESPACE::CNuvroProxyImplementation::getAPIVersion(); }

std::u16string GetSystemErrorText(int code) { return platform::utf8ToUtf16(platform::errorText(code)); }

CTransport::CTransport(std::string host, int port, ClientUi& ui, Updater updater)
    : clientApiVersion(GetClientAPIVersion()),
      host_(std::move(host)),
      port_(port),
      ui_(ui),
      updater_(std::move(updater)),
      channel_(ui, kReceiveChunk, kMaxReply) {}

CTransport::~CTransport() = default;

void CTransport::Fail(const std::u16string& message) { throw new CNuvroTransportError(message); }

bool CTransport::Connect() {
  int error = 0;
  platform::Status s = channel_.Connect(host_, port_, error);
  if (!s) Fail(platform::utf8ToUtf16(s.message()));

  const std::string greeting = Exchange(kGreeting);
  // A daemon serving as many connections as it may says so instead.
  if (greeting.rfind("<?nuvra-refused reason='", 0) == 0) {
    const std::size_t from = greeting.find('\'') + 1;
    Fail(u"The server refused the connection: " +
         platform::utf8ToUtf16(greeting.substr(from, greeting.find('\'', from) - from)));
  }
  if (greeting.compare(0, sizeof kServerPrefix - 1, kServerPrefix) != 0) Fail(u"Server is not Nuvra 1.2");
  unsigned serverVersion = 0;
  {
    connections::ReplyScan<char> scan(greeting);
    if (!scan.Literal("<?nuvra-server api='") || !scan.Unsigned(serverVersion) || !scan.Literal("'"))
      serverVersion = 0;
  }
  if (serverVersion > clientApiVersion) {
    const std::string url = UpdateAddress(greeting);
    if (!url.empty()) {
      const std::string question = platform::format8(
          "An updated version of the client (API %d) is required. Update now?", serverVersion);
      if (ui_.MessageBox(question, ClientUi::Buttons::kYesNo, 0) == ClientUi::Answer::kYes && updater_ &&
          updater_(url))
        Fail(u"XXX");
    }
  } else if (serverVersion == clientApiVersion) {
    std::string name;
    if (!ServerName(greeting, name)) name = "<unknown>";
    if (greeting.find("authenticate='true'") == std::string::npos) return false;
    if (Login(name)) return true;
    Fail(u"Login failed");
  }
  Fail(platform::format(u"API version mismatch (server=%d, client=%d)", serverVersion, clientApiVersion));
}

bool CTransport::Login(const std::string& serverName) {
  const std::string label = platform::format8("Nuvra server %s", serverName);
  // The dialog keeps what was entered when a wrong password shows it again.
  std::string user, password;
  for (;;) {
    if (!ui_.LogOn(label, user, password)) return false;
    // Escaped as attribute values: a password may hold an apostrophe.
    const std::string reply =
        Exchange(platform::format8("<?auth name='%s' pwd='%s'?>", platform::escapeXmlAttributeValue(user),
                                   platform::escapeXmlAttributeValue(password)));
    if (reply == "<?auth status='ok'?>") return true;
    if (reply != "<?auth status='fail'?>") return false;
  }
}

void CTransport::Close() { channel_.Close(); }

void CTransport::ShowMessage(const char* text) {
  ui_.MessageBox(text != nullptr ? text : "", ClientUi::Buttons::kOk, 0);
}

char* CTransport::Transport(const char* request) {
  const std::string reply = Exchange(request != nullptr ? request : "");
  char* out = static_cast<char*>(std::malloc(reply.size() + 1));
  if (out == nullptr) Fail(u"Out of memory");
  std::memcpy(out, reply.data(), reply.size());
  out[reply.size()] = '\0';
  return out;
}

std::string CTransport::Exchange(const std::string& request) {
  // The reply of a request made while another one waits (from a paint
  // handler) would be taken from the other's conversation.
  if (waiting_) Fail(u"Another request to the server is still waiting for its reply");
  if (!channel_.IsOpen()) Fail(u"Not connected to the server");
  if (request.size() > kMaxRequest)
    Fail(platform::format(u"Request to server longer than %u bytes", kMaxRequest));
  BusyLamp lamp(ui_);
  int error = 0;
  platform::Status sent = channel_.Send(request, false, error);
  if (!sent) Fail(platform::utf8ToUtf16(sent.message()));
  waiting_ = true;
  connections::ReplyChannel::Result r =
      channel_.Receive([this] { channel_.Interrupt(std::string(kInterrupt, sizeof kInterrupt - 1)); });
  waiting_ = false;  // Receive reports every failure in r and never throws
  using Kind = connections::ReplyChannel::Result::Kind;
  switch (r.kind) {
    case Kind::kReply:
      return std::move(r.reply);
    case Kind::kClosed:
      Fail(u"Connection closed by server");
    case Kind::kTooLong:
      // What is left of that reply would be read as the next one.
      channel_.Close();
      Fail(platform::format(u"Reply from server longer than %u bytes", kMaxReply));
    case Kind::kTimedOut:
      // So would a reply that comes after all.
      channel_.Close();
      Fail(platform::utf8ToUtf16(r.errorText));
    case Kind::kStopped:
    case Kind::kError:
      break;
  }
  Fail(r.error != 0 ? GetSystemErrorText(r.error) : platform::utf8ToUtf16(r.errorText));
}
