// server/cql/cql_parser.cpp
#include "server/cql/cql_parser.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/framework/XMLGrammarPoolImpl.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/common/Grammar.hpp>

#include "platform/format.h"
#include "platform/text.h"

namespace server::cql {

namespace {

using namespace xercesc;

// Records the first report of any severity, with its place, and stops.
class ErrH : public DOMErrorHandler {
 public:
  bool handleError(const DOMError& error) override {
    if (!failed) {
      failed = true;
      message = std::u16string(platform::xview(error.getMessage()));
      if (const DOMLocator* where = error.getLocation()) {
        uri = std::u16string(platform::xview(where->getURI()));
        line = static_cast<int>(where->getLineNumber());
        column = static_cast<int>(where->getColumnNumber());
      }
    }
    return false;
  }

  bool failed = false;
  std::u16string message;
  std::u16string uri;
  int line = 0;
  int column = 0;
};

// Nothing outside the query text is ever read while parsing it.
class RefuseAll : public DOMLSResourceResolver {
 public:
  DOMLSInput* resolveResource(const XMLCh*, const XMLCh*, const XMLCh*, const XMLCh* systemId,
                              const XMLCh*) override {
    return new Wrapper4InputSource(platform::makeRefusedInputSource(platform::xview(systemId)));
  }
};

struct ParserRelease {
  void operator()(DOMLSParser* p) const {
    if (p != nullptr) p->release();
  }
};

std::u16string parseMessage(std::u16string_view uri, int line, int column,
                            std::u16string_view text) {
  std::u16string m = platform::format(u"Parse error in %s at %d,%d: %s\n", uri, line, column, text);
  if (m.size() > CqlParser::kMaxMessage) m.resize(CqlParser::kMaxMessage);
  return m;
}

DOMImplementationLS* implementation() {
  static const XMLCh kLS[] = {u'L', u'S', 0};
  return static_cast<DOMImplementationLS*>(DOMImplementationRegistry::getDOMImplementation(kLS));
}

}  // namespace

CqlParser::CqlParser(std::string schemaPath) : schemaPath_(std::move(schemaPath)) {
  pool_ = std::make_unique<XMLGrammarPoolImpl>(XMLPlatformUtils::fgMemoryManager);
}

CqlParser::~CqlParser() {
  // The pool goes before Xerces itself (the XmlPlatform member).
  pool_.reset();
}

bool CqlParser::loadSchema(std::u16string& message) {
  if (schemaLoaded_) return true;
  std::unique_ptr<DOMLSParser, ParserRelease> loader(implementation()->createLSParser(
      DOMImplementationLS::MODE_SYNCHRONOUS, nullptr, XMLPlatformUtils::fgMemoryManager,
      pool_.get()));
  ErrH errors;
  RefuseAll resolver;
  DOMConfiguration* config = loader->getDomConfig();
  config->setParameter(XMLUni::fgDOMErrorHandler, &errors);
  config->setParameter(XMLUni::fgDOMResourceResolver, &resolver);
  config->setParameter(XMLUni::fgDOMNamespaces, true);
  config->setParameter(XMLUni::fgXercesSchema, true);
  config->setParameter(XMLUni::fgXercesHandleMultipleImports, false);
  const std::u16string path16 = platform::utf8ToUtf16(schemaPath_);
  Grammar* grammar = nullptr;
  try {
    Wrapper4InputSource input(new LocalFileInputSource(path16.c_str()));
    grammar = loader->loadGrammar(&input, Grammar::SchemaGrammarType, true);
  } catch (const XMLException& e) {
    if (!errors.failed) {
      errors.failed = true;
      errors.message = std::u16string(platform::xview(e.getMessage()));
    }
  } catch (const DOMException& e) {
    if (!errors.failed) {
      errors.failed = true;
      errors.message = std::u16string(platform::xview(e.getMessage()));
    }
  }
  if (errors.failed || grammar == nullptr) {
    message = parseMessage(path16, errors.line, errors.column,
                           errors.failed ? std::u16string_view(errors.message)
                                         : std::u16string_view(u"the schema could not be loaded"));
    return false;
  }
  // The pool now holds the one grammar; parses may not add to it.
  pool_->lockPool();
  schemaLoaded_ = true;
  return true;
}

DocumentPtr CqlParser::Parse(std::u16string_view query, std::u16string& message) {
  message.clear();
  if (!loadSchema(message)) return nullptr;

  std::unique_ptr<DOMLSParser, ParserRelease> parser(implementation()->createLSParser(
      DOMImplementationLS::MODE_SYNCHRONOUS, nullptr, XMLPlatformUtils::fgMemoryManager,
      pool_.get()));
  ErrH errors;
  RefuseAll resolver;
  DOMConfiguration* config = parser->getDomConfig();
  config->setParameter(XMLUni::fgDOMErrorHandler, &errors);
  config->setParameter(XMLUni::fgDOMResourceResolver, &resolver);
  config->setParameter(XMLUni::fgDOMNamespaces, true);
  config->setParameter(XMLUni::fgXercesSchema, true);
  config->setParameter(XMLUni::fgDOMValidate, true);
  config->setParameter(XMLUni::fgDOMComments, false);
  config->setParameter(XMLUni::fgDOMElementContentWhitespace, false);
  config->setParameter(XMLUni::fgDOMDisallowDoctype, true);
  config->setParameter(XMLUni::fgXercesLoadExternalDTD, false);
  config->setParameter(XMLUni::fgXercesLoadSchema, false);
  config->setParameter(XMLUni::fgXercesUseCachedGrammarInParse, true);
  config->setParameter(XMLUni::fgXercesCacheGrammarFromParse, false);
  config->setParameter(XMLUni::fgXercesUserAdoptsDOMDocument, true);

  // The text is parsed as the UTF-16 it is, whatever it declares.
  const std::u16string copy(query);
  MemBufInputSource* source = new MemBufInputSource(
      reinterpret_cast<const XMLByte*>(copy.data()), copy.size() * sizeof(char16_t), u"cql",
      false);
  source->setEncoding(XMLUni::fgXMLChEncodingString);
  Wrapper4InputSource input(source);
  DocumentPtr document;
  try {
    document.reset(parser->parse(&input));
  } catch (const XMLException& e) {
    if (!errors.failed) {
      errors.failed = true;
      errors.uri = u"cql";
      errors.message = std::u16string(platform::xview(e.getMessage()));
    }
  } catch (const DOMException& e) {
    if (!errors.failed) {
      errors.failed = true;
      errors.uri = u"cql";
      errors.message = std::u16string(platform::xview(e.getMessage()));
    }
  }
  if (!errors.failed && (!document || document->getDocumentElement() == nullptr)) {
    errors.failed = true;
    errors.uri = u"cql";
    errors.message = u"no document element";
  }
  if (errors.failed) {
    message = parseMessage(errors.uri.empty() ? u"cql" : errors.uri, errors.line, errors.column,
                           errors.message);
    return nullptr;
  }
  return document;
}

}  // namespace server::cql
