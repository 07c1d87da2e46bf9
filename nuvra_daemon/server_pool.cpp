// nuvra_daemon/server_pool.cpp
#include "nuvra_daemon/server_pool.h"

#include "platform/workers.h"

namespace nuvra_daemon {

// A worker count of 0 would still give 1; 12 gives 8.
std::size_t defaultServerLimit() { return std::clamp<std::size_t>(platform::workerCount(), 1, 8); }

}  // namespace nuvra_daemon
