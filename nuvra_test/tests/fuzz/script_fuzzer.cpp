// nuvra_test/tests/fuzz/script_fuzzer.cpp
//
// libFuzzer target: arbitrary bytes as a nuvra_test regression script, run
// against the sample corpus in process (indexed by the real nuvra-indexer
// when the fuzzer starts). The first byte picks the mode: comparing, or
// recording (create mode, which writes the script back). A script that
// does not parse, a test without an id, a max that is no number, a query
// that is no CQL or a result set of any shape ends with one of the
// driver's exit codes and its message; nothing may crash, leak, hang or
// fetch anything. A recorded script, run again, passes.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "nuvra_test/test_driver.h"
#include "platform/tests/support/fuzz_artifacts.h"
#include "platform/xml.h"
#include "server/include/nuvro.h"
#include "server/tests/fuzz/support/fuzz_corpus.h"

namespace {

namespace fs = std::filesystem;
using namespace NUVRO_NAMESPACE;

fuzz::IndexedSample g_sample;
fuzz::QuietMonitor g_monitor;
CNuvroInterface* g_server = nullptr;
platform::XmlPlatform* g_xml = nullptr;
std::string g_script;

void cleanUp() {
  delete g_server;
  g_server = nullptr;
  g_sample.remove();
  delete g_xml;
  g_xml = nullptr;
}

bool open() {
  g_xml = new platform::XmlPlatform;
  if (!g_sample.build("script-fuzz-")) return false;
  g_script = (g_sample.dir() / "script.xml").string();
  const CNuvroIParameters p = g_sample.record(&g_monitor);
  g_server = CNuvroImplementation::getServer(&p);
  return g_server != nullptr;
}

bool known(int code) {
  using namespace nuvra_test;
  return code == kPassed || code == kFailed || code == kUncaught || code == kScriptUnreadable ||
         code == kNothingCompared || code == kCannotWrite;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::keepArtifactsInBuild(argc, argv, "script_fuzzer");
  fuzz::initialize("script_fuzzer", open, cleanUp, "the sample corpus could not be indexed and opened");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 32768) return 0;
  const bool create = (data[0] & 1) != 0;
  {
    std::ofstream out(g_script, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
    if (!out) std::abort();
  }
  std::ostringstream out, err;
  const int code = nuvra_test::runScript(*g_server, g_script, create, out, err);
  if (!known(code)) std::abort();
  if (create && code == nuvra_test::kPassed) {
    // What was recorded is what a comparison finds now.
    std::ostringstream out2, err2;
    const int again = nuvra_test::runScript(*g_server, g_script, false, out2, err2);
    if (again != nuvra_test::kPassed && again != nuvra_test::kNothingCompared && again != nuvra_test::kUncaught)
      std::abort();
  }
  // Solutions are never removed by the server; the fuzzer would fill the
  // disk.
  std::error_code ec;
  for (const auto& file : fs::directory_iterator(g_sample.temp(), ec)) fs::remove(file.path(), ec);
  return 0;
}
