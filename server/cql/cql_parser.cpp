// server/cql/cql_parser.cpp
#include "server/cql/cql_parser.h"

#include "platform/format.h"

namespace server::cql {

DocumentPtr CqlParser::Parse(std::u16string_view query, std::u16string& message) {
  message.clear();
  ParseReport report;
  DocumentPtr document = parser_.ParseText(query, u"cql", report);
  if (!document) {
    message = platform::format(u"Parse error in %s at %d,%d: %s\n", report.uri, report.line,
                               report.column, report.message);
    if (message.size() > kMaxMessage) message.resize(kMaxMessage);
  }
  return document;
}

}  // namespace server::cql
