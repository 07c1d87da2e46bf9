// indexer/corpus.cpp
//
// The run object's options, parameter file and file list readers, paths,
// nvid.xml and exit code. The pipeline itself is in corpus_index.cpp.
#include "indexer/corpus.h"

#include <filesystem>

#include <algorithm>
#include <memory>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/XMLException.hpp>

#include "corpus_model/bounded_dom_parser.h"
#include "corpus_model/parameter_table.h"
#include "corpus_model/tarv_header_reader.h"
#include "indexer/errors.h"
#include "index_core/text_reader.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace indexer {

namespace {

using xercesc::DOMElement;
using xercesc::DOMNode;

static_assert(CCorpus::kParameterCount == corpus_model::kParameterRows);

// Parameters that name a place the indexer opens.
constexpr int kUsedPathParameters[] = {CCorpus::kEtcPath, CCorpus::kTextPath,
                                       CCorpus::kIndexPath, CCorpus::kHeaderPath,
                                       CCorpus::kBibPath};

// The readers' error handler: the first error or fatal error ends the
// reading; warnings are ignored.
class DHandle : public xercesc::ErrorHandler {
 public:
  void warning(const xercesc::SAXParseException&) override {}
  void error(const xercesc::SAXParseException& e) override { throw e; }
  void fatalError(const xercesc::SAXParseException& e) override { throw e; }
  void resetErrors() override {}
};

// Never fetches a DTD or entity from the network.
class LocalOnlyResolver : public xercesc::EntityResolver {
 public:
  xercesc::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const systemId) override {
    return platform::refuseRemote(systemId, nullptr);
  }
};

std::string parserMessage(const xercesc::SAXParseException& e) {
  std::string text = platform::utf16ToUtf8(platform::xview(e.getMessage()));
  if (e.getLineNumber() > 0)
    text += platform::format8(" (line %d, column %d)", static_cast<long long>(e.getLineNumber()),
                              static_cast<long long>(e.getColumnNumber()));
  return text;
}

// Parses path into a DOM and hands its document to visit. Every failure
// becomes a Status carrying the parser's message.
template <typename Visit>
platform::Status parseDocument(const std::u16string& path, Visit visit) {
  // The bytes are read here rather than by the parser, so that paths are
  // opened as UTF-8 whatever the environment's locale.
  std::string bytes;
  platform::Status read = platform::readWholeFile(platform::fsPath(path), bytes);
  if (!read) return read;
  DHandle errors;
  LocalOnlyResolver resolver;
  try {
    // Neither file has a document type: one is refused, so that no entity
    // can be declared, let alone expand.
    corpus_model::BoundedDomParser parser(true);
    parser.SetDocumentSize(bytes.size());
    parser.setErrorHandler(&errors);
    parser.setEntityResolver(&resolver);
    std::u16string systemId = platform::normalizeSeparators(path);
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()),
                                      bytes.size(), systemId.c_str(), false);
    parser.parse(source);
    xercesc::DOMDocument* doc = parser.getDocument();
    if (doc == nullptr || doc->getDocumentElement() == nullptr)
      return platform::Status::corruption(platform::utf16ToUtf8(path), "no document element");
    visit(*doc);
    return platform::Status::ok();
  } catch (const xercesc::SAXParseException& e) {
    return platform::Status::corruption("", parserMessage(e));
  } catch (const xercesc::XMLException& e) {
    return platform::Status::corruption("", platform::utf16ToUtf8(platform::xview(e.getMessage())));
  } catch (const xercesc::DOMException& e) {
    return platform::Status::corruption("", platform::utf16ToUtf8(platform::xview(e.getMessage())));
  } catch (const corpus_model::BoundedDomParser::Refused& e) {
    return platform::Status::corruption(platform::utf16ToUtf8(path),
                                        platform::utf16ToUtf8(e.message));
  }
}

// "the root element is x, not want" when the document's root is not want.
platform::Status expectRoot(const std::u16string& path, const xercesc::DOMDocument& doc,
                            std::u16string_view want) {
  const std::u16string_view root = platform::xview(doc.getDocumentElement()->getNodeName());
  if (root == want) return platform::Status::ok();
  return platform::Status::corruption(
      platform::utf16ToUtf8(path), platform::format8("the root element is %s, not %s", root, want));
}

// The text of node's first child when that child is a text node.
bool firstChildText(const DOMNode* node, std::u16string& out) {
  const DOMNode* child = node->getFirstChild();
  if (child == nullptr || child->getNodeType() != DOMNode::TEXT_NODE) return false;
  out = std::u16string(platform::xview(child->getNodeValue()));
  return true;
}

}  // namespace

CCorpus::CCorpus(const IndexerOptions& options, std::ostream& console)
    : options_(options),
      locationBufferEntries_(std::max(options.locationBufferEntries, kMinLocationBufferEntries)),
      compressionLevel_(options.compressionLevel >= 0 && options.compressionLevel <= 9
                            ? options.compressionLevel
                            : kDefaultCompressionLevel),
      console_(console) {}

CCorpus::~CCorpus() = default;

void CCorpus::SetParameter(std::u16string_view name, std::u16string_view value) {
  const int i = corpus_model::parameterRow(name);
  // The root is where the parameter file lies, whatever the file says.
  if (i >= 0 && i != kRootPath) parameters_[static_cast<std::size_t>(i)] = std::u16string(value);
}

platform::Status CCorpus::ReadParameters(std::string_view path) {
  std::u16string given = platform::utf8ToUtf16(path);
  if (platform::isDrivePath(given))
    return platform::Status::invalidArgument(
        std::string(path), "a drive-letter path cannot be used on this system");
  std::u16string absolute =
      platform::isAbsolutePath(given)
          ? platform::normalizeSeparators(given)
          : platform::joinPath(platform::pathText(platform::currentDirectory()), given);
  rootPath_ = platform::directoryOf(absolute);
  parameters_[kRootPath] = rootPath_;

  platform::Status root;
  platform::Status s = parseDocument(absolute, [&](xercesc::DOMDocument& doc) {
    // Any other document would give no parameters, and the run would fail
    // later for a reason that names another file.
    root = expectRoot(absolute, doc, u"corpus_parameters");
    if (!root) return;
    xercesc::DOMNodeList* list = doc.getElementsByTagName(u"parameter");
    for (XMLSize_t i = 0; i < list->getLength(); ++i) {
      auto* element = static_cast<DOMElement*>(list->item(i));
      const DOMNode* name = element->getAttributeNode(u"name");
      std::u16string value;
      if (name == nullptr || !firstChildText(element, value)) continue;
      SetParameter(platform::xview(name->getNodeValue()), value);
    }
  });
  if (!s) return s;
  if (!root) return root;
  for (int p : kUsedPathParameters) {
    const std::u16string& value = parameters_[static_cast<std::size_t>(p)];
    if (platform::isDrivePath(value))
      return platform::Status::invalidArgument(
          platform::utf16ToUtf8(absolute),
          platform::format8("parameter %s: the drive-letter path %s cannot be used on this system",
                            corpus_model::kParameterNames[static_cast<std::size_t>(p)], value));
  }
  return platform::Status::ok();
}

platform::Status CCorpus::ReadFileList() {
  files_.clear();
  const std::u16string path = JoinPath(kEtcPath, u"file_index.xml");
  // A list the set-up tool could not have written loses texts when read
  // by the rules for a sound one: it is refused, naming what is wrong.
  platform::Status shape;
  platform::Status s = parseDocument(path, [&](xercesc::DOMDocument& doc) {
    shape = expectRoot(path, doc, u"file_index");
    if (!shape) return;
    for (DOMNode* n = doc.getDocumentElement()->getFirstChild(); n != nullptr;
         n = n->getNextSibling()) {
      if (n->getNodeType() != DOMNode::ELEMENT_NODE) continue;
      const std::u16string_view name = platform::xview(n->getNodeName());
      const std::u16string_view content = platform::xview(n->getTextContent());
      if (name != u"file" && name != u"sourcefile") {
        shape = platform::Status::corruption(
            platform::utf16ToUtf8(path),
            platform::format8("the element %s (holding \"%s\") is no entry", name, content));
        return;
      }
      for (DOMNode* c = n->getFirstChild(); c != nullptr; c = c->getNextSibling()) {
        if (c->getNodeType() != DOMNode::ELEMENT_NODE) continue;
        shape = platform::Status::corruption(
            platform::utf16ToUtf8(path),
            platform::format8("the entry %s (holding \"%s\") holds the element %s", name, content,
                              platform::xview(c->getNodeName())));
        return;
      }
      if (name != u"file") continue;
      auto* element = static_cast<DOMElement*>(n);
      if (platform::xview(element->getAttribute(u"disabled")) == u"yes") continue;
      std::u16string entry;
      if (firstChildText(element, entry)) files_.push_back(std::move(entry));
    }
  });
  if (!s) return s;
  if (!shape) files_.clear();
  return shape;
}

void CCorpus::WriteIndexId() const {
  std::u16string path = JoinPath(kIndexPath, u"nvid.xml");
  std::string bytes = platform::format8("<nuvro_index ver=\"%d\"/>", kIndexVersion);
  platform::OutputFile out;
  platform::Status s = out.open(platform::fsPath(path));
  if (s) s = out.write(bytes);
  if (s) s = out.close();
  if (!s) throw CDiskWriteErr("id", 0, 0, s.message());
}

const std::u16string& CCorpus::parameter(int number) const {
  return parameters_[static_cast<std::size_t>(number)];
}

std::u16string CCorpus::GetPath(int p) const {
  const std::u16string& value = parameter(p);
  if (p == kName || p == kValidate || p == kGrammarCache) return value;
  if (p == kRootPath) return rootPath_;
  return corpus_model::parameterPath(rootPath_, value);
}

std::u16string CCorpus::JoinPath(int p, std::u16string_view fileName) const {
  return platform::joinPath(GetPath(p), fileName);
}

std::u16string CCorpus::GetTextName(int text) const {
  if (text == 0) return u"header";
  if (text == 1) return u"bibliography";
  return files_[static_cast<std::size_t>(text - 2)];
}

std::u16string CCorpus::GetTextId(int text) const {
  if (text < 2) return u"/";
  return files_[static_cast<std::size_t>(text - 2)];
}

std::u16string CCorpus::RecordedPath(std::u16string_view path) const {
  const std::filesystem::path file = platform::fsPath(path);
  const std::filesystem::path relative = file.lexically_relative(platform::fsPath(GetPath(kTextPath)));
  if (path.empty() || relative.empty()) return std::u16string(path);
  return platform::utf8ToUtf16(relative.generic_string());
}

std::u16string CCorpus::GetTextPath(int text) const {
  if (text == 0) return GetPath(kHeaderPath);
  if (text == 1) return GetPath(kBibPath);
  return JoinPath(kTextPath, files_[static_cast<std::size_t>(text - 2)]);
}

int CCorpus::GetExitCode() const {
  if (outcome_.headerError) return 5;
  if (outcome_.outOfMemory) return 8;
  if (outcome_.diskWriteError) return 9;
  if (outcome_.otherFatalError) return 10;
  if (outcome_.createError) return 11;
  if (outcome_.skippedTexts > 0) return 6;
  if (outcome_.xmlErrorTotal > 0) return 7;
  return 0;
}

}  // namespace indexer
