// server/factories.cpp
//
// The exported factories of the server library.
#include "server/include/nuvro.h"

namespace NUVRO_NAMESPACE {

unsigned int CNuvroImplementation::getAPIVersion() { return 1203; }

}  // namespace NUVRO_NAMESPACE
