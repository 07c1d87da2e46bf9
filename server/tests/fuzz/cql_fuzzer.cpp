// server/tests/fuzz/cql_fuzzer.cpp
//
// libFuzzer target: arbitrary bytes (read as UTF-8) as a CQL query to the
// in-process server opened on the sample corpus (indexed by the real
// nuvra-indexer when the fuzzer starts): the parser, the compiler, the
// atoms' look-ups and every stream kind. A query may be refused with an
// error object or find nothing; nothing may crash, leak or hang. Seeds are
// the query shapes of the server's tests over the sample's words; the
// dictionary holds the language's element and attribute names.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/system.h"
#include "platform/text.h"
#include "server/include/nuvro.h"

namespace {

namespace fs = std::filesystem;
using namespace NUVRO_NAMESPACE;

fs::path g_dir;
std::string g_temp, g_parameters, g_program;
CNuvroInterface* g_server = nullptr;

void cleanUp() {
  delete g_server;
  g_server = nullptr;
  std::error_code ec;
  if (!g_dir.empty()) fs::remove_all(g_dir, ec);
}

class Quiet : public CNuvroIBootMonitor {
 public:
  void report(const char16_t*) override {}
} g_monitor;

bool open() {
  if (!platform::makeTempDirectory(platform::systemTempDirectory(), "cql-fuzz-", g_dir)) return false;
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
  return g_server != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::atexit(cleanUp);
  if (!open()) {
    std::fprintf(stderr, "cql_fuzzer: the sample corpus could not be indexed and opened\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  // Queries are short texts; longer inputs only slow the search down.
  if (size > 8192) return 0;
  const std::u16string query =
      platform::utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    std::unique_ptr<CNuvroISolution> solution(g_server->solve(query.c_str()));
    if (solution != nullptr && solution->getCount() <= 0) std::abort();  // a solution has hits
  } catch (CNuvroIError* e) {
    const int code = e->getCode();
    delete e;
    // Refusals of the query (2), memory (4), regexps (7); code 0 would be
    // damage in the index, which is whole here.
    if (code == 0) std::abort();
  }
  // Solutions are never removed by the server; the fuzzer would fill the
  // disk.
  std::error_code ec;
  for (const auto& file : fs::directory_iterator(g_temp, ec)) fs::remove(file.path(), ec);
  return 0;
}
