// nuvra/display/hit_line.h
//
// The two forms of a hit line as the concordance display holds them. A
// raw line is what the server gives for one hit: text number, unit, hit
// start, hit length, a marker word ("POS"), one blank and the hit's
// context. A formatted line is the same four fields, the marker "HDR", one
// blank and the display text; hit start and length count UTF-16 units of
// the text that follows. Fields are words of any length (a long unit name
// is kept whole), and the hit's span is clamped to the text it marks, so
// no reader takes characters outside it. Free functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace display {

struct HitLine {
  std::string textNumber;  // the first word as it stands ("-1" for a missing hit)
  std::u16string unit;
  int start = 0;           // within text, 0 <= start <= text.size()
  int length = 0;          // start + length <= text.size()
  std::u16string marker;
  std::u16string text;

  // The text number as an int; -1 when the word is not a number.
  int TextIndex() const;
};

// Reads a line of either form. Missing fields stay empty or 0; the text is
// what follows the marker word and one blank.
HitLine ParseHitLine(std::u16string_view line);
// Clamps start and length to a text of size units.
void ClampHit(int& start, int& length, std::size_t size);
// "%s %s %d %d HDR %s": the formatted form of a line with text as its
// display text.
std::u16string FormatHitLine(const HitLine& fields, int start, int length, std::u16string_view text);

}  // namespace display
