// platform/xml_attribute.h
//
// Values of XML attributes (and of the pseudo-attributes of processing
// instructions such as the daemon's login request) written and read as
// UTF-8 text, for peers that build and scan such markup themselves.
// Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A UTF-8 value written between the apostrophes (or quotes) of an XML
// attribute or processing-instruction pseudo-attribute: "&", "<", ">", '"'
// and "'" become the five named references, control characters decimal
// references; every other byte stays.
std::string escapeXmlAttributeValue(std::string_view text);
// The reverse: the five named references and the decimal and hexadecimal
// character references (as UTF-8) become their characters. An "&" that
// begins none of them, or a reference to NUL, a surrogate or no character
// at all, stays as it stands, so a value that a peer wrote unescaped reads
// as before.
std::string unescapeXmlAttributeValue(std::string_view text);

}  // namespace platform
