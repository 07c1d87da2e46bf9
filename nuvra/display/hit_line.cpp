// nuvra/display/hit_line.cpp
#include "nuvra/display/hit_line.h"

#include <charconv>
#include <climits>

#include "platform/utf_convert.h"

namespace display {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || (c >= 0x09 && c <= 0x0D); }

// The next word from at (leading blanks skipped); at moves past it.
std::u16string_view NextWord(std::u16string_view line, std::size_t& at) {
  while (at < line.size() && IsBlank(line[at])) ++at;
  const std::size_t begin = at;
  while (at < line.size() && !IsBlank(line[at])) ++at;
  return line.substr(begin, at - begin);
}

// A word read as a decimal int, as the C library's %d would (a leading
// sign, digits up to the first other character); 0 when it has none.
int WordInt(std::u16string_view word) {
  long long value = 0;
  std::size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == u'-' || word[i] == u'+')) negative = word[i++] == u'-';
  for (; i < word.size() && word[i] >= u'0' && word[i] <= u'9'; ++i) {
    value = value * 10 + (word[i] - u'0');
    if (value > INT_MAX) value = INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

int HitLine::TextIndex() const {
  int value = -1;
  const char* end = textNumber.data() + textNumber.size();
  auto [ptr, ec] = std::from_chars(textNumber.data(), end, value);
  if (ec != std::errc() || ptr != end) return -1;
  return value;
}

void ClampHit(int& start, int& length, std::size_t size) {
  const int n = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
  if (start < 0) start = 0;
  if (start > n) start = n;
  if (length < 0) length = 0;
  if (length > n - start) length = n - start;
}

HitLine ParseHitLine(std::u16string_view line) {
  HitLine out;
  std::size_t at = 0;
  out.textNumber = platform::utf16ToUtf8(NextWord(line, at));
  out.unit = std::u16string(NextWord(line, at));
  out.start = WordInt(NextWord(line, at));
  out.length = WordInt(NextWord(line, at));
  out.marker = std::u16string(NextWord(line, at));
  if (at < line.size()) ++at;  // the one blank after the marker
  out.text = std::u16string(line.substr(at));
  ClampHit(out.start, out.length, out.text.size());
  return out;
}

std::u16string FormatHitLine(const HitLine& fields, int start, int length, std::u16string_view text) {
  std::u16string out = platform::utf8ToUtf16(fields.textNumber);
  out += u' ';
  out += fields.unit;
  out += u' ';
  out += platform::utf8ToUtf16(std::to_string(start));
  out += u' ';
  out += platform::utf8ToUtf16(std::to_string(length));
  out += u" HDR ";
  out += text;
  return out;
}

}  // namespace display
