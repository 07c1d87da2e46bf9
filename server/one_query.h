// server/one_query.h
//
// The query of a program that opens a corpus, runs one query and exits (a
// command line with one query), announced before the server is created,
// so that the open may begin the query's work while the corpus opens.
// Servers that answer many queries (the daemon, the PHP module, other
// hosts of the object API) never have one announced. Thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace server {

// Announces the query (none for nullopt) to the next server that opens,
// which takes it.
void announceOneQuery(std::optional<std::u16string> query);
// The announced query, then none.
std::optional<std::u16string> takeAnnouncedQuery();

// A pattern query as the stream factory would read it.
struct PlainPattern {
  std::u16string text;
  bool caseSensitive = false;
};
// The pattern of a query in its plainest form, from a quick look without
// the XML parser: a cql element holding one pattern element of plain text,
// with at most a case attribute (true only for "yes", as the factory reads
// it), and nothing around or between them. Nothing for anything else (a
// declaration, a DTD, CDATA, a comment, a character or entity reference,
// white space between the elements, other elements or attributes, text the
// parser would change or refuse): the query is then left to the parser.
std::optional<PlainPattern> plainPattern(std::u16string_view query);

}  // namespace server
