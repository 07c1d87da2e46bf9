// corpus_model/tests/xml_utilities_test.cpp
#include "corpus_model/xml_utilities.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <xalanc/Include/PlatformDefinitions.hpp>
#include <xalanc/XalanTransformer/XalanTransformer.hpp>
#include <xercesc/dom/DOMCDATASection.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include "corpus_model/tests/project_fixture.h"
#include "platform/file.h"
#include "platform/namespaces.h"
#include "platform/text.h"

namespace corpus_model {
namespace {

using testing::ProjectTest;
using testing::Utf16le;

TEST(XmlEscapeTest, EscapesOnlyWhatWouldBreakTheFile) {
  struct Case {
    const char16_t* in;
    const char16_t* text;
    const char16_t* attribute;
  };
  // In element text a > is escaped only where it would complete ]]>, while in an attribute each
  // one is. Tab and line feed become character references in attributes because a parser turns the
  // plain characters into spaces there.
  const Case cases[] = {
      {u"plain \u00E9", u"plain \u00E9", u"plain \u00E9"},
      {u"a&b<c>d", u"a&amp;b&lt;c>d", u"a&amp;b&lt;c&gt;d"},
      {u"x]]>y]>", u"x]]&gt;y]>", u"x]]&gt;y]&gt;"},
      {u"\"q\"\t\n", u"\"q\"\t\n", u"&quot;q&quot;&#9;&#10;"},
      {u"cr\r", u"cr&#13;", u"cr&#13;"},  // a plain CR would read back as LF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeXmlText(c.in), c.text) << platform::utf16ToUtf8(c.in);
    EXPECT_EQ(EscapeXmlAttribute(c.in), c.attribute) << platform::utf16ToUtf8(c.in);
  }
}

TEST(XmlEscapeTest, FindsWhatNoXmlFileCanHold) {
  struct Case {
    const char* why;
    std::u16string text;
    // Position in UTF-16 units of the first character that cannot be written, or npos if there is
    // none.
    std::size_t at;
  };
  const std::size_t none = std::u16string::npos;
  // A surrogate pair such as the one for U+1F600 is accepted; half of one is not. The lone halves
  // are built from numbers because a string literal cannot name a surrogate by its code point.
  const Case cases[] = {
      {"tab, line feed, carriage return and text", u"a\tb\nc\rd \u00E9\U0001F600", none},
      {"a control character", u"ab\x01", 2},
      {"escape", u"\x1B[0m", 0},
      {"a noncharacter", u"x\uFFFE", 1},
      {"a lone high surrogate", std::u16string(u"x") + char16_t(0xD83D) + u"y", 1},
      {"a lone low surrogate", std::u16string(1, char16_t(0xDE00)), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FindUnwritableXmlChar(c.text), c.at) << c.why;
}

class SerializeDomTest : public ProjectTest {
 protected:
  // The returned document belongs to parser_, so callers must not release it. The source does not
  // take over the buffer either (the false argument), so bytes has to live until the parse is
  // done.
  xercesc::DOMDocument* Parse(const std::string& bytes) {
    parser_.setDoNamespaces(true);
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()),
                                      bytes.size(), u"mem", false);
    parser_.parse(source);
    EXPECT_EQ(parser_.getErrorCount(), 0u);
    return parser_.getDocument();
  }
  std::u16string Out() const { return platform::pathText(At("out.xml")); }
  xercesc::XercesDOMParser parser_;
};

TEST_F(SerializeDomTest, KeepsTheInputEncodingAndCdataWhole) {
  // The CDATA text looks like markup and has an undefined entity, so it must come back as the same
  // section, neither parsed nor escaped.
  const std::string doc = "\xFF\xFE" + Utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?>"
                                               "<h><c><![CDATA[<b>&x;</b> \xE2\x82\xAC]]></c></h>");
  ASSERT_TRUE(SerializeDom(Out(), *Parse(doc)).isOk());
  const std::string written = Get("out.xml");
  EXPECT_NE(written.find(Utf16le("<![CDATA[<b>&x;</b> \xE2\x82\xAC]]>")), std::string::npos);
  EXPECT_NE(written.find(Utf16le("encoding=\"UTF-16")), std::string::npos);
  // Regression: UTF-16 was written without its byte-order mark, which
  // signature-based readers then took for UTF-8.
  EXPECT_EQ(written.substr(0, 4), "\xFF\xFE" + Utf16le("<"));

  // Input without a declaration counts as UTF-8. The output gains a declaration but stays in
  // UTF-8, with the accented letter as two bytes.
  ASSERT_TRUE(SerializeDom(Out(), *Parse("<h>caf\xC3\xA9</h>")).isOk());
  EXPECT_EQ(Get("out.xml").rfind("<?xml", 0), 0u) << "UTF-8 has no byte-order mark";
  EXPECT_NE(Get("out.xml").find("<h>caf\xC3\xA9</h>"), std::string::npos);
}

TEST_F(SerializeDomTest, FailedSaveReportsAndLeavesTheOldFile) {
  Put("out.xml", "old header");
  // A CDATA section that would have to be split.
  xercesc::DOMDocument* doc = Parse("<h><c>x</c></h>");
  // Added through the DOM because no parsed file could yield it: the ]]> inside would end the
  // section early. SerializeDom() must fail here and not split it in two.
  doc->getDocumentElement()->appendChild(doc->createCDATASection(u"a]]>b"));
  platform::Status s = SerializeDom(Out(), *doc);
  EXPECT_FALSE(s.isOk());
  EXPECT_EQ(Get("out.xml"), "old header");

  const std::string target = At("out.xml").string();
  // Covers the target and any name beginning with it, and stays active to the end of the test.
  // Reading the old file afterwards is not affected.
  platform::fault::ScopedWriteFault fault(
      [&](const std::filesystem::path& p) { return p.string().rfind(target, 0) == 0; });
  s = SerializeDom(Out(), *Parse("<h/>"));
  // The code is checked as well, so that a failed write is told apart from a document that cannot
  // be serialized.
  EXPECT_EQ(s.code(), platform::Status::Code::kIoError) << s.message();
  EXPECT_EQ(Get("out.xml"), "old header");
}

// Runs the built-in style sheet over one hit with Xalan-C.
std::u16string HitToRtf(const std::string& hitBody) {
  // Comes before Xalan's initialize(), which needs Xerces to be running already.
  testing::HoldXml();
  // A local static runs its initializer once per process, so Xalan starts with the first call and
  // is shut down once at exit, however many hits are transformed.
  static const bool xalanReady = [] {
    xalanc::XalanTransformer::initialize();
    std::atexit([] { xalanc::XalanTransformer::terminate(); });
    return true;
  }();
  (void)xalanReady;
  std::string sheetBytes;
  for (char16_t c : kBuiltInHitStyleSheet) {
    // Low byte first turns the style sheet into UTF-16LE bytes, whatever the byte order of the
    // machine.
    sheetBytes.push_back(static_cast<char>(c & 0xFF));
    sheetBytes.push_back(static_cast<char>(c >> 8));
  }
  // The n attribute is there to show that attribute values do not leak into the RTF: no expected
  // text contains "attr".
  const std::string hit = std::string("<hns:nuvra-hit xmlns:hns=\"") + platform::kHitNamespace8 +
                          "\" n=\"attr\">" + hitBody + "</hns:nuvra-hit>";
  std::istringstream xml(hit), xsl(sheetBytes);
  std::ostringstream out;
  xalanc::XalanTransformer transformer;
  const int rc = transformer.transform(xalanc::XSLTInputSource(&xml), xalanc::XSLTInputSource(&xsl),
                                       xalanc::XSLTResultTarget(out));
  EXPECT_EQ(rc, 0) << transformer.getLastError();
  const std::string bytes = out.str();
  std::u16string text;
  // Joins the bytes in pairs, low byte first. Going through unsigned char keeps a byte such as AC
  // from being sign-extended and spoiling the high half.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8));
  // A byte-order mark at the start is dropped, so the expected texts need not include one.
  if (!text.empty() && text[0] == u'\uFEFF') text.erase(0, 1);
  return text;
}

TEST(HitStyleSheetTest, TurnsAHitIntoRtf) {
  struct Case {
    const char* why;
    std::string body;
    std::u16string rtf;
  };
  const std::u16string head = u"{\\rtf {\\colortbl ; \\red255\\green0\\blue0;}";
  // The start mark opens a group with \cf1, the first colour after the empty default entry in the
  // table, which is red; the end mark closes it and adds a space. So a, b with marks around b
  // gives a{\cf1 b} and then the brace that closes the document. Backslashes and braces of the
  // text get a backslash, or RTF would read them as commands and groups.
  const Case cases[] = {
      {"the hit is red", "a<hns:hit-start/>b<hns:hit-end/>", head + u"a{\\cf1 b} }"},
      {"entities leave only their text, marks and attributes nothing",
       "<hns:entity k=\"v\">x</hns:entity><hns:omitted-characters/><w lemma=\"l\">y</w>",
       head + u"xy}"},
      {"RTF specials of the text are escaped", "c:\\dir {a} \xE2\x82\xAC",
       head + u"c:\\\\dir \\{a\\} \u20AC}"},
  };
  for (const Case& c : cases) EXPECT_EQ(HitToRtf(c.body), c.rtf) << c.why;
}

}  // namespace
}  // namespace corpus_model
