// nuvra_daemon/server_adapter.cpp
#include "nuvra_daemon/server_adapter.h"

namespace nuvra_daemon {

namespace {

thread_local const AdapterSession* current = nullptr;

}  // namespace

CurrentSession::CurrentSession(const AdapterSession& session) : outer_(current) { current = &session; }

// Puts back outer_, not null, so an enclosing request stays current; scopes must therefore end in
// reverse order, on their own thread.
CurrentSession::~CurrentSession() { current = outer_; }

const AdapterSession* CurrentSession::get() { return current; }

}  // namespace nuvra_daemon
