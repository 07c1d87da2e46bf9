// corpus_model/dom_buffer_parser.cpp
#include "corpus_model/dom_buffer_parser.h"

#include "corpus_model/bounded_dom_parser.h"

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>

namespace corpus_model {

namespace {

class RefusingResolver : public xercesc::EntityResolver {
 public:
  explicit RefusingResolver(platform::RefusalSink sink) : sink_(std::move(sink)) {}
  xercesc::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const systemId) override {
    return platform::refuseRemote(systemId, sink_);
  }

 private:
  platform::RefusalSink sink_;
};

}  // namespace

struct DomBufferParser::Impl {
  explicit Impl(platform::RefusalSink sink) : resolver(std::move(sink)), parser(true) {}
  RefusingResolver resolver;
  // These files never have a document type: none is read, so no entity
  // can expand.
  BoundedDomParser parser;
};

DomBufferParser::DomBufferParser(xercesc::ErrorHandler* handler, platform::RefusalSink sink,
                                 bool namespaces)
    : impl_(std::make_unique<Impl>(std::move(sink))) {
  xercesc::XercesDOMParser& p = impl_->parser;
  p.setValidationScheme(xercesc::XercesDOMParser::Val_Never);
  p.setDoNamespaces(namespaces);
  p.setDoSchema(false);
  p.setEntityResolver(&impl_->resolver);
  if (handler != nullptr) p.setErrorHandler(handler);
}

DomBufferParser::~DomBufferParser() = default;

int DomBufferParser::Parse(std::string_view bytes, std::u16string_view systemId) {
  exceptionMessage_.clear();
  const std::u16string id(systemId);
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
    exceptionMessage_ = u"out of memory";
    ++errors;
  } catch (const BoundedDomParser::Refused& e) {
    exceptionMessage_ = e.message;
    ++errors;
  }
  return errors + static_cast<int>(impl_->parser.getErrorCount());
}

xercesc::DOMDocument* DomBufferParser::Document() const { return impl_->parser.getDocument(); }

bool FirstChildText(const xercesc::DOMElement& element, std::u16string& text) {
  const xercesc::DOMNode* child = element.getFirstChild();
  if (child == nullptr || child->getNodeType() != xercesc::DOMNode::TEXT_NODE) return false;
  text = platform::xview(child->getNodeValue());
  return true;
}

}  // namespace corpus_model
