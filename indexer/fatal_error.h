// indexer/fatal_error.h
//
// The failures that end a run before its log exists go to fatal_err.txt in
// the working directory (which holds only the last one, without a line
// end) and to the console. The console line is written even when the file
// cannot be, so the message is never lost.
#pragma once

#include <ostream>
#include <string_view>

namespace indexer {

// fatal_err.txt := "message: detail"; console gets "message: detail\n".
// Returns false when fatal_err.txt could not be written.
bool WriteFatalError(std::string_view message, std::string_view detail, std::ostream& console);
bool WriteFatalError(std::string_view message, std::u16string_view detail, std::ostream& console);

// The same for a message that is complete in itself: fatal_err.txt := text,
// console gets "text\n".
bool writeFatalMessage(std::string_view text, std::ostream& console);

}  // namespace indexer
