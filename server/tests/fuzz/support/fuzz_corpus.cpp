// server/tests/fuzz/support/fuzz_corpus.cpp
#include "server/tests/fuzz/support/fuzz_corpus.h"

#include <cstdio>
#include <cstdlib>

#include "platform/system.h"

namespace fuzz {

namespace fs = std::filesystem;

bool IndexedSample::build(const char* prefix) {
  if (!platform::makeTempDirectory(platform::systemTempDirectory(), prefix, dir_)) return false;
  std::error_code ec;
  fs::copy(fs::path(MF_SOURCE_DIR) / "samples" / "demo", corpus(), fs::copy_options::recursive, ec);
  if (ec) return false;
  fs::create_directories(dir_ / "temp", ec);
  // Runs inside the corpus copy, so the relative corpus_parameters.xml and indexer.txt resolve
  // there; the quotes keep paths with spaces whole, and && turns a failed cd into a non-zero exit
  // code.
  const std::string command = "cd '" + corpus().string() + "' && '" + MF_BINARY_DIR +
                              "/bin/nuvra-indexer' -p corpus_parameters.xml > indexer.txt 2>&1";
  const platform::ProcessResult r = platform::runProcess({"/bin/sh", "-c", command});
  if (!r.started || r.exitCode != 0) return false;
  // Filled in only once the indexer has succeeded. record() hands out c_str() pointers into these
  // three strings, so they must stay unchanged while a record made from them is in use.
  parameters_ = (corpus() / "corpus_parameters.xml").string();
  temp_ = (dir_ / "temp").string();
  program_ = std::string(MF_BINARY_DIR) + "/bin";
  return true;
}

void IndexedSample::remove() {
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

void initialize(const char* name, bool (*setUp)(), void (*atExit)(), const char* failure) {
  std::atexit(atExit);
  if (!setUp()) {
    std::fprintf(stderr, "%s: %s\n", name, failure);
    std::abort();
  }
}

}  // namespace fuzz
