// server/prefix_mappings.h
//
// The namespace prefixes in force at a corpus position, from the index's
// prefix-mapping entries (a start of mapping carries the URI, an end of
// mapping closes the innermost open one of that prefix).
// Not thread-safe, like the server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server {

class CNuvroServer;

// The URI bound to prefix at position (inside text t); nothing when no
// mapping of it is open there.
std::optional<std::u16string> prefixUri(CNuvroServer& server, int text, std::int64_t position,
                                        std::u16string_view prefix);

}  // namespace server
