// corpus_model/dom_buffer_parser.cpp
#include "corpus_model/dom_buffer_parser.h"

#include "corpus_model/bounded_dom_parser.h"

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>

namespace corpus_model {

// Runs a document held in memory through a bounded Xerces DOM parser and reduces the outcome to an
// error count and one first problem. The DomBufferParser constructor ties the error handler and
// the resolver to the parser. Parse then clears the old state, sets the size bounds, parses, and
// adds thrown exceptions and a missing root element to the parser's own count. FirstErrorHandler
// holds the first problem, reported or thrown, and passes reports on to the forward handler if
// there is one.
xercesc::InputSource* LocalOnlyResolver::resolveEntity(const XMLCh* const, const XMLCh* const systemId) {
  return platform::refuseRemote(systemId, sink_);
}

void FirstErrorHandler::warning(const xercesc::SAXParseException& e) {
  // An ignored warning is still forwarded; it just never becomes the first error. DomBufferParser
  // uses this setting.
  if (warnings_ == Warnings::kCounted) keep(e);
  if (forward_ != nullptr) forward_->warning(e);
}

void FirstErrorHandler::error(const xercesc::SAXParseException& e) {
  keep(e);
  if (forward_ != nullptr) forward_->error(e);
}

void FirstErrorHandler::fatalError(const xercesc::SAXParseException& e) {
  keep(e);
  if (forward_ != nullptr) forward_->fatalError(e);
}

void FirstErrorHandler::keep(const xercesc::SAXParseException& e) {
  // The failed flag works as a latch: once set, later reports leave the message and its place
  // alone until resetErrors.
  if (first_.failed) return;
  first_.failed = true;
  first_.message = platform::xview(e.getMessage());
  first_.line = static_cast<int>(e.getLineNumber());
  first_.column = static_cast<int>(e.getColumnNumber());
}

void FirstErrorHandler::note(std::u16string_view message) {
  if (first_.failed) return;
  // Line and column stay 0 here, since a thrown failure brings no place with it.
  first_.failed = true;
  first_.message = message;
}

struct DomBufferParser::Impl {
  Impl(xercesc::ErrorHandler* forward, platform::RefusalSink sink, DocumentType type)
      : errors(FirstErrorHandler::Warnings::kIgnored, forward),
        resolver(std::move(sink)),
        parser(type == DocumentType::kRefused) {}
  // The parser keeps plain pointers to errors and resolver, so both are declared before it and
  // destroyed after it.
  FirstErrorHandler errors;
  LocalOnlyResolver resolver;
  BoundedDomParser parser;
};

DomBufferParser::DomBufferParser(xercesc::ErrorHandler* forward, platform::RefusalSink sink,
                                 bool namespaces, DocumentType documentType)
    : impl_(std::make_unique<Impl>(forward, std::move(sink), documentType)) {
  xercesc::XercesDOMParser& p = impl_->parser;
  p.setValidationScheme(xercesc::XercesDOMParser::Val_Never);
  p.setDoNamespaces(namespaces);
  p.setDoSchema(false);
  // What an entity stands for is read as text, so a value reads the same
  // whether it was written out or through an entity.
  p.setCreateEntityReferenceNodes(false);
  p.setEntityResolver(&impl_->resolver);
  p.setErrorHandler(&impl_->errors);
}

DomBufferParser::~DomBufferParser() = default;

int DomBufferParser::Parse(std::string_view bytes, std::u16string_view systemId) {
  exceptionMessage_.clear();
  impl_->errors.resetErrors();
  // The copy supplies the terminating null that Xerces needs and a string_view does not promise.
  const std::u16string id(systemId);
  // The last argument, false, means the source only borrows the buffer, so bytes must stay valid
  // until parse returns.
  xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                    id.c_str(), false);
  int errors = 0;
  impl_->parser.SetDocumentSize(bytes.size());
  try {
    impl_->parser.parse(source);
  } catch (const xercesc::XMLException& e) {
    exceptionMessage_ = platform::xview(e.getMessage());
    ++errors;
  } catch (const xercesc::SAXException& e) {
    exceptionMessage_ = platform::xview(e.getMessage());
    ++errors;
  } catch (const xercesc::DOMException& e) {
    exceptionMessage_ = platform::xview(e.getMessage());
    ++errors;
  } catch (const xercesc::OutOfMemoryException&) {
    // OutOfMemoryException is not derived from XMLException, so it needs a clause of its own.
    exceptionMessage_ = u"out of memory";
    ++errors;
  } catch (const BoundedDomParser::Refused& e) {
    exceptionMessage_ = e.message;
    ++errors;
  }
  // This does nothing when the parser has already reported an error, so a report with its line and
  // column wins over the exception's text.
  if (!exceptionMessage_.empty()) impl_->errors.note(exceptionMessage_);
  // Reports and exceptions add up: two reported errors and one exception return 3.
  errors += static_cast<int>(impl_->parser.getErrorCount());
  xercesc::DOMDocument* doc = Document();
  // The root is looked for only when nothing else failed, so a parse that already has a cause is
  // not counted again.
  if (errors == 0 && (doc == nullptr || doc->getDocumentElement() == nullptr)) {
    impl_->errors.note(u"no document element");
    ++errors;
  }
  return errors;
}

xercesc::DOMDocument* DomBufferParser::Document() const { return impl_->parser.getDocument(); }

const ParseError& DomBufferParser::firstError() const { return impl_->errors.first(); }

// Only the first child is looked at: "ab<x/>cd" gives "ab", while a leading comment or CDATA
// section gives false. On false, text is left unchanged.
bool FirstChildText(const xercesc::DOMElement& element, std::u16string& text) {
  const xercesc::DOMNode* child = element.getFirstChild();
  if (child == nullptr || child->getNodeType() != xercesc::DOMNode::TEXT_NODE) return false;
  text = platform::xview(child->getNodeValue());
  return true;
}

}  // namespace corpus_model
