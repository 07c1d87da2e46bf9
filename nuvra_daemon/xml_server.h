// nuvra_daemon/xml_server.h
//
// The object-API adapter: the corpus is opened in process through the
// server library, and every message goes to an XML-RPC stub server. Each
// connection has a stub server of its own, which tells the connection's
// session of every handle it hands out and asks it about every handle a
// request names: a connection may use only the handles it was given, and
// forgets them (its stub server is released) when it ends. Since no other
// connection can name them then, the record files its requests made are
// removed with it (those of a daemon that was killed stay). The stub
// servers and the server beneath them take one call at a time, so requests
// are served one after the other, all on one thread of the adapter's
// (serial_executor.h). The running request's session decides whether it
// is interrupted.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "nuvra_daemon/serial_executor.h"
#include "nuvra_daemon/server_adapter.h"
#include "server/include/nuvro.h"

namespace nuvra_daemon {

// Lines for the daemon's console.
using ConsoleSink = std::function<void(const std::string& text)>;

// Prints the server's start-up messages on the console as they come
// (UTF-8, no line end added).
class MyBootLog final : public nuvro::CNuvroIBootMonitor {
 public:
  explicit MyBootLog(ConsoleSink console) : console_(std::move(console)) {}
  void report(const char16_t* message) override;

 private:
  ConsoleSink console_;
};

// The server's interrupt handler: true while the session whose request
// runs on the calling thread was asked to stop.
class CNuvraXMLInt final : public nuvro::CNuvroIInterruptHandler {
 public:
  // The calling thread's CurrentSession decides.
  bool isInterrupted() override;
};

class CNuvraXMLServer;

// One connection's stub server and the handles it was given.
class XmlSession final : public AdapterSession, public nuvro::CNuvroIStubSession {
 public:
  explicit XmlSession(CNuvraXMLServer& adapter);
  ~XmlSession() override;

  bool admit(const char* handle) override;
  void issued(const char* handle) override;
  void created(const char* fileName) override;
  std::uint64_t tempBytesBudget() override;

 private:
  friend class CNuvraXMLServer;
  CNuvraXMLServer& adapter_;
  nuvro::CNuvroIStubServer* stub_ = nullptr;  // made on the first request
  // The connection's own: its requests come one at a time, and its stub
  // server calls back only during them.
  std::unordered_set<std::string> handles_;
  std::vector<std::string> files_;  // the record files its requests made
};

class CNuvraXMLServer final : public CNuvraServer {
 public:
  explicit CNuvraXMLServer(ConsoleSink console);
  ~CNuvraXMLServer() override;

  bool start(const std::string& parameterFile, bool log) override;
  std::string request(AdapterSession& session, const std::string& message) override;
  void interrupt(AdapterSession& session) override;
  // The most bytes of record files one connection may make (0: no
  // limit), for connections opened from now on.
  void setSessionTempBytes(std::uint64_t bytes) { sessionTempBytes_ = bytes; }
  // Where the record files go (after start).
  const std::filesystem::path& recordFolder() const { return folder_.path; }
  int getAPIVersion() override { return apiVersion_; }
  std::string getName() override { return name_; }
  std::unique_ptr<AdapterSession> openSession() override;

 private:
  friend class XmlSession;
  void keepRecordFolder();

  // The folder of the record files, a folder of this instance's own in
  // the temporary directory (see leftovers.h): removed when the adapter
  // goes, after the server, and by the next daemon if this one is killed.
  struct PrivateFolder {
    std::filesystem::path path;
    ~PrivateFolder();
  };
  PrivateFolder folder_;
  ConsoleSink console_;
  MyBootLog bootLog_;
  CNuvraXMLInt interruptHandler_;
  std::unique_ptr<nuvro::CNuvroInterface> server_;
  int apiVersion_ = 0;
  std::string name_;
  std::uint64_t sessionTempBytes_ = 0;
  // Every call into the server (requests, making and releasing stub
  // servers) runs on this one thread, one after the other. Declared last:
  // it ends before the server goes.
  SerialExecutor executor_;
};

}  // namespace nuvra_daemon
