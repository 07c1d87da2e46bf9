// corpus_model/tests/tarv_def_handler_test.cpp
#include "corpus_model/tarv_def_handler.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>

#include "corpus_model/tests/project_fixture.h"
#include "platform/text.h"

namespace corpus_model {
namespace {

using testing::ProjectTest;

// The resolver has three outcomes: null, which leaves the identifier to the parser; a source for a
// local file; or a refusal, which returns a source and reports the identifier to the sink once.
TEST(TarvDefHandlerTest, ResolvesAbsoluteRefusesRemoteLeavesTheRest) {
  testing::HoldXml();
  struct Case {
    const char* why;
    std::u16string id;
    const char16_t* resolved;  // system id of the local source, or null
    bool refused;
  };
  const Case cases[] = {
      {"relative is left to the parser", u"dtd/tei.dtd", nullptr, false},
      {"file URL is left to the parser", u"file:///c:/x.dtd", nullptr, false},
      {"absolute is a local file", u"/dtd/tei.dtd", u"/dtd/tei.dtd", false},
      {"a leading backslash is absolute", u"\\dtd\\tei.dtd", u"/dtd/tei.dtd", false},
      {"a drive letter is left to the parser", u"C:\\dtd\\tei.dtd", nullptr, false},
      {"remote is refused", u"http://example.org/tei.dtd", nullptr, true},
  };
  for (const Case& c : cases) {
    CTarvDefHandler handler;
    std::vector<std::u16string> refusals;
    handler.setRefusalSink([&](std::u16string_view id) { refusals.emplace_back(id); });
    // The caller owns the returned source, so it is held in a unique_ptr.
    std::unique_ptr<xercesc::InputSource> source(handler.resolveEntity(nullptr, c.id.c_str()));
    if (c.resolved == nullptr && !c.refused) {
      EXPECT_EQ(source, nullptr) << c.why;
    } else {
      // A refusal must not return null either, because the parser would then open the remote
      // identifier itself.
      ASSERT_NE(source, nullptr) << c.why;
      if (c.resolved != nullptr) {
        EXPECT_EQ(platform::xview(source->getSystemId()), c.resolved) << c.why;
      }
    }
    EXPECT_EQ(refusals.size(), c.refused ? 1u : 0u) << c.why;
  }
}

// Collects the character data of a parse.
class TextCollector : public CTarvDefHandler {
 public:
  // A parser may deliver one run of text in several calls, for instance around an entity
  // reference, so the pieces are appended.
  void characters(const XMLCh* const chars, const XMLSize_t length) override {
    text.append(chars, length);
  }
  void fatalError(const xercesc::SAXParseException&) override { ++errors; }
  void error(const xercesc::SAXParseException&) override { ++errors; }
  std::u16string text;
  int errors = 0;
};

class TarvDefHandlerParseTest : public ProjectTest {};

TEST_F(TarvDefHandlerParseTest, BackslashRootedDtdIsFoundWhateverTheDocumentsDirectory) {
  Put("dtd/e.dtd", "<!ENTITY who \"world\">");
  // The absolute path is rewritten with backslashes only, so it starts with one, the form the
  // resolver has to turn back into slashes.
  std::string id = At("dtd/e.dtd").string();
  for (char& c : id)
    if (c == '/') c = '\\';
  const std::string doc = "<!DOCTYPE d SYSTEM \"" + id + "\"><d>hello &who;</d>";

  TextCollector handler;
  std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
  reader->setContentHandler(&handler);
  reader->setErrorHandler(&handler);
  reader->setEntityResolver(&handler);
  // The made-up system id gives the document a directory that does not hold the DTD. The last
  // argument leaves the buffer with the caller, so doc has to outlive the parse.
  xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(doc.data()), doc.size(),
                                    u"/nowhere/else/doc.xml", false);
  reader->parse(source);
  EXPECT_EQ(handler.errors, 0);
  // "world" is defined only in e.dtd, so its presence proves that the file was found and read.
  EXPECT_EQ(handler.text, u"hello world");
}

}  // namespace
}  // namespace corpus_model
