// server/include/nuvro_host.h
//
// What an in-process host may tell the server library's server about
// itself, beside the object API of nuvro.h (whose interfaces and slots
// this leaves as they are). A proxy is not concerned.
#pragma once

#include "nuvro.h"

namespace NUVRO_NAMESPACE {

// Tells a server of this library, before its first query, that the host
// asks for the record file of every result it keeps (serialize on each
// solution, as `nuvra_query -t` and the PHP module do, and as a stub
// server does for its clients). Such a host gains nothing from a large
// result held in memory: it would only be written after the solve, when
// its handle is asked for. So from then on a result past the least memory
// budget (32 MiB) is written to its file as it is made, beside the solve;
// smaller ones are held until their handle is asked for, as always.
// Records, counts, handles and errors are the same either way; only where
// a full disk is met moves (a large result's solve throws code 0 "Cannot
// create db file" instead of its serialize). False, changing nothing, when
// the interface is not a server of this library. Never throws.
NUVRO_EXPORT bool keepResultFiles(CNuvroInterface* server);

// Tells this library, before its server opens, that the process opens one
// corpus, runs at most one query and exits (a command line with one
// query), and which query that is (null when it has none). The server
// that opens next may then begin the query's work while the corpus opens,
// and its occurrence files start with room for few inflated blocks, since
// nothing it keeps would be read again (the room grows when the query
// comes back to blocks). Answers are the same either way. A host that
// answers many queries (a daemon, the PHP module) never calls it: its
// servers keep the whole cache. Call it once, before getServer. Never
// throws.
NUVRO_EXPORT void announceOneQueryProcess(const char16_t* query);

}  // namespace NUVRO_NAMESPACE
