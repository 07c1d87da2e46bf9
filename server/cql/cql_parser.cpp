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
    // The parser's words do not tell a newcomer who typed plain words
    // what a query looks like.
    const std::size_t first = query.find_first_not_of(u" \t\r\n");
    if (first == std::u16string_view::npos || query[first] != u'<')
      message += u"A query is CQL, an XML text: <cql>...</cql>, as in <cql><phrase>the sea</phrase></cql>\n";
    if (message.size() > kMaxMessage) message.resize(kMaxMessage);
  }
  return document;
}

}  // namespace server::cql
