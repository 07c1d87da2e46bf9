// nuvra/display/run_font.cpp
#include "nuvra/display/run_font.h"

#include <algorithm>

#include <QFontMetricsF>
#include <QHash>

namespace display {

namespace {

QFont Styled(const QString& face, std::uint16_t flags) {
  QFont f(face);
  f.setItalic((flags & kStyleItalic) != 0);
  f.setWeight((flags & kStyleBold) != 0 ? QFont::Bold : QFont::Normal);
  return f;
}

}  // namespace

QFont CellHeightFont(const QString& face, int cellHeight, std::uint16_t flags) {
  // Qt refuses a pixel size of 0 or less.
  const int h = std::max(cellHeight, 1);
  QFont f = Styled(face, flags);
  // A cell height asks for ascent + descent, as the screen's line height
  // is measured; Qt sizes fonts by their em. The em for a cell of one face
  // is measured once.
  static QHash<QString, int> ems;
  // The separators keep the parts distinct: without them flags 1 with height 12 and flags 11 with
  // height 2 would both end in "112".
  const QString key = face + QChar(0x1F) + QString::number(flags) + QChar(0x1F) + QString::number(h);
  auto it = ems.constFind(key);
  if (it == ems.constEnd()) {
    f.setPixelSize(h);
    const QFontMetricsF fm(f);
    const double cell = fm.ascent() + fm.descent();
    // Measures the face at an em of h, then scales by h / cell, rounded: if an em of 20 gives a
    // cell of 25, the em for a cell of 20 is 400 / 25 = 16.
    const int em = cell > 0 ? std::max(1, static_cast<int>(h * h / cell + 0.5)) : h;
    it = ems.insert(key, em);
  }
  f.setPixelSize(*it);
  return f;
}

QFont FontOfHeight(const QString& face, int height, std::uint16_t flags) {
  // The sign picks the meaning: 20 is a cell height, -20 an em of 20 pixels, and 0 leaves the
  // font's default size.
  if (height > 0) return CellHeightFont(face, height, flags);
  QFont f = Styled(face, flags);
  if (height < 0) f.setPixelSize(-height);
  return f;
}

QFont StyleFont(const CSS& style, int baseHeight, const std::string& baseFace, bool printing) {
  // Scaling keeps the sign, and so the meaning FontOfHeight gives it: at 3/2, -20 becomes -30.
  const int height = printing ? MulDiv(baseHeight, style.printNumerator, style.printDenominator) : baseHeight;
  const std::string& face = style.face.empty() ? baseFace : style.face;
  return FontOfHeight(QString::fromStdString(face), height, style.flags);
}

StyleColours SelectedColours(const CSS& style, bool highlighted, bool printing, const QColor& windowColour) {
  StyleColours c;
  // Black text would vanish on the black highlight, so it turns white; other colours stay.
  c.text = ColourFromRef(highlighted && style.colour == 0 ? 0xFFFFFF : style.colour);
  if (!printing) c.background = highlighted ? QColor(Qt::black) : windowColour;
  return c;
}

}  // namespace display
