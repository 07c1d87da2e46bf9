// nuvra_daemon/xml_server.cpp
#include "nuvra_daemon/xml_server.h"

#include <cstdlib>

#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"

namespace nuvra_daemon {

namespace {

thread_local const AdapterSession* currentSession = nullptr;

// Sets the calling thread's current session for the length of a request.
class CurrentSession {
 public:
  explicit CurrentSession(const AdapterSession& s) { CNuvraXMLInt::setCurrent(&s); }
  ~CurrentSession() { CNuvraXMLInt::setCurrent(nullptr); }
};

std::string errorText(nuvro::CNuvroIError* e) {
  std::string text = platform::utf16ToUtf8(platform::view(e->getMessage()));
  delete e;
  return text;
}

}  // namespace

void MyBootLog::report(const char16_t* message) {
  if (console_) console_(platform::utf16ToUtf8(platform::view(message)));
}

bool CNuvraXMLInt::isInterrupted() { return currentSession != nullptr && currentSession->isInterrupted(); }

void CNuvraXMLInt::setCurrent(const AdapterSession* session) { currentSession = session; }

CNuvraXMLServer::CNuvraXMLServer(ConsoleSink console) : console_(console), bootLog_(std::move(console)) {}

CNuvraXMLServer::~CNuvraXMLServer() = default;

bool CNuvraXMLServer::start(const std::string& parameterFile, bool /*log*/) {
  std::string temp = platform::systemTempDirectory().string();
  while (temp.size() > 1 && temp.back() == '/') temp.pop_back();
  const std::string program = platform::programDirectory().string();
  nuvro::CNuvroIParameters parameters{parameterFile.c_str(), &bootLog_, &interruptHandler_,
                                      temp.c_str(), program.c_str()};
  server_.reset(nuvro::CNuvroImplementation::getServer(&parameters));
  if (server_ == nullptr) return false;
  try {
    name_ = platform::utf16ToUtf8(platform::view(server_->getCorpusName()));
    stub_ = nuvro::CNuvroImplementation::getStubServer(server_.get());
  } catch (nuvro::CNuvroIError* e) {
    if (console_) console_(errorText(e) + "\n");
    return false;
  }
  if (stub_ == nullptr) return false;
  apiVersion_ = static_cast<int>(nuvro::CNuvroImplementation::getAPIVersion());
  return true;
}

std::unique_ptr<AdapterSession> CNuvraXMLServer::openSession() {
  return std::make_unique<AdapterSession>();
}

std::string CNuvraXMLServer::request(AdapterSession& session, const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  CurrentSession current(session);
  char* reply = stub_->Transport(message.c_str());
  std::string text = reply != nullptr ? std::string(reply) : std::string();
  std::free(reply);
  return text;
}

void CNuvraXMLServer::interrupt(AdapterSession& session) { session.setInterrupted(true); }

}  // namespace nuvra_daemon
