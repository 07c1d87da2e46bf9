// xmlrpc/message_parser.cpp
#include "xmlrpc/message_parser.h"

#include <new>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "platform/format.h"

namespace xmlrpc {

namespace {

// Thrown through the scanner to end a parse at the first report.
struct Stop {};

}  // namespace

class MessageParser::Errors : public xercesc::ErrorHandler {
 public:
  void warning(const xercesc::SAXParseException& e) override {
    if (warningsFail) fail(e.getMessage());
  }
  void error(const xercesc::SAXParseException& e) override { fail(e.getMessage()); }
  void fatalError(const xercesc::SAXParseException& e) override { fail(e.getMessage()); }
  void resetErrors() override {}

  [[noreturn]] void fail(const XMLCh* message) {
    if (!failed) {
      failed = true;
      this->message = std::u16string(platform::xview(message));
      if (this->message.empty()) this->message = u"the message is not well-formed XML";
    }
    throw Stop{};
  }

  bool warningsFail = true;
  bool failed = false;
  std::u16string message;
};

// Counts the nesting as elements open; too deep ends the parse before the
// tree (and every later walk over it) can grow without bound.
class MessageParser::Parser : public xercesc::XercesDOMParser {
 public:
  explicit Parser(Errors& errors) : errors_(errors) {}

  void startParse(int maxDepth) {
    depth_ = 0;
    maxDepth_ = maxDepth;
    // The scanner is made with the parser; DTDs stay refused for every parse.
    getScanner()->setDisallowDTD(true);
  }

  void startElement(const xercesc::XMLElementDecl& decl, const unsigned int urlId,
                    const XMLCh* const prefix, const xercesc::RefVectorOf<xercesc::XMLAttr>& attrs,
                    const XMLSize_t attrCount, const bool isEmpty, const bool isRoot) override {
    if (++depth_ > maxDepth_) {
      const std::u16string m = platform::format(u"elements nested deeper than %d", maxDepth_);
      errors_.fail(m.c_str());
    }
    xercesc::XercesDOMParser::startElement(decl, urlId, prefix, attrs, attrCount, isEmpty, isRoot);
    if (isEmpty) --depth_;
  }

  void endElement(const xercesc::XMLElementDecl& decl, const unsigned int urlId, const bool isRoot,
                  const XMLCh* const prefix) override {
    --depth_;
    xercesc::XercesDOMParser::endElement(decl, urlId, isRoot, prefix);
  }

 private:
  Errors& errors_;
  int depth_ = 0;
  int maxDepth_ = kMaxDepth;
};

namespace {

// Nothing outside the message is ever read (no DTD can name anything, but
// the resolver holds whatever the scanner might ask for).
class RefuseAll : public xercesc::EntityResolver {
 public:
  xercesc::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const systemId) override {
    return platform::makeRefusedInputSource(platform::xview(systemId));
  }
};

RefuseAll g_refuseAll;

}  // namespace

MessageParser::MessageParser(bool warningsFail)
    : errors_(std::make_unique<Errors>()), parser_(std::make_unique<Parser>(*errors_)) {
  errors_->warningsFail = warningsFail;
  parser_->setErrorHandler(errors_.get());
  parser_->setEntityResolver(&g_refuseAll);
  parser_->setValidationScheme(xercesc::XercesDOMParser::Val_Never);
  parser_->setDoNamespaces(false);
  parser_->setDoSchema(false);
  parser_->setLoadExternalDTD(false);
  parser_->setCreateEntityReferenceNodes(false);
  parser_->setCreateCommentNodes(false);
  parser_->setExitOnFirstFatalError(true);
}

MessageParser::~MessageParser() {
  parser_.reset();
  errors_.reset();
}

const xercesc::DOMElement* MessageParser::parse(std::string_view utf8, std::u16string& error) {
  error.clear();
  // Every document this parser made so far goes: one message at a time.
  parser_->resetDocumentPool();
  if (utf8.size() > maxBytes_) {
    error = platform::format(u"message of %u bytes is longer than the limit of %u bytes",
                             static_cast<unsigned long long>(utf8.size()),
                             static_cast<unsigned long long>(maxBytes_));
    return nullptr;
  }
  errors_->failed = false;
  errors_->message.clear();
  static const XMLCh kSystemId[] = u"xml-rpc";
  xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(utf8.data()), utf8.size(),
                                    kSystemId, false);
  source.setEncoding(xercesc::XMLUni::fgUTF8EncodingString);
  try {
    parser_->startParse(maxDepth_);
    parser_->parse(source);
  } catch (const Stop&) {
  } catch (const xercesc::OutOfMemoryException&) {
    errors_->failed = true;
    errors_->message = u"out of memory parsing the message";
  } catch (const xercesc::XMLException& e) {
    if (!errors_->failed) {
      errors_->failed = true;
      errors_->message = std::u16string(platform::xview(e.getMessage()));
    }
  } catch (const xercesc::SAXParseException& e) {
    if (!errors_->failed) {
      errors_->failed = true;
      errors_->message = std::u16string(platform::xview(e.getMessage()));
    }
  } catch (const std::bad_alloc&) {
    errors_->failed = true;
    errors_->message = u"out of memory parsing the message";
  }
  if (!errors_->failed) {
    const xercesc::DOMDocument* document = parser_->getDocument();
    const xercesc::DOMElement* root = document != nullptr ? document->getDocumentElement() : nullptr;
    if (root != nullptr) return root;
    errors_->message = u"the message has no document element";
  }
  error = errors_->message;
  parser_->resetDocumentPool();
  return nullptr;
}

}  // namespace xmlrpc
