// server/factories.cpp
//
// The exported factories of the server library.
#include "server/include/nuvro.h"
#include "server/include/nuvro_host.h"

#include <memory>
#include <mutex>
#include <vector>

#include "server/nuvro_error.h"
#include "server/nuvro_server.h"
#include "server/stub/stub_server.h"

namespace NUVRO_NAMESPACE {

unsigned int CNuvroImplementation::getAPIVersion() { return 1203; }

CNuvroInterface* CNuvroImplementation::getServer(const CNuvroIParameters* parameters) {
  if (parameters == nullptr) return nullptr;
  std::unique_ptr<server::CNuvroServer> s(server::CNuvroServer::getServer());
  if (!s->Init(*parameters)) return nullptr;
  return s.release();
}

CNuvroIStubServer* CNuvroImplementation::getStubServer() {
  // The never-opened servers of these stub servers live as long as the
  // process, as the stub servers do.
  static std::mutex mutex;
  static std::vector<std::unique_ptr<server::CNuvroServer>> unopened;
  try {
    std::unique_ptr<server::CNuvroServer> s(server::CNuvroServer::getServer());
    CNuvroIStubServer* stub = s->AddStubServer(nullptr);
    std::lock_guard<std::mutex> lock(mutex);
    unopened.push_back(std::move(s));
    return stub;
  } catch (...) {
    return nullptr;
  }
}

CNuvroIStubServer* CNuvroImplementation::getStubServer(CNuvroInterface* server) {
  return getStubServer(server, nullptr);
}

CNuvroIStubServer* CNuvroImplementation::getStubServer(CNuvroInterface* server,
                                                       CNuvroIStubSession* session) {
  // The stub server reaches into the server's grammar, store and tables:
  // any other implementation of the interface (a proxy) gets none.
  auto* local = dynamic_cast<server::CNuvroServer*>(server);
  if (local == nullptr) return nullptr;
  try {
    return local->AddStubServer(session);
  } catch (...) {
    return nullptr;
  }
}

bool keepResultFiles(CNuvroInterface* server) {
  auto* local = dynamic_cast<server::CNuvroServer*>(server);
  if (local == nullptr) return false;
  local->tempStore().EveryFileAsked();
  return true;
}

void CNuvroImplementation::releaseStubServer(CNuvroIStubServer* stub) {
  auto* local = dynamic_cast<server::stub::CNuvroStubServer*>(stub);
  if (local != nullptr) local->server().ReleaseStubServer(local);
}

}  // namespace NUVRO_NAMESPACE
