// The positional readers over parsed messages: every kind in compact and
// pretty-printed layout, defaults for what is absent, errors for what
// cannot be read, numbers in the C locale, faults, and a round trip
// through the builders.
#include "xmlrpc/xmlrpc_reader.h"

#include <climits>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "xmlrpc/message_parser.h"
#include "xmlrpc/tests/comma_locale.h"
#include "xmlrpc/xmlrpc_writer.h"

namespace xmlrpc {
namespace {

// Each test gets its own fixture and so its own parser. The nodes a test holds belong to that
// parser's tree, which means a second parse() in the same test ends the life of the earlier root
// and of whatever refers to it.
class XmlrpcReaderTest : public ::testing::Test {
 protected:
  // Reports a failed parse with the parser's reason and the text, but still returns null.
  // ASSERT_NE cannot be used in a function that returns a value, so the callers assert the root
  // themselves before they read from it.
  const Node* parse(const std::string& text) {
    std::u16string error;
    const Node* root = parser_.parse(text, error);
    EXPECT_NE(root, nullptr) << platform::utf16ToUtf8(error) << " in " << text;
    return root;
  }
  // With true, parser warnings fail the parse too, so a text that only draws a warning would not
  // pass unnoticed.
  MessageParser parser_{true};
};

// Writes one parameter of each kind with the builders, parses the wire text and expects identical
// values back, so an error in either the writer or the reader shows up here.
TEST_F(XmlrpcReaderTest, RoundTripOfEveryKind) {
  // Strings at risk on the way: markup characters, a character outside ASCII with a surrogate
  // pair, a CR LF, and the end mark of a CDATA section. An XML parser turns a raw CR LF into a
  // single LF, so the third one returns intact only if the CR was written as a reference.
  const char16_t* words[] = {u"a<b&c>d", u"\u00e9\U0001F600", u"x\r\ny", u"]]>"};
  // Both ends of the 32-bit range, where a sign or overflow error would appear first.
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
  // Indexes start at 0, so 6 is one past the last of the six parameters; it gives null and no
  // error.
  EXPECT_EQ(xmlrpcParam(root, 6), nullptr);
}

// What a standard marshaller writes: a line break and indentation between
// elements, <int> for integers, strings with or without their type
// element. Each kind reads the same in both layouts.
TEST_F(XmlrpcReaderTest, PrettyPrintedAndCompactFormsOfEveryKind) {
  struct Form {
    const char* value;  // the XML of one value, compact
    const char* kind;   // the reader: s, i, b, d, ia, sa
    const char* want;   // what it reads, as text ("|" between array elements)
  };
  // The readers accept more than one spelling: a value without a type element is a string, i4 and
  // int are the same, and a double may be read from an integer element. Empty strings and an array
  // with an empty data element are valid values, not errors.
  const Form forms[] = {
      {"<value><string>a b</string></value>", "s", "a b"},
      {"<value>bare text</value>", "s", "bare text"},
      {"<value></value>", "s", ""},
      {"<value><string></string></value>", "s", ""},
      {"<value><i4>-12</i4></value>", "i", "-12"},
      {"<value><int>3</int></value>", "i", "3"},
      {"<value><boolean>1</boolean></value>", "b", "1"},
      {"<value><boolean>0</boolean></value>", "b", "0"},
      {"<value><double>-0.500000</double></value>", "d", "-0.5"},
      {"<value><double>1e-05</double></value>", "d", "1e-05"},
      {"<value><int>7</int></value>", "d", "7"},
      {"<value><array><data><value><int>1</int></value><value><i4>2</i4></value></data></array></value>", "ia",
       "1|2"},
      {"<value><array><data></data></array></value>", "ia", ""},
      {"<value><array><data><value><string>x</string></value><value>y</value></data></array></value>", "sa",
       "x|y"},
  };
  // Pretty printing: a line break and two blanks between two tags, except
  // inside an empty element.
  auto pretty = [](std::string compact) {
    std::string out;
    // Position of the latest '<', which lets the code at a '>' look back at how its tag began.
    std::size_t tagStart = 0;
    for (std::size_t i = 0; i < compact.size(); ++i) {
      out += compact[i];
      if (compact[i] == '<') tagStart = i;
      // Only a '>' directly followed by '<' can get a break, so text content is never altered. The
      // size test comes before the reads at i + 1 and i + 2 and keeps them inside the string.
      if (compact[i] != '>' || i + 2 >= compact.size() || compact[i + 1] != '<') continue;
      const bool startTag = compact[tagStart + 1] != '/' && compact[i - 1] != '/';
      // No break goes between a start tag and an end tag that follows at once; otherwise an empty
      // string element would read as a line break and two blanks. Traced: <a><b></b></a> gets a
      // break after <a> and after </b>, but none inside b and none at the end.
      if (!(startTag && compact[i + 2] == '/')) out += "\n  ";
    }
    return out;
  };
  auto text = [](const ParamList& p, int i, const std::string& kind) -> std::string {
    // Puts "|" before every element but the first: 1 and 2 give "1|2", and an empty array gives an
    // empty text.
    auto join = [](const auto& v, auto f) {
      std::string out;
      for (std::size_t k = 0; k < v.size(); ++k) out += (k ? "|" : "") + f(v[k]);
      return out;
    };
    if (kind == "s") return platform::utf16ToUtf8(p.string(i));
    if (kind == "i") return std::to_string(p.i4(i));
    if (kind == "b") return p.boolean(i) ? "1" : "0";
    // A stream prints -0.5 as "-0.5" and 1e-05 as "1e-05", as the table has them; std::to_string
    // would give "-0.500000" and "0.000010".
    if (kind == "d") {
      std::ostringstream o;
      o << p.dbl(i);
      return o.str();
    }
    if (kind == "ia") return join(p.i4Array(i), [](int v) { return std::to_string(v); });
    return join(p.stringArray(i), [](const std::u16string& v) { return platform::utf16ToUtf8(v); });
  };
  for (const Form& f : forms) {
    for (bool layout : {false, true}) {
      // The second parameter is a marker. If white space or the content of the first value upset
      // the counting of parameters, index 1 would no longer read 9.
      std::string call = std::string("<methodCall><methodName>m</methodName><params><param>") + f.value +
                         "</param><param><value><i4>9</i4></value></param></params></methodCall>";
      // The declaration is put in front after the pretty printing, as XML allows it only at the
      // very start of the document.
      if (layout) call = "<?xml version=\"1.0\"?>\n" + pretty(call) + "\n";
      const Node* root = parse(call);
      ASSERT_NE(root, nullptr);
      const ParamList p(root);
      EXPECT_EQ(text(p, 0, f.kind), f.want) << f.value;
      EXPECT_EQ(p.i4(1), 9) << "the next parameter, " << f.value;
      EXPECT_EQ(textOf(firstDescendant(root, u"methodName")), u"m") << "no white space after the end tag";
    }
  }
}

// Separates three outcomes: a value that is absent gives the default of its type, one that is
// present but does not fit gives an error, and a few unusual ones still read. Blanks around a
// number are accepted, other characters after it are not, and a boolean of 2 is no error.
TEST_F(XmlrpcReaderTest, AbsentValuesReadAsDefaultsAndUnreadableOnesAreErrors) {
  struct Case {
    const char* value;
    const char* kind;
    bool error;
  };
  const Case cases[] = {
      {"<value><string>5</string></value>", "i", true},   // another type
      {"<value>5</value>", "i", true},                   // a bare value is a string
      {"<value><i4> \t-12abc</i4></value>", "i", true},  // characters after the number
      {"<value><i4></i4></value>", "i", true},
      {"<value><i4>99999999999</i4></value>", "i", true},  // beyond 32 bits
      {"<value><i4>2147483647</i4></value>", "i", false},
      {"<value><i4> -2147483648 </i4></value>", "i", false},
      {"<value><i4><b/>3</i4></value>", "i", true},  // markup inside
      {"<value>x<i4>3</i4></value>", "i", true},     // text beside the type
      {"<value><i4>1</i4><i4>2</i4></value>", "i", true},
      {"<value><boolean>x</boolean></value>", "b", true},
      {"<value><boolean>2</boolean></value>", "b", false},
      {"<value><i4>1</i4></value>", "b", true},
      {"<value><double>1,5</double></value>", "d", true},
      {"<value><double> 1.5e3x</double></value>", "d", true},
      {"<value><double>1e999</double></value>", "d", true},
      {"<value><string>1.5</string></value>", "d", true},
      {"<value><i4>1</i4></value>", "s", true},
      {"<value><array></array></value>", "ia", true},  // an array without data
      {"<value><array><data><value><string>x</string></value></data></array></value>", "ia", true},
      {"<value><array><data><i4>1</i4></data></array></value>", "ia", true},
      {"<value><i4>1</i4></value>", "sa", true},
  };
  for (const Case& c : cases) {
    // The value under test is the second parameter, index 1, because messages count from 1: the
    // prefix "parameter 2: " checked below would not tell an index from a constant if the first
    // one were used.
    const Node* root =
        parse(std::string("<methodCall><methodName>m</methodName><params><param><value><i4>0</i4></value></param>"
                          "<param>") +
              c.value + "</param></params></methodCall>");
    ASSERT_NE(root, nullptr);
    const ParamList p(root);
    // A std::string, so that the comparisons below look at the characters and not at the addresses
    // of two literals.
    const std::string kind = c.kind;
    try {
      if (kind == "i") (void)p.i4(1);
      if (kind == "b") (void)p.boolean(1);
      if (kind == "d") (void)p.dbl(1);
      if (kind == "s") (void)p.string(1);
      if (kind == "ia") (void)p.i4Array(1);
      if (kind == "sa") (void)p.stringArray(1);
      // Reached only if the reader returned, so a case that should fail is caught here. Exactly
      // one of the two EXPECT_* branches runs for each case.
      EXPECT_FALSE(c.error) << c.value << " as " << c.kind << " read without an error";
    } catch (const BadValue& e) {
      EXPECT_TRUE(c.error) << c.value << " as " << c.kind << ": " << platform::utf16ToUtf8(e.message);
      // rfind with position 0 can match only at the start, which makes this a test for a prefix.
      EXPECT_EQ(platform::utf16ToUtf8(e.message).rfind("parameter 2: ", 0), 0u) << platform::utf16ToUtf8(e.message);
    }
  }
  // CDATA sections are text; an absent parameter (the third here) reads as
  // the default of its type.
  const Node* root = parse(
      "<methodCall><methodName>m</methodName><params>"
      "<param><value><string>a<![CDATA[<b>]]>c</string></value></param><param></param>"
      "</params></methodCall>");
  ASSERT_NE(root, nullptr);
  const ParamList p(root);
  EXPECT_EQ(p.string(0), u"a<b>c");
  // Index 1 is a param element without a value and index 2 has no element at all; both count as
  // absent.
  for (int i : {1, 2}) {
    EXPECT_EQ(p.i4(i), 0);
    EXPECT_FALSE(p.boolean(i));
    EXPECT_EQ(p.string(i), u"");
    EXPECT_EQ(p.dbl(i), 0.0);
    EXPECT_TRUE(p.stringArray(i).empty());
    EXPECT_TRUE(p.i4Array(i).empty());
  }
  // The list's own handler hears of an unreadable parameter.
  static std::u16string heard;
  struct Heard {};
  // The handler replaces the default BadValue: it records the message and throws a type of its
  // own, so the EXPECT_THROW shows that the exception passes through the reader unchanged. It can
  // use heard without a capture because heard is static.
  const ParamList q(root, [](std::u16string_view m) {
    heard = m;
    throw Heard{};
  });
  EXPECT_THROW((void)q.i4(0), Heard);
  EXPECT_EQ(heard, u"parameter 1: <string> where an i4 was expected");
  EXPECT_TRUE(q.isString(0, u"a<b>c"));
  // An absent parameter is not equal to the empty string here, although string() returns an empty
  // text for one.
  EXPECT_FALSE(q.isString(5, u""));
}

TEST_F(XmlrpcReaderTest, NumbersIgnoreTheCLocale) {
  // Must live until the end of the test, since its destructor puts the former locale back; the
  // parsing and building below run with a decimal comma.
  testing::CommaLocale comma;
  ASSERT_TRUE(comma.active()) << "no locale with a decimal comma could be made";
  // A conversion that followed the locale, such as strtod, would stop at the point and give 0.
  EXPECT_EQ(parseDouble(u"0.500000"), 0.5);
  EXPECT_EQ(parseDouble(u"+2.25"), 2.25);
  EXPECT_EQ(parseDouble(u""), std::nullopt);
  EXPECT_EQ(parseDouble(u"x1"), std::nullopt);
  EXPECT_EQ(parseI4(u"+7"), 7);
  // One below the smallest 32-bit integer; the result is empty, not a wrapped or clamped number.
  EXPECT_EQ(parseI4(u"-2147483649"), std::nullopt);
  // Through the builders and back.
  const Param d = Param::dbl(-1234.5);
  const Node* root = parse(toWire(xmlrpcResponseParams(1, &d)));
  ASSERT_NE(root, nullptr);
  // Exact comparison holds because -1234.5 has an exact binary form and the six written decimals
  // lose nothing of it.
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
      {"a standard server's fault: <int>, line breaks",
       "<?xml version='1.0'?>\n<methodResponse>\n<fault>\n<value><struct>\n"
       "<member>\n<name>faultCode</name>\n<value><int>7</int></value>\n</member>\n"
       "<member>\n<name>faultString</name>\n<value><string>no such</string></value>\n</member>\n"
       "</struct></value>\n</fault>\n</methodResponse>\n",
       true, 7, u"no such"},
  };
  for (const Case& c : cases) {
    const Node* root = parse(c.text);
    ASSERT_NE(root, nullptr);
    // The optional keeps "no fault" apart from a fault with code 0 and an empty message, which the
    // case with the misspelt member name produces.
    const std::optional<Fault> f = xmlrpcReadFault(root);
    ASSERT_EQ(f.has_value(), c.fault) << c.why;
    // A reply that is no fault has nothing more to compare; the code and message in its table row
    // are placeholders.
    if (!f) continue;
    EXPECT_EQ(f->code, c.code) << c.why;
    EXPECT_EQ(f->message, c.message) << c.why;
  }
}

}  // namespace
}  // namespace xmlrpc
