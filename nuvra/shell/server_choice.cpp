// nuvra/shell/server_choice.cpp
#include "nuvra/shell/server_choice.h"

#include "nuvra/connections/local_server.h"
#include "nuvra/connections/remote_server.h"

namespace shell {

// Fills in the three makers of a server choice; the local one captures its own copy of library, so
// it does not depend on the parameter after the return, and both lambdas ignore the entry.
ServerChoice LegacyServers(connections::LegacyLibrary library) {
  ServerChoice choice;
  choice.objectApi = ObjectApiServerMaker();
  choice.local = [library](const CServerEntry&, connections::ClientUi& ui) -> std::unique_ptr<CServer> {
    return std::make_unique<CLocalServer>(ui, library);
  };
  choice.remote = [](const CServerEntry&, connections::ClientUi& ui) -> std::unique_ptr<CServer> {
    return std::make_unique<CRemoteServer>(ui);
  };
  return choice;
}

}  // namespace shell
