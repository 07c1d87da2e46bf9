// The guarded parser: hostile or broken messages give the parser's
// message, never an exception, a read outside the text or unbounded work.
#include "xmlrpc/message_parser.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/system.h"
#include "platform/text.h"
#include "xmlrpc/xmlrpc_reader.h"

namespace xmlrpc {
namespace {

TEST(MessageParserTest, RefusesWhatAMessageMustNotDo) {
  // A file an external entity would read: it must never be opened.
  std::filesystem::path dir;
  ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "xmlrpc-test-", dir));
  const std::filesystem::path secret = dir / "secret.txt";
  std::ofstream(secret) << "SECRET";
  const std::string deep(200, 'x');
  std::string nested;
  for (int i = 0; i < 100; ++i) nested += "<v>";
  for (int i = 0; i < 100; ++i) nested += "</v>";

  struct Case {
    const char* why;
    std::string text;
  };
  const Case cases[] = {
      {"not XML", "getWordCount"},
      {"empty", ""},
      {"cut off in the middle", "<methodCall><methodName>getWor"},
      {"a document type with an external entity",
       "<!DOCTYPE m [<!ENTITY x SYSTEM \"file://" + secret.string() +
           "\">]><methodCall><methodName>&x;</methodName></methodCall>"},
      {"a document type with internal entities (a billion laughs)",
       "<!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
       "<m>&b;</m>"},
      {"an undeclared entity", "<m>&x;</m>"},
      {"nested too deep", nested},
      {"two document elements", "<a/><b/>"},
      {"a character XML does not allow", std::string("<m>a\x01</m>")},
      {"bytes that are not UTF-8", "<m>\xff\xfe</m>"},
  };
  MessageParser parser(true);
  for (const Case& c : cases) {
    std::u16string error;
    EXPECT_EQ(parser.parse(c.text, error), nullptr) << c.why;
    EXPECT_FALSE(error.empty()) << c.why;
    EXPECT_EQ(platform::utf16ToUtf8(error).find("SECRET"), std::string::npos) << c.why;
  }
  // After all of them the parser still works.
  std::u16string error;
  const auto* root = parser.parse("<methodCall><methodName>x</methodName></methodCall>", error);
  ASSERT_NE(root, nullptr) << platform::utf16ToUtf8(error);
  std::filesystem::remove_all(dir);
}

TEST(MessageParserTest, LimitsAndDeclarations) {
  MessageParser parser(true);
  std::u16string error;
  parser.setLimits(100, 3);
  EXPECT_EQ(parser.parse(std::string(101, ' '), error), nullptr);
  EXPECT_NE(platform::utf16ToUtf8(error).find("longer than the limit"), std::string::npos);
  EXPECT_NE(parser.parse("<a><b><c/></b></a>", error), nullptr) << "three levels are allowed";
  EXPECT_EQ(parser.parse("<a><b><c><d/></c></b></a>", error), nullptr);
  EXPECT_NE(platform::utf16ToUtf8(error).find("nested deeper than 3"), std::string::npos);
  // A declaration naming another encoding does not change how the bytes read.
  parser.setLimits(kMaxMessageBytes, kMaxDepth);
  const auto* root = parser.parse("<?xml version='1.0' encoding='ISO-8859-1'?><m>\xc3\xa9</m>", error);
  ASSERT_NE(root, nullptr) << platform::utf16ToUtf8(error);
  EXPECT_EQ(textOf(root), u"\u00e9");
}

}  // namespace
}  // namespace xmlrpc
