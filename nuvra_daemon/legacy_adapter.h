// nuvra_daemon/legacy_adapter.h
//
// The legacy adapter (-s): the corpus is opened through the legacy library,
// and each connection gets a legacy session of its own over the one opened
// server, so conversations never see each other's solutions or settings.
// A message is converted from UTF-8 to UTF-16, run as one command line in
// the connection's session, and its reply converted back. The library
// serves different sessions at the same time, so requests of different
// connections run side by side; one connection's requests come one after
// the other anyway.
#pragma once

#include <memory>
#include <string>

#include "nuvra_daemon/server_adapter.h"
#include "nuvra_daemon/xml_server.h"

namespace vostel {
class Server;
class Session;
}  // namespace vostel

namespace nuvra_daemon {

class CNuvraTarvServer final : public CNuvraServer {
 public:
  explicit CNuvraTarvServer(ConsoleSink console);
  ~CNuvraTarvServer() override;

  // Opens the corpus; on failure prints the library's start-up log (or
  // "Unknown error starting server\n" when there is none).
  bool start(const std::string& parameterFile, bool log) override;
  std::string request(AdapterSession& session, const std::string& message) override;
  void interrupt(AdapterSession& session) override;
  int getAPIVersion() override { return 0; }
  std::string getName() override { return std::string(); }
  std::unique_ptr<AdapterSession> openSession() override;
  // The most bytes of solution files one connection may keep (0: no
  // limit), for connections opened from now on.
  void setSessionTempBytes(std::uint64_t bytes) { sessionTempBytes_ = bytes; }

 private:
  ConsoleSink console_;
  std::unique_ptr<vostel::Server> server_;
  std::uint64_t sessionTempBytes_ = 0;
};

}  // namespace nuvra_daemon
