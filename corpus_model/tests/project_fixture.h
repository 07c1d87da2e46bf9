// corpus_model/tests/project_fixture.h
//
// Helpers of the parameter file and file list tests: a scratch project
// directory per test, files as bytes, UTF-16LE line files spelled as text,
// and Xerces held initialised for the whole test program.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace corpus_model::testing {

// Xerces stays initialised from the first fixture to the end of the run.
inline void HoldXml() { static platform::XmlPlatform xml; }

// A fresh directory for one test, removed afterwards.
class ProjectTest : public ::testing::Test {
 protected:
  // Before any member of a derived fixture, which may be a Xerces object.
  ProjectTest() { HoldXml(); }
  void SetUp() override {
    std::filesystem::path made;
    platform::Status s =
        platform::makeTempDirectory(platform::systemTempDirectory(), "mf-project-", made);
    ASSERT_TRUE(s.isOk()) << s.message();
    dir_ = made;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The project root as the model stores it: ends with "/".
  std::u16string Root() const { return platform::pathText(dir_) + u"/"; }
  std::filesystem::path At(std::string_view relative) const { return dir_ / relative; }
  void Put(std::string_view relative, std::string_view bytes) const {
    std::filesystem::create_directories(At(relative).parent_path());
    platform::Status s = platform::replaceFileContents(At(relative), bytes);
    ASSERT_TRUE(s.isOk()) << s.message();
  }
  std::string Get(std::string_view relative) const {
    std::string bytes;
    platform::Status s = platform::readWholeFile(At(relative), bytes);
    EXPECT_TRUE(s.isOk()) << s.message();
    return bytes;
  }

  std::filesystem::path dir_;
};

// UTF-16LE bytes of a UTF-8 text, without a byte-order mark.
inline std::string Utf16le(std::string_view utf8) {
  std::string out;
  for (char16_t c : platform::utf8ToUtf16(utf8)) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// A line file as it is written: FF FE, then every line followed by U+000A.
inline std::string LineFile(std::initializer_list<std::string_view> lines) {
  std::string out = "\xFF\xFE";
  for (std::string_view l : lines) out += Utf16le(std::string(l) + "\n");
  return out;
}

}  // namespace corpus_model::testing
