// corpus_model/dom_buffer_parser.h
//
// The one safe Xerces-C set-up that every reader of XML in this system
// builds on, so that a hardening made here holds everywhere:
//   - LocalOnlyResolver never lets a parse fetch from the network: a remote
//     identifier reads as empty and goes to a sink; local files are left to
//     the parser.
//   - FirstErrorHandler keeps the parser's first error (and, when asked,
//     warning) with its line and column, which is what every reader reports.
//   - DomBufferParser parses a whole document held in memory into a DOM,
//     without validation and, unless asked for, without namespace
//     processing. Entity expansion is bounded (BoundedDomParser). A document
//     type declaration is an error (the default: nothing from outside can
//     declare an entity), or, for a project's own local files that may
//     have one, read from local files only. The encoding is whatever the
//     parser detects (byte-order mark, XML declaration, else UTF-8).
// Not thread-safe; one parser per thread, the document belongs to it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/ErrorHandler.hpp>

#include "platform/xml.h"

namespace corpus_model {

// An entity resolver for every parser of this system: identifiers that
// name local files (relative or absolute paths, file: URLs) are left to
// the parser; a remote one is reported to the sink (which may be empty)
// and reads as empty.
class LocalOnlyResolver : public xercesc::EntityResolver {
 public:
  explicit LocalOnlyResolver(platform::RefusalSink sink = {}) : sink_(std::move(sink)) {}
  xercesc::InputSource* resolveEntity(const XMLCh* publicId, const XMLCh* systemId) override;

 private:
  platform::RefusalSink sink_;
};

// The first problem of a parse: the parser's message and where it was met.
struct ParseError {
  bool failed = false;
  std::u16string message;
  int line = 0;    // 0 when no place is known (a file that cannot be read)
  int column = 0;
};

// Keeps the first error or fatal error of a parse (and of warnings too,
// when they count); the parse goes on as the parser decides. Every report
// is also passed to forward, when given (a host that shows each one).
class FirstErrorHandler : public xercesc::ErrorHandler {
 public:
  enum class Warnings { kIgnored, kCounted };
  explicit FirstErrorHandler(Warnings warnings = Warnings::kIgnored,
                             xercesc::ErrorHandler* forward = nullptr)
      : warnings_(warnings), forward_(forward) {}

  void warning(const xercesc::SAXParseException& e) override;
  void error(const xercesc::SAXParseException& e) override;
  void fatalError(const xercesc::SAXParseException& e) override;
  void resetErrors() override { first_ = {}; }

  // A failure met outside the parser's reports (an exception it threw, a
  // refusal); kept only when nothing came before it.
  void note(std::u16string_view message);

  const ParseError& first() const { return first_; }
  bool failed() const { return first_.failed; }

 private:
  void keep(const xercesc::SAXParseException& e);

  Warnings warnings_;
  xercesc::ErrorHandler* forward_;
  ParseError first_;
};

class DomBufferParser {
 public:
  enum class DocumentType { kRefused, kLocalOnly };

  // Every parse error goes to forward too (it may be null); refusals of
  // remote identifiers go to sink.
  DomBufferParser(xercesc::ErrorHandler* forward, platform::RefusalSink sink,
                  bool namespaces = false, DocumentType documentType = DocumentType::kRefused);
  ~DomBufferParser();
  DomBufferParser(const DomBufferParser&) = delete;
  DomBufferParser& operator=(const DomBufferParser&) = delete;

  // Parses bytes as the document named systemId (relative identifiers
  // inside it resolve from there). Returns the number of errors the parser
  // reported; an exception thrown instead of a report counts as one, and
  // its text is kept in exceptionMessage(). A parse that ends without a
  // document element counts as one error too.
  int Parse(std::string_view bytes, std::u16string_view systemId);
  // The document of the last Parse, or null. Owned by this object.
  xercesc::DOMDocument* Document() const;
  // The first problem of the last Parse, reported or thrown.
  const ParseError& firstError() const;
  const std::u16string& exceptionMessage() const { return exceptionMessage_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::u16string exceptionMessage_;
};

// The text of an element's first child when that child is a text node;
// false when it is anything else or there is none.
bool FirstChildText(const xercesc::DOMElement& element, std::u16string& text);

}  // namespace corpus_model
