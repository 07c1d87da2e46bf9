// nuvra_proxy/factories.cpp
//
// The exported factories of the proxy library.
#include "server/include/nuvro.h"

#include <memory>

#include "nuvra_proxy/proxy_server.h"
#include "nuvra_proxy/proxy_transports.h"

namespace NUVRO_NAMESPACE {

unsigned int CNuvroProxyImplementation::getAPIVersion() { return 1203; }

// Serves the in-process case: the transport is built around the stub server of the given server,
// and the proxy is handed the same stub as the third argument of open. The result is null when no
// stub server can be had or when building the proxy throws.
CNuvroInterface* CNuvroProxyImplementation::getLocalServer(CNuvroInterface* server) {
  try {
    // Only a server of the server library has a stub server; anything else
    // (another proxy, say) gives none.
    CNuvroIStubServer* stub = CNuvroImplementation::getStubServer(server);
    if (stub == nullptr) return nullptr;
    auto proxy = std::make_unique<proxy::CNuvroProxyServer>();
    // The in-process transport cannot fail to connect.
    proxy->open(std::make_unique<proxy::CNuvroLocalDefault>(*stub), nullptr, stub);
    return proxy.release();
  } catch (...) {
    // Exceptions end here and reach the caller as null; a proxy already built is destroyed by its
    // unique_ptr on the way out.
    return nullptr;
  }
}

CNuvroInterface* CNuvroProxyImplementation::getRemoteServer(const char* host, int port,
                                                            CNuvroIBootMonitor* monitor) {
  // The null user and password become empty strings in the overload below.
  return getRemoteServer(host, port, monitor, nullptr, nullptr);
}

CNuvroInterface* CNuvroProxyImplementation::getRemoteServer(const char* host, int port, CNuvroIBootMonitor* monitor,
                                                            const char* user, const char* password) {
  try {
    auto proxy = std::make_unique<proxy::CNuvroProxyServer>();
    // A std::string must not be built from a null pointer, so a null user, password or host is
    // replaced by an empty string.
    proxy::CNuvroSocketDefault::Login login{user != nullptr ? user : "", password != nullptr ? password : ""};
    if (!proxy->open(std::make_unique<proxy::CNuvroSocketDefault>(host != nullptr ? host : "", port, std::move(login)),
                     monitor))
      return nullptr;
    return proxy.release();
  } catch (...) {
    return nullptr;
  }
}

CNuvroInterface* CNuvroProxyImplementation::getCustomServer(CNuvroTransport* transport,
                                                            CNuvroIBootMonitor* monitor) {
  // Checked before anything is allocated, since open gets the pointer as it is.
  if (transport == nullptr) return nullptr;
  try {
    auto proxy = std::make_unique<proxy::CNuvroProxyServer>();
    // The transport is passed as a plain pointer, not in a unique_ptr as in the other factories,
    // and this function does not delete it when open fails.
    if (!proxy->open(transport, monitor)) return nullptr;
    return proxy.release();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace NUVRO_NAMESPACE
