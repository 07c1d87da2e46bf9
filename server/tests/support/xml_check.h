// server/tests/support/xml_check.h
//
// Whether a text is a well-formed, namespace-well-formed XML document, as
// a client's parser would read a hit fragment: Xerces SAX2 with namespace
// processing, no validation, nothing loaded from outside.
#pragma once

#include <string>
#include <string_view>

namespace server::testing {

// Empty when the text parses; else the parser's first message with its
// line and column.
std::string xmlProblem(std::u16string_view text);

}  // namespace server::testing
