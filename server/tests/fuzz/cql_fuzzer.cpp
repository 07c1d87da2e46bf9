// server/tests/fuzz/cql_fuzzer.cpp
//
// libFuzzer target: arbitrary bytes (read as UTF-8) as a CQL query to the
// in-process server opened on the sample corpus (indexed by the real
// nuvra-indexer when the fuzzer starts): the parser, the compiler, the
// atoms' look-ups and every stream kind. A query may be refused with an
// error object or find nothing; nothing may crash, leak or hang. Seeds are
// the query shapes of the server's tests over the sample's words; the
// dictionary holds the language's element and attribute names.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/tests/support/fuzz_artifacts.h"
#include "platform/text.h"
#include "server/include/nuvro.h"
#include "server/include/nuvro_owned_error.h"
#include "server/tests/fuzz/support/fuzz_corpus.h"

namespace {

namespace fs = std::filesystem;
using namespace NUVRO_NAMESPACE;

fuzz::IndexedSample g_sample;
fuzz::QuietMonitor g_monitor;
CNuvroInterface* g_server = nullptr;

void cleanUp() {
  delete g_server;
  g_server = nullptr;
  g_sample.remove();
}

bool open() {
  if (!g_sample.build("cql-fuzz-")) return false;
  const CNuvroIParameters p = g_sample.record(&g_monitor);
  g_server = CNuvroImplementation::getServer(&p);
  return g_server != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::keepArtifactsInBuild(argc, argv, "cql_fuzzer");
  fuzz::initialize("cql_fuzzer", open, cleanUp, "the sample corpus could not be indexed and opened");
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
  } catch (CNuvroIError* thrown) {
    const OwnedError e(thrown);
    const int code = e->getCode();
    // Refusals of the query (2), memory (4), regexps (7); code 0 would be
    // damage in the index, which is whole here.
    if (code == 0) std::abort();
  }
  // Solutions are never removed by the server; the fuzzer would fill the
  // disk.
  std::error_code ec;
  for (const auto& file : fs::directory_iterator(g_sample.temp(), ec)) fs::remove(file.path(), ec);
  return 0;
}
