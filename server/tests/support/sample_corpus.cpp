// server/tests/support/sample_corpus.cpp
#include "server/tests/support/sample_corpus.h"

#include "platform/system.h"

namespace server::testing {

namespace fs = std::filesystem;

// Copies the demo sample into a scratch directory, runs the indexer there and records whether it
// exited with 0; get builds this once but checks the outcome on every call, so each test that asks
// after a failed run fails too.
SampleCorpus& SampleCorpus::get() {
  // Lives until the end of the program, when its directory is removed.
  static SampleCorpus corpus;
  EXPECT_TRUE(corpus.indexed_) << "the sample corpus could not be indexed";
  return corpus;
}

SampleCorpus::SampleCorpus() {
  root_ = dir_ / "corpus";
  std::error_code ec;
  fs::copy(fs::path(MF_SOURCE_DIR) / "samples" / "demo", root_, fs::copy_options::recursive, ec);
  // A failed copy leaves indexed_ false and the indexer is not run.
  if (ec) return;
  const std::string command = "cd '" + root_.string() + "' && '" + std::string(MF_BINARY_DIR) +
                              "/bin/nuvra-indexer' -p corpus_parameters.xml > indexer.txt 2>&1";
  platform::ProcessResult r = platform::runProcess({"/bin/sh", "-c", command});
  indexed_ = r.started && r.exitCode == 0;
}

}  // namespace server::testing
