// corpus_model/host_services.cpp
#include "corpus_model/host_services.h"

#include <cstdio>

#include <xercesc/sax/SAXParseException.hpp>

#include "platform/file.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace corpus_model {

namespace {
// Turns prompts and parse errors into text and gives the console host its output. Prompt texts and
// resource numbers come from one table indexed by the prompt's value. The FormatParseError
// overloads build the one line that LogParseError and WriteParseErrorLine share. In
// ConsoleHostServices prompts, messages and questions all end in log, so quiet_ silences them in
// one place.
struct PromptRow {
  std::u16string_view text;
  int resource;
};
// Rows must stand in the order of ErrorPrompt's values, since the lookups go by position. The
// resource numbers do not follow that order: row 5 has 57352 and row 6 has 57351.
constexpr PromptRow kPrompts[] = {
    {u"Error writing file list", 57346},
    {u"Error parsng file list", 57347},
    {u"Error writing parameter file", 57348},
    {u"File cannot be reached from text root", 57349},
    {u"File already in file list", 57350},
    {u"Unrecognised name in parameter file", 57352},
    {u"Error parsing parameter file", 57351},
};
}  // namespace

std::u16string_view errorPromptText(int index) {
  // 6 is the last row; a new prompt needs this bound and the one in errorPromptResource raised
  // with the table.
  if (index < 0 || index > 6) return {};
  return kPrompts[index].text;
}

int errorPromptResource(int index) {
  if (index < 0 || index > 6) return 0;
  return kPrompts[index].resource;
}

void ConsoleHostServices::log(std::u16string_view category, std::u16string_view message) {
  if (quiet_) return;
  // The texts are passed as arguments, not as the format, so a "%" in a message prints as it
  // stands.
  std::fprintf(stderr, "%s: %s\n", platform::utf16ToUtf8(category).c_str(),
               platform::utf16ToUtf8(message).c_str());
}

void ConsoleHostServices::showErrorPrompt(ErrorPrompt prompt) {
  log(u"error", errorPromptText(static_cast<int>(prompt)));
}

void ConsoleHostServices::showMessage(std::u16string_view text) { log(u"message", text); }

std::u16string FormatParseError(std::u16string_view kind, std::int64_t line, std::int64_t column,
                                std::u16string_view systemId, std::u16string_view message) {
  return platform::format(u"L %d C %d in %s(%S): %s", line, column, systemId, kind, message);
}

std::u16string FormatParseError(std::u16string_view kind, const xercesc::SAXParseException& e) {
  return FormatParseError(kind, static_cast<std::int64_t>(e.getLineNumber()),
                          static_cast<std::int64_t>(e.getColumnNumber()),
                          platform::xview(e.getSystemId()), platform::xview(e.getMessage()));
}

void LogParseError(HostServices& host, std::u16string_view kind,
                   const xercesc::SAXParseException& e) {
  host.log(u"parse", FormatParseError(kind, e));
}

platform::Status WriteParseErrorLine(std::u16string_view kind,
                                     const xercesc::SAXParseException& e,
                                     platform::OutputFile& parseLog) {
  // The line feed is added here because the formatted line has none; the write's status goes back
  // to the caller.
  return parseLog.write(platform::utf16ToUtf8(FormatParseError(kind, e)) + "\n");
}

bool ConsoleHostServices::askYesNo(std::u16string_view question) {
  log(u"question", question);
  // The answer is fixed at construction and is the same when quiet_ keeps the question from being
  // shown.
  return answerYes_;
}

}  // namespace corpus_model
