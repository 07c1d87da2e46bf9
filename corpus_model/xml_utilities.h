// corpus_model/xml_utilities.h
//
// Small XML pieces the corpus description model, the indexer and the set-up
// tool share:
//   - the writing steps of the project's UTF-16 line files (the parameter
//     file and the file list): UTF-16LE, the byte-order mark FF FE, no XML
//     declaration, each line followed by exactly one U+000A, no CR;
//   - the escaping of texts written into those lines and into attributes;
//   - SerializeDom, which saves a DOM document (the corpus header) so that a
//     failed save leaves the old file whole;
//   - the built-in hit-to-RTF style sheet of the set-up tool's test client.
// Xerces must be initialised (platform::XmlPlatform) around the DOM calls.
// Thread-safe as far as the objects passed in are not shared.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <xercesc/dom/DOMDocument.hpp>

#include "platform/file.h"
#include "platform/status.h"

namespace corpus_model {

// Writes the two bytes FF FE.
platform::Status WriteUtf16Bom(platform::OutputFile& file);
// Writes the text's code units little-endian, then 0A 00. Nothing in the
// text is changed; the caller escapes it.
platform::Status WriteUtf16Line(platform::OutputFile& file, std::u16string_view text);

// Element content of a line file: "&" becomes "&amp;" and "<" "&lt;"; a ">"
// that closes "]]>" becomes "&gt;" (the one other spot where plain text
// would make the file ill-formed), and a carriage return "&#13;" (a plain
// one would read back as a line feed). Everything else is kept.
std::u16string EscapeXmlText(std::u16string_view text);
// The position of the first unit of text that no XML document can hold,
// not even as a reference: a control character other than tab, line feed
// and carriage return, U+FFFE, U+FFFF or an unpaired surrogate. npos when
// there is none. Writers refuse such texts rather than write a file that
// can no longer be read.
std::size_t FindUnwritableXmlChar(std::u16string_view text);
// An attribute value between double quotes: "&", "<", ">", '"' and the
// white-space characters that attribute normalisation would turn into
// blanks (tab, line feed, carriage return) become references.
std::u16string EscapeXmlAttribute(std::u16string_view text);

// Writes the whole document to path: a DOMLSSerializer with the feature
// "split-cdata-sections" off (a CDATA section that would need splitting is
// an error), the other features at Xerces' defaults, the output encoding
// that the document recorded when it was parsed (UTF-8 when none); a UTF-16
// output begins with its byte-order mark, as XML requires. The text
// goes to a temporary file beside path that is renamed over it only when
// everything was written, so on any failure path keeps its old content.
// Returns the serializer's or the file's error.
platform::Status SerializeDom(std::u16string_view path, const xercesc::DOMDocument& document);
// The same serialisation into memory; where names the document in errors.
platform::Status SerializeDomToBytes(const xercesc::DOMDocument& document, const std::string& where,
                                     std::string& bytes);

// The built-in style sheet that turns one hit's context XML (root
// hns:nuvra-hit in the hit namespace) into RTF text: the RTF header with a
// one-colour table (red), the context text in document order with the hit
// itself in red, then the closing brace. "\", "{" and "}" of the corpus
// text are escaped as RTF requires. UTF-16, declared so.
extern const std::u16string_view kBuiltInHitStyleSheet;

}  // namespace corpus_model
