// nuvra_daemon/xml_server.h
//
// The object-API adapter: the corpus is opened in process through the
// server library, and every message goes to an XML-RPC stub server. Each
// connection has a stub server of its own, which tells the connection's
// session of every handle it hands out and asks it about every handle a
// request names: a connection may use only the handles it was given, and
// forgets them (its stub server is released) when it ends. Since no other
// connection can name them then, the record files its requests made are
// removed with it (those of a daemon that was killed stay). A server takes
// one request at a time, so the adapter keeps a pool of servers over the
// corpus (server_pool.h) and runs each request on an idle one: requests of
// different connections run at once, one connection's one after the other.
// A connection has a stub server on each server its requests ran on; its
// handles are its own whichever server made them, since every result lives
// in a record file that any server over the corpus reads. The running
// request's session decides whether it is interrupted.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "nuvra_daemon/server_adapter.h"
#include "nuvra_daemon/server_pool.h"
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

// One connection's stub servers and the handles it was given. Everything
// here is the connection's own: its requests come one at a time, and the
// stub servers call back only during them.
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
  // By the pool's number of the server; null until a request ran there.
  std::vector<nuvro::CNuvroIStubServer*> stubs_;
  std::size_t lastServer_ = 0;               // where its last request ran
  std::unordered_set<std::string> handles_;  // given by any of its stub servers
  std::vector<std::string> files_;           // the record files its requests made
};

// The servers over the corpus.
using XmlServers = ServerPool<nuvro::CNuvroInterface>;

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
  std::mutex folderMutex_;  // keepRecordFolder runs on the threads of all requests

  // One more server over the corpus, for the pool; null (its start-up
  // messages on the console) when it does not open.
  std::unique_ptr<nuvro::CNuvroInterface> openServer();

  ConsoleSink console_;
  MyBootLog bootLog_;
  CNuvraXMLInt interruptHandler_;
  // The start's, for the pool's later opens; set before the pool exists.
  std::string parameterFile_;
  std::string temp_;
  std::string program_;
  int apiVersion_ = 0;
  std::string name_;
  std::uint64_t sessionTempBytes_ = 0;  // set before start, then only read
  std::unique_ptr<XmlServers> pool_;  // made by a successful start
};

}  // namespace nuvra_daemon
