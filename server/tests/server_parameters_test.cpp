// server/tests/server_parameters_test.cpp
#include "server/server_parameters.h"

#include <gtest/gtest.h>

#include "platform/path.h"
#include "server/server_context.h"
#include "server/tests/test_support.h"

namespace server {
namespace {

using testing::RecordingMonitor;
using testing::ScratchDir;

class ServerParametersTest : public ::testing::Test {
 protected:
  ServerParametersTest() {
    CNuvroIParameters p{"", &monitor_, nullptr, "", ""};
    ctx_.Setup(p);
  }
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
  EXPECT_TRUE(monitor_.messages.empty());
  EXPECT_EQ(params_.RootDirectory(), root());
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
    monitor_.messages.clear();
    EXPECT_FALSE(params_.Read(fileWith(c.lines), ctx_)) << c.why;
    ASSERT_EQ(monitor_.messages.size(), 1u) << c.why;
    EXPECT_EQ(monitor_.all8().substr(0, c.message.size()), c.message) << c.why;
  }

  monitor_.messages.clear();
  EXPECT_FALSE(params_.Read(u"corpus_parameters.xml", ctx_));
  EXPECT_EQ(monitor_.all8(), "Cannot set root corpus_parameters.xml\n");

  monitor_.messages.clear();
  EXPECT_FALSE(params_.Read(root() + u"missing.xml", ctx_));
  EXPECT_EQ(monitor_.all8().rfind("Parser error in parameter file at ", 0), 0u)
      << monitor_.all8();
}

}  // namespace
}  // namespace server
