// server/tests/support/truth_corpus.h
//
// A corpus made by mf_corpus_gen, indexed by the real indexer, with the
// generator's truth file read back: every word of every corpus text in
// reading order, with its text, its part of speech, the sentence that holds
// it and its search key, and the elements around it. Tests count what the
// server should answer from this, by brute force. Made once per build
// directory (under a lock, so that test programs running side by side make
// it once) and only read afterwards.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "server/tests/test_support.h"

namespace server::testing {

class TruthCorpus {
 public:
  struct Word {
    std::u16string form;  // as written
    std::u16string key;   // its search key
    std::string pos;      // the word element's part of speech, "X" outside one
    int text = 0;         // index text number
    int sentence = -1;    // the "s" occurrence that holds it (−1 none)
  };
  struct Text {
    int index = 0;
    std::string classes;           // the text element's class codes
    int firstWord = 0, words = 0;  // its words in words()
  };

  // Generates and indexes the corpus on first use; a failure fails the
  // calling test.
  static TruthCorpus& get();

  bool ready() const { return ready_; }
  std::filesystem::path parameterFile() const { return dir_ / "corpus" / "corpus_parameters.xml"; }
  const std::vector<Word>& words() const { return words_; }
  const std::vector<Text>& texts() const { return texts_; }
  // Words per sentence occurrence.
  const std::vector<int>& sentenceWords() const { return sentenceWords_; }
  // How often each value of the attribute n of div occurs.
  const std::map<std::u16string, int>& divisionNumbers() const { return divisionNumbers_; }

  // The top-level class of class codes in the generator's taxonomies
  // (0 genre, 1 period); the unclassified class is the class count.
  static int classIn(const std::string& codes, int taxonomy);

 private:
  TruthCorpus();
  // Generates and indexes the corpus into dir_; false on failure.
  bool make() const;
  std::filesystem::path dir_;
  bool ready_ = false;
  std::vector<Word> words_;
  std::vector<Text> texts_;
  std::vector<int> sentenceWords_;
  std::map<std::u16string, int> divisionNumbers_;
};

}  // namespace server::testing
