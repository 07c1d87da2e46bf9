// nuvra_daemon/legacy_adapter.cpp
#include "nuvra_daemon/legacy_adapter.h"

#include <fstream>
#include <new>

#include "platform/utf_convert.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/system.h"
#include "vostel/server.h"
#include "vostel/session.h"

namespace nuvra_daemon {

namespace {

class TarvSession final : public AdapterSession {
 public:
  explicit TarvSession(std::unique_ptr<vostel::Session> session) : session_(std::move(session)) {}
  vostel::Session& session() { return *session_; }

 private:
  std::unique_ptr<vostel::Session> session_;
};

// The library's abort callback: it runs on the thread of the request, so
// the request's own session says whether to stop.
int abortRequested() { return CurrentSession::interrupted() ? 1 : 0; }

// A name for the start-up log that no other file has: created here
// exclusively and empty, then written by the library.
std::filesystem::path newStartupLog(const std::filesystem::path& dir) {
  for (int n = 0; n < 1000; ++n) {
    const std::filesystem::path p =
        dir / platform::format8("serverbootlog%d-%d.txt", platform::processId(), n);
    platform::OutputFile f;
    if (f.open(p, platform::OutputFile::Mode::kExclusive) && f.close()) return p;
  }
  return std::filesystem::path();
}

}  // namespace

CNuvraTarvServer::CNuvraTarvServer(ConsoleSink console) : console_(std::move(console)) {}

CNuvraTarvServer::~CNuvraTarvServer() = default;

bool CNuvraTarvServer::start(const std::string& parameterFile, bool log) {
  const std::filesystem::path temp = platform::systemTempDirectory();
  const std::filesystem::path startupLog = newStartupLog(temp);
  vostel::StartArguments arguments;
  arguments.parameterFile = parameterFile;
  arguments.abort = abortRequested;
  arguments.logFlag = log;
  arguments.tempDir = temp.string();
  if (arguments.tempDir.empty() || arguments.tempDir.back() != '/') arguments.tempDir += '/';
  arguments.startupLog = startupLog.string();
  try {
    server_ = vostel::Server::Start(arguments);
  } catch (const std::exception&) {
    server_.reset();
  }
  if (server_ == nullptr && console_) {
    std::ifstream in(startupLog, std::ios::binary);
    std::string line, text;
    while (std::getline(in, line)) text += line + "\n";
    console_(text.empty() ? "Unknown error starting server\n" : text);
  }
  if (!startupLog.empty()) (void)platform::removeFile(startupLog);
  return server_ != nullptr;
}

std::unique_ptr<AdapterSession> CNuvraTarvServer::openSession() {
  auto session = std::make_unique<TarvSession>(server_->NewSession());
  session->session().tempBytesBudget = sessionTempBytes_;
  return session;
}

std::string CNuvraTarvServer::request(AdapterSession& s, const std::string& message) {
  auto& session = static_cast<TarvSession&>(s);
  CurrentSession current(session);
  try {
    // Legacy clients that converted UTF-16 one unit at a time sent a
    // character above U+FFFF as two 3-byte surrogates: read as that pair.
    const char16_t* reply =
        session.session().Request(platform::utf8ToUtf16AcceptingEncodedSurrogates(message));
    return platform::utf16ToUtf8(reply != nullptr ? std::u16string_view(reply) : std::u16string_view());
  } catch (const std::bad_alloc&) {
    return "NO SPACE";
  } catch (...) {
    return "NO";
  }
}

void CNuvraTarvServer::interrupt(AdapterSession& session) { session.setInterrupted(true); }

}  // namespace nuvra_daemon
