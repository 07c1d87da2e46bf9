// corpus_model/parameter_file.cpp
//
// The full reader of the parameter file; the fast path is in
// parameter_file_scan.cpp.
#include "corpus_model/parameter_file.h"

#include <system_error>

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNodeList.hpp>

#include "corpus_model/dom_buffer_parser.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace corpus_model {

using Kind = ParameterFileError::Kind;

std::u16string ParameterFileError::fileProblem(std::u16string_view path) const {
  switch (kind) {
    case Kind::kMissing:
      return platform::format(u"Parameter file %s does not exist", path);
    case Kind::kNotAFile:
      return platform::format(u"Parameter file %s is not a file", path);
    case Kind::kUnreadable:
      return platform::format(u"Parameter file %s cannot be read: %s", path, detail);
    default:
      return {};
  }
}

ParameterFileError readParameterFile(std::u16string_view path, ParameterFile& out) {
  // Tested before the disk is touched, so a bare file name gives kNoDirectory whether or not such
  // a file exists.
  if (platform::directoryOf(path).empty()) return {Kind::kNoDirectory};
  const std::filesystem::path file = platform::fsPath(path);
  std::string bytes;
  const platform::Status s = platform::readWholeFile(file, bytes);
  if (!s) {
    if (s.code() == platform::Status::Code::kNotFound) return {Kind::kMissing};
    // The kind of thing at the path is examined only after the read has failed. The error_code
    // overloads do not throw; if the test itself fails, the result is kUnreadable with the message
    // of the read.
    std::error_code ec;
    if (std::filesystem::exists(file, ec) && !std::filesystem::is_regular_file(file, ec)) return {Kind::kNotAFile};
    return {Kind::kUnreadable, platform::utf8ToUtf16(s.message())};
  }
  return readParameterBytes(bytes, path, out);
}

ParameterFileError readParameterBytes(std::string_view bytes, std::u16string_view path, ParameterFile& out) {
  // Everything is collected in this local object and moved to out in the last step, which is how
  // each error return leaves out unchanged.
  ParameterFile file;
  file.directory = platform::directoryOf(path);
  if (file.directory.empty()) return {Kind::kNoDirectory};
  platform::XmlPlatform xml;  // before the parser, which must go first
  DomBufferParser parser(nullptr, {});
  if (parser.Parse(bytes, platform::normalizeSeparators(path)) > 0) {
    const ParseError& first = parser.firstError();
    return {Kind::kMalformed, first.message, first.line, first.column};
  }
  const xercesc::DOMElement* root = parser.Document()->getDocumentElement();
  const std::u16string_view rootName = platform::xview(root->getTagName());
  if (rootName != u"corpus_parameters") return {Kind::kWrongRoot, std::u16string(rootName)};
  // The list holds matching elements at any depth in document order, and the loop relies on that
  // order to let a later value win: with log given as "a" and then "b", entries keeps both and the
  // log row ends as "b".
  const xercesc::DOMNodeList* elements = parser.Document()->getElementsByTagName(u"parameter");
  for (XMLSize_t i = 0; i < elements->getLength(); ++i) {
    const auto* element = static_cast<const xercesc::DOMElement*>(elements->item(i));
    const xercesc::DOMAttr* name = element->getAttributeNode(u"name");
    ParameterEntry entry;
    // A skipped element leaves no trace, so it does not clear a value that an earlier element of
    // the same name has set.
    if (name == nullptr || !FirstChildText(*element, entry.value)) continue;
    entry.name = platform::xview(name->getValue());
    const int row = parameterRow(entry.name);
    // An unknown name has row -1 and must be ruled out before the cast, which would make it a huge
    // index. The value is copied, not moved, because the entry itself goes into entries next.
    if (row >= 0 && row != kRootPath) file.values[static_cast<std::size_t>(row)] = entry.value;
    file.entries.push_back(std::move(entry));
  }
  out = std::move(file);
  return {};
}

}  // namespace corpus_model
