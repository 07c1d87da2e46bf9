// vostel/exports.cpp
//
// The two exports over one server and one default session for the
// process, as in-process hosts use the library.
#include "vostel/include/vostel.h"

#include <memory>
#include <new>

#include "vostel/server.h"
#include "vostel/session.h"

namespace {

std::unique_ptr<vostel::Server>& defaultServer() {
  static std::unique_ptr<vostel::Server> server;
  return server;
}

vostel::Session& defaultSession() {
  static vostel::Session session;
  return session;
}

}  // namespace

extern "C" int InitServer(const char* parameterFile, int (*abort)(), int logFlag,
                          const char* tempDir, const char* startupLog) {
  try {
    vostel::StartArguments arguments;
    arguments.parameterFile = parameterFile != nullptr ? parameterFile : "";
    arguments.abort = abort;
    arguments.logFlag = logFlag != 0;
    arguments.tempDir = tempDir != nullptr ? tempDir : "";
    arguments.startupLog = startupLog != nullptr ? startupLog : "";
    std::unique_ptr<vostel::Server> server = vostel::Server::Start(arguments);
    if (server == nullptr) return 0;  // the session stays as it was
    defaultSession().Attach(*server, server->NewSessionDirectory());
    defaultServer() = std::move(server);
    return 1;
  } catch (...) {
    // Memory or a library exception: the host sees a failed start-up.
    return 0;
  }
}

extern "C" void XServer(const char16_t* request, const char16_t** reply) {
  vostel::Session& session = defaultSession();
  try {
    session.Request(request != nullptr ? std::u16string_view(request) : std::u16string_view());
  } catch (const std::bad_alloc&) {
    session.SetReplyText("NO SPACE");
  } catch (...) {
    session.SetReplyText("NO");
  }
  if (reply != nullptr) *reply = session.reply();
}
