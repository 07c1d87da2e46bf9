// The hit listing, written and parsed back by Xerces: escaped names,
// units, source and note, the query's CDATA split at "]]>", a hit of
// length 0, plain contexts as text and XML contexts as XML, in each
// encoding; a file that cannot be created.
#include "nuvra/display/hit_listing.h"

#include <filesystem>
#include <regex>

#include <gtest/gtest.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>

#include "nuvra/shell/tests/support/shell_fixture.h"
#include "nuvra/shell/xml_writer.h"
#include "platform/utf_convert.h"
#include "platform/xml.h"

namespace display {
namespace {

using xercesc::DOMElement;
using xercesc::DOMNode;

// The DOM's text content joins the text of all descendants, CDATA sections included, so a hit's
// text runs on through its kw and a query split into several CDATA sections reads as one string.
std::u16string Text(const DOMNode* n) { return std::u16string(platform::xview(n->getTextContent())); }
std::u16string Attr(const DOMElement* e, const char16_t* name) { return std::u16string(platform::xview(e->getAttribute(name))); }

// Looks at direct children only and keeps document order. The tests rely on this to tell a w
// inside kw from one beside it. The element must not be null.
std::vector<const DOMElement*> Children(const DOMElement* e, const char16_t* name) {
  std::vector<const DOMElement*> out;
  for (const DOMElement* c = e->getFirstElementChild(); c != nullptr; c = c->getNextElementSibling())
    if (std::u16string_view(c->getTagName()) == name) out.push_back(c);
  return out;
}

// Each test fills header_ and lines_, has WriteHitListing write a file under scratch_, and reads
// it back through Parse, so the checks see what an XML reader gets and not the bytes written.
class HitListingTest : public ::testing::Test {
 protected:
  // Parses the file; fails the test on any error.
  const DOMElement* Parse(const std::filesystem::path& path) {
    // The parser owns the document, so a new one here frees the previous tree: elements from an
    // earlier Parse must not be used after this.
    parser_ = std::make_unique<xercesc::XercesDOMParser>();
    // HandlerBase lets plain errors pass silently, which is why the error count is checked after
    // parsing.
    parser_->setErrorHandler(&errors_);
    parser_->setDoNamespaces(false);
    parser_->parse(path.c_str());
    EXPECT_EQ(parser_->getErrorCount(), 0u) << path;
    // A null root goes back to the caller because ASSERT macros work only in functions returning
    // void; each test asserts on it before use.
    return parser_->getDocument() != nullptr ? parser_->getDocument()->getDocumentElement() : nullptr;
  }

  HitListingHeader header_;
  HitListingLines lines_;
  std::vector<std::u16string> formatted_;
  shell::testing::Scratch scratch_;
  platform::XmlPlatform xml_;
  xercesc::HandlerBase errors_;  // throws on a fatal error
  // Declared last and so destroyed first, while the error handler it points to and xml_ still
  // exist.
  std::unique_ptr<xercesc::XercesDOMParser> parser_;

  void SetUp() override {
    header_.date = ListingDate(std::time(nullptr));
    header_.source = "S&P <corpus>";
    header_.query = u"\"a\" ]]> b";
    header_.note = "note & <more>";
    lines_.textName = [](int n) { return n == 0 ? std::string("A & B \"x\"") : "t" + std::to_string(n); };
    // Reads formatted_ at the time of the call, so a test may fill it after SetUp. An index past
    // the end throws, so lines_.count must not exceed its size.
    lines_.formattedLine = [this](int i) { return formatted_.at(i); };
  }
};

TEST_F(HitListingTest, PlainListingParsesBack) {
  header_.styleKind = 0;
  // The two numbers before HDR are the hit's offset and length, counted in the markup after "HDR
  // ". In the first line the wb tag takes 14 characters and "ab&amp;c " 9, which gives 23; in the
  // second 13 + 8 + 14 gives 35, where the two characters "hi" begin.
  formatted_ = {
      // A hit of length 0 between two rendered words.
      u"0 u<1> 23 0 HDR <wb key=\"ab\"/>ab&amp;c <wb key=\"de\"/>de&lt;f",
      // The hit over a word, with a double quote the renderer escaped.
      u"1 2 35 2 HDR <wb key=\"x\"/>x&dquo; <wb key=\"hi\"/>hi <col rgb=\"255\">y]]></col>",
  };
  lines_.count = static_cast<int>(formatted_.size());
  for (int encoding : {0, 1, 2}) {
    SCOPED_TRACE(encoding);
    const auto path = scratch_ / ("plain" + std::to_string(encoding) + ".xml");
    shell::XMLWriter writer(encoding);
    ASSERT_TRUE(WriteHitListing(writer, path, header_, lines_));
    const DOMElement* root = Parse(path);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::u16string_view(root->getTagName()), u"listHits");
    auto hdr = Children(root, u"hdr");
    ASSERT_EQ(hdr.size(), 1u);
    EXPECT_EQ(Attr(hdr[0], u"format"), u"untagged");
    EXPECT_EQ(Attr(hdr[0], u"date"), platform::utf8ToUtf16(header_.date));
    EXPECT_EQ(Text(Children(hdr[0], u"source").at(0)), u"S&P <corpus>");
    EXPECT_EQ(Text(Children(hdr[0], u"query").at(0)), header_.query) << "the CDATA split keeps the text whole";
    EXPECT_EQ(Text(Children(hdr[0], u"note").at(0)), u"note & <more>");

    auto hits = Children(root, u"hit");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(Attr(hits[0], u"text"), u"A & B \"x\"");
    EXPECT_EQ(Attr(hits[0], u"n"), u"u<1>");
    EXPECT_EQ(Text(hits[0]), u"ab&c de<f");
    auto kw = Children(hits[0], u"kw");
    ASSERT_EQ(kw.size(), 1u);
    EXPECT_EQ(Text(kw[0]), u"") << "a hit of length 0 lists an empty kw";
    // The text of the whole hit cannot show where an empty kw stands, so the node before it is
    // checked: it must hold just what precedes offset 23.
    EXPECT_EQ(kw[0]->getPreviousSibling() != nullptr ? Text(kw[0]->getPreviousSibling()) : u"", u"ab&c ");

    EXPECT_EQ(Attr(hits[1], u"text"), u"t1");
    EXPECT_EQ(Text(Children(hits[1], u"kw").at(0)), u"hi");
    // XML has no predefined dquo entity, so it must reach the file as a quote or the parse fails.
    // A bare "]]>" is not allowed in character data either, so its ">" has to be escaped.
    EXPECT_EQ(Text(hits[1]), u"x\" hi y]]>");
  }
}

TEST_F(HitListingTest, XmlDisplayListsTheHitsXml) {
  header_.styleKind = 2;
  header_.note.clear();
  // Each w element is 8 characters long, so offset 8 and length 8 cover exactly the middle one,
  // tags included.
  formatted_ = {u"3 1 8 8 HDR <w>a</w><w>b</w><w>c</w>"};
  lines_.count = 1;
  const auto path = scratch_ / "xml.xml";
  shell::XMLWriter writer(1);
  ASSERT_TRUE(WriteHitListing(writer, path, header_, lines_));
  const DOMElement* root = Parse(path);
  ASSERT_NE(root, nullptr);
  auto hdr = Children(root, u"hdr").at(0);
  EXPECT_EQ(Attr(hdr, u"format"), u"tagged");
  EXPECT_TRUE(Children(hdr, u"note").empty()) << "an empty note writes no note element";
  auto hit = Children(root, u"hit").at(0);
  // These are a and c; b has moved into kw and is no longer a direct child of the hit.
  EXPECT_EQ(Children(hit, u"w").size(), 2u);
  auto kw = Children(hit, u"kw").at(0);
  EXPECT_EQ(Children(kw, u"w").size(), 1u);
  EXPECT_EQ(Text(kw), u"b");
}

TEST_F(HitListingTest, NoHitsWriteTheHeaderOnly) {
  // formatted_ stays empty, so asking for even one line would throw.
  lines_.count = 0;
  const auto path = scratch_ / "none.xml";
  shell::XMLWriter writer(1);
  ASSERT_TRUE(WriteHitListing(writer, path, header_, lines_));
  const DOMElement* root = Parse(path);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Children(root, u"hdr").size(), 1u);
  EXPECT_TRUE(Children(root, u"hit").empty());
}

TEST_F(HitListingTest, FileThatCannotBeCreatedIsNamed) {
  lines_.count = 0;
  // The parent folder does not exist, and the writer is expected to fail and not to create it.
  const auto path = scratch_ / "no-such-folder" / "l.xml";
  shell::XMLWriter writer(1);
  const platform::Status s = WriteHitListing(writer, path, header_, lines_);
  EXPECT_FALSE(s);
  EXPECT_NE(s.message().find(path.string()), std::string::npos) << s.message();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ListingDateTest, EnglishMonthWhateverTheLocale) {
  const std::string d = ListingDate(std::time(nullptr));
  // regex_match must cover the whole string, so a day or hour of one digit, or text after the
  // seconds, fails.
  EXPECT_TRUE(std::regex_match(d, std::regex(R"(\d\d-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\d{4} \d\d:\d\d:\d\d)")))
      << d;
}

}  // namespace
}  // namespace display
