// nuvra/connections/vostel_library.cpp
#include "nuvra/connections/legacy_library.h"

#include "vostel/include/vostel.h"

namespace connections {

// Returns a LegacyLibrary whose two entry points are the global InitServer and XServer functions.
LegacyLibrary VostelLibrary() {
  LegacyLibrary library;
  library.InitServer = &::InitServer;
  library.XServer = &::XServer;
  return library;
}

}  // namespace connections
