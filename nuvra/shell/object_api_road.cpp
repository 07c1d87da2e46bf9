// nuvra/shell/object_api_road.cpp
//
// The object-API road of corpus sessions: the client's object-API adapter,
// in process or through the proxy as the entry says.
#include "nuvra/connections/new_server.h"
#include "nuvra/shell/server_choice.h"

namespace shell {

ServerChoice::Maker ObjectApiServerMaker() { return &MakeNewServer; }

}  // namespace shell
