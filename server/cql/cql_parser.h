// server/cql/cql_parser.h
//
// CqlParser reads a CQL query text into a DOM document validated against
// cql.xsd. A query may come from the network, so it is parsed by the
// server's validating parser: no DOCTYPE, nothing loaded on the document's
// behalf, cql.xsd from the program directory as the only grammar.
// Threads: one parser per stream factory, one parse at a time, under the
// server's call lock.
#pragma once

#include <string>
#include <string_view>

#include "server/validating_parser.h"

namespace server::cql {

using server::DocumentPtr;

class CqlParser {
 public:
  // schemaPath: the cql.xsd file (loaded on the first Parse).
  explicit CqlParser(std::string schemaPath) : parser_(std::move(schemaPath)) {}

  // Parses the UTF-16 query text (any encoding declaration is ignored).
  // Returns the document, whitespace between elements and comments
  // dropped; or null with message set to "Parse error in %s at %d,%d:
  // %s\n" (system identifier "cql", line, column, the parser's first
  // report), cut to 1000 units. A schema that cannot be loaded is reported
  // the same way, naming the schema file.
  DocumentPtr Parse(std::u16string_view query, std::u16string& message);

  // Loads cql.xsd on a thread of its own meanwhile, for the first Parse.
  void LoadAhead() { parser_.LoadAhead(); }

  // The most units a parse message keeps.
  static constexpr std::size_t kMaxMessage = 1000;

 private:
  ValidatingParser parser_;
};

}  // namespace server::cql
