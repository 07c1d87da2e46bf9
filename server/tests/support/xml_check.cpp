// server/tests/support/xml_check.cpp
#include "server/tests/support/xml_check.h"

#include <memory>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "platform/text.h"
#include "platform/xml.h"

namespace server::testing {

namespace {

using namespace xercesc;

// Parses a UTF-16 text with a Xerces SAX2 reader and returns the first problem met, or an empty
// string. FirstError is both content and error handler: its callbacks note a message instead of
// throwing. xmlProblem returns that note once the parse has ended or thrown.
class FirstError : public DefaultHandler {
 public:
  void warning(const SAXParseException&) override {}
  void error(const SAXParseException& e) override { note(e); }
  void fatalError(const SAXParseException& e) override { note(e); }
  std::string problem;

 private:
  void note(const SAXParseException& e) {
    // Later errors are often consequences of the first, so they don't replace it.
    if (problem.empty())
      problem = platform::utf16ToUtf8(platform::xview(e.getMessage())) + " at " +
                std::to_string(e.getLineNumber()) + ":" + std::to_string(e.getColumnNumber());
  }
};

}  // namespace

std::string xmlProblem(std::u16string_view text) {
  // Xerces has to be initialised before a reader is created; being static, this is built once and
  // outlives each reader.
  static platform::XmlPlatform xml;
  std::unique_ptr<SAX2XMLReader> reader(XMLReaderFactory::createXMLReader());
  reader->setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
  reader->setFeature(XMLUni::fgSAX2CoreValidation, false);
  reader->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
  FirstError handler;
  reader->setErrorHandler(&handler);
  reader->setContentHandler(&handler);
  // The size is in bytes, so 5 UTF-16 units give 10; the final false leaves the buffer with the
  // caller.
  MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size() * sizeof(char16_t), u"fragment",
                           false);
  // Names the encoding as the in-memory XMLCh form, which takes precedence over any encoding the
  // text declares.
  source.setEncoding(XMLUni::fgXMLChEncodingString);
  try {
    reader->parse(source);
  } catch (const SAXParseException& e) {
    // A message already noted by the handler is kept because it carries the line and column.
    if (handler.problem.empty()) handler.problem = platform::utf16ToUtf8(platform::xview(e.getMessage()));
  } catch (...) {
    if (handler.problem.empty()) handler.problem = "parser exception";
  }
  return handler.problem;
}

}  // namespace server::testing
