// vostel/request_parser.cpp
#include "vostel/request_parser.h"

#include <algorithm>
#include <limits>

namespace vostel {

namespace {

// Splits a request line into a command number and typed argument slots. parseRequest takes the
// command word, looks up its row in the command table and lets readArgument run one reader per
// type code. The readers share a Cursor, whose position only moves forward, so their order in the
// table decides which text each one sees. A reader that meets too long a text ends the parse.
bool isWhite(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

// Keeps the low byte only, so U+0141 becomes "A". White space and quotes are recognised on the
// full unit, before this reduction.
char low8(char16_t c) { return static_cast<char>(static_cast<unsigned char>(c & 0xFF)); }

// The reader state: the rest of the line.
class Cursor {
 public:
  explicit Cursor(std::u16string_view line) : line_(line) {}

  void skipWhite() {
    while (pos_ < line_.size() && isWhite(line_[pos_])) ++pos_;
  }
  void skipBlanks() {
    while (pos_ < line_.size() && line_[pos_] == u' ') ++pos_;
  }
  // A word (quoted or not) of at most limit − 1 units; false when longer.
  bool word(std::size_t limit, std::u16string& out) {
    // Cleared first, so a missing word gives an empty text and still counts as success. An empty
    // quoted word gives the same result.
    out.clear();
    skipWhite();
    if (pos_ < line_.size() && line_[pos_] == u'"') {
      ++pos_;
      while (pos_ < line_.size() && line_[pos_] != u'"') {
        // The limit counts one place beyond the text: with limit 20 the 19th unit is stored and a
        // 20th fails.
        if (out.size() + 1 >= limit) return false;
        out.push_back(line_[pos_++]);
      }
      if (pos_ < line_.size()) ++pos_;  // the closing quote
      return true;
    }
    while (pos_ < line_.size() && !isWhite(line_[pos_])) {
      if (out.size() + 1 >= limit) return false;
      out.push_back(line_[pos_++]);
    }
    return true;
  }
  // Unlike word, this copies the whole remainder and moves to the end of the line even when the
  // text is too long.
  bool rest(std::size_t limit, std::u16string& out) {
    out.assign(line_.substr(pos_));
    pos_ = line_.size();
    return out.size() + 1 <= limit;
  }
  std::u16string_view remaining() const { return line_.substr(pos_); }
  void finish() { pos_ = line_.size(); }

 private:
  std::u16string_view line_;
  std::size_t pos_ = 0;
};

std::string narrow(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) out.push_back(low8(c));
  return out;
}

// atoi: optional sign, then digits; anything else ends it. Saturated.
std::int32_t leadingNumber(std::u16string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  std::int64_t v = 0;
  // The cap of 2^31 keeps the multiplication far inside 64 bits and still lets "-2147483648"
  // through exactly; a positive value at the cap is cut to 2147483647 below.
  constexpr std::int64_t kCap = std::int64_t{1} << 31;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    v = std::min<std::int64_t>(v * 10 + (text[i] - u'0'), kCap);
  if (negative) v = -v;
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

void readNumbers(std::u16string_view text, std::vector<std::int32_t>& out) {
  std::int64_t current = 0;
  // Tells a number 0 from no number: "0" is stored, while a run of blanks adds nothing. For
  // example, "1,2  30" gives 12 and 30.
  bool building = false;
  auto store = [&] {
    if (building && out.size() < kMaxNumbers)
      out.push_back(static_cast<std::int32_t>(std::min<std::int64_t>(current, std::numeric_limits<std::int32_t>::max())));
    current = 0;
    building = false;
  };
  for (char16_t c : text) {
    if (c >= u'0' && c <= u'9') {
      // Capped at 2^32 so that a long run of digits cannot overflow; store then reduces the value
      // to the 32-bit maximum.
      current = std::min<std::int64_t>(current * 10 + (c - u'0'), std::int64_t{1} << 32);
      building = true;
    } else if (c == u' ') {
      store();
    }
  }
  // The last number has no blank after it, so it is stored here.
  store();
}

// Runs the reader of one type code; false when it overflows.
bool readArgument(int type, Cursor& in, ArgSlot& slot, std::vector<std::int32_t>& numbers) {
  std::u16string unit;
  switch (type) {
    case 1:
    case 2:
    case 6:
      if (!in.word(20, unit)) return false;
      slot.text = narrow(unit);
      return true;
    case argWord80:
      if (!in.word(80, unit)) return false;
      slot.text = narrow(unit);
      return true;
    case argWWord80:
      if (!in.word(80, unit)) return false;
      slot.wide = unit;
      return true;
    case argInt:
    case argLong:
      if (!in.word(100, unit)) return false;
      slot.number = leadingNumber(unit);
      return true;
    case argLine2000:
    case argLine20:
      in.skipWhite();
      if (!in.rest(type == argLine2000 ? 2000 : 20, unit)) return false;
      slot.text = narrow(unit);
      return true;
    case argWLine2000:
      in.skipBlanks();
      if (!in.rest(2000, unit)) return false;
      slot.wide = unit;
      return true;
    case argNumbers:
      readNumbers(in.remaining(), numbers);
      in.finish();
      slot.number = static_cast<std::int32_t>(numbers.size());
      return true;
    // A type code without a reader consumes nothing and leaves its slot reset.
    default:
      return true;
  }
}

}  // namespace

std::string commandWord(std::u16string_view line, std::size_t& end) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == u' ') ++i;
  std::string word;
  // Only a space ends the command word; a tab becomes part of it, although the argument readers
  // treat tabs as white space.
  for (; i < line.size() && line[i] != u' '; ++i) {
    char c = low8(line[i]);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    word.push_back(c);
  }
  end = i;
  return word;
}

ParseResult parseRequest(std::u16string_view line, ParsedRequest& out) {
  // Reset before anything can fail, so a reused request keeps nothing from the previous line.
  // After an overflow the command and the arguments read before it remain set.
  out.command = -1;
  for (ArgSlot& s : out.slots) s = ArgSlot{};
  out.numbers.clear();
  std::size_t end = 0;
  const int command = commandNumber(commandWord(line, end));
  if (command < 0) return ParseResult::kNoCommand;
  out.command = command;
  Cursor in(line.substr(end));
  const CommandSpec& spec = kCommandTable[static_cast<std::size_t>(command)];
  for (int a = 0; a < kArgSlots; ++a) {
    const int type = spec.args[static_cast<std::size_t>(a)];
    // A skipped code still uses up its slot: argument a is always found in slot a.
    if (type == argNone) continue;
    if (!readArgument(type, in, out.slots[static_cast<std::size_t>(a)], out.numbers))
      return ParseResult::kOverflow;
  }
  return ParseResult::kOk;
}

}  // namespace vostel
