// server/validating_parser.h
//
// ValidatingParser reads XML into a DOM document validated against one
// schema that the server ships in its program directory. The document
// decides nothing about its own parsing: a DOCTYPE is refused, no entity or
// schema is loaded on its behalf, and the schema, loaded once into a
// grammar pool, is the only grammar. Comments and whitespace between
// elements are dropped. The first report of any severity ends the parse.
// Threads: one parse at a time. The server's parsers (the CQL parser's and
// the grammar's, one each per server) are used under the server's call
// lock; the schema loaded ahead on a side thread is waited for before the
// next parse touches the pool. The quarantine of half-built objects is
// process-wide and locked.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMLSParser.hpp>
#include <xercesc/framework/XMLGrammarPool.hpp>

#include "platform/side_task.h"
#include "platform/xml.h"

namespace server {

struct DocumentRelease {
  void operator()(xercesc::DOMDocument* d) const {
    if (d != nullptr) d->release();
  }
};
using DocumentPtr = std::unique_ptr<xercesc::DOMDocument, DocumentRelease>;

// Where and why a parse failed.
struct ParseReport {
  std::u16string uri;
  int line = 0;
  int column = 0;
  std::u16string message;
};

class ValidatingParser {
 public:
  // schemaPath: the schema file (UTF-8 path), loaded on first use.
  explicit ValidatingParser(std::string schemaPath);
  ~ValidatingParser();
  ValidatingParser(const ValidatingParser&) = delete;
  ValidatingParser& operator=(const ValidatingParser&) = delete;

  // Parses UTF-16 text (any encoding declaration is ignored) with the given
  // system identifier. Null with the report filled on failure; a schema
  // that cannot be loaded is reported with the schema's path as the URI.
  DocumentPtr ParseText(std::u16string_view text, std::u16string_view systemId,
                        ParseReport& report);
  // Both throw std::bad_alloc when memory runs out (the parser then
  // starts over with a fresh grammar pool).
  // Parses a file (UTF-8 path); its bytes decide their encoding.
  DocumentPtr ParseFile(const std::string& path, ParseReport& report);

  const std::string& SchemaPath() const { return schemaPath_; }

  // Has the schema loaded on a thread of its own meanwhile, for a parse
  // that comes soon after (it waits for the load). A failure there is met
  // again by that parse, and reported by it.
  void LoadAhead();

 private:
  // Waits for a load begun ahead, then loads the schema unless it is.
  bool loadSchema(ParseReport& report);
  bool loadSchemaHere(ParseReport& report);
  // Sets the parser and the pool aside and throws std::bad_alloc.
  [[noreturn]] void outOfMemory(xercesc::DOMLSParser* parser);
  DocumentPtr parse(xercesc::InputSource* source, std::u16string_view systemId,
                    ParseReport& report);

  platform::XmlPlatform xml_;  // first member: Xerces outlives the pool
  std::string schemaPath_;
  std::unique_ptr<xercesc::XMLGrammarPool> pool_;
  bool schemaLoaded_ = false;
  std::unique_ptr<platform::SideTask> ahead_;  // last member: gone before the pool
};

}  // namespace server
