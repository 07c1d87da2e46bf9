// nuvra/display/xml_fragment_text.h
//
// The plain display text of an XML fragment (a header value, a hit's
// context): the character data without markup, with the predefined and
// numeric character references resolved, leading blanks removed. The
// concordance display's character-map filter and style sheets are not
// applied here. Never fails: what cannot be read as markup stays text.
// Thread-safe.
#pragma once

#include <string>
#include <string_view>

std::u16string XmlFragmentToText(std::u16string_view fragment);
