// Golden wire texts of every builder, escaping, and numbers that do not
// follow the C locale.
#include "xmlrpc/xmlrpc_writer.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "xmlrpc/tests/comma_locale.h"

namespace xmlrpc {
namespace {

// Brings built texts into UTF-8, so they compare with plain literals and a failure prints readable
// text.
std::string u8(const std::u16string& s) { return platform::utf16ToUtf8(s); }

// Compares whole texts character by character, so element order, the lack of white space and the
// choice of i4 over int are all fixed here; a change in the wire form has to be made in this table
// as well.
TEST(XmlrpcWriterTest, GoldenTexts) {
  // A null entry is allowed in a string array and is written like the empty one, as an empty
  // string element, so the array keeps its length.
  const char16_t* words[] = {u"a<b", u"", nullptr};
  const int numbers[] = {3, -1, 0};
  const Param all[] = {
      Param::string(u"x&y"), Param::i4(-7), Param::boolean(true), Param::dbl(0.5),
      Param::i4Array(3, numbers), Param::stringArray(3, words),
  };
  struct Case {
    const char* why;
    std::u16string text;
    const char* wire;
  };
  const Case cases[] = {
      {"a call without parameters has an empty params element",
       xmlrpcMethodCall(u"getWordCount", 0, nullptr),
       "<methodCall><methodName>getWordCount</methodName><params></params></methodCall>"},
      {"every kind, in order",
       xmlrpcMethodCall(u"m", 6, all),
       "<methodCall><methodName>m</methodName><params>"
       "<param><value><string>x&amp;y</string></value></param>"
       "<param><value><i4>-7</i4></value></param>"
       "<param><value><boolean>1</boolean></value></param>"
       "<param><value><double>0.500000</double></value></param>"
       "<param><value><array><data><value><i4>3</i4></value><value><i4>-1</i4></value>"
       "<value><i4>0</i4></value></data></array></value></param>"
       "<param><value><array><data><value><string>a&lt;b</string></value>"
       "<value><string></string></value><value><string></string></value></data></array></value></param>"
       "</params></methodCall>"},
      {"an empty i4 array keeps its data element", [] {
         // The lambda is called on the spot: it gives the Param a place to live while the builder
         // reads it through a pointer, and leaves only the finished text in the table.
         const Param p = Param::i4Array(0, nullptr);
         return xmlrpcParams(1, &p);
       }(),
       "<params><param><value><array><data></data></array></value></param></params>"},
      {"an entry of an unknown kind contributes nothing", [] {
         Param p[2] = {Param::i4(1), Param::i4(2)};
         // No factory gives this kind. The whole param element is left out, so the entry after it
         // moves up and a receiver finds 2 as its first parameter.
         p[0].kind = 9;
         return xmlrpcResponseParams(2, p);
       }(),
       "<methodResponse><params><param><value><i4>2</i4></value></param></params></methodResponse>"},
      {"a boolean entry writes its integer unchanged", [] {
         Param p = Param::boolean(true);
         // The writer copies the stored integer and does not reduce it to 0 or 1, which is why the
         // wire text below holds 2.
         p.integer = 2;
         return xmlrpcParams(1, &p);
       }(),
       "<params><param><value><boolean>2</boolean></value></param></params>"},
      {"response with no parameters", xmlrpcResponseParams(0, nullptr),
       "<methodResponse><params></params></methodResponse>"},
      {"i4 response", xmlrpcResponseI4(-2147483647 - 1),
       "<methodResponse><params><param><value><i4>-2147483648</i4></value></param></params></methodResponse>"},
      {"boolean response", xmlrpcResponseBoolean(false),
       "<methodResponse><params><param><value><boolean>0</boolean></value></param></params></methodResponse>"},
      {"string response", xmlrpcResponseString(u"sol(12)"),
       "<methodResponse><params><param><value><string>sol(12)</string></value></param></params>"
       "</methodResponse>"},
      {"a fault's message is escaped", xmlrpcFault(2, u"bad <cql> & more"),
       "<methodResponse><fault><value><struct><member><name>faultCode</name><value><i4>2</i4></value>"
       "</member><member><name>faultString</name><value><string>bad &lt;cql&gt; &amp; more</string>"
       "</value></member></struct></value></fault></methodResponse>"},
  };
  for (const Case& c : cases) EXPECT_EQ(u8(c.text), c.wire) << c.why;
  // The single-value responses are what the general builder gives.
  const Param one = Param::i4(5);
  // xmlrpcResponseI4 and the general builder must produce the same text, since a client cannot
  // know which one was used.
  EXPECT_EQ(xmlrpcResponseI4(5), xmlrpcResponseParams(1, &one));
  // A string response of part of a text (no end of its own), with every
  // escaped character at either end.
  const std::u16string whole = u"<a&b>\r\r<<ccc>&NOT";
  // Drops the last three characters, "NOT", and owns the remaining 14. Param::string gets a
  // pointer without a length, so this copy provides the end that a view into the longer text
  // lacks.
  const std::u16string part = whole.substr(0, whole.size() - 3);
  const Param text = Param::string(part.c_str());
  // The view ends in the middle of whole, with "N" as the next character instead of a terminator.
  // A builder that read on to the terminator would carry "NOT" into the response and differ from
  // the other side.
  EXPECT_EQ(xmlrpcResponseString(std::u16string_view(whole).substr(0, part.size())), xmlrpcResponseParams(1, &text));
}

TEST(XmlrpcWriterTest, Escaping) {
  struct Case {
    const char* why;
    std::u16string in;
    std::u16string out;
  };
  // The expected texts show each character replaced once: the & of a new reference is not escaped
  // again. Only CR becomes a reference, while LF stays as it is, so a CR LF turns into &#13; and a
  // raw LF.
  const Case cases[] = {
      {"< & > are references, quotes stay", u"a<b&c>d\"'", u"a&lt;b&amp;c&gt;d\"'"},
      {"]]> of a CDATA section in a hit cannot end anything", u"<![CDATA[x]]>",
       u"&lt;![CDATA[x]]&gt;"},
      {"CR survives the receiver's line-end normalisation", u"a\r\nb\rc", u"a&#13;\nb&#13;c"},
      {"characters above U+FFFF are copied", u"\U0001F600", u"\U0001F600"},
      {"empty", u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(xmlrpcEscape(c.in), c.out) << c.why;
}

TEST(XmlrpcWriterTest, DoublesAreWrittenAsPercentFInTheCLocale) {
  struct Case {
    double v;
    const char* text;
  };
  // Six decimals, rounded: 0.0000004 becomes 0.000000, and its negative keeps the sign as
  // -0.000000. Digits before the point are written in full, without an exponent.
  const Case cases[] = {
      {0.5, "0.500000"},          {-1.25, "-1.250000"},
      {0.0000004, "0.000000"},    {-0.0000004, "-0.000000"},
      {1234567.0000004, "1234567.000000"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(u8(xmlrpcDoubleText(c.v)), c.text) << c.v;
  // A locale with a decimal comma changes nothing.
  testing::CommaLocale comma;
  ASSERT_TRUE(comma.active()) << "no locale with a decimal comma could be made";
  // The same table again, now under the comma locale; a writer based on plain printf would give
  // "0,500000" for the first case.
  for (const Case& c : cases) EXPECT_EQ(u8(xmlrpcDoubleText(c.v)), c.text) << c.v << " with a decimal comma";
}

// U+1F600 is two UTF-16 units but must become one four-byte sequence, not two of three bytes. A
// lone half of such a pair is replaced by U+FFFD, ef bf bd, so the output stays valid UTF-8, which
// the parser on the other side requires.
TEST(XmlrpcWriterTest, WireFormIsUtf8) {
  EXPECT_EQ(toWire(u"\u00e9\U0001F600"), "\xc3\xa9\xf0\x9f\x98\x80");
  // An unpaired surrogate cannot travel as itself.
  EXPECT_EQ(toWire(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

}  // namespace
}  // namespace xmlrpc
