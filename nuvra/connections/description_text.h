// nuvra/connections/description_text.h
//
// The corpus description lines of an index as the object API gives them
// (CNuvroIGrammar::getDSC: the whole description file as one UTF-8 text),
// cut into the lines the corpus description reads.
#pragma once

#include <string_view>

#include "nuvra/connections/server.h"

namespace connections {

// Every piece before a line feed is one line (empty ones included), and a
// non-empty remainder after the last line feed the last one. The CR of a
// CR LF line end belongs to the line end, not to the line: the legacy road
// drops it too, and a description that kept it would end in a stray
// control character.
CStringList SplitDescriptionText(std::string_view text);

}  // namespace connections
