// server/tests/fuzz/index_fuzzer.cpp
//
// libFuzzer target: damaged copies of a small index. The sample corpus is
// indexed by the real nuvra-indexer when the fuzzer starts; each input is
// a list of damages (which file, where, and how: a byte changed, a 32-bit
// value set, the file cut short) applied to a fresh copy of its index,
// which the server then opens and queries. Damage must end in a refusal at
// start-up or an error object (code 0) from a query, never in a crash, a
// leak, a hang or a read out of bounds. The seeds are a few damage lists
// of different lengths (the encoding is the fuzzer's own).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/tests/support/fuzz_artifacts.h"
#include "server/include/nuvro.h"
#include "server/include/nuvro_owned_error.h"
#include "server/tests/fuzz/support/fuzz_corpus.h"

namespace {

namespace fs = std::filesystem;
using namespace NUVRO_NAMESPACE;

fuzz::IndexedSample g_sample;
fuzz::QuietMonitor g_monitor;
std::vector<std::pair<std::string, std::string>> g_clean;  // index files and their bytes
std::set<std::size_t> g_dirty;  // files the last input damaged

void cleanUp() { g_sample.remove(); }

fs::path indexDir() { return g_sample.corpus() / "index"; }

void write(std::size_t i, const std::string& bytes) {
  std::ofstream(indexDir() / g_clean[i].first, std::ios::binary | std::ios::trunc) << bytes;
}

bool setUp() {
  if (!g_sample.build("index-fuzz-")) return false;
  for (const auto& e : fs::directory_iterator(indexDir())) {
    std::ifstream in(e.path(), std::ios::binary);
    g_clean.emplace_back(e.path().filename().string(),
                         std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  std::sort(g_clean.begin(), g_clean.end());
  return !g_clean.empty();
}

const char16_t* const kQueries[] = {
    u"<cql><phrase>the</phrase></cql>",
    u"<cql><phrase>the sea</phrase></cql>",
    u"<cql><pattern>.*</pattern></cql>",
    u"<cql><lemma>sea</lemma></cql>",
    u"<cql><lemma ls=\"lemma\">be</lemma></cql>",
    u"<cql><pos><word>_</word><poscode key=\"pos\">NOUN</poscode></pos></cql>",
    u"<cql><scope><phrase>the</phrase><element name=\"p\"/></scope></cql>",
    u"<cql><element name=\"div\"><attribute name=\"type\" pattern=\"yes\">.*</attribute></element></cql>",
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::keepArtifactsInBuild(argc, argv, "index_fuzzer");
  fuzz::initialize("index_fuzzer", setUp, cleanUp, "the sample corpus could not be indexed");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  for (std::size_t i : g_dirty) write(i, g_clean[i].second);
  g_dirty.clear();
  FuzzedDataProvider in(data, size);
  std::map<std::size_t, std::string> damaged;
  for (int n = 0; n < 16 && in.remaining_bytes() > 0; ++n) {
    const std::size_t file = in.ConsumeIntegralInRange<std::size_t>(0, g_clean.size() - 1);
    std::string& bytes = damaged.try_emplace(file, g_clean[file].second).first->second;
    if (bytes.empty()) continue;
    const std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 1);
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:  // one byte changed
        bytes[at] = static_cast<char>(bytes[at] ^ (in.ConsumeIntegral<unsigned char>() | 1));
        break;
      case 1: {  // a 32-bit field set
        const std::uint32_t v = in.ConsumeIntegral<std::uint32_t>();
        for (std::size_t k = 0; k < 4 && at + k < bytes.size(); ++k)
          bytes[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
        break;
      }
      case 2:  // cut short
        bytes.resize(at);
        break;
      default:  // a small count made larger or smaller
        bytes[at] = static_cast<char>(bytes[at] + (in.ConsumeBool() ? 1 : -1));
        break;
    }
  }
  for (const auto& [file, bytes] : damaged) {
    write(file, bytes);
    g_dirty.insert(file);
  }
  const CNuvroIParameters p = g_sample.record(&g_monitor);
  std::unique_ptr<CNuvroInterface> server(CNuvroImplementation::getServer(&p));
  if (server != nullptr) {
    (void)server->getWordCount();
    for (const char16_t* q : kQueries) {
      try {
        std::unique_ptr<CNuvroISolution> solution(server->solve(q));
        if (solution == nullptr) continue;
        (void)solution->getCorpusTextCount();
        // The hit's context comes from the text entities and the texts.
        std::unique_ptr<CNuvroIHit> hit(solution->getHit(0));
        if (hit != nullptr) {
          (void)hit->getText(8, 200);
          (void)hit->getUnit();
        }
      } catch (CNuvroIError* thrown) {
        const OwnedError e(thrown);
      }
    }
  }
  std::error_code ec;
  for (const auto& file : fs::directory_iterator(g_sample.temp(), ec)) fs::remove(file.path(), ec);
  return 0;
}
