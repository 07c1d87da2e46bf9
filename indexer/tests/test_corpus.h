// indexer/tests/test_corpus.h
//
// A small corpus project on disk for the indexer's tests: a parameter file
// written as the set-up tool writes it (UTF-16LE, FF FE, LF lines), the
// file list, the directories, and helpers to read back what a run left.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/system.h"
#include "platform/text.h"

namespace indexer::testing {

namespace fs = std::filesystem;

inline std::string utf16leFile(const std::vector<std::u16string>& lines) {
  std::string bytes = "\xFF\xFE";
  for (const auto& line : lines) {
    for (char16_t c : line + u"\n") {
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>(c >> 8));
    }
  }
  return bytes;
}

inline void writeBytes(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh directory, removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    EXPECT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "indexer_", path_));
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// root/corpus_parameters.xml naming etc, texts, index, corpushdr.xml and
// bib.xml, with the given extra parameter lines; etc/file_index.xml with the
// given file lines; the etc, texts and index directories.
inline void makeCorpus(const fs::path& root, const std::vector<std::u16string>& extraParameters = {},
                       const std::vector<std::u16string>& fileLines = {u"<file>a.xml</file>"}) {
  std::vector<std::u16string> lines = {
      u"<corpus_parameters>",
      u"<parameter name=\"etcpath\">etc</parameter>",
      u"<parameter name=\"name\">Demo</parameter>",
      u"<parameter name=\"textpath\">texts</parameter>",
      u"<parameter name=\"indexpath\">index</parameter>",
      u"<parameter name=\"headerpath\">corpushdr.xml</parameter>",
      u"<parameter name=\"bibpath\">bib.xml</parameter>",
      u"<parameter name=\"validate\">on</parameter>",
      u"<parameter name=\"grammarcache\">off</parameter>",
  };
  lines.insert(lines.end(), extraParameters.begin(), extraParameters.end());
  lines.push_back(u"</corpus_parameters>");
  writeBytes(root / "corpus_parameters.xml", utf16leFile(lines));
  std::vector<std::u16string> list = {u"<file_index>"};
  list.insert(list.end(), fileLines.begin(), fileLines.end());
  list.push_back(u"</file_index>");
  writeBytes(root / "etc" / "file_index.xml", utf16leFile(list));
  fs::create_directories(root / "texts");
  fs::create_directories(root / "index");
}

}  // namespace indexer::testing
