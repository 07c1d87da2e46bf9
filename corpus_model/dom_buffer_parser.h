// corpus_model/dom_buffer_parser.h
//
// The DOM reading shared by the readers of the project's small XML files
// (parameter file, file list, the daemon's users file): a whole document
// held in memory is parsed without validation and, unless asked for,
// without namespace processing; a document type declaration is an error
// (so no entity can expand), and no identifier is ever fetched from the
// network (refusals go to a sink). The encoding is whatever the parser detects
// (byte-order mark, XML declaration, else UTF-8). Not thread-safe; the
// document belongs to the parser.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/sax/ErrorHandler.hpp>

#include "platform/xml.h"

namespace corpus_model {

class DomBufferParser {
 public:
  // handler receives every parse error (it may be null); refusals of remote
  // identifiers go to sink.
  DomBufferParser(xercesc::ErrorHandler* handler, platform::RefusalSink sink,
                  bool namespaces = false);
  ~DomBufferParser();
  DomBufferParser(const DomBufferParser&) = delete;
  DomBufferParser& operator=(const DomBufferParser&) = delete;

  // Parses bytes as the document named systemId. Returns the number of
  // errors the parser reported; an exception thrown instead of a report
  // counts as one, and its text is kept in exceptionMessage().
  int Parse(std::string_view bytes, std::u16string_view systemId);
  // The document of the last Parse, or null. Owned by this object.
  xercesc::DOMDocument* Document() const;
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
