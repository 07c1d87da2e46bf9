// xmlrpc/message_parser.h
//
// Parses one XML-RPC message from the network into a DOM document. The
// message decides nothing about its own parsing: a document type is
// refused (so no entity is declared and nothing outside the text is ever
// read), the bytes are UTF-8 whatever a declaration says, there is no
// validation and no namespace processing, and a message longer than the
// byte limit or nested deeper than the depth limit is refused before it
// can cost more. Failures are the parser's message (or the limit's),
// never an exception and never a crash.
// Not thread-safe: one parse at a time; the document of a parse lives
// until the next parse or the parser's end.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <xercesc/dom/DOMElement.hpp>

#include "platform/xml.h"

namespace xmlrpc {

// Limits that hold for every message on both sides.
inline constexpr std::size_t kMaxMessageBytes = 64u << 20;
inline constexpr int kMaxDepth = 64;

class MessageParser {
 public:
  // warningsFail: a parser warning fails the parse (the stub server's
  // rule); otherwise warnings are ignored (the proxy's).
  explicit MessageParser(bool warningsFail);
  ~MessageParser();
  MessageParser(const MessageParser&) = delete;
  MessageParser& operator=(const MessageParser&) = delete;

  // The document element of the parsed bytes (UTF-8, no NUL needed), or
  // null with `error` set to the reason. The element lives until the
  // next call.
  const xercesc::DOMElement* parse(std::string_view utf8, std::u16string& error);

  // Limits, lowered by tests.
  void setLimits(std::size_t maxBytes, int maxDepth) {
    maxBytes_ = maxBytes;
    maxDepth_ = maxDepth;
  }

 private:
  class Parser;
  class Errors;

  platform::XmlPlatform xml_;  // first member: Xerces outlives the parser
  std::unique_ptr<Errors> errors_;
  std::unique_ptr<Parser> parser_;
  std::size_t maxBytes_ = kMaxMessageBytes;
  int maxDepth_ = kMaxDepth;
};

}  // namespace xmlrpc
