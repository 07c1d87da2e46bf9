/*
 * Checks which system identifiers count as remote, then parses a document with a remote DTD
 * through Xerces. The parser asks the handler to resolve the DTD, the handler passes the request
 * to refuseRemote, and the parse must still deliver the text of the document.
 */
#include "platform/xml.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>

namespace platform {
namespace {

TEST(XmlTest, RemoteSchemes) {
  struct Case {
    std::u16string_view id;
    bool remote;
  };
  // The scheme is matched without regard to case, and a drive letter before a colon is not a
  // remote scheme.
  const Case cases[] = {
      {u"http://example.org/tei.dtd", true}, {u"HTTPS://x/y", true}, {u"ftp://x", true},
      {u"file:///tmp/x.dtd", false},         {u"FILE:/x", false},     {u"dtd/tei.dtd", false},
      {u"/abs/tei.dtd", false},              {u"C:\\x.dtd", false},   {u"", false},
      {u"tei.dtd", false},
  };
  for (const auto& c : cases) EXPECT_EQ(hasRemoteUrlScheme(c.id), c.remote);
}

class Recorder : public xercesc::DefaultHandler {
 public:
  xercesc::InputSource* resolveEntity(const XMLCh* /*publicId*/, const XMLCh* systemId) override {
    // The callback receives a view, so the identifier is copied into a string that outlasts the
    // call.
    return refuseRemote(systemId, [this](std::u16string_view id) { refused.emplace_back(id); });
  }
  void characters(const XMLCh* chars, const XMLSize_t length) override {
    // SAX may deliver one run of text in several calls, so the pieces are appended.
    text.append(chars, length);
  }
  std::vector<std::u16string> refused;
  std::u16string text;
};

TEST(XmlTest, ParsesWithoutFetchingRemoteDtds) {
  // Declared before the Xerces objects and therefore destroyed after them.
  XmlPlatform xml;
  const char doc[] =
      "<!DOCTYPE t SYSTEM \"http://192.0.2.1/never.dtd\"><t>ok</t>";
  std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
  Recorder h;
  reader->setContentHandler(&h);
  reader->setEntityResolver(&h);
  reader->setErrorHandler(&h);
  // The length leaves out the literal's terminating NUL, a character XML does not allow.
  xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte*>(doc), sizeof doc - 1, u"mem");
  reader->parse(src);
  // Stops the test here if nothing was refused, before the first element is read.
  ASSERT_EQ(h.refused.size(), 1u);
  EXPECT_EQ(h.refused[0], u"http://192.0.2.1/never.dtd");
  EXPECT_EQ(h.text, u"ok");
}

}  // namespace
}  // namespace platform
