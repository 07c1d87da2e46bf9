// server/stub/stub_server.h
//
// CNuvroStubServer makes one in-process server remotely usable: its one
// operation takes an XML-RPC methodCall, finds the method among the 93 of
// the method table, rebuilds the object the call addresses from the handles
// and numbers among its parameters, calls the object-API operation and
// returns the methodResponse or fault. Every call carries all the state it
// needs; the one object kept between calls is the solution that the last
// getHit or getText named, with its record file open, and the hit last read
// from it, used again only while the file is unchanged. Requests come from the network, so
// nothing in them is trusted: a malformed request, a handle that names
// nothing, a number out of range all end in a fault or the reply "null".
//
// Threads: one stub server serves one caller at a time (its parser and its
// paging are its own). Stub servers over one server may be called from
// several threads at once: each request takes the server's call lock
// (CNuvroServer::callLock) once its message is parsed, so they take turns
// inside the server.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "server/include/nuvro.h"
#include "server/temp_store.h"
#include "xmlrpc/message_parser.h"
#include "xmlrpc/xmlrpc_reader.h"

namespace server {
class CNuvroServer;
}

namespace server::stub {

class CNuvroStubServer final : public NUVRO_NAMESPACE::CNuvroIStubServer {
 public:
  // Over a server, which must outlive this object; the session (may be
  // null) hears of every handle.
  CNuvroStubServer(CNuvroServer& server, NUVRO_NAMESPACE::CNuvroIStubSession* session);
  ~CNuvroStubServer();

  // One request (NUL-terminated UTF-8) in, one reply out, allocated with
  // malloc; the caller frees it. Never throws; null only when no memory is
  // left for the reply.
  char* Transport(const char* request) override;

  // The reply text of one request (UTF-8 in, UTF-16 out), for tests and
  // the fuzzer: the same as Transport without the allocations at its edge.
  std::u16string Reply(std::string_view request);

  CNuvroServer& server() { return server_; }

 private:
  class Call;
  struct Paging;

  CNuvroServer& server_;
  NUVRO_NAMESPACE::CNuvroIStubSession* session_;
  xmlrpc::MessageParser parser_{true};
  // The session's budget of record bytes (null: none).
  std::shared_ptr<server::TempBudget> budget_;
  // The solution that Solution_getHit and Hit_getText named last and the
  // hit read from it: each concordance line is those two calls on one hit.
  std::unique_ptr<Paging> paging_;
};

}  // namespace server::stub
