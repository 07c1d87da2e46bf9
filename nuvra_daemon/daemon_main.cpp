// nuvra_daemon/daemon_main.cpp
//
// nuvra_daemon: serves one corpus over TCP until SIGTERM or SIGINT.
// Exit codes: 1 bad command line; 2 users file, log directory, socket or
// bind failure; 3 the server did not start; 0 after a stop signal or -h.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "nuvra_daemon/daemon_logs.h"
#include "nuvra_daemon/daemon_options.h"
#include "nuvra_daemon/interrupt_watcher.h"
#include "nuvra_daemon/leftovers.h"
#include "nuvra_daemon/listener.h"
#include "nuvra_daemon/session.h"
#include "nuvra_daemon/legacy_adapter.h"
#include "nuvra_daemon/users_file.h"
#include "nuvra_daemon/xml_server.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/signals.h"
#include "platform/system.h"
#include "platform/xml.h"

namespace {

void print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void printError(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace nuvra_daemon;
  // Before any thread starts, so that only the signal thread takes them.
  platform::blockStopSignals();

  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const CommandLine commandLine =
      parseCommandLine(arguments, std::getenv("NUVRA_LOGPATH"), std::getenv("NUVRA_DATAPATH"));
  if (commandLine.help) {
    print(kUsageText);
    return 0;
  }
  if (!commandLine.ok) {
    if (!commandLine.reason.empty()) printError(commandLine.reason);
    print(kUsageText);
    return 1;
  }
  const DaemonSettings& settings = commandLine.settings;
  // Without its folder the daemon would run with no access log and no pid
  // file, and nobody would know.
  {
    std::error_code ec;
    const std::filesystem::path logs = platform::fsPath8(settings.logDirectory.empty() ? "." : settings.logDirectory);
    if (!std::filesystem::is_directory(logs, ec)) {
      print("The log directory " + settings.logDirectory + " does not exist or is not a directory\n");
      return 2;
    }
  }
  platform::XmlPlatform xml;

  UsersTable users;
  if (settings.loginRequired) {
    std::vector<std::string> notices;
    const platform::Status loaded = users.load(settings.usersFilePath(), notices);
    if (!loaded) {
      printError(loaded.message() + "\n");
      print("Cannot open user authentication file\n");
      return 2;
    }
    for (const std::string& n : notices) print(n);
  }

  // Before this instance makes any file of its own: what a killed one
  // left, as its pid file tells.
  const LeftoverReport leftovers =
      removeLeftovers(platform::fsPath8(settings.pidFilePath()), platform::systemTempDirectory());
  if (leftovers.stillRunning)
    print(platform::format8("Warning: the nuvra_daemon of the pid file %s (process %d) still runs with this log "
                            "directory; its files are left alone\n",
                            settings.pidFilePath(), leftovers.deadPid));
  std::string leftoverLine;
  if (!leftovers.removed.empty())
    leftoverLine = platform::format8("Removed what the stopped nuvra_daemon of process %d left: %d files in %d folders",
                                     leftovers.deadPid, static_cast<long long>(leftovers.files),
                                     static_cast<long long>(leftovers.removed.size()));
  if (!leftoverLine.empty()) print(leftoverLine + "\n");
  for (const std::string& f : leftovers.failures) print("Cannot remove " + f + "\n");

  std::unique_ptr<CNuvraServer> adapter;
  if (settings.legacy) {
    auto tarv = std::make_unique<CNuvraTarvServer>(print);
    tarv->setSessionTempBytes(static_cast<std::uint64_t>(settings.sessionTempMegabytes) << 20);
    adapter = std::move(tarv);
  } else {
    auto xml = std::make_unique<CNuvraXMLServer>(print);
    xml->setSessionTempBytes(static_cast<std::uint64_t>(settings.sessionTempMegabytes) << 20);
    adapter = std::move(xml);
  }
  if (!adapter->start(settings.parameterFile, settings.sessionLog)) return 3;

  SessionServices services;
  services.config.legacy = settings.legacy;
  services.config.loginRequired = settings.loginRequired;
  services.config.apiVersion = adapter->getAPIVersion();
  services.config.corpusName = adapter->getName();
  if (settings.loginRequired) {
    services.config.downloadUrl = users.downloadUrl();
    services.config.attemptLimit = users.attemptLimit();
    services.users = &users;
  }
  services.adapter = adapter.get();
  SessionLogNumbers sessionLogs(settings.logPrefix());
  if (settings.sessionLog) services.sessionLogs = &sessionLogs;
  InterruptWatcher watcher;
  services.watcher = &watcher;
  if (settings.legacy) services.maxMessageBytes = kMaxLegacyMessageBytes;
  services.loginTimeout = std::chrono::seconds(settings.loginTimeoutSeconds);
  services.idleTimeout = std::chrono::seconds(settings.idleTimeoutSeconds);

  AccessLog accessLog(settings.accessLogPath());
  services.accessLog = &accessLog;
  LoginThrottle throttle;
  services.throttle = &throttle;
  Daemon daemon(services, accessLog, print);
  // Each connection takes a descriptor (a legacy one a few more for its
  // files); the rest are the server's.
  std::size_t maxConnections = static_cast<std::size_t>(settings.maxConnections);
  rlimit files{};
  const long descriptors = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                               ? static_cast<long>(files.rlim_cur)
                               : 0;
  if (descriptors > 0) {
    const std::size_t room = static_cast<std::size_t>(std::max(16L, (descriptors - 64) / (settings.legacy ? 4 : 2)));
    if (room < maxConnections) {
      print(platform::format8("Serving at most %zu connections at once: the process may open %d files\n", room,
                              static_cast<long long>(descriptors)));
      maxConnections = room;
    }
  }
  daemon.setMaxConnections(maxConnections);
  if (!daemon.listen(settings.port, false)) {
    if (daemon.listener().failedStep() == platform::TcpListener::Step::kCreate)
      print("Error opening socket\n");
    else
      print(platform::format8("Error binding socket [%d] on port %d: %s\n", daemon.listener().lastError(),
                              settings.port, std::system_category().message(daemon.listener().lastError())));
    return 2;
  }

  accessLog.write("Started server");
  if (!leftoverLine.empty()) accessLog.write(leftoverLine);
  const std::filesystem::path pidFile = platform::fsPath8(settings.pidFilePath());
  {
    platform::OutputFile pid;
    if (pid.open(pidFile, platform::OutputFile::Mode::kTruncate))
      (void)pid.write(platform::format8("%d\n", platform::processId())), (void)pid.close();
  }
  std::thread([&daemon] {
    platform::waitForStopSignal();
    daemon.stop();
  }).detach();

  // The port line is what a supervisor waits for: by then the pid file,
  // the access log's lines and the daemon's own threads are all there (a
  // test that read them on the line found them missing now and then).
  print(platform::format8("Started server (API %d)\n", adapter->getAPIVersion()));
  print(platform::format8("Listening on port %d\n", daemon.port()));
  const bool allEnded = daemon.run();

  (void)platform::removeFile(pidFile);
  accessLog.write("Stopped server");
  // A connection still inside the server after the wait would run on while
  // the server is torn down: leave without tearing anything down.
  if (!allEnded) std::_Exit(0);
  return 0;
}
