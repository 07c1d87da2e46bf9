// server/tests/fuzz/support/fuzz_corpus.h
//
// What the fuzzers over the sample corpus start with: the corpus copied to
// a scratch directory and indexed there by the real nuvra-indexer, the
// paths a server needs to open it, and the start-up that stops the fuzzer
// at once when any of it fails.
#pragma once

#include <filesystem>
#include <string>

#include "server/include/nuvro.h"

namespace fuzz {

class IndexedSample {
 public:
  // Copies the sample into a fresh scratch directory named after prefix,
  // with an empty temp/ beside it, and indexes it; false when any step
  // fails (what is made by then stays for remove()).
  bool build(const char* prefix);
  // The scratch directory and all in it; nothing when none was made.
  void remove();

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path corpus() const { return dir_ / "corpus"; }
  const std::string& parameters() const { return parameters_; }  // corpus_parameters.xml
  const std::string& temp() const { return temp_; }              // the server's temporary directory
  const std::string& program() const { return program_; }        // where nuvra-indexer lies

  // The record getServer opens the corpus with; its strings live here.
  NUVRO_NAMESPACE::CNuvroIParameters record(NUVRO_NAMESPACE::CNuvroIBootMonitor* monitor) const {
    return {parameters_.c_str(), monitor, nullptr, temp_.c_str(), program_.c_str()};
  }

 private:
  std::filesystem::path dir_;
  std::string parameters_, temp_, program_;
};

// Boot reports would only fill the fuzzer's log.
class QuietMonitor : public NUVRO_NAMESPACE::CNuvroIBootMonitor {
 public:
  void report(const char16_t*) override {}
};

// For LLVMFuzzerInitialize: registers atExit, then runs setUp; when that
// fails, prints "<name>: <failure>" and aborts.
void initialize(const char* name, bool (*setUp)(), void (*atExit)(), const char* failure);

}  // namespace fuzz
