// nuvra/display/colpref.cpp
#include "nuvra/display/colpref.h"

#include <QGuiApplication>
#include <QPalette>
#include <cstdint>

#include "nuvra/display/run_font.h"

namespace display {

// The colours are 0x00BBGGRR, so the low byte of "Selection" makes it red.
CColpref::CColpref() {
  entries["Default"] = CPref{};
  entries["Selection"] = CPref{1, 0x000000FF, 0, 0};
}

// A disabled entry counts the same as a missing one. The pointer leads into the public entries
// map, so it holds only until that entry is erased.
const CPref* CColpref::Choose(const std::string& tag) const {
  auto it = entries.find(tag);
  if (it != entries.end() && it->second.enabled) return &it->second;
  it = entries.find("Default");
  if (it != entries.end() && it->second.enabled) return &it->second;
  return nullptr;
}

QFont CColpref::StyleFont(const std::string& tag, bool printing) const {
  QFont font = baseFont_;
  if (printing) {
    // A font set in points reports a pixel size of -1 and takes the other branch. At scale 600/96
    // a 16 pixel font becomes 100; the lower limit of 1 is there because Qt rejects a size of 0.
    if (font.pixelSize() > 0) font.setPixelSize(std::max(1, MulDiv(font.pixelSize(), scaleNumerator_, scaleDenominator_)));
    else if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * scaleNumerator_ / std::max(scaleDenominator_, 1));
  }
  // Without a usable entry the base font keeps its own italic and weight.
  if (const CPref* e = Choose(tag)) {
    font.setItalic(e->italic != 0);
    font.setWeight(e->bold != 0 ? QFont::Bold : QFont::Normal);
  }
  return font;
}

std::optional<QColor> CColpref::StyleColour(const std::string& tag) const {
  const CPref* e = Choose(tag);
  if (e == nullptr) return std::nullopt;
  return ColourFromRef(e->colour);
}

void CColpref::SelectStyle(QPainter& painter, const std::string& tag, bool printing) {
  // There is one set of saved members, so selections cannot nest: a second call before
  // RestoreStyle would overwrite the first state.
  oldBackground_ = painter.background();
  if (!printing) painter.setBackground(QGuiApplication::palette().brush(QPalette::Base));
  const std::optional<QColor> colour = StyleColour(tag);
  colourSet_ = colour.has_value();
  oldPen_ = painter.pen();
  if (colourSet_) painter.setPen(*colour);
  oldFont_ = painter.font();
  painter.setFont(StyleFont(tag, printing));
  fontSelected_ = true;
}

void CColpref::RestoreStyle(QPainter& painter) {
  if (colourSet_) painter.setPen(oldPen_);
  painter.setBackground(oldBackground_);
  if (fontSelected_) painter.setFont(oldFont_);
  colourSet_ = fontSelected_ = false;
}

}  // namespace display
