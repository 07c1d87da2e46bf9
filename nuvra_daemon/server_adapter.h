// nuvra_daemon/server_adapter.h
//
// The daemon serves its corpus through one adapter, made and started at
// start-up and shared by every connection: CNuvraXMLServer passes each
// message to the object-API server's XML-RPC stub server, CNuvraTarvServer
// (-s) to the legacy library. Each connection opens its own
// AdapterSession, which carries what the connection owns inside the
// adapter (its legacy session, its object-API handles) and the connection's
// interrupt flag; closing it releases all of that.
//
// Threads: request() may be called from any number of connection threads
// at once; the adapter serialises whatever its server cannot run side by
// side. interrupt() may be called from any thread at any time.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace nuvra_daemon {

// One connection's state inside an adapter. Made by openSession(); its
// connection's thread deletes it when the connection ends.
class AdapterSession {
 public:
  virtual ~AdapterSession() = default;

  // Set by interrupt() while this session's request runs; the server polls
  // it through the adapter's interrupt handler.
  bool isInterrupted() const { return interrupted_.load(std::memory_order_relaxed); }
  void setInterrupted(bool on) { interrupted_.store(on, std::memory_order_relaxed); }

 private:
  std::atomic<bool> interrupted_{false};
};

// The session whose request the calling thread runs, set for the length of
// one request: the one place both adapters keep it. The servers' interrupt
// polls that matter come on the thread that runs the request (a helper
// thread of the object-API server finds no session there and goes on; the
// request's own thread stops the work at its next poll), so the calling
// thread's current session says whether to stop. Each thread has its own
// (thread_local): requests of different connections that run at once never
// see each other's.
class CurrentSession {
 public:
  explicit CurrentSession(const AdapterSession& session);
  ~CurrentSession();
  CurrentSession(const CurrentSession&) = delete;
  CurrentSession& operator=(const CurrentSession&) = delete;

  // Null when the calling thread runs no request.
  static const AdapterSession* get();
  // Whether the calling thread's request was asked to stop.
  static bool interrupted() {
    const AdapterSession* s = get();
    return s != nullptr && s->isInterrupted();
  }

 private:
  const AdapterSession* outer_;  // a request run inside another (none today)
};

class CNuvraServer {
 public:
  virtual ~CNuvraServer() = default;

  // Opens the corpus of the parameter file; log turns on the server's own
  // log where it has one. False after the reason was printed on the console.
  virtual bool start(const std::string& parameterFile, bool log) = 0;
  // One message (UTF-8, its NUL not included) of the session; the reply
  // (UTF-8, without a NUL) belongs to the caller. Never fails on its own:
  // errors are replies of the server (faults, or replies beginning "NO").
  virtual std::string request(AdapterSession& session, const std::string& message) = 0;
  // Asks the session's running request to stop; no effect when none runs.
  virtual void interrupt(AdapterSession& session) = 0;
  virtual int getAPIVersion() = 0;
  // The corpus name, UTF-8.
  virtual std::string getName() = 0;
  // A new session for one connection.
  virtual std::unique_ptr<AdapterSession> openSession() = 0;
};

}  // namespace nuvra_daemon
