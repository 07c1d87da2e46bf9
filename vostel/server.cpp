// vostel/server.cpp
#include "vostel/server.h"

#include <system_error>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "vostel/session.h"

namespace vostel {

// Starts the server and hands out sessions, each with its own directory under one private
// temporary directory. Start checks the temporary directory, opens the index and then the lexicon
// that reads from it, and gives null at the first failure. The destructor removes the private
// directory with everything in it, also when a start fails after creating it.
Server::~Server() {
  std::error_code ec;
  // private_ is empty when the start failed before the directory was made. Errors go to ec and are
  // ignored, as nothing can be reported from here.
  if (!private_.empty()) std::filesystem::remove_all(private_, ec);
}

std::unique_ptr<Server> Server::Start(const StartArguments& arguments) {
  StartupLog startup;
  startup.create(arguments.startupLog);
  std::unique_ptr<Server> server(new Server());
  server->abort_ = arguments.abort;
  const std::filesystem::path temp = platform::fsPath8(arguments.tempDir);
  if (arguments.tempDir.empty() || !platform::directoryExists(temp)) {
    startup.report(u"The temporary directory does not exist\n");
    return nullptr;
  }
  // Solution files never get predictable names in a shared directory.
  if (!platform::makeTempDirectory(temp, "vostel-", server->private_)) {
    startup.report(u"The temporary directory %S cannot be written\n", temp.string());
    return nullptr;
  }
  // If the absolute path cannot be formed, ec is set and the path is passed on as it was given.
  std::error_code ec;
  const std::filesystem::path parameterFile =
      std::filesystem::absolute(platform::fsPath8(arguments.parameterFile), ec);
  ServerLog& log = server->log_;
  try {
    if (!server->index_.OpenIndex(platform::pathText(ec ? platform::fsPath8(arguments.parameterFile)
                                                        : parameterFile),
                                  arguments.logFlag, temp, arguments.options, startup,
                                  server->log_))
      return nullptr;
    log.log("Read .DSC file (why?]");
    log.log("Initialised accelerators");
    log.log("Opened dictionary");
    if (!server->lexicon_.Open(server->index_, startup, log)) return nullptr;
    log.log("Read subcorpus register");
  } catch (const server::index::IndexReadError& e) {
    // The readers check records as they are first read: damage that start-up
    // reads refuses the index like damage found while loading.
    startup.report(u"%s\n", e.message());
    return nullptr;
  }
  startup.close();
  return server;
}

std::filesystem::path Server::NewSessionDirectory() {
  for (;;) {
    // The atomic counter gives concurrent callers different numbers, hence different names: "s0",
    // "s1" and so on if it starts at 0.
    const std::filesystem::path dir = private_ / ("s" + std::to_string(sessions_.fetch_add(1)));
    std::error_code ec;
    // False without an error means that the name already exists, and the loop tries the next
    // number.
    if (std::filesystem::create_directory(dir, ec)) {
      // A failure to narrow the permissions to the owner is ignored, and the directory is used as
      // it is.
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, ec);
      return dir;
    }
    if (ec) return dir;  // solution files then fail to open and say so
  }
}

std::unique_ptr<Session> Server::NewSession() {
  auto session = std::make_unique<Session>();
  session->Attach(*this, NewSessionDirectory());
  return session;
}

}  // namespace vostel
