// nuvra/display/run_font.h
//
// The Qt fonts and colours of the display's styles: the font of a laid-out
// run (its face, italic and bold at a cell height), the font and colours a
// run style (CSS) gives when it is selected for drawing labelled text on
// the screen or a printer, and 0x00BBGGRR colours as QColor.
// User-interface thread only (the cell-height conversion keeps a cache).
#pragma once

#include <cstdint>
#include <string>

#include <QColor>
#include <QFont>

#include "nuvra/display/run_style.h"

namespace display {

inline QColor ColourFromRef(std::uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF));
}
inline std::uint32_t RefFromColour(const QColor& c) {
  return static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8 |
         static_cast<std::uint32_t>(c.blue()) << 16;
}

// A font of the face whose cell (ascent + descent) is cellHeight pixels,
// italic and bold by flags (kStyleItalic, kStyleBold).
QFont CellHeightFont(const QString& face, int cellHeight, std::uint16_t flags);

// A font height as the base font keeps it: negative, the character height
// (em) in pixels; positive, the cell height; 0, the face's default.
QFont FontOfHeight(const QString& face, int height, std::uint16_t flags);

// The font a selected style gives: the base font (its height as above,
// scaled by the style's print numerator / denominator on a printer) with
// the style's italic and bold, and its face when it names one.
QFont StyleFont(const CSS& style, int baseHeight, const std::string& baseFace, bool printing);

// The colours a selected style gives: the text colour (black becomes white
// when highlighted) and the background (the window colour on the screen,
// black when highlighted; on a printer none, so the background stays).
struct StyleColours {
  QColor text;
  QColor background;  // invalid: leave the background as it is
};
StyleColours SelectedColours(const CSS& style, bool highlighted, bool printing, const QColor& windowColour);

}  // namespace display
