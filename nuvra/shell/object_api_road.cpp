// nuvra/shell/object_api_road.cpp
//
// The object-API road of corpus sessions. The client's object-API adapter
// is not part of this build yet, so sessions of object-API corpora report
// that they cannot connect; linking the adapter means returning its maker
// here.
#include "nuvra/shell/server_choice.h"

namespace shell {

ServerChoice::Maker ObjectApiServerMaker() { return {}; }

}  // namespace shell
