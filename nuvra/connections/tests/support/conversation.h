// nuvra/connections/tests/support/conversation.h
//
// One scripted conversation of the client with the sample corpus through
// any CServer (solve, hits, look-ups, forms, collocation, thinning,
// subcorpora, class counts, header lines), as a transcript of one line per
// result, so that two roads to the same corpus can be compared.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "nuvra/connections/server.h"

namespace connections::testing {

// The transcript; query names are the server's own and are not shown.
// scratch receives the header lines of servers that keep a copy.
std::vector<std::string> Converse(CServer& server, const std::filesystem::path& scratch);

}  // namespace connections::testing
