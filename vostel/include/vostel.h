// vostel/include/vostel.h
//
// The legacy command-protocol server library: its only two exports.
//
// InitServer opens the corpus of a parameter file once. abort is called
// during long work and returns non-zero to stop it (null: never stop);
// logFlag non-zero writes the server log syslog.txt in tempDir even when
// the corpus parameters do not ask for it; tempDir must exist, and the
// library keeps its files in a private directory inside it; startupLog
// names a file that receives the reason when start-up fails, for the host
// to show. Returns 1 when the corpus is open, 0 on failure.
//
// XServer runs one command line (a NUL-terminated UTF-16 string) and
// stores through reply the address of the library's reply, a
// NUL-terminated UTF-16 line beginning "OK" or "NO". The reply stays
// valid, in the same buffer, until the next XServer call; the caller
// copies it and never frees it. Commands other than LOGOUT, LOG and INFO
// answer "NO LOGIN" until InitServer has returned 1 and after LOGOUT.
//
// Neither function is re-entrant: hosts serialise every call.
#pragma once

#if defined(__GNUC__)
#define VOSTEL_EXPORT __attribute__((visibility("default")))
#else
#define VOSTEL_EXPORT
#endif

extern "C" {

VOSTEL_EXPORT int InitServer(const char* parameterFile, int (*abort)(), int logFlag,
                             const char* tempDir, const char* startupLog);

VOSTEL_EXPORT void XServer(const char16_t* request, const char16_t** reply);

}  // extern "C"
