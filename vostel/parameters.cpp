// vostel/parameters.cpp
#include "vostel/parameters.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>

#include "corpus_model/dom_buffer_parser.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/xml.h"
#include "vostel/server_log.h"

namespace vostel {

namespace {

// Keeps the parser's first message.
class FirstError : public xercesc::ErrorHandler {
 public:
  void warning(const xercesc::SAXParseException&) override {}
  void error(const xercesc::SAXParseException& e) override { keep(e); }
  void fatalError(const xercesc::SAXParseException& e) override { keep(e); }
  void resetErrors() override {}

  std::u16string message;

 private:
  void keep(const xercesc::SAXParseException& e) {
    if (message.empty()) message = std::u16string(platform::xview(e.getMessage()));
  }
};

}  // namespace

bool LegacyParameters::ReadParameters(std::u16string_view path, StartupLog& log) {
  const std::size_t cut = path.find_last_of(u"/\\");
  if (cut == std::u16string_view::npos) {
    log.report(u"Cannot set root\n");
    return false;
  }
  std::string bytes;
  if (!platform::readWholeFile(platform::fsPath(path), bytes)) {
    log.report(u"Parameter file %s does not exist\n", path);
    return false;
  }
  platform::XmlPlatform xml;
  FirstError errors;
  corpus_model::DomBufferParser parser(&errors, [](std::u16string_view) {});
  const int failures = parser.Parse(bytes, platform::normalizeSeparators(path));
  xercesc::DOMDocument* doc = parser.Document();
  xercesc::DOMElement* rootElement = doc != nullptr ? doc->getDocumentElement() : nullptr;
  if (failures > 0 || rootElement == nullptr) {
    std::u16string message = errors.message;
    if (message.empty()) message = parser.exceptionMessage();
    if (message.empty()) message = u"no document element";
    log.report(u"Parse error in parameter file: %S", message);
    return false;
  }
  const std::u16string_view rootName = platform::xview(rootElement->getTagName());
  if (rootName != u"corpus_parameters") {
    log.report(u"Parameter file has wrong document element: %S\n", rootName);
    return false;
  }
  values_ = {};
  root_ = platform::normalizeSeparators(path.substr(0, cut + 1));
  for (xercesc::DOMNode* n = rootElement->getFirstChild(); n != nullptr; n = n->getNextSibling()) {
    if (n->getNodeType() != xercesc::DOMNode::ELEMENT_NODE) continue;
    auto* e = static_cast<xercesc::DOMElement*>(n);
    if (platform::xview(e->getTagName()) != u"parameter" || !e->hasAttribute(u"name")) continue;
    const int row = corpus_model::parameterRow(platform::xview(e->getAttribute(u"name")));
    std::u16string value;
    if (row < 0 || row == kRootPath || !corpus_model::FirstChildText(*e, value)) continue;
    values_[static_cast<std::size_t>(row)] = std::move(value);
  }
  return true;
}

const std::u16string& LegacyParameters::Stored(int index) const {
  static const std::u16string kEmpty;
  if (index == kRootPath) return root_;
  if (index < 0 || index >= corpus_model::kParameterRows) return kEmpty;
  return values_[static_cast<std::size_t>(index)];
}

std::u16string LegacyParameters::ParameterValue(int index) const {
  const std::u16string& value = Stored(index);
  if (index == kRootPath) return root_;
  if (index == kName || index == kTempPath || platform::isDrivePath(value)) return value;
  return corpus_model::parameterPath(root_, value);
}

std::u16string LegacyParameters::IndexFilePath(int index, std::u16string_view fileName) const {
  return platform::joinPath(ParameterValue(index), fileName);
}

}  // namespace vostel
