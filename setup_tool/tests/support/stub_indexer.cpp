// setup_tool/tests/support/stub_indexer.cpp
//
// A stand-in for nuvra-indexer in the launch tests: writes its arguments
// after the program name, one a line, to the file named by
// KETTREL_STUB_RECORD, then exits with the code KETTREL_STUB_EXIT gives
// (0 when unset); "crash" ends it by SIGSEGV instead.
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (const char* record = std::getenv("KETTREL_STUB_RECORD")) {
    std::ofstream out(record, std::ios::binary);
    for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
  }
  const char* exit = std::getenv("KETTREL_STUB_EXIT");
  if (exit != nullptr && std::string(exit) == "crash") {
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
  }
  return exit != nullptr ? std::atoi(exit) : 0;
}
