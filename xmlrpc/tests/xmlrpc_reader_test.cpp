// The positional readers over parsed messages: defaults for what is
// absent, only the six kinds, numbers read like C's atoi and atof in the
// C locale, faults, and a round trip through the builders.
#include "xmlrpc/xmlrpc_reader.h"

#include <climits>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "xmlrpc/message_parser.h"
#include "xmlrpc/tests/comma_locale.h"
#include "xmlrpc/xmlrpc_writer.h"

namespace xmlrpc {
namespace {

class XmlrpcReaderTest : public ::testing::Test {
 protected:
  const Node* parse(const std::string& text) {
    std::u16string error;
    const Node* root = parser_.parse(text, error);
    EXPECT_NE(root, nullptr) << platform::utf16ToUtf8(error) << " in " << text;
    return root;
  }
  MessageParser parser_{true};
};

TEST_F(XmlrpcReaderTest, RoundTripOfEveryKind) {
  const char16_t* words[] = {u"a<b&c>d", u"\u00e9\U0001F600", u"x\r\ny", u"]]>"};
  const int numbers[] = {INT_MIN, -1, 0, INT_MAX};
  const Param params[] = {
      Param::string(u"a<b&c>d"), Param::i4(-42),      Param::boolean(true),
      Param::dbl(-3.25),         Param::i4Array(4, numbers), Param::stringArray(4, words),
  };
  const Node* root = parse(toWire(xmlrpcMethodCall(u"m", 6, params)));
  ASSERT_NE(root, nullptr);
  const ParamList p(root);
  EXPECT_EQ(p.size(), 6);
  EXPECT_EQ(p.string(0), u"a<b&c>d");
  EXPECT_EQ(p.i4(1), -42);
  EXPECT_TRUE(p.boolean(2));
  EXPECT_EQ(p.dbl(3), -3.25);
  EXPECT_EQ(p.i4Array(4), (std::vector<int>{INT_MIN, -1, 0, INT_MAX}));
  EXPECT_EQ(p.stringArray(5), (std::vector<std::u16string>{u"a<b&c>d", u"\u00e9\U0001F600", u"x\r\ny", u"]]>"}));
  // The free readers agree with the gathered list.
  EXPECT_EQ(xmlrpcI4(xmlrpcValue(xmlrpcParam(root, 1))), -42);
  EXPECT_EQ(xmlrpcParam(root, 6), nullptr);
}

TEST_F(XmlrpcReaderTest, AbsentAndUnknownValuesReadAsDefaults) {
  const Node* root = parse(
      "<methodCall><methodName>m</methodName><params>"
      "<param><value><int>5</int></value></param>"           // only i4 is an integer
      "<param><value>bare</value></param>"                    // no type element
      "<param><value><boolean>2</boolean></value></param>"
      "<param><value><boolean>x</boolean></value></param>"
      "<param><value><array></array></value></param>"         // an array without data
      "<param><value><i4> \t-12abc</i4></value></param>"
      "<param><value><i4>99999999999</i4></value></param>"
      "<param><value><double> 1.5e3x</double></value></param>"
      "<param><value><double>1,5</double></value></param>"
      "<param><value><string>a<![CDATA[<b>]]>c</string></value></param>"
      "</params></methodCall>");
  ASSERT_NE(root, nullptr);
  const ParamList p(root);
  EXPECT_EQ(p.i4(0), 0);
  EXPECT_EQ(p.string(1), u"");
  EXPECT_TRUE(p.boolean(2)) << "2 is true";
  EXPECT_FALSE(p.boolean(3)) << "a letter is 0";
  EXPECT_TRUE(p.i4Array(4).empty());
  EXPECT_EQ(p.i4(5), -12) << "blanks, a sign, digits; the rest ends the number";
  EXPECT_EQ(p.i4(6), INT_MAX) << "saturates";
  EXPECT_EQ(p.dbl(7), 1500.0);
  EXPECT_EQ(p.dbl(8), 1.0) << "a comma is no decimal point";
  EXPECT_EQ(p.string(9), u"a<b>c") << "CDATA sections are text";
  // A missing third parameter: 0, false, empty.
  EXPECT_EQ(p.i4(10), 0);
  EXPECT_FALSE(p.boolean(10));
  EXPECT_EQ(p.string(10), u"");
  EXPECT_EQ(p.dbl(10), 0.0);
  EXPECT_TRUE(p.stringArray(10).empty());
}

TEST_F(XmlrpcReaderTest, NumbersIgnoreTheCLocale) {
  testing::CommaLocale comma;
  ASSERT_TRUE(comma.active()) << "no locale with a decimal comma could be made";
  EXPECT_EQ(parseDouble(u"0.500000"), 0.5);
  EXPECT_EQ(parseDouble(u"+2.25"), 2.25);
  EXPECT_EQ(parseDouble(u""), 0.0);
  EXPECT_EQ(parseDouble(u"x1"), 0.0);
  EXPECT_EQ(parseI4(u"+7"), 7);
  EXPECT_EQ(parseI4(u"-2147483649"), INT_MIN);
  // Through the builders and back.
  const Param d = Param::dbl(-1234.5);
  const Node* root = parse(toWire(xmlrpcResponseParams(1, &d)));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(ParamList(root).dbl(0), -1234.5);
}

TEST_F(XmlrpcReaderTest, Faults) {
  struct Case {
    const char* why;
    std::string text;
    bool fault;
    int code;
    std::u16string message;
  };
  const Case cases[] = {
      {"the builder's fault", toWire(xmlrpcFault(2, u"bad <cql>")), true, 2, u"bad <cql>"},
      {"a reply is no fault", toWire(xmlrpcResponseI4(3)), false, 0, u""},
      {"members in either order, the later of a name wins",
       "<methodResponse><fault><value><struct>"
       "<member><name>faultString</name><value><string>one</string></value></member>"
       "<member><name>faultCode</name><value><i4>4</i4></value></member>"
       "<member><name>faultString</name><value><string>two</string></value></member>"
       "</struct></value></fault></methodResponse>",
       true, 4, u"two"},
      {"names compare exactly; missing members give 0 and empty",
       "<methodResponse><fault><value><struct>"
       "<member><name>faultcode</name><value><i4>4</i4></value></member>"
       "</struct></value></fault></methodResponse>",
       true, 0, u""},
  };
  for (const Case& c : cases) {
    const Node* root = parse(c.text);
    ASSERT_NE(root, nullptr);
    const std::optional<Fault> f = xmlrpcReadFault(root);
    ASSERT_EQ(f.has_value(), c.fault) << c.why;
    if (!f) continue;
    EXPECT_EQ(f->code, c.code) << c.why;
    EXPECT_EQ(f->message, c.message) << c.why;
  }
}

}  // namespace
}  // namespace xmlrpc
