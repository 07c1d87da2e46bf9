// nuvra/shell/server_choice.h
//
// How a corpus session makes the server object of a corpus description
// file's entry: the object API when the entry's protocol is not the
// legacy one, else the legacy library in process for a local entry or a
// legacy server over TCP. A program chooses what it links: the legacy
// library in process comes from LegacyServers (with the library's entry
// points), the object-API road from ObjectApiServerMaker.
#pragma once

#include <functional>
#include <memory>

#include "nuvra/connections/legacy_library.h"

class CServer;
class CServerEntry;

namespace connections {
class ClientUi;
}

namespace shell {

struct ServerChoice {
  // A new server object for the entry (not connected yet), or null when
  // this build cannot make one.
  using Maker = std::function<std::unique_ptr<CServer>(const CServerEntry& entry, connections::ClientUi& ui)>;
  Maker objectApi;
  Maker local;
  Maker remote;
};

// The object-API server object of this build: empty until the client's
// object-API adapter is linked in.
ServerChoice::Maker ObjectApiServerMaker();

// The legacy library in process through these entry points, CRemoteServer
// for remote legacy entries, and ObjectApiServerMaker for the rest.
ServerChoice LegacyServers(connections::LegacyLibrary library);

}  // namespace shell
