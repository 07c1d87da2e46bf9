// server/tests/test_support.h
//
// Shared helpers of the server tests: a boot monitor that records what it
// is told, a private scratch directory per test, and file writers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/system.h"
#include "platform/text.h"
#include "server/include/nuvro.h"

namespace server::testing {

class RecordingMonitor : public NUVRO_NAMESPACE::CNuvroIBootMonitor {
 public:
  void report(const char16_t* message) override { messages.emplace_back(message); }
  std::string all8() const {
    std::string out;
    for (const auto& m : messages) out += platform::utf16ToUtf8(m);
    return out;
  }
  std::vector<std::u16string> messages;
};

// A fresh directory, removed with everything in it at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    platform::Status s =
        platform::makeTempDirectory(platform::systemTempDirectory(), "server-test-", path_);
    EXPECT_TRUE(s) << s.message();
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
  platform::Status s = platform::replaceFileContents(path, bytes);
  ASSERT_TRUE(s) << s.message();
}

// A UTF-16LE text file with a byte-order mark, one U+000A after each line.
inline void writeUtf16Lines(const std::filesystem::path& path,
                            const std::vector<std::u16string>& lines) {
  std::string bytes = "\xFF\xFE";
  for (const auto& line : lines) {
    for (char16_t c : line + u"\n") {
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>(c >> 8));
    }
  }
  writeBytes(path, bytes);
}

}  // namespace server::testing
