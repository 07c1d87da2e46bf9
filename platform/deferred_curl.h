// platform/deferred_curl.h
//
// Programs linked against the static Xerces-C get libcurl only when Xerces
// first fetches a URL: deferred_curl.cpp defines the curl functions that
// Xerces' network accessor calls and loads Debian's libcurl-gnutls on the
// first call that needs it. Without the library every call fails as curl
// reports failure, and Xerces gives its own net-access error.
#pragma once

namespace platform {

// The library loaded on first use; the default is the one libxerces-c.so
// itself is linked against. Takes effect only before that first use.
void setDeferredCurlLibrary(const char* soname);

// True once libcurl has been loaded (and initialised) for a fetch.
bool deferredCurlLoaded();

}  // namespace platform
