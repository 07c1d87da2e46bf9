// nuvra/display/hit_layout.cpp
#include "nuvra/display/hit_layout.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>

#include "nuvra/display/run_font.h"

namespace display {

namespace {

// Paragraphs of a page stand this far apart.
constexpr int kParagraphGap = 4;
// The width of an unbroken line: wider than any concordance line.
constexpr double kUnbroken = 1e7;

}  // namespace

// Only the four fields that hit testing reports are copied. The run's face, colour, flags and hit
// mark are left out, so a caller cannot read them from this result.
CSS RunStyle(const DisplayRun& run) {
  CSS s;
  s.popup = run.popup;
  s.key = run.key;
  s.target = run.target;
  s.suppress = run.suppress;
  return s;
}

CHitLayout::CHitLayout() = default;
CHitLayout::~CHitLayout() = default;

// The indices are not checked: p must be below ParagraphCount() and r below that paragraph's
// number of runs, since fonts holds one entry per run in the same order.
QFont CHitLayout::RunFont(int p, int r) const {
  return paragraphs_[static_cast<std::size_t>(p)].fonts[static_cast<std::size_t>(r)];
}

// Prepares text and fonts only. No line is shaped here: laidOutWidth keeps its initial -2, so the
// first call that needs lines makes Lines do the shaping.
std::unique_ptr<CHitLayout> LayoutDisplayText(std::u16string_view text, int purpose, const DisplaySurface& surface,
                                              int fontHeight, bool markup, bool page, const StyleCorpus* corpus) {
  auto layout = std::make_unique<CHitLayout>();
  const int height = RunFontHeight(fontHeight, surface.printing, surface.printerDpiY, surface.screenDpiY);
  QPaintDevice* device = surface.printing && surface.painter != nullptr ? surface.painter->device() : nullptr;
  for (DisplayParagraph& d : InterpretDisplayText(text, purpose, markup, page, corpus)) {
    CHitLayout::Paragraph_ p;
    p.display = std::move(d);
    p.fonts.reserve(p.display.runs.size());
    // fonts is filled in step with runs, because Lines, and RunFont after it, pair the two by
    // index alone.
    for (const DisplayRun& r : p.display.runs)
      p.fonts.push_back(CellHeightFont(RunFace(surface.faces, r.face, r.script), height, r.flags));
    // A paragraph without runs has no first font to borrow, so its base comes from the face for
    // script 0, ICU's Common, without style flags.
    p.base = p.fonts.empty() ? CellHeightFont(FaceForScript(surface.faces, 0), height, 0) : p.fonts[0];
    p.device = device;
    layout->paragraphs_.push_back(std::move(p));
  }
  return layout;
}

// Keeps the lines of one width per paragraph. A call with another width clears and rebuilds the
// same vector, so a reference returned earlier must not be used after it: DrawLine asks for -1 and
// DrawParagraphs for the page width, and switching between them shapes the text again each time.
const std::vector<CHitLayout::Line>& CHitLayout::Lines(Paragraph_& p, int width) {
  if (p.laidOutWidth == width) return p.lines;
  p.laidOutWidth = width;
  p.lines.clear();
  // An empty paragraph has no line: it only adds the paragraph gap.
  if (p.display.text.empty()) return p.lines;
  QTextOption option;
  // Lines start at the left whatever their direction; right alignment is
  // the caller's (DrawParagraphs), measured without suppressed runs.
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setTextDirection(Qt::LayoutDirectionAuto);
  // On a page, a word wider than the line is broken inside rather than running past the edge.
  option.setWrapMode(width < 0 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
  const QString text = QString::fromUtf16(p.display.text.data(), static_cast<qsizetype>(p.display.text.size()));
  QTextLayout layout(text, p.base, p.device);
  QList<QTextLayout::FormatRange> formats;
  formats.reserve(static_cast<qsizetype>(p.display.runs.size()));
  for (std::size_t k = 0; k < p.display.runs.size(); ++k) {
    QTextLayout::FormatRange range;
    // Run offsets count UTF-16 units, as QString positions do, so they carry over without
    // conversion.
    range.start = p.display.runs[k].start;
    range.length = p.display.runs[k].length;
    // FontPropertiesAll marks every property of the run's font as set, so none is filled in from
    // the base font.
    range.format.setFont(p.fonts[k], QTextCharFormat::FontPropertiesAll);
    formats.append(range);
  }
  layout.setFormats(formats);
  // QTextLayout normally drops most of its shaping data at endLayout(); the cache keeps it for the
  // glyph runs read below.
  layout.setCacheEnabled(true);
  layout.setTextOption(option);
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // A line takes in text only once its width is set, so this must come before the next
    // createLine(). The lower bound of 1 covers a page of width 0.
    line.setLineWidth(width < 0 ? kUnbroken : std::max(width, 1));
    // Every line at the origin: a line's glyphs are placed relative to
    // its own top, and the pen places the line.
    line.setPosition(QPointF(0, 0));
  }
  layout.endLayout();
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine tl = layout.lineAt(i);
    const int lineStart = tl.textStart();
    const int lineEnd = lineStart + tl.textLength();
    Line line;
    for (std::size_t k = 0; k < p.display.runs.size(); ++k) {
      const DisplayRun& r = p.display.runs[k];
      // Suppressed text is left out only here, after line breaking, so it still counts when the
      // layout decides where a line ends.
      if (r.suppress != 0) continue;
      // A run that wraps gives pieces to several lines, so it is cut to the current one. With a
      // run over 10 to 30 and lines over 0 to 18 and 18 to 40, the first line takes 10 to 18 and
      // the second 18 to 30.
      const int from = std::max(r.start, lineStart);
      const int to = std::min(r.start + r.length, lineEnd);
      if (from >= to) continue;
      for (const QGlyphRun& g : tl.glyphRuns(from, to - from)) {
        const QList<quint32> glyphs = g.glyphIndexes();
        if (glyphs.isEmpty()) continue;
        const QList<QPointF> positions = g.positions();
        const QList<QPointF> advances = g.rawFont().advancesForGlyphIndexes(glyphs);
        // The extent is taken over all glyphs instead of from the first and last, so it does not
        // depend on the order in which the glyphs are listed.
        double lo = positions[0].x();
        double hi = lo;
        for (qsizetype j = 0; j < positions.size(); ++j) {
          lo = std::min(lo, positions[j].x());
          const double advance = j < advances.size() ? advances[j].x() : 0;
          hi = std::max(hi, positions[j].x() + advance);
        }
        line.pieces.push_back({static_cast<int>(k), g, lo, 0, hi - lo});
      }
    }
    // Runs are visited in text order, but right-to-left text can place a later run further left.
    // Sorting by lo gives the visual order that the pen below needs; equal edges keep text order.
    std::stable_sort(line.pieces.begin(), line.pieces.end(),
                     [](const Piece& a, const Piece& b) { return a.lo < b.lo; });
    // The pen moves from piece to piece, so the runs after a suppressed
    // one close up.
    double x = 0;
    for (Piece& piece : line.pieces) {
      piece.x = x;
      x += piece.width;
    }
    line.width = line.pieces.empty() ? -1 : x;
    p.lines.push_back(std::move(line));
  }
  return p.lines;
}

// One hit may cover several pieces, so the outermost edge is sought. For hit pieces at x 120 and
// 150, each 30 wide, alignment 0 gives 120 and alignment 1 gives 180; with the hit column at 300
// the line then starts at 180 or 120.
double CHitLayout::HitEdge(const Paragraph_& p, const Line& line, int alignment) {
  double edge = -1;
  bool any = false;
  for (const Piece& piece : line.pieces) {
    if (p.display.runs[static_cast<std::size_t>(piece.run)].hit == 0) continue;
    const double e = alignment == 1 ? piece.x + piece.width : piece.x;
    edge = !any ? e : alignment == 1 ? std::max(edge, e) : std::min(edge, e);
    any = true;
  }
  return edge;
}

void CHitLayout::DrawOne(const DisplaySurface& surface, const Paragraph_& p, const Line& line, double penX,
                         double penY) const {
  QPainter* painter = surface.painter;
  if (painter == nullptr) return;
  const QPen saved = painter->pen();
  for (const Piece& piece : line.pieces) {
    const DisplayRun& r = p.display.runs[static_cast<std::size_t>(piece.run)];
    const std::uint32_t colour =
        RunColour(r.colour, r.hit != 0, surface.hitColour, surface.hitsKeepOwnColours, surface.inverse);
    painter->setPen(ColourFromRef(colour));
    // Glyph positions already contain lo, so it is subtracted before x is added. After a
    // suppressed run 30 wide, the next piece has lo 30 and x 0 and is drawn 30 pixels to the left.
    // penY is the top of the line, not the baseline, which the positions include.
    painter->drawGlyphRun(QPointF(penX + piece.x - piece.lo, penY), piece.glyphs);
  }
  painter->setPen(saved);
}

bool CHitLayout::HitTestOne(const Paragraph_& p, const Line& line, double penX, double x, CSS& style, double& left,
                            double& right) {
  for (const Piece& piece : line.pieces) {
    const double lo = penX + piece.x;
    const double hi = lo + piece.width;
    // The right edge is excluded, so a point on the border of two pieces belongs to the right one
    // and a piece of width 0 is never found. On a miss, style, left and right stay as they were.
    if (x >= lo && x < hi) {
      style = RunStyle(p.display.runs[static_cast<std::size_t>(piece.run)]);
      left = lo;
      right = hi;
      return true;
    }
  }
  return false;
}

void CHitLayout::DrawLine(const DisplaySurface& surface, int y, int hitColumn, int alignment) {
  if (paragraphs_.empty()) return;
  const std::vector<Line>& lines = Lines(paragraphs_.front(), -1);
  if (lines.empty()) return;
  const double e = HitEdge(paragraphs_.front(), lines.front(), alignment);
  DrawOne(surface, paragraphs_.front(), lines.front(), hitColumn - e, y);
}

bool CHitLayout::HitTestLine(int hitColumn, int x, int alignment, CSS& style, int& left, int& right) {
  if (paragraphs_.empty()) return false;
  const std::vector<Line>& lines = Lines(paragraphs_.front(), -1);
  if (lines.empty()) return false;
  // The pen must be worked out exactly as in DrawLine, or the run found would not be the one seen
  // under x.
  const double e = HitEdge(paragraphs_.front(), lines.front(), alignment);
  double lo = 0;
  double hi = 0;
  if (!HitTestOne(paragraphs_.front(), lines.front(), hitColumn - e, x, style, lo, hi)) return false;
  left = static_cast<int>(std::lround(lo));
  right = static_cast<int>(std::lround(hi));
  return true;
}

int CHitLayout::LineWidth() {
  if (paragraphs_.empty()) return -1;
  const std::vector<Line>& lines = Lines(paragraphs_.front(), -1);
  if (lines.empty() || lines.front().width < 0) return -1;
  return static_cast<int>(std::lround(lines.front().width));
}

// The gap is added after the last paragraph too. Paragraphs of two lines and one line with a step
// of 20 give 40 + 4 + 20 + 4 = 68. Nothing is clipped to the height of rect.
int CHitLayout::DrawParagraphs(const DisplaySurface& surface, const QRect& rect, int lineStep, int alignment) {
  const int width = rect.width();
  int y = 0;
  for (Paragraph_& p : paragraphs_) {
    for (const Line& line : Lines(p, width)) {
      const double x = alignment == 1 ? width - line.width : 0;
      DrawOne(surface, p, line, rect.left() + x, rect.top() + y);
      y += lineStep;
    }
    y += kParagraphGap;
  }
  return y;
}

bool CHitLayout::HitTestParagraphs(const QRect& rect, int lineStep, int alignment, QPoint point, CSS& style,
                                   QRect& box) {
  const int width = rect.width();
  int y = rect.top();
  for (Paragraph_& p : paragraphs_) {
    // The next paragraph already starts below the point, so the point lies above rect or in the
    // gap between two paragraphs, and no later line can contain it.
    if (y > point.y()) return false;
    for (const Line& line : Lines(p, width)) {
      if (point.y() >= y && point.y() < y + lineStep) {
        const double x = rect.left() + (alignment == 1 ? width - line.width : 0);
        double lo = 0;
        double hi = 0;
        if (!HitTestOne(p, line, x, point.x(), style, lo, hi)) return false;
        // QRect's corner points are inclusive, hence the - 1 on both. Edges 10 and 50 with a step
        // of 20 at y 100 give corners (10, 100) and (49, 119), a box 40 wide and 20 high.
        box = QRect(QPoint(static_cast<int>(std::lround(lo)), y),
                    QPoint(static_cast<int>(std::lround(hi)) - 1, y + lineStep - 1));
        return true;
      }
      y += lineStep;
    }
    y += kParagraphGap;
  }
  return false;
}

}  // namespace display
