// server/tests/fuzz/stub_transport_fuzzer.cpp
//
// libFuzzer target: arbitrary bytes as an XML-RPC request to the stub
// server of a server opened on the sample corpus (indexed by the real
// nuvra-indexer when the fuzzer starts). The input goes to Transport as a
// C string, as the daemon hands it on; every reply must be a response or a
// fault, and nothing may crash, leak or hang. Seeds are valid calls of
// every kind of method; the dictionary holds the method names and the
// element names of the dialect.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/system.h"
#include "server/include/nuvro.h"

namespace {

namespace fs = std::filesystem;
using namespace NUVRO_NAMESPACE;

fs::path g_dir;
std::string g_temp, g_parameters, g_program;
CNuvroInterface* g_server = nullptr;
CNuvroIStubServer* g_stub = nullptr;

void cleanUp() {
  delete g_server;  // with its stub server
  g_server = nullptr;
  std::error_code ec;
  if (!g_dir.empty()) fs::remove_all(g_dir, ec);
}

class Quiet : public CNuvroIBootMonitor {
 public:
  void report(const char16_t*) override {}
} g_monitor;

bool open() {
  if (!platform::makeTempDirectory(platform::systemTempDirectory(), "stub-fuzz-", g_dir)) return false;
  std::error_code ec;
  fs::copy(fs::path(MF_SOURCE_DIR) / "samples" / "demo", g_dir / "corpus", fs::copy_options::recursive, ec);
  if (ec) return false;
  fs::create_directories(g_dir / "temp", ec);
  const std::string command = "cd '" + (g_dir / "corpus").string() + "' && '" + MF_BINARY_DIR +
                              "/bin/nuvra-indexer' -p corpus_parameters.xml > indexer.txt 2>&1";
  const platform::ProcessResult r = platform::runProcess({"/bin/sh", "-c", command});
  if (!r.started || r.exitCode != 0) return false;
  g_parameters = (g_dir / "corpus" / "corpus_parameters.xml").string();
  g_temp = (g_dir / "temp").string();
  g_program = std::string(MF_BINARY_DIR) + "/bin";
  const CNuvroIParameters p{g_parameters.c_str(), &g_monitor, nullptr, g_temp.c_str(), g_program.c_str()};
  g_server = CNuvroImplementation::getServer(&p);
  if (g_server == nullptr) return false;
  g_stub = CNuvroImplementation::getStubServer(g_server);
  return g_stub != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::atexit(cleanUp);
  if (!open()) {
    std::fprintf(stderr, "stub_transport_fuzzer: the sample corpus could not be indexed and opened\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  // A C string, as it comes off the wire: up to the first NUL.
  const std::string request(reinterpret_cast<const char*>(data), size);
  char* reply = g_stub->Transport(request.c_str());
  if (reply == nullptr || std::strncmp(reply, "<methodResponse>", 16) != 0) std::abort();
  std::free(reply);
  return 0;
}
