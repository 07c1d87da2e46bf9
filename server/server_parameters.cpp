// server/server_parameters.cpp
#include "server/server_parameters.h"

#include <memory>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/XMLException.hpp>

#include "corpus_model/parameter_table.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/xml.h"
#include "server/server_context.h"

namespace server {

namespace {

static_assert(CServerParameters::kCount == corpus_model::kParameterRows);

// Records the first error with its place and stops the parse.
class PHandle : public xercesc::ErrorHandler {
 public:
  void warning(const xercesc::SAXParseException&) override {}
  void error(const xercesc::SAXParseException& e) override { fail(e); }
  void fatalError(const xercesc::SAXParseException& e) override { fail(e); }
  void resetErrors() override {}

  bool failed = false;
  std::u16string message;
  int line = 0;
  int column = 0;

 private:
  void fail(const xercesc::SAXParseException& e) {
    if (!failed) {
      failed = true;
      message = std::u16string(platform::xview(e.getMessage()));
      line = static_cast<int>(e.getLineNumber());
      column = static_cast<int>(e.getColumnNumber());
    }
    throw e;  // stops the parser
  }
};

// Never fetches an entity from the network.
class LocalOnlyResolver : public xercesc::EntityResolver {
 public:
  xercesc::InputSource* resolveEntity(const XMLCh* /*publicId*/, const XMLCh* systemId) override {
    return platform::refuseRemote(systemId, [](std::u16string_view) {});
  }
};

}  // namespace

const char16_t* CServerParameters::NameOf(int index) {
  // The table's names are literals: each view ends in a terminating null.
  return index >= 0 && index < kCount ? corpus_model::parameterName(index).data() : nullptr;
}

bool CServerParameters::Read(std::u16string_view fullPath, ServerContext& context) {
  auto cut = fullPath.find_last_of(u"/\\");
  if (cut == std::u16string_view::npos) {
    context.reportBoot(u"Cannot set root %s\n", fullPath);
    return false;
  }
  root_ = platform::normalizeSeparators(fullPath.substr(0, cut + 1));

  platform::XmlPlatform xml;
  PHandle handler;
  LocalOnlyResolver resolver;
  auto parser = std::make_unique<xercesc::XercesDOMParser>();
  parser->setValidationScheme(xercesc::XercesDOMParser::Val_Never);
  parser->setDoNamespaces(false);
  parser->setErrorHandler(&handler);
  parser->setEntityResolver(&resolver);
  std::string path8 = platform::fsPath(fullPath).string();
  try {
    parser->parse(path8.c_str());
  } catch (const xercesc::SAXParseException&) {
    // Already recorded by the handler.
  } catch (const xercesc::XMLException& e) {
    if (!handler.failed) {
      handler.failed = true;
      handler.message = std::u16string(platform::xview(e.getMessage()));
    }
  } catch (const xercesc::DOMException& e) {
    if (!handler.failed) {
      handler.failed = true;
      handler.message = std::u16string(platform::xview(e.getMessage()));
    }
  }
  xercesc::DOMDocument* doc = parser->getDocument();
  xercesc::DOMElement* root = doc != nullptr ? doc->getDocumentElement() : nullptr;
  if (!handler.failed && root == nullptr) {
    handler.failed = true;
    handler.message = u"no document element";
  }
  if (handler.failed) {
    context.reportBoot(u"Parser error in parameter file at %d,%d: %s\n", handler.line,
                       handler.column, handler.message);
    return false;
  }
  std::u16string_view rootName = platform::xview(root->getTagName());
  if (rootName != u"corpus_parameters") {
    context.reportBoot(u"Parameter file has wrong document element: %s\n", rootName);
    return false;
  }
  for (xercesc::DOMNode* n = root->getFirstChild(); n != nullptr; n = n->getNextSibling()) {
    if (n->getNodeType() != xercesc::DOMNode::ELEMENT_NODE) continue;
    auto* e = static_cast<xercesc::DOMElement*>(n);
    if (platform::xview(e->getTagName()) != u"parameter") continue;
    const int i = corpus_model::parameterRow(platform::xview(e->getAttribute(u"name")));
    // rootpath is the file's own directory, whatever the file says.
    if (i >= 0 && i != kRootPath) values_[i] = std::u16string(platform::xview(e->getTextContent()));
  }
  return true;
}

bool CServerParameters::Guess(std::u16string_view fullPath) {
  values_ = {};
  const auto cut = fullPath.find_last_of(u"/\\");
  if (cut == std::u16string_view::npos) return false;
  root_ = platform::normalizeSeparators(fullPath.substr(0, cut + 1));
  std::string bytes;
  if (!platform::readWholeFile(platform::fsPath(fullPath), bytes) || bytes.size() > (1u << 16)) return false;
  // The byte order mark, or the first "<", tells UTF-16 from UTF-8.
  std::u16string text;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const bool little = bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == '<' && byte(1) == 0));
  const bool big = bytes.size() >= 2 && ((byte(0) == 0xFE && byte(1) == 0xFF) || (byte(0) == 0 && byte(1) == '<'));
  if (little || big) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(little ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1)));
  } else {
    text = platform::utf8ToUtf16(bytes);
  }
  std::u16string_view rest(text);
  if (rest.find(u'&') != std::u16string_view::npos) return false;
  std::array<std::optional<std::u16string>, kCount> found;
  for (std::size_t at = rest.find(u'<'); at != std::u16string_view::npos; at = rest.find(u'<', at)) {
    if (rest.substr(at, 4) == u"<!--") {
      at = rest.find(u"-->", at);
      continue;
    }
    if (rest.substr(at, 2) == u"<!") return false;
    const std::size_t close = rest.find(u'>', at);
    if (close == std::u16string_view::npos) return false;
    const std::u16string_view tag = rest.substr(at + 1, close - at - 1);
    at = close;
    if (!tag.starts_with(u"parameter") || tag.size() == 9 || tag[9] > u' ' || tag.back() == u'/') continue;
    // name="..." or name='...', blanks allowed around the "=".
    std::size_t n = tag.find(u"name");
    while (n != std::u16string_view::npos && tag[n - 1] > u' ') n = tag.find(u"name", n + 1);
    if (n == std::u16string_view::npos) continue;
    std::size_t q = tag.find_first_not_of(u" \t\r\n", n + 4);
    if (q == std::u16string_view::npos || tag[q] != u'=') continue;
    q = tag.find_first_not_of(u" \t\r\n", q + 1);
    if (q == std::u16string_view::npos || (tag[q] != u'"' && tag[q] != u'\'')) continue;
    const std::size_t end = tag.find(tag[q], q + 1);
    if (end == std::u16string_view::npos) continue;
    const int i = corpus_model::parameterRow(tag.substr(q + 1, end - q - 1));
    const std::size_t valueEnd = rest.find(u'<', close + 1);
    if (valueEnd == std::u16string_view::npos || rest.substr(valueEnd, 12) != u"</parameter>") continue;
    if (i >= 0 && i != kRootPath) found[i] = std::u16string(rest.substr(close + 1, valueEnd - close - 1));
  }
  values_ = std::move(found);
  return true;
}

const std::u16string* CServerParameters::Value(int index) const {
  if (index < 0 || index >= kCount || !values_[index]) return nullptr;
  return &*values_[index];
}

std::u16string CServerParameters::MakePath(int index, std::u16string_view fileName) const {
  if (index == kRootPath) return platform::joinPath(root_, fileName);
  const std::u16string* value = Value(index);
  std::u16string dir = value != nullptr ? corpus_model::parameterPath(root_, *value) : root_;
  return platform::joinPath(dir, fileName);
}

bool CServerParameters::IsDrivePath(int index) const {
  const std::u16string* value = Value(index);
  return value != nullptr && platform::isDrivePath(*value);
}

}  // namespace server
