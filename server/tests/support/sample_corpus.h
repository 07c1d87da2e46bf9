// server/tests/support/sample_corpus.h
//
// The bundled sample corpus, copied to a scratch directory and indexed by
// the real nuvra-indexer once per test program, and servers opened over it
// through the library's factory, each with a temporary directory of its own.
#pragma once

#include <filesystem>
#include <string>

#include "server/include/nuvro.h"
#include "server/tests/test_support.h"

namespace server::testing {

class SampleCorpus {
 public:
  // Indexes the corpus on first use; a failure fails the calling test.
  static SampleCorpus& get();

  const std::filesystem::path& root() const { return root_; }
  std::string parameterFile() const { return (root_ / "corpus_parameters.xml").string(); }
  bool indexed() const { return indexed_; }

  // What getServer needs to open the corpus with the temporary directory
  // temp; the strings live in this object.
  struct Parameters {
    std::string parameterFile, tempPath, programPath;
    NUVRO_NAMESPACE::CNuvroIParameters record(NUVRO_NAMESPACE::CNuvroIBootMonitor* monitor) const {
      return {parameterFile.c_str(), monitor, nullptr, tempPath.c_str(), programPath.c_str()};
    }
  };
  Parameters parameters(const ScratchDir& temp) const {
    return {parameterFile(), temp.path().string(), std::string(MF_BINARY_DIR) + "/bin"};
  }

 private:
  SampleCorpus();
  ScratchDir dir_;
  std::filesystem::path root_;
  bool indexed_ = false;
};

}  // namespace server::testing
