// corpus_model/nvcorpus_format.h
//
// Corpus description files (extension ".nvcorpus"): what a user of the
// query client opens to reach a corpus. The set-up tool writes them
// (WriteNvcorpus), the client reads them (NvcorpusDocument); both sides
// use this one description of the layout.
//
// The file as the set-up tool writes it, UTF-8 (ASCII unchanged), no XML
// declaration, no byte-order mark, each line ended by CR LF:
//   <nvcorpus name="NAME">              a local corpus
//   <nvcorpus name="NAME" local="no">   a corpus on a server
//   <protocol>PROTOCOL</protocol>       "nuvra" or "tarv"
//   <dns>HOST</dns>                     remote only
//   <port>PORT</port>                   remote only, decimal
//   <ss>STYLESHEET</ss>                 only when a style sheet was chosen
//   </nvcorpus>
// Values are escaped as XML attribute values and element content, so any
// name reads back unchanged. The client reads further optional elements
// (options, rwrules) that the set-up tool does not write.
//
// Not thread-safe per object; distinct objects may be used at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include "platform/status.h"
#include "platform/xml.h"

namespace corpus_model {

class DomBufferParser;

inline constexpr std::u16string_view kNvcorpusExtension = u".nvcorpus";
inline constexpr std::u16string_view kNvcorpusRemoteSuffix = u"-remote";
inline constexpr std::uint32_t kNvcorpusDefaultPort = 7000;

// The values of one description file.
struct NvcorpusDescription {
  std::u16string name;
  bool local = true;
  std::u16string protocol = u"nuvra";
  std::u16string host;  // remote only
  std::uint32_t port = kNvcorpusDefaultPort;  // remote only
  std::u16string styleSheet;  // the style sheet's file title; empty for none
};

// The file's bytes. An invalidArgument naming the field when a value holds
// a character that no XML file can hold (nothing is produced then).
platform::Status FormatNvcorpus(const NvcorpusDescription& description, std::string& bytes);
// FormatNvcorpus written to path, replacing the file only when all of it
// was written.
platform::Status WriteNvcorpus(const std::u16string& path, const NvcorpusDescription& description);

// A corpus name reduced to one safe file-name component: separators and
// control characters become "_", a name of dots only (or the empty name)
// becomes underscores, and it is cut to 200 bytes of UTF-8.
std::u16string NvcorpusFileComponent(std::u16string_view corpusName);

// A parsed description file.
class NvcorpusDocument {
 public:
  NvcorpusDocument();
  ~NvcorpusDocument();
  NvcorpusDocument(const NvcorpusDocument&) = delete;
  NvcorpusDocument& operator=(const NvcorpusDocument&) = delete;

  // Parses the file's bytes (no document type declaration, nothing
  // fetched); false when they are no well-formed XML document.
  bool Parse(std::string_view bytes, std::u16string_view systemId);
  // The nvcorpus element; null before a successful Parse or when the root
  // element has another name (every value then reads as empty).
  const xercesc::DOMElement* Root() const;
  // The values as the file gives them: name from the attribute (empty when
  // absent), local unless local="no", protocol, host and port from their
  // elements (port 0 when absent), the style sheet from ss.
  NvcorpusDescription Description() const;

  // Reading helpers, null-safe: the first element child of that name, the
  // text content of a node, an attribute's value, and the leading decimal
  // number of a text as atoi reads it (0 for none, clamped to int).
  static const xercesc::DOMElement* Child(const xercesc::DOMElement* parent,
                                          std::u16string_view name);
  static std::u16string Text(const xercesc::DOMNode* node);
  static std::u16string Attribute(const xercesc::DOMElement* element, std::u16string_view name);
  static int LeadingNumber(std::u16string_view text);

 private:
  platform::XmlPlatform xml_;
  std::unique_ptr<DomBufferParser> parser_;
};

}  // namespace corpus_model
