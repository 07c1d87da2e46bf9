// corpus_model/nvcorpus_writer.cpp
//
// Writes corpus description files; the layout is in nvcorpus_format.h.
#include "corpus_model/nvcorpus_format.h"

#include "corpus_model/xml_utilities.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"

namespace corpus_model {

namespace {

// The message carries the field's name because one description has several values and the caller
// passes this status on unchanged.
platform::Status CheckValue(std::u16string_view field, std::u16string_view value) {
  const std::size_t bad = FindUnwritableXmlChar(value);
  if (bad == std::u16string_view::npos) return platform::Status::ok();
  return platform::Status::invalidArgument(
      "corpus description", std::string(platform::utf16ToUtf8(field)) +
                                " holds a character that an XML file cannot hold, at position " +
                                std::to_string(bad));
}

}  // namespace

// All four values are checked before any text is built, and bytes is assigned only at the end, so
// a rejected description leaves it untouched. The host is checked even for a local corpus, which
// does not write it.
platform::Status FormatNvcorpus(const NvcorpusDescription& d, std::string& bytes) {
  for (const auto& [field, value] : {std::pair<std::u16string_view, std::u16string_view>{u"name", d.name},
                                     {u"protocol", d.protocol},
                                     {u"host", d.host},
                                     {u"style sheet", d.styleSheet}}) {
    platform::Status s = CheckValue(field, value);
    if (!s.isOk()) return s;
  }
  std::u16string text = u"<nvcorpus name=\"" + EscapeXmlAttribute(d.name) + u"\"";
  // The attribute is written for a remote corpus only; the reader takes its absence as local.
  text += d.local ? u">\r\n" : u" local=\"no\">\r\n";
  text += u"<protocol>" + EscapeXmlText(d.protocol) + u"</protocol>\r\n";
  // A host or port set in a local description is not stored, so it reads back as an empty host and
  // port 0.
  if (!d.local) {
    text += u"<dns>" + EscapeXmlText(d.host) + u"</dns>\r\n";
    text += u"<port>" + platform::utf8ToUtf16(std::to_string(d.port)) + u"</port>\r\n";
  }
  // A missing ss element reads back as an empty style sheet, so leaving it out loses nothing.
  if (!d.styleSheet.empty()) text += u"<ss>" + EscapeXmlText(d.styleSheet) + u"</ss>\r\n";
  text += u"</nvcorpus>\r\n";
  bytes = platform::utf16ToUtf8(text);
  return platform::Status::ok();
}

// Formatting comes first, so a description that cannot be written never reaches the existing file.
platform::Status WriteNvcorpus(const std::u16string& path, const NvcorpusDescription& description) {
  std::string bytes;
  platform::Status s = FormatNvcorpus(description, bytes);
  if (!s.isOk()) return s;
  return platform::replaceFileContents(platform::fsPath(path), bytes);
}

std::u16string NvcorpusFileComponent(std::u16string_view corpusName) {
  return platform::utf8ToUtf16(platform::safeFileComponent(platform::utf16ToUtf8(corpusName)));
}

}  // namespace corpus_model
