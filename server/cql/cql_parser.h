// server/cql/cql_parser.h
//
// CqlParser reads a CQL query text into a DOM document validated against
// cql.xsd. A query may come from the network, so the document decides
// nothing about its own parsing: a DOCTYPE is refused, no entity or schema
// is ever loaded on the document's behalf, and the one schema, loaded once
// from the program directory into a grammar pool, is the only grammar.
// Not thread-safe: one parser per stream factory, one parse at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/framework/XMLGrammarPool.hpp>

#include "platform/xml.h"

namespace server::cql {

struct DocumentRelease {
  void operator()(xercesc::DOMDocument* d) const {
    if (d != nullptr) d->release();
  }
};
using DocumentPtr = std::unique_ptr<xercesc::DOMDocument, DocumentRelease>;

class CqlParser {
 public:
  // schemaPath: the cql.xsd file (loaded on the first Parse).
  explicit CqlParser(std::string schemaPath);
  ~CqlParser();
  CqlParser(const CqlParser&) = delete;
  CqlParser& operator=(const CqlParser&) = delete;

  // Parses the UTF-16 query text (any encoding declaration is ignored).
  // Returns the document, whitespace between elements and comments
  // dropped; or null with message set to "Parse error in %s at %d,%d:
  // %s\n" (system identifier "cql", line, column, the parser's first
  // report, at most 1000 units). A schema that cannot be loaded is reported
  // the same way, naming the schema file.
  DocumentPtr Parse(std::u16string_view query, std::u16string& message);

  // The most units a parse message keeps.
  static constexpr std::size_t kMaxMessage = 1000;

 private:
  bool loadSchema(std::u16string& message);

  platform::XmlPlatform xml_;  // first member: Xerces outlives the pool
  std::string schemaPath_;
  std::unique_ptr<xercesc::XMLGrammarPool> pool_;
  bool schemaLoaded_ = false;
};

}  // namespace server::cql
