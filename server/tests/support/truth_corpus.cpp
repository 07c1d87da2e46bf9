// server/tests/support/truth_corpus.cpp
#include "server/tests/support/truth_corpus.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <unordered_map>

#include "platform/system.h"
#include "platform/text.h"
#include "server/cql/query_normaliser.h"

namespace server::testing {

namespace fs = std::filesystem;

// Keeps one generated, indexed corpus per build directory and loads the generator's tab-separated
// truth file into memory. The first get() runs the constructor, which takes a file lock, calls
// make() unless the "ready" marker exists, then replays the T, S, E and W lines against stacks of
// open elements. A failed lock or build returns early with ready_ false, and the finished object
// is not built again, so later get() calls in that process fail their tests too.
TruthCorpus& TruthCorpus::get() {
  static TruthCorpus corpus;
  EXPECT_TRUE(corpus.ready_) << "the generated corpus could not be made";
  return corpus;
}

int TruthCorpus::classIn(const std::string& codes, int taxonomy) {
  // Codes are tried in the order given and the first known one decides: "c19 c18" in taxonomy 1
  // gives 1. With none known the result is the class count, 3 for taxonomy 0 and 4 for taxonomy 1.
  // The taxonomy is used as an index, so it must be 0 or 1.
  static const std::vector<std::vector<std::vector<std::string>>> kClasses = {
      {{"prose", "fiction", "essay"}, {"verse"}, {"drama"}}, {{"c18"}, {"c19"}, {"c20"}, {"c21"}}};
  std::istringstream words(codes);
  for (std::string code; words >> code;)
    for (std::size_t c = 0; c < kClasses[static_cast<std::size_t>(taxonomy)].size(); ++c)
      for (const std::string& name : kClasses[static_cast<std::size_t>(taxonomy)][c])
        if (name == code) return static_cast<int>(c);
  return static_cast<int>(kClasses[static_cast<std::size_t>(taxonomy)].size());
}

bool TruthCorpus::make() const {
  // Clears what an interrupted run may have left, since only a directory with the marker counts as
  // complete.
  std::error_code ec;
  fs::remove_all(dir_, ec);
  fs::create_directories(dir_, ec);
  const fs::path corpus = dir_ / "corpus";
  const std::string bin = std::string(MF_BINARY_DIR) + "/bin/";
  platform::ProcessResult gen =
      platform::runProcess({bin + "mf_corpus_gen", "--out", corpus.string(), "--seed", "11", "--words", "160000",
                            "--texts", "40", "--truth", (dir_ / "truth.txt").string()});
  if (!gen.started || gen.exitCode != 0) return false;
  const std::string command = "cd '" + corpus.string() + "' && '" + bin + "nuvra-indexer" +
                              "' -p corpus_parameters.xml > indexer.txt 2>&1";
  // The shell supplies the cd, so that the relative parameter file name resolves inside the corpus
  // directory, and the redirection of the indexer's output.
  platform::ProcessResult indexed = platform::runProcess({"/bin/sh", "-c", command});
  if (!indexed.started || indexed.exitCode != 0) return false;
  // Written last: its presence tells other test programs that both the generator and the indexer
  // succeeded.
  std::ofstream(dir_ / "ready") << "made by the server tests\n";
  return true;
}

TruthCorpus::TruthCorpus() {
  // One corpus per build directory: the first test program makes it, the
  // others wait for it and read it.
  const fs::path base = fs::path(MF_BINARY_DIR) / "test-corpora";
  std::error_code ec;
  fs::create_directories(base, ec);
  dir_ = base / "truth-160k-seed11";
  const int lock = ::open((base / "truth.lock").c_str(), O_RDWR | O_CREAT, 0644);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return;
  // The marker is looked for only once the lock is held, so a program that waited finds the corpus
  // made and skips make().
  const bool made = fs::exists(dir_ / "ready") || make();
  ::flock(lock, LOCK_UN);
  ::close(lock);
  if (!made) return;
  const fs::path truth = dir_ / "truth.txt";
  std::ifstream in(truth);
  std::string line;
  // open and wordPos are pushed and popped together; sentences grows only for "s" elements.
  std::vector<std::string> open;   // element names
  std::vector<std::string> wordPos;  // the pos of each open element ("" for none)
  std::vector<int> sentences;      // open "s" occurrences
  std::unordered_map<std::u16string, std::u16string> keys;  // of each form met
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
    if (f.empty()) continue;
    if (f[0] == "T" && f.size() >= 2) {
      texts_.push_back({std::stoi(f[1]), "", static_cast<int>(words_.size()), 0});
    } else if (f[0] == "S" && f.size() >= 2 && !texts_.empty()) {
      std::string pos;
      // Attributes start at field 2, after the line's letter and the element name; substr drops
      // the "name=" prefix, 6 characters for "class=".
      for (std::size_t i = 2; i < f.size(); ++i) {
        if (f[1] == "text" && f[i].rfind("class=", 0) == 0) texts_.back().classes = f[i].substr(6);
        if (f[1] == "w" && f[i].rfind("pos=", 0) == 0) pos = f[i].substr(4);
        if (f[1] == "div" && f[i].rfind("n=", 0) == 0) ++divisionNumbers_[platform::utf8ToUtf16(f[i].substr(2))];
      }
      open.push_back(f[1]);
      wordPos.push_back(pos);
      if (f[1] == "s") {
        // The size before the push is the new sentence's index in sentenceWords_.
        sentences.push_back(static_cast<int>(sentenceWords_.size()));
        sentenceWords_.push_back(0);
      }
    } else if (f[0] == "E" && !open.empty()) {
      // The name must be read before open is popped, as it decides whether a sentence ends too.
      if (open.back() == "s" && !sentences.empty()) sentences.pop_back();
      open.pop_back();
      wordPos.pop_back();
    } else if (f[0] == "W" && f.size() >= 2 && !texts_.empty()) {
      Word w;
      w.form = platform::utf8ToUtf16(f[1]);
      // Each distinct form is normalised once; repeats take the stored key.
      auto known = keys.find(w.form);
      if (known == keys.end()) known = keys.emplace(w.form, cql::CQueryNormaliser::Key(w.form)).first;
      w.key = known->second;
      // Only the innermost element counts: a word in another element nested inside a "w" gets "X".
      w.pos = !wordPos.empty() && open.back() == "w" && !wordPos.back().empty() ? wordPos.back() : "X";
      w.text = texts_.back().index;
      // With nested sentences the word is counted for the innermost one only.
      w.sentence = sentences.empty() ? -1 : sentences.back();
      if (w.sentence >= 0) ++sentenceWords_[static_cast<std::size_t>(w.sentence)];
      words_.push_back(std::move(w));
      ++texts_.back().words;
    }
  }
  ready_ = !texts_.empty() && !words_.empty();
}

}  // namespace server::testing
