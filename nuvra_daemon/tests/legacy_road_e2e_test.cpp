// The daemon's legacy road (-s) end to end: the indexer's UTF-16 frequency
// list fetched with DOWNLOAD and LINE arrives as its text, every line
// whole; an "INT" typed as a message is answered, while the client's
// urgent one only interrupts.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "nuvra_daemon/tests/support/daemon_process.h"
#include "nuvra_daemon/tests/support/wire_client.h"
#include "platform/system.h"
#include "platform/text.h"

namespace nuvra_daemon {
namespace {

namespace fs = std::filesystem;
using testing::DaemonProcess;
using testing::WireClient;

class LegacyRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "nuvra-legacy-road-", dir_));
    fs::copy(fs::path(MF_SOURCE_DIR) / "samples" / "demo", dir_ / "corpus", fs::copy_options::recursive);
  }
  void TearDown() override {
    daemon_.stop();
    if (HasFailure()) std::cerr << "daemon console:\n" << daemon_.console();
    fs::remove_all(dir_);
  }
  // Indexes the copy (with the frequency lists when asked) and serves it.
  void serve(bool frequencyLists) {
    const std::string command = "cd '" + (dir_ / "corpus").string() + "' && '" + testing::programPath("nuvra-indexer") +
                                "' -p corpus_parameters.xml" + (frequencyLists ? " -f" : "") + " > indexer.txt 2>&1";
    const platform::ProcessResult r = platform::runProcess({"/bin/sh", "-c", command});
    ASSERT_TRUE(r.started && r.exitCode == 0) << testing::fileText(dir_ / "corpus" / "indexer.txt");
    ASSERT_TRUE(daemon_.start({"-s", "-p", (dir_ / "corpus" / "corpus_parameters.xml").string()}, dir_))
        << daemon_.console();
  }

  fs::path dir_;
  DaemonProcess daemon_;
};

TEST_F(LegacyRoadTest, TheUtf16FrequencyListArrivesAsItsText) {
  serve(true);
  const std::string bytes = testing::fileText(dir_ / "corpus" / "etc" / "freqa.txt");
  ASSERT_GE(bytes.size(), 4u);
  ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE") << "the indexer writes UTF-16LE with its mark";
  std::u16string text;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8));
  text.erase(std::remove(text.begin(), text.end(), u'\r'), text.end());

  WireClient c(daemon_.port());
  ASSERT_EQ(c.ask("DOWNLOAD freqa"), "OK");
  std::string joined;
  for (std::string reply; (reply = c.ask("LINE")) != "NO MORE";) {
    ASSERT_EQ(reply.rfind("OK ", 0), 0u) << reply;
    joined += reply.substr(3);
  }
  EXPECT_EQ(joined, platform::utf16ToUtf8(text));
  // Every line is an entry: the key, its values and the frequency.
  std::istringstream lines(joined);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    const std::size_t comma = line.rfind(',');
    ASSERT_NE(comma, std::string::npos) << line;
    ASSERT_GT(line.size(), comma + 1) << line;
    EXPECT_TRUE(std::all_of(line.begin() + static_cast<std::ptrdiff_t>(comma) + 1, line.end(),
                            [](char ch) { return ch >= '0' && ch <= '9'; }))
        << line;
  }
  EXPECT_GT(count, 100);
  // dsc.txt is 8-bit: it comes as before, its bytes as characters.
  ASSERT_EQ(c.ask("DOWNLOAD header"), "OK");
  const std::string header = c.ask("LINE");
  EXPECT_EQ(header.rfind("OK ver 100\n", 0), 0u) << header.substr(0, 100);
}

TEST_F(LegacyRoadTest, AnInBandIntIsAnsweredAndAnUrgentOneIsNot) {
  serve(false);
  WireClient c(daemon_.port());
  const std::string info = c.ask("INFO x");
  ASSERT_EQ(info.rfind("OK ", 0), 0u) << info;
  EXPECT_EQ(c.ask("INT"), "NO COMMAND") << "a plain client that sends INT gets its answer";
  // The client's interrupt between requests: nothing to stop, no reply.
  ASSERT_TRUE(c.sendUrgent(std::string("INT\0", 4)));
  EXPECT_EQ(c.ask("INFO x"), info) << "the urgent INT had no reply of its own";
  EXPECT_EQ(c.ask("INT"), "NO COMMAND");
  EXPECT_EQ(c.ask("INFO x"), info);
}

}  // namespace
}  // namespace nuvra_daemon
