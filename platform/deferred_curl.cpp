// platform/deferred_curl.cpp
//
// The curl entry points that Xerces-C's CurlNetAccessor and
// CurlURLInputStream call (nm -u on libxerces-c.a's objects), defined here
// for programs linked against the static Xerces. Each forwards to
// libcurl-gnutls.so.4, opened with dlopen on the first call that needs curl
// to do something. curl_global_init, which Xerces calls from Initialize in
// every process, only records its flags until then; the load replays it.
// Nothing of curl or Xerces is rewritten: this only moves the loading of
// some thirty libraries from every start to the first fetch.
#include "platform/deferred_curl.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

// Hidden: the definitions serve this program's copy of Xerces only. Were
// they exported, the loaded libcurl's own calls between its functions
// could bind to them instead of to itself. (The system headers curl.h
// includes come first, above, so that only curl's own names are hidden.)
#pragma GCC visibility push(hidden)
// curl.h declares the two variadic entry points with an enumeration before
// the "...", and va_start on a parameter whose type undergoes promotion is
// undefined behaviour. Its declarations are renamed out of the way; the
// definitions below take an int there, which is how a caller passes the
// enumeration (the same register, the same value).
#define curl_easy_setopt mf_curl_h_easy_setopt
#define curl_easy_getinfo mf_curl_h_easy_getinfo
#include <curl/curl.h>
#undef curl_easy_setopt
#undef curl_easy_getinfo

namespace {

struct Curl {
  CURLcode (*global_init)(long);
  void (*global_cleanup)();
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  CURLM* (*multi_init)();
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_perform)(CURLM*, int*);
  CURLMcode (*multi_cleanup)(CURLM*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  CURLMcode (*multi_fdset)(CURLM*, fd_set*, fd_set*, fd_set*, int*);
  CURLMcode (*multi_timeout)(CURLM*, long*);
};

std::string g_soname = "libcurl-gnutls.so.4";
std::once_flag g_loadOnce;
// Guards the recorded global_init calls against a concurrent load.
std::mutex g_globalMutex;
long g_flags = 0;
int g_pendingInits = 0;
Curl g_curl{};
std::atomic<bool> g_loaded{false};

template <typename F>
bool bind(void* lib, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(lib, name));
  return slot != nullptr;
}

void load() {
  void* lib = dlopen(g_soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return;
  Curl c{};
  const bool all =
      bind(lib, "curl_global_init", c.global_init) && bind(lib, "curl_global_cleanup", c.global_cleanup) &&
      bind(lib, "curl_easy_init", c.easy_init) && bind(lib, "curl_easy_setopt", c.easy_setopt) &&
      bind(lib, "curl_easy_cleanup", c.easy_cleanup) && bind(lib, "curl_easy_getinfo", c.easy_getinfo) &&
      bind(lib, "curl_slist_append", c.slist_append) && bind(lib, "curl_slist_free_all", c.slist_free_all) &&
      bind(lib, "curl_multi_init", c.multi_init) &&
      bind(lib, "curl_multi_add_handle", c.multi_add_handle) &&
      bind(lib, "curl_multi_remove_handle", c.multi_remove_handle) &&
      bind(lib, "curl_multi_perform", c.multi_perform) && bind(lib, "curl_multi_cleanup", c.multi_cleanup) &&
      bind(lib, "curl_multi_info_read", c.multi_info_read) &&
      bind(lib, "curl_multi_fdset", c.multi_fdset) && bind(lib, "curl_multi_timeout", c.multi_timeout);
  if (!all) {
    dlclose(lib);
    return;
  }
  std::lock_guard<std::mutex> lock(g_globalMutex);
  // Each init Xerces made is made now, so its cleanups balance them.
  for (int i = 0; i < g_pendingInits; ++i) {
    if (c.global_init(g_flags) != CURLE_OK) {
      for (int j = 0; j < i; ++j) c.global_cleanup();
      // The library stays mapped (curl may have started threads); it is
      // simply never called again.
      return;
    }
  }
  g_curl = c;
  g_loaded.store(true, std::memory_order_release);
}

// Without the library, the handles are these stand-ins: each transfer added
// to a multi handle ends at once with CURLE_FAILED_INIT, which is how curl
// reports a transfer that failed, so Xerces raises its own net-access error
// instead of reading an empty document.
struct FailedEasy {};
struct FailedMulti {
  std::vector<CURL*> unreported;
  CURLMsg message{};
};

bool loaded() { return g_loaded.load(std::memory_order_acquire); }

// Loads the library on the first call; false if it cannot be had. Calls
// that only release a handle use loaded() instead: a handle exists only
// after a first call has settled which kind it is.
bool ready() {
  std::call_once(g_loadOnce, load);
  return loaded();
}

}  // namespace

namespace platform {

void setDeferredCurlLibrary(const char* soname) {
  if (!loaded()) g_soname = soname;
}

bool deferredCurlLoaded() { return loaded(); }

}  // namespace platform

extern "C" {

CURLcode curl_global_init(long flags) {
  std::lock_guard<std::mutex> lock(g_globalMutex);
  if (loaded()) return g_curl.global_init(flags);
  g_flags |= flags;
  ++g_pendingInits;
  return CURLE_OK;
}

void curl_global_cleanup() {
  std::lock_guard<std::mutex> lock(g_globalMutex);
  if (loaded()) {
    g_curl.global_cleanup();
  } else if (g_pendingInits > 0) {
    --g_pendingInits;
  }
}

CURL* curl_easy_init() { return ready() ? g_curl.easy_init() : reinterpret_cast<CURL*>(new FailedEasy); }

// curl reads the one argument after the option by the option's type range,
// and so does this.
CURLcode curl_easy_setopt(CURL* curl, int optionNumber, ...) {
  if (!ready()) return CURLE_FAILED_INIT;
  const auto option = static_cast<CURLoption>(optionNumber);
  va_list args;
  va_start(args, optionNumber);
  CURLcode result;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    result = g_curl.easy_setopt(curl, option, va_arg(args, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    result = g_curl.easy_setopt(curl, option, va_arg(args, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    using Function = void (*)();
    result = g_curl.easy_setopt(curl, option, va_arg(args, Function));
  } else if (option < CURLOPTTYPE_BLOB) {
    result = g_curl.easy_setopt(curl, option, va_arg(args, curl_off_t));
  } else {
    result = g_curl.easy_setopt(curl, option, va_arg(args, void*));
  }
  va_end(args);
  return result;
}

void curl_easy_cleanup(CURL* curl) {
  if (loaded())
    g_curl.easy_cleanup(curl);
  else
    delete reinterpret_cast<FailedEasy*>(curl);
}

// Every CURLINFO takes a pointer to where the answer goes.
CURLcode curl_easy_getinfo(CURL* curl, int infoNumber, ...) {
  if (!ready()) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, infoNumber);
  void* out = va_arg(args, void*);
  va_end(args);
  return g_curl.easy_getinfo(curl, static_cast<CURLINFO>(infoNumber), out);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  return ready() ? g_curl.slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  if (loaded()) g_curl.slist_free_all(list);
}

CURLM* curl_multi_init() { return ready() ? g_curl.multi_init() : reinterpret_cast<CURLM*>(new FailedMulti); }

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
  if (ready()) return g_curl.multi_add_handle(multi, easy);
  if (multi == nullptr || easy == nullptr) return CURLM_BAD_HANDLE;
  reinterpret_cast<FailedMulti*>(multi)->unreported.push_back(easy);
  return CURLM_OK;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
  if (loaded()) return g_curl.multi_remove_handle(multi, easy);
  if (multi == nullptr) return CURLM_BAD_HANDLE;
  std::erase(reinterpret_cast<FailedMulti*>(multi)->unreported, easy);
  return CURLM_OK;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  if (ready()) return g_curl.multi_perform(multi, running);
  if (running != nullptr) *running = 0;
  return multi == nullptr ? CURLM_BAD_HANDLE : CURLM_OK;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  if (loaded()) return g_curl.multi_cleanup(multi);
  delete reinterpret_cast<FailedMulti*>(multi);
  return CURLM_OK;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) {
  if (ready()) return g_curl.multi_info_read(multi, queued);
  if (queued != nullptr) *queued = 0;
  auto* m = reinterpret_cast<FailedMulti*>(multi);
  if (m == nullptr || m->unreported.empty()) return nullptr;
  m->message = CURLMsg{};
  m->message.msg = CURLMSG_DONE;
  m->message.easy_handle = m->unreported.front();
  m->message.data.result = CURLE_FAILED_INIT;
  m->unreported.erase(m->unreported.begin());
  if (queued != nullptr) *queued = static_cast<int>(m->unreported.size());
  return &m->message;
}

CURLMcode curl_multi_fdset(CURLM* multi, fd_set* read, fd_set* write, fd_set* except, int* maxFd) {
  if (ready()) return g_curl.multi_fdset(multi, read, write, except, maxFd);
  if (maxFd != nullptr) *maxFd = -1;
  return multi == nullptr ? CURLM_BAD_HANDLE : CURLM_OK;
}

CURLMcode curl_multi_timeout(CURLM* multi, long* milliseconds) {
  if (ready()) return g_curl.multi_timeout(multi, milliseconds);
  if (milliseconds != nullptr) *milliseconds = -1;
  return multi == nullptr ? CURLM_BAD_HANDLE : CURLM_OK;
}

}  // extern "C"

#pragma GCC visibility pop
