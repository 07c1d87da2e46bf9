// indexer/tests/fuzz/text_fuzzer.cpp
//
// libFuzzer target: arbitrary bytes as the one text of a corpus, indexed
// in process by the whole pipeline (text reader, parser, content handler,
// structural indexer, dictionary, phase 2) under the sample corpus's header
// and its full index specification. A text may be skipped (exit 6) or have
// errors (exit 7); anything else but success, a crash, a leak or a hang is
// a finding. Seeds are the sample corpus's texts and the hand-made texts of
// the pipeline tests; the dictionary holds XML's markup.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "indexer/corpus.h"
#include "platform/system.h"
#include "platform/tests/support/fuzz_artifacts.h"
#include "platform/xml.h"

namespace {

namespace fs = std::filesystem;

fs::path g_dir;
std::string g_parameters;
platform::XmlPlatform* g_xml = nullptr;

void cleanUp() {
  std::error_code ec;
  if (!g_dir.empty()) fs::remove_all(g_dir, ec);
  delete g_xml;
  g_xml = nullptr;
}

void writeUtf16Lines(const fs::path& path, const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool setUp() {
  g_xml = new platform::XmlPlatform();
  if (!platform::makeTempDirectory(platform::systemTempDirectory(), "text-fuzz-", g_dir)) return false;
  std::error_code ec;
  fs::copy(fs::path(MF_SOURCE_DIR) / "samples" / "demo", g_dir / "corpus", fs::copy_options::recursive, ec);
  if (ec) return false;
  // One text; the sample's external entity stays beside it.
  writeUtf16Lines(g_dir / "corpus" / "etc" / "file_index.xml",
                  u"<file_index>\n<file>fuzz.xml</file>\n</file_index>\n");
  g_parameters = (g_dir / "corpus" / "corpus_parameters.xml").string();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::keepArtifactsInBuild(argc, argv, "text_fuzzer");
  std::atexit(cleanUp);
  if (!setUp()) {
    std::fprintf(stderr, "text_fuzzer: no scratch corpus\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size > 65536) return 0;
  std::ofstream(g_dir / "corpus" / "texts" / "fuzz.xml", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::ostringstream console;
  indexer::IndexerOptions options;
  indexer::CCorpus corpus(options, console);
  corpus.SetTextWorkers(0);
  if (!corpus.ReadParameters(g_parameters) || !corpus.ReadFileList()) std::abort();
  corpus.WriteIndexId();
  corpus.Index();
  const int code = corpus.GetExitCode();
  if (code != 0 && code != 6 && code != 7) {
    std::fprintf(stderr, "text_fuzzer: exit code %d\n%s\n", code, console.str().c_str());
    std::abort();
  }
  return 0;
}
