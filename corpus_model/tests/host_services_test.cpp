// corpus_model/tests/host_services_test.cpp
#include "corpus_model/host_services.h"

#include <gtest/gtest.h>
#include <xercesc/sax/SAXParseException.hpp>

#include "corpus_model/tests/project_fixture.h"
#include "platform/file.h"

namespace corpus_model {
namespace {

// The project fixture is needed for At and Get, which place and read back the log file.
class ParseErrorLineTest : public testing::ProjectTest {};

TEST_F(ParseErrorLineTest, LogsAndWritesTheSameLine) {
  // The arguments are message, public id, system id, line and column. The path has a non-ASCII
  // letter to exercise the conversion to UTF-8.
  const xercesc::SAXParseException e(u"expected end of tag 'p'", nullptr, u"/c/texts/\u00E9.xml",
                                     12, 34);
  RecordingHostServices host;
  LogParseError(host, u"F", e);
  ASSERT_EQ(host.logLines.size(), 1u);
  EXPECT_EQ(host.logLines[0].category, u"parse");
  // The host's message has no line end; the file's line below has one.
  EXPECT_EQ(host.logLines[0].message,
            u"L 12 C 34 in /c/texts/\u00E9.xml(F): expected end of tag 'p'");

  platform::OutputFile log;
  ASSERT_TRUE(log.open(At("parselog.txt")).isOk());
  ASSERT_TRUE(WriteParseErrorLine(u"E", e, log).isOk());
  // Closed before reading, so that the whole line is in the file.
  ASSERT_TRUE(log.close().isOk());
  EXPECT_EQ(Get("parselog.txt"),
            "L 12 C 34 in /c/texts/\xC3\xA9.xml(E): expected end of tag 'p'\n");
}

}  // namespace
}  // namespace corpus_model
