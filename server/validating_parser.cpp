// server/validating_parser.cpp
#include "server/validating_parser.h"

#include <functional>
#include <mutex>
#include <new>
#include <vector>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/framework/XMLGrammarPoolImpl.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/common/Grammar.hpp>

#include "platform/text.h"

namespace server {

namespace {

using namespace xercesc;

// Records the first report of any severity, with its place, and stops.
class FirstReport : public DOMErrorHandler {
 public:
  explicit FirstReport(ParseReport& report) : report_(report) {}
  bool handleError(const DOMError& error) override {
    if (!failed) note(error.getMessage(), error.getLocation());
    return false;
  }
  void note(const XMLCh* message, const DOMLocator* where) {
    failed = true;
    report_.message = std::u16string(platform::xview(message));
    if (where != nullptr) {
      report_.uri = std::u16string(platform::xview(where->getURI()));
      report_.line = static_cast<int>(where->getLineNumber());
      report_.column = static_cast<int>(where->getColumnNumber());
    }
  }
  bool failed = false;

 private:
  ParseReport& report_;
};

// Nothing but the input itself is ever read while parsing it.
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
using ParserPtr = std::unique_ptr<DOMLSParser, ParserRelease>;

// Xerces is not safe against running out of memory: a grammar pool or a
// parser that was in use when an allocation failed may be half built, and
// destroying or reusing it can crash. Such objects are set aside here for
// the rest of the process (reachable, never touched again); the parser
// starts over with a new pool. Process-wide: the parsers of every server
// (and of several servers in one process) add to it, under its lock.
void quarantine(void* object) {
  static std::mutex mutex;
  static auto* keep = new std::vector<void*>();  // guarded by mutex
  std::lock_guard<std::mutex> lock(mutex);
  try {
    keep->push_back(object);
  } catch (...) {
    // Out of memory even for this: the object is simply dropped.
  }
}

ParserPtr makeParser(XMLGrammarPool* pool) {
  static const XMLCh kLS[] = {u'L', u'S', 0};
  auto* impl = static_cast<DOMImplementationLS*>(DOMImplementationRegistry::getDOMImplementation(kLS));
  return ParserPtr(impl->createLSParser(DOMImplementationLS::MODE_SYNCHRONOUS, nullptr,
                                        XMLPlatformUtils::fgMemoryManager, pool));
}

}  // namespace

ValidatingParser::ValidatingParser(std::string schemaPath) : schemaPath_(std::move(schemaPath)) {
  pool_ = std::make_unique<XMLGrammarPoolImpl>(XMLPlatformUtils::fgMemoryManager);
}

ValidatingParser::~ValidatingParser() {
  ahead_.reset();
  pool_.reset();
}

void ValidatingParser::LoadAhead() {
  if (schemaLoaded_ || ahead_) return;
  try {
    ahead_ = std::make_unique<platform::SideTask>(std::vector<std::function<void()>>{[this] {
      ParseReport ignored;
      (void)loadSchemaHere(ignored);
    }});
  } catch (...) {
    // The first parse loads it.
  }
}

void ValidatingParser::outOfMemory(xercesc::DOMLSParser* parser) {
  quarantine(parser);
  quarantine(pool_.release());
  schemaLoaded_ = false;
  try {
    pool_ = std::make_unique<XMLGrammarPoolImpl>(XMLPlatformUtils::fgMemoryManager);
  } catch (...) {
    // Made again on the next parse.
  }
  throw std::bad_alloc();
}

bool ValidatingParser::loadSchema(ParseReport& report) {
  if (ahead_) {
    try {
      ahead_->Finish(0);
    } catch (...) {
      // No memory there: loaded again here, which reports what fails.
    }
    ahead_.reset();
  }
  return loadSchemaHere(report);
}

bool ValidatingParser::loadSchemaHere(ParseReport& report) {
  if (schemaLoaded_) return true;
  if (!pool_) pool_ = std::make_unique<XMLGrammarPoolImpl>(XMLPlatformUtils::fgMemoryManager);
  ParserPtr loader = makeParser(pool_.get());
  FirstReport errors(report);
  RefuseAll resolver;
  DOMConfiguration* config = loader->getDomConfig();
  config->setParameter(XMLUni::fgDOMErrorHandler, &errors);
  config->setParameter(XMLUni::fgDOMResourceResolver, &resolver);
  config->setParameter(XMLUni::fgDOMNamespaces, true);
  config->setParameter(XMLUni::fgXercesSchema, true);
  const std::u16string path16 = platform::utf8ToUtf16(schemaPath_);
  Grammar* grammar = nullptr;
  try {
    Wrapper4InputSource input(new LocalFileInputSource(path16.c_str()));
    grammar = loader->loadGrammar(&input, Grammar::SchemaGrammarType, true);
  } catch (const OutOfMemoryException&) {
    outOfMemory(loader.release());
  } catch (const std::bad_alloc&) {
    outOfMemory(loader.release());
  } catch (const XMLException& e) {
    if (!errors.failed) errors.note(e.getMessage(), nullptr);
  } catch (const DOMException& e) {
    if (!errors.failed) errors.note(e.getMessage(), nullptr);
  }
  if (errors.failed || grammar == nullptr) {
    // Name the schema whatever location the parser gave.
    report.uri = path16;
    if (!errors.failed) report.message = u"the schema could not be loaded";
    return false;
  }
  // The pool holds the one grammar from now on; parses may not add to it.
  pool_->lockPool();
  schemaLoaded_ = true;
  return true;
}

DocumentPtr ValidatingParser::parse(InputSource* source, std::u16string_view systemId,
                                    ParseReport& report) {
  std::unique_ptr<InputSource> owned(source);
  report = ParseReport{};
  if (!loadSchema(report)) return nullptr;

  ParserPtr parser = makeParser(pool_.get());
  FirstReport errors(report);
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

  Wrapper4InputSource input(owned.release());
  DocumentPtr document;
  try {
    document.reset(parser->parse(&input));
  } catch (const OutOfMemoryException&) {
    outOfMemory(parser.release());
  } catch (const std::bad_alloc&) {
    outOfMemory(parser.release());
  } catch (const XMLException& e) {
    if (!errors.failed) errors.note(e.getMessage(), nullptr);
  } catch (const DOMException& e) {
    if (!errors.failed) errors.note(e.getMessage(), nullptr);
  }
  if (!errors.failed && (!document || document->getDocumentElement() == nullptr))
    errors.note(u"no document element", nullptr);
  if (errors.failed) {
    if (report.uri.empty()) report.uri = std::u16string(systemId);
    return nullptr;
  }
  return document;
}

DocumentPtr ValidatingParser::ParseText(std::u16string_view text, std::u16string_view systemId,
                                        ParseReport& report) {
  // MemBufInputSource copies the bytes (adoption off, copy made here) so
  // the caller's text need not outlive the parse.
  const std::u16string id(systemId);
  auto* source = new MemBufInputSource(reinterpret_cast<const XMLByte*>(text.data()),
                                       text.size() * sizeof(char16_t), id.c_str(), false);
  source->setCopyBufToStream(true);
  source->setEncoding(XMLUni::fgXMLChEncodingString);
  return parse(source, systemId, report);
}

DocumentPtr ValidatingParser::ParseFile(const std::string& path, ParseReport& report) {
  const std::u16string path16 = platform::utf8ToUtf16(path);
  InputSource* source = nullptr;
  try {
    source = new LocalFileInputSource(path16.c_str());
  } catch (const XMLException& e) {
    report = ParseReport{path16, 0, 0, std::u16string(platform::xview(e.getMessage()))};
    return nullptr;
  }
  return parse(source, path16, report);
}

}  // namespace server
