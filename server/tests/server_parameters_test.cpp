// server/tests/server_parameters_test.cpp
#include "server/server_parameters.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/path.h"
#include "server/server_context.h"
#include "server/tests/test_support.h"

namespace server {
namespace {

using testing::RecordingMonitor;
using testing::ScratchDir;

// Each test gets a fresh fixture, so parameters and messages carry over only within one test. The
// monitor is declared before the context that is given its address, so it is destroyed after it.
class ServerParametersTest : public ::testing::Test {
 protected:
  ServerParametersTest() {
    CNuvroIParameters p{"", &monitor_, nullptr, "", ""};
    ctx_.Setup(p);
  }
  // Each call overwrites the same file, so a test has only its latest text on disk. The returned
  // path is UTF-16, the form Read takes.
  std::u16string fileWith(const std::vector<std::u16string>& lines) {
    auto path = dir_ / "corpus_parameters.xml";
    testing::writeUtf16Lines(path, lines);
    return platform::pathText(path);
  }
  std::u16string root() const { return platform::pathText(dir_.path()) + u"/"; }

  RecordingMonitor monitor_;
  ServerContext ctx_;
  ScratchDir dir_;
  CServerParameters params_;
};

TEST_F(ServerParametersTest, ReadsValuesAndBuildsPaths) {
  auto path = fileWith({
      u"<corpus_parameters>",
      u"<parameter name=\"etcpath\">etc</parameter>",
      u"<parameter name=\"name\">Demo &amp; more</parameter>",
      u"<parameter name=\"indexpath\">first</parameter>",
      u"<parameter name=\"indexpath\">index</parameter>",
      u"<parameter name=\"rootpath\">/elsewhere/</parameter>",
      u"<parameter name=\"textpath\">/abs/texts</parameter>",
      u"<parameter name=\"bibpath\">C:\\bib</parameter>",
      u"<parameter name=\"unknown\">x</parameter>",
      u"<parameter name=\"Validate\">on</parameter>",
      u"</corpus_parameters>",
  });
  ASSERT_TRUE(params_.Read(path, ctx_)) << monitor_.all8();
  // The repeated, unknown and wrongly cased names are passed over without a message. So is the
  // drive-letter path: it is no error to Read, and IsDrivePath lets the code that uses a path find
  // it out.
  EXPECT_TRUE(monitor_.messages.empty());
  EXPECT_EQ(params_.RootDirectory(), root());
  // Value gives a pointer that is null for a parameter not set, so these two dereferences rely on
  // the file naming both.
  EXPECT_EQ(*params_.Value(CServerParameters::kName), u"Demo & more");
  EXPECT_EQ(*params_.Value(CServerParameters::kIndexPath), u"index") << "the later element wins";
  EXPECT_EQ(params_.Value(CServerParameters::kRootPath), nullptr) << "rootpath changes nothing";
  EXPECT_EQ(params_.Value(CServerParameters::kValidate), nullptr) << "names compare exactly";
  EXPECT_EQ(params_.Value(CServerParameters::kHeaderPath), nullptr);

  struct Case { const char* why; int index; std::u16string expected; };
  const Case cases[] = {
      {"relative values join the root", CServerParameters::kIndexPath, root() + u"index/nvdbwl"},
      {"rootpath is the root itself", CServerParameters::kRootPath, root() + u"nvdbwl"},
      {"absolute values stand", CServerParameters::kTextPath, u"/abs/texts/nvdbwl"},
      {"a missing value is the root", CServerParameters::kHeaderPath, root() + u"nvdbwl"},
  };
  // MakePath puts a slash between a value and the file name, but adds none after the root, which
  // ends in one: "index" gives the root and then index/nvdbwl, while an unset value gives the root
  // and then nvdbwl.
  for (const Case& c : cases)
    EXPECT_EQ(params_.MakePath(c.index, u"nvdbwl"), c.expected) << c.why;
  EXPECT_TRUE(params_.IsDrivePath(CServerParameters::kBibPath));
  EXPECT_FALSE(params_.IsDrivePath(CServerParameters::kIndexPath));

  // Paths are values, not a shared buffer, and have no length limit.
  std::u16string a = params_.MakePath(CServerParameters::kEtcPath, std::u16string(300, u'a'));
  std::u16string b = params_.MakePath(CServerParameters::kEtcPath, u"b");
  EXPECT_EQ(a, root() + u"etc/" + std::u16string(300, u'a'));
  EXPECT_EQ(b, root() + u"etc/b");
}

TEST_F(ServerParametersTest, FailuresAreReported) {
  struct Case { const char* why; std::vector<std::u16string> lines; std::string message; };
  const Case cases[] = {
      {"wrong document element",
       {u"<parameters>", u"<parameter name=\"name\">x</parameter>", u"</parameters>"},
       "Parameter file has wrong document element: parameters\n"},
      {"ill-formed file",
       {u"<corpus_parameters>", u"<parameter name=\"name\">x</parameter>"},
       "Parser error in parameter file at 3,1: "},
  };
  for (const Case& c : cases) {
    // The monitor keeps what earlier cases reported, and the check for one message below would
    // count it.
    monitor_.messages.clear();
    EXPECT_FALSE(params_.Read(fileWith(c.lines), ctx_)) << c.why;
    ASSERT_EQ(monitor_.messages.size(), 1u) << c.why;
    EXPECT_EQ(monitor_.all8().substr(0, c.message.size()), c.message) << c.why;
  }

  monitor_.messages.clear();
  // A bare name has no directory part to take as the root, so Read fails before it looks for the
  // file; the next call has a directory and gets as far as the missing file.
  EXPECT_FALSE(params_.Read(u"corpus_parameters.xml", ctx_));
  EXPECT_EQ(monitor_.all8(), "Cannot set root corpus_parameters.xml\n");

  monitor_.messages.clear();
  EXPECT_FALSE(params_.Read(root() + u"missing.xml", ctx_));
  EXPECT_EQ(monitor_.all8(), "Parameter file " + platform::utf16ToUtf8(root()) + "missing.xml does not exist\n");
}

// The guess is what Read gives for the files a set-up tool writes, in
// either encoding; a file the fast path cannot follow is not guessed at all
// (the reader's own tests run every awkward file through both).
TEST_F(ServerParametersTest, TheGuessIsWhatReadGivesOrNothing) {
  struct Case {
    const char* why;
    std::string bytes;                    // the whole file
    bool guessed;
    std::optional<std::u16string> index;  // the guessed indexpath, if any
  };
  const std::string bom16 = "\xFF\xFE";
  auto utf16 = [](const std::string& ascii) {
    std::string out;
    // Little-endian units, as the byte order mark FF FE says: '<' becomes 3C 00. The braces make a
    // string of two characters; parentheses would ask for c zero bytes.
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
  };
  const std::string plain = "<corpus_parameters>\n<parameter name=\"name\">c</parameter>\n"
                            "<parameter name=\"indexpath\">ix</parameter>\n</corpus_parameters>\n";
  // A case that is guessed but has no index is not a refusal: the file was followed and names no
  // indexpath. A refusal, as for CDATA or a DTD, leaves the whole file to Read.
  const Case cases[] = {
      {"UTF-16 with a byte order mark", bom16 + utf16(plain), true, u"ix"},
      {"UTF-8 with a declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + plain, true, u"ix"},
      {"single quotes, blanks around =, the later value",
       "<corpus_parameters><parameter name = 'indexpath'>a</parameter>"
       "<parameter\tname='indexpath'>b</parameter></corpus_parameters>",
       true, u"b"},
      {"a comment around a value", "<corpus_parameters><!-- <parameter name=\"indexpath\">old</parameter> -->"
                                   "<parameter name=\"indexpath\">new</parameter></corpus_parameters>",
       true, u"new"},
      {"no indexpath", "<corpus_parameters><parameter name=\"name\">c</parameter></corpus_parameters>", true,
       std::nullopt},
      {"a reference", "<corpus_parameters><parameter name=\"indexpath\">a&amp;b</parameter></corpus_parameters>",
       true, u"a&b"},
      {"a CDATA section", "<corpus_parameters><parameter name=\"indexpath\"><![CDATA[ix]]></parameter></corpus_parameters>",
       false, std::nullopt},
      {"a DTD", "<!DOCTYPE corpus_parameters [<!ENTITY i \"ix\">]><corpus_parameters>"
                "<parameter name=\"indexpath\">ix</parameter></corpus_parameters>",
       false, std::nullopt},
  };
  const auto path = dir_ / "corpus_parameters.xml";
  for (const Case& c : cases) {
    testing::writeBytes(path, c.bytes);
    CServerParameters guess;
    const bool guessed = guess.Guess(platform::pathText(path));
    EXPECT_EQ(guessed, c.guessed) << c.why;
    if (!guessed) continue;
    const std::u16string* value = guess.Value(CServerParameters::kIndexPath);
    EXPECT_EQ(value != nullptr ? std::optional<std::u16string>(*value) : std::nullopt, c.index) << c.why;
    CServerParameters read;
    ASSERT_TRUE(read.Read(platform::pathText(path), ctx_)) << c.why << monitor_.all8();
    // With an empty file name this compares the directories themselves; when the file names no
    // indexpath, both must fall back to the root alike.
    EXPECT_EQ(guess.MakePath(CServerParameters::kIndexPath, u""), read.MakePath(CServerParameters::kIndexPath, u""))
        << c.why;
  }
  CServerParameters guess;
  // Guess is given no context to report to, so a missing file shows only as false, where Read also
  // sends a message.
  EXPECT_FALSE(guess.Guess(root() + u"missing.xml"));
}

}  // namespace
}  // namespace server
