// nuvra/display/colpref.h
//
// CColpref: a view's display preferences, a table of named entries (each
// an enabled flag, a text colour and italic and bold flags) and the two
// operations that put an entry's style into a painter and take it out
// again. A new set holds "Default" (black) and "Selection" (red); a tag it
// does not hold draws as "Default". Fonts are the corpus's base font with
// the entry's italic and weight; on a printer their height is scaled by
// the print scale (printer over screen pixels per inch). The hit view, its
// printing and bubbles and the text-header view draw labelled text
// through it. Used on the user-interface thread.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <map>
#include <optional>
#include <string>

namespace display {

struct CPref {
  int enabled = 1;
  unsigned colour = 0;  // 0x00BBGGRR
  int italic = 0;
  int bold = 0;
};

class CColpref {
 public:
  CColpref();

  // The corpus's base font that every entry's font is made from.
  void SetBaseFont(const QFont& font) { baseFont_ = font; }
  const QFont& BaseFont() const { return baseFont_; }
  void SetPrintScale(int numerator, int denominator) {
    scaleNumerator_ = numerator;
    scaleDenominator_ = denominator;
  }

  // The entry a tag draws with: its own when enabled, else "Default" when
  // enabled; none when neither is usable.
  const CPref* Choose(const std::string& tag) const;
  // The font and colour SelectStyle would set.
  QFont StyleFont(const std::string& tag, bool printing) const;
  std::optional<QColor> StyleColour(const std::string& tag) const;

  // Puts the tag's style into the painter: on the screen the background
  // becomes the window colour; the pen takes the entry's colour; the font
  // the entry's. Always followed by RestoreStyle on the same painter.
  void SelectStyle(QPainter& painter, const std::string& tag, bool printing);
  void RestoreStyle(QPainter& painter);

  std::map<std::string, CPref> entries;

 private:
  QFont baseFont_;
  int scaleNumerator_ = 1, scaleDenominator_ = 1;
  // The state between SelectStyle and RestoreStyle.
  QPen oldPen_;
  QBrush oldBackground_;
  QFont oldFont_;
  bool fontSelected_ = false;
  bool colourSet_ = false;
};

}  // namespace display
