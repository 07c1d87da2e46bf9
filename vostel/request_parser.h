// vostel/request_parser.h
//
// Parses one legacy command line: the command word (leading blanks
// skipped, each unit reduced to its low 8 bits and upper-cased in ASCII,
// looked up among the first 80 names of the command table), then one
// argument per type code of the command, each reader starting where the
// previous one stopped:
//   words (codes 1, 2, 6: 19 characters; 3: 79; 12: 79 UTF-16 units):
//     white space (space, tab, CR, LF, VT, FF) skipped; a double quote
//     starts a word that runs to the next double quote (consumed) or the end
//     of the line, else the word runs to the next white space; 8-bit words
//     keep the low 8 bits of each unit; one more character fails the reader.
//   integers (4, 10): a word of up to 99 characters, then its leading
//     decimal number as atoi reads it (saturated to 32 bits).
//   rest of line (5: 1,999 characters; 8: 19): white space skipped, then
//     every unit (8-bit).
//   wide rest of line (11): blanks (U+0020) skipped, then every unit whole,
//     1,999 at most.
//   numbers (7): digits build a number, a blank ends it, every other unit
//     is skipped without ending it ("1,2" is 12); at most 1,000 are kept.
// Text after the last argument is ignored; missing arguments read as
// empty texts, 0 or an empty list. Pure; thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vostel/command_table.h"

namespace vostel {

// One argument as its reader stored it.
struct ArgSlot {
  std::string text;      // 8-bit words and lines
  std::u16string wide;   // codes 11 and 12
  std::int32_t number = 0;  // codes 4 and 10; code 7: the count of numbers
};

inline constexpr std::size_t kMaxNumbers = 1000;

struct ParsedRequest {
  int command = -1;
  std::array<ArgSlot, kArgSlots> slots;
  std::vector<std::int32_t> numbers;  // the list of a code-7 argument

  const std::string& text(int slot) const { return slots[static_cast<std::size_t>(slot)].text; }
  const std::u16string& wide(int slot) const { return slots[static_cast<std::size_t>(slot)].wide; }
  std::int32_t number(int slot) const { return slots[static_cast<std::size_t>(slot)].number; }
};

enum class ParseResult {
  kOk,
  kNoCommand,  // reply "NO COMMAND"
  kOverflow,   // reply "NO OVERFLOW"
};

// Fills out (every slot is reset first) from one request line.
ParseResult parseRequest(std::u16string_view line, ParsedRequest& out);

// The command word of a line as the parser reads it (for the log, before
// parsing), and the offset just after it.
std::string commandWord(std::u16string_view line, std::size_t& end);

}  // namespace vostel
