// nuvra/display/hit_layout.h
//
// A laid-out hit (CHitLayout): the paragraphs of its display text, each a
// QTextLayout whose format ranges give every run its font, with the run
// records (colour, hit flag, pop-up, key, target, suppression) beside it.
// It is drawn as a concordance line, the first paragraph unbroken and
// shifted so that the hit starts (alignment 0) or ends (alignment 1) on
// the hit column, or as a page, every paragraph broken to the width and
// 4 pixels apart (alignment 1 right-aligns each line). The same walk over
// the visual glyph runs that draws a line measures it and finds the run
// under a point. A suppressed run is neither drawn nor measured and takes
// no room: the runs after it close up.
//
// Colours are chosen when drawing (RunColour: the hit colour, white on a
// selected line), so one layout serves selected and unselected lines.
// A layout is shaped when it is first drawn, measured or hit-tested, and
// again only for another page width. A layout made on a printing surface
// is used while that surface's painter lives. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QGlyphRun>
#include <QPoint>
#include <QRect>

#include "nuvra/display/display_markup.h"
#include "nuvra/display/run_style.h"

class QPainter;
class QPaintDevice;

namespace display {

class StyleCorpus;

// Where hits are laid out and drawn.
struct DisplaySurface {
  QPainter* painter = nullptr;  // none: lay out and hit-test only
  bool printing = false;        // layouts made here are not cached
  bool inverse = false;         // a selected line: black text drawn white
  // On a printer, run fonts are scaled by printer / screen resolution.
  int printerDpiY = 0;
  int screenDpiY = 0;
  FaceChoice faces;                   // the faces of runs that name none
  std::uint32_t hitColour = 0x0000FF;  // 0x00BBGGRR
  bool hitsKeepOwnColours = false;     // the "trans" setting
};

class CHitLayout;

// Lays out a display text (the hit wrapped in "<hit>" and "</hit>") for
// the purpose (RunPurpose) on the surface, with fonts whose cell is
// fontHeight pixels (the view's line height). markup and page as for
// InterpretDisplayText. Never fails: text that is not markup is shown.
std::unique_ptr<CHitLayout> LayoutDisplayText(std::u16string_view text, int purpose, const DisplaySurface& surface,
                                              int fontHeight, bool markup, bool page,
                                              const StyleCorpus* corpus = nullptr);

class CHitLayout {
 public:
  CHitLayout();
  ~CHitLayout();
  CHitLayout(const CHitLayout&) = delete;
  CHitLayout& operator=(const CHitLayout&) = delete;

  // Draws the first paragraph as one line at y, its hit's first glyph
  // (alignment 0) or its hit's end (1) on x = hitColumn; a line without a
  // hit starts one pixel right of the column. Needs surface.painter.
  void DrawLine(const DisplaySurface& surface, int y, int hitColumn, int alignment);
  // Draws every paragraph into rect, lines lineStep apart, paragraphs 4
  // pixels further; alignment 1 right-aligns each line. Returns the height
  // used. Without surface.painter only measures.
  int DrawParagraphs(const DisplaySurface& surface, const QRect& rect, int lineStep, int alignment);
  // The run under x on the line as DrawLine places it: its style (pop-up,
  // key, target, suppression) and extent [left, right).
  bool HitTestLine(int hitColumn, int x, int alignment, CSS& style, int& left, int& right);
  // The run under point on the paragraphs as DrawParagraphs places them,
  // and its box (the run's extent, one line step high).
  bool HitTestParagraphs(const QRect& rect, int lineStep, int alignment, QPoint point, CSS& style, QRect& box);

  // The first paragraph's width as one line (its highest right glyph
  // edge), -1 when nothing of it is drawn.
  int LineWidth();

  int ParagraphCount() const { return static_cast<int>(paragraphs_.size()); }
  const DisplayParagraph& Paragraph(int i) const { return paragraphs_[static_cast<std::size_t>(i)].display; }
  // The font run r of paragraph p is shaped with.
  QFont RunFont(int p, int r) const;

  int textNumber = 0;
  std::u16string unit;

 private:
  friend std::unique_ptr<CHitLayout> LayoutDisplayText(std::u16string_view text, int purpose,
                                                       const DisplaySurface& surface, int fontHeight, bool markup,
                                                       bool page, const StyleCorpus* corpus);
  // One visual glyph run of a line: of run record `run`, placed at x (the
  // pen's offset in the line once suppressed runs close up), width wide;
  // lo is its left edge in the layout's own coordinates.
  struct Piece {
    int run = 0;
    QGlyphRun glyphs;
    double lo = 0;
    double x = 0;
    double width = 0;
  };
  struct Line {
    std::vector<Piece> pieces;  // left to right
    double width = -1;          // highest right edge; -1 without pieces
  };
  // A paragraph keeps its runs' fonts and the glyph runs of its lines;
  // the QTextLayout that shapes them is made for a width and let go, so a
  // kept layout holds no shaping data.
  struct Paragraph_ {
    DisplayParagraph display;
    std::vector<QFont> fonts;  // per run
    QFont base;                // for text outside every run
    QPaintDevice* device = nullptr;  // a printer's, for its font metrics
    int laidOutWidth = -2;  // the width the lines were made for; -1 unbroken
    std::vector<Line> lines;
  };

  // The lines of paragraph p at width (-1: one unbroken line).
  const std::vector<Line>& Lines(Paragraph_& p, int width);
  // The hit's left (alignment 0) or right edge on a line; -1 without hit.
  static double HitEdge(const Paragraph_& p, const Line& line, int alignment);
  void DrawOne(const DisplaySurface& surface, const Paragraph_& p, const Line& line, double penX, double penY) const;
  static bool HitTestOne(const Paragraph_& p, const Line& line, double penX, double x, CSS& style, double& left,
                         double& right);

  std::vector<Paragraph_> paragraphs_;
};

// A run's style as hit testing reports it: pop-up, key, target and
// suppression.
CSS RunStyle(const DisplayRun& run);

}  // namespace display
