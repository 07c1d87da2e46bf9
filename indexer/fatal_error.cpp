// indexer/fatal_error.cpp
#include "indexer/fatal_error.h"

#include <string>

#include "platform/file.h"
#include "platform/text.h"

namespace indexer {

// Puts a run-ending message on the console and into fatal_err.txt. Both WriteFatalError forms end
// in writeFatalMessage, the UTF-16 one after converting its detail to UTF-8. The console is
// written and flushed before the file is tried, and the first failing file step skips the rest.
bool writeFatalMessage(std::string_view text, std::ostream& console) {
  console << text << '\n';
  console.flush();
  platform::OutputFile out;
  platform::Status s = out.open("fatal_err.txt");
  if (s) s = out.write(text);
  if (s) s = out.close();
  if (!s) {
    console << "(fatal_err.txt could not be written: " << s.message() << ")\n";
    console.flush();
  }
  return s.isOk();
}

bool WriteFatalError(std::string_view message, std::string_view detail, std::ostream& console) {
  std::string text(message);
  text += ": ";
  text += detail;
  return writeFatalMessage(text, console);
}

bool WriteFatalError(std::string_view message, std::u16string_view detail, std::ostream& console) {
  return WriteFatalError(message, platform::utf16ToUtf8(detail), console);
}

}  // namespace indexer
