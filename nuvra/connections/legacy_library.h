// nuvra/connections/legacy_library.h
//
// The legacy command-protocol library's two entry points as the in-process
// server calls them: InitServer opens a corpus (1 on success, 0 after the
// reason went to the start-up log file), XServer answers one command line
// with the library's reply, which stays valid until the next call. The
// library serves one corpus and one conversation per process and is never
// entered by two calls at once.
#pragma once

namespace connections {

struct LegacyLibrary {
  using AbortCallback = int (*)();
  int (*InitServer)(const char* parameterFile, AbortCallback abort, int logFlag, const char* tempDir,
                    const char* startupLog) = nullptr;
  void (*XServer)(const char16_t* request, const char16_t** reply) = nullptr;
};

// The library vostel linked into this program. Defined only in programs
// that link nuvra_connections_vostel.
LegacyLibrary VostelLibrary();

}  // namespace connections
