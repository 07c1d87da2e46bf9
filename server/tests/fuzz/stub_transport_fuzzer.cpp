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
#include <string>

#include "platform/tests/support/fuzz_artifacts.h"
#include "server/include/nuvro.h"
#include "server/tests/fuzz/support/fuzz_corpus.h"

namespace {

using namespace NUVRO_NAMESPACE;

fuzz::IndexedSample g_sample;
fuzz::QuietMonitor g_monitor;
CNuvroInterface* g_server = nullptr;
CNuvroIStubServer* g_stub = nullptr;

void cleanUp() {
  delete g_server;  // with its stub server
  g_server = nullptr;
  g_sample.remove();
}

bool open() {
  if (!g_sample.build("stub-fuzz-")) return false;
  const CNuvroIParameters p = g_sample.record(&g_monitor);
  g_server = CNuvroImplementation::getServer(&p);
  if (g_server == nullptr) return false;
  g_stub = CNuvroImplementation::getStubServer(g_server);
  return g_stub != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::keepArtifactsInBuild(argc, argv, "stub_transport_fuzzer");
  fuzz::initialize("stub_transport_fuzzer", open, cleanUp, "the sample corpus could not be indexed and opened");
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
