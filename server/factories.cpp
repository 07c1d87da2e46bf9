// server/factories.cpp
//
// The exported factories of the server library.
#include "server/include/nuvro.h"

#include <memory>

#include "server/nuvro_error.h"
#include "server/nuvro_server.h"

namespace NUVRO_NAMESPACE {

unsigned int CNuvroImplementation::getAPIVersion() { return 1203; }

CNuvroInterface* CNuvroImplementation::getServer(const CNuvroIParameters* parameters) {
  if (parameters == nullptr) return nullptr;
  std::unique_ptr<server::CNuvroServer> s(server::CNuvroServer::getServer());
  if (!s->Init(*parameters)) return nullptr;
  return s.release();
}

// The XML-RPC dispatcher is not part of this build; hosts that link
// against it get a clear error instead of an unresolved symbol.
CNuvroIStubServer* CNuvroImplementation::getStubServer() {
  server::throwNuvroError(CNuvroIError::general, u"getStubServer is not available in this build");
}

CNuvroIStubServer* CNuvroImplementation::getStubServer(CNuvroInterface*) {
  server::throwNuvroError(CNuvroIError::general, u"getStubServer is not available in this build");
}

}  // namespace NUVRO_NAMESPACE
