// Laid-out hits on the offscreen platform: the hit on the hit column with
// alignment 0 and 1 for left-to-right and right-to-left hits (found by its
// colour in the image), a hit of length 0 drawn as a bar, paragraphs 4
// pixels apart and hit-tested (the 20/24/30 case), suppressed runs taking
// no room, the face of each run (Common characters at a script boundary
// drawn in the face of the script before them), the XML display's two
// fonts, the fonts and colours of selected styles, and the page cache.
#include "nuvra/display/hit_layout.h"

#include <gtest/gtest.h>
#include <unicode/uscript.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "gui/font_map.h"
#include "nuvra/display/page_cache.h"
#include "nuvra/display/run_font.h"
#include "platform/utf_convert.h"

namespace display {
namespace {

// Lays out marked-up display texts and checks them by measuring, by hit-testing and by looking at
// pixels. Surface supplies the common settings, DrawnLine renders one line into an image, and
// RedColumns finds the hit in it by colour and returns document coordinates. Tests without a
// painter use the same layouts for widths and pointer positions only. The later tests cover style
// fonts and colours and the page cache, which are used without drawing.
constexpr int kColumn = 8000;
// Images show the document from x = kLeft on, so the hit column is at
// image x = kColumn - kLeft.
constexpr int kLeft = 7700;

std::u16string U16(std::string_view s) { return platform::utf8ToUtf16(s); }

// The painter may be null, which is enough for laying out, measuring and hit-testing. Drawing
// tests pass one.
DisplaySurface Surface(QPainter* painter = nullptr) {
  DisplaySurface s;
  s.painter = painter;
  s.faces.fontFace = QStringLiteral("DejaVu Sans");
  // Colour numbers keep red in the lowest byte, so 0x0000FF is red and not blue.
  s.hitColour = 0x0000FF;  // red
  return s;
}

// The limits take in smoothed edges of red ink but reject black (red 0), white (green 255) and
// blue (red 0).
bool IsRed(QRgb c) { return qRed(c) > 160 && qGreen(c) < 110 && qBlue(c) < 110; }

// The leftmost and rightmost document x of a red pixel; -1 when none.
std::pair<int, int> RedColumns(const QImage& image) {
  int lo = -1;
  int hi = -1;
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (IsRed(image.pixel(x, y))) {
        // Adding kLeft turns an image column into a document x: image column 300 is 8000, the hit
        // column.
        if (lo < 0) lo = x + kLeft;
        hi = x + kLeft;
        // One red pixel settles the column. The scan goes on to the next one, so hi ends at the
        // last column with red.
        break;
      }
  return {lo, hi};
}

// Draws a display text as a concordance line at y = 0 with the hit
// column at kColumn.
QImage DrawnLine(const std::u16string& text, int alignment, bool inverse = false) {
  // The 600 pixels show document x 7700 to 8299, with room for context on both sides of the hit
  // column.
  QImage image(600, 40, QImage::Format_RGB32);
  image.fill(inverse ? Qt::black : Qt::white);
  QPainter painter(&image);
  // Moves the document left so that x = 7700 falls on the image's first column. The layout itself
  // keeps working in document coordinates.
  painter.translate(-kLeft, 0);
  DisplaySurface surface = Surface(&painter);
  surface.inverse = inverse;
  auto layout = LayoutDisplayText(text, kPurposeDraw, surface, 24, true, false);
  layout->DrawLine(surface, 0, kColumn, alignment);
  return image;
}

TEST(CHitLayoutTest, TheHitLiesOnTheHitColumn) {
  // U+2588 (a full block) fills its advance, so its ink starts and ends
  // where the glyph does. The Hebrew line is right to left throughout.
  struct Case {
    const char* why;
    const char* text;
    int alignment;
  };
  // Alignment 0 puts the left edge of the hit on the column and alignment 1 its right edge,
  // whichever way the text reads. The same texts serve both, so only the anchor changes.
  const Case cases[] = {
      {"left to right, the hit's start", "left context <hit>\u2588x\u2588</hit> right context", 0},
      {"left to right, the hit's end", "left context <hit>\u2588x\u2588</hit> right context", 1},
      {"right to left, the hit's start", "שלום עולם <hit>\u2588א\u2588</hit> שלום עולם", 0},
      {"right to left, the hit's end", "שלום עולם <hit>\u2588א\u2588</hit> שלום עולם", 1},
  };
  for (const Case& c : cases) {
    const QImage image = DrawnLine(U16(c.text), c.alignment);
    const auto [lo, hi] = RedColumns(image);
    ASSERT_GE(lo, 0) << c.why << ": no hit colour drawn";
    // hi is the last inked column, so the edge itself is hi + 1: a hit that ends at 8000 has its
    // last red pixel at 7999.
    if (c.alignment == 0) EXPECT_NEAR(lo, kColumn, 1) << c.why;
    else EXPECT_NEAR(hi + 1, kColumn, 1) << c.why;
    // The context is drawn on both sides of the hit, in black.
    bool leftInk = false;
    bool rightInk = false;
    for (int x = 0; x < image.width(); ++x)
      for (int y = 0; y < image.height(); ++y)
        if (qGray(image.pixel(x, y)) < 80 && !IsRed(image.pixel(x, y))) {
          (x + kLeft < lo ? leftInk : rightInk) = true;
        }
    EXPECT_TRUE(leftInk && rightInk) << c.why;
  }
}

TEST(CHitLayoutTest, AHitOfLengthZeroIsABarOnTheColumn) {
  // Start 3 and length 0 mark a place between "abc" and the space. The layout puts a bar there so
  // that an empty hit can be seen.
  const std::u16string marked = MarkHit(u"abc def", 3, 0);
  auto layout = LayoutDisplayText(marked, kPurposeDraw, Surface(), 24, true, false);
  EXPECT_EQ(layout->Paragraph(0).text, u"abc| def");
  const QImage image = DrawnLine(marked, 0);
  const auto [lo, hi] = RedColumns(image);
  ASSERT_GE(lo, 0) << "the bar is drawn in the hit colour";
  EXPECT_GE(lo, kColumn);
  EXPECT_LE(hi, kColumn + 12) << "one narrow glyph";
}

TEST(CHitLayoutTest, ALineWithoutHitStartsOnePixelRightOfTheColumn) {
  QImage image(600, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.translate(-kLeft, 0);
  DisplaySurface surface = Surface(&painter);
  // The hit colour is made black so that red can come only from the col tag. The block fills its
  // advance, so its first red column is the start of the line.
  surface.hitColour = 0x000000;
  auto layout = LayoutDisplayText(u"<col name=\"red\">\u2588</col>", kPurposeDraw, surface, 24, true, false);
  layout->DrawLine(surface, 0, kColumn, 0);
  // Painting has to end before the image is read in the same scope.
  painter.end();
  EXPECT_NEAR(RedColumns(image).first, kColumn + 1, 1);
}

TEST(CHitLayoutTest, SelectedLinesDrawBlackWhiteAndColoursAsThey) {
  // Alignment 1 ends the red hit on the column, so the three blocks lie at known distances to its
  // left.
  const QImage image = DrawnLine(u"\u2588<col name=\"blue\">\u2588</col><hit>\u2588</hit>", 1, true);
  // The line ends on the column: three blocks to its left, white, blue, red.
  const int y = 12;
  // The red block is one advance wide, so the distance from its left edge to the column is the
  // width of each block.
  const int w = (kColumn - RedColumns(image).first);
  ASSERT_GT(w, 2);
  // The samples are taken at the middle of the blocks. With w = 14 they lie 35, 21 and 7 pixels
  // left of the column.
  const QRgb white = image.pixel(kColumn - kLeft - 2 * w - w / 2, y);
  const QRgb blue = image.pixel(kColumn - kLeft - w - w / 2, y);
  const QRgb red = image.pixel(kColumn - kLeft - w / 2, y);
  EXPECT_GT(qGray(white), 200) << "black text becomes white";
  EXPECT_GT(qBlue(blue), 200) << "a colour stays";
  EXPECT_LT(qRed(blue), 60);
  EXPECT_TRUE(IsRed(red)) << "the hit colour stays";
}

TEST(CHitLayoutTest, SuppressedRunsTakeNoRoom) {
  auto with = LayoutDisplayText(u"ab<suppress>WWWW</suppress>cd", kPurposeDraw, Surface(), 24, true, false);
  auto without = LayoutDisplayText(u"abcd", kPurposeDraw, Surface(), 24, true, false);
  EXPECT_NEAR(with->LineWidth(), without->LineWidth(), 1);
  auto all = LayoutDisplayText(u"<suppress>WWWW</suppress>", kPurposeDraw, Surface(), 24, true, false);
  // The width is -1, not 0, when there is nothing to draw, and callers must expect that value.
  EXPECT_EQ(all->LineWidth(), -1) << "nothing drawn";
  CSS style;
  int left = 0;
  int right = 0;
  EXPECT_FALSE(all->HitTestLine(kColumn, kColumn + 3, 0, style, left, right));
  // A layout that was never given a text must answer like one whose text is all suppressed.
  CHitLayout empty;
  EXPECT_EQ(empty.LineWidth(), -1);
  EXPECT_FALSE(empty.HitTestLine(kColumn, kColumn, 0, style, left, right));
}

TEST(CHitLayoutTest, HitTestingALineFindsTheRunUnderThePoint) {
  // The popup and the target sit in nested tags inside the hit. The run's style has to gather
  // both.
  auto layout = LayoutDisplayText(
      u"<popup text=\"before\">abc </popup><hit><popup text=\"hit\"><hot target=\"t\">word</hot></popup></hit>"
      u"<wb key=\"k\"/> after",
      kPurposePointer, Surface(), 24, true, false);
  CSS style;
  int left = 0;
  int right = 0;
  // The three numbers are the column, the pointer's x and the alignment. They must match those
  // used for drawing, or the pointer finds the wrong run.
  ASSERT_TRUE(layout->HitTestLine(kColumn, kColumn + 2, 0, style, left, right));
  EXPECT_EQ(style.popup, u"hit");
  EXPECT_EQ(style.target, "t");
  EXPECT_EQ(left, kColumn) << "the hit run starts on the column";
  EXPECT_GT(right, left + 10);
  ASSERT_TRUE(layout->HitTestLine(kColumn, kColumn - 2, 0, style, left, right));
  EXPECT_EQ(style.popup, u"before");
  // Neighbouring runs share their edge: the context's right and the hit's left are both 8000.
  EXPECT_EQ(right, kColumn);
  EXPECT_FALSE(layout->HitTestLine(kColumn, kColumn + 5000, 0, style, left, right)) << "past the line's end";

  // Right to left: the run's extent still runs from its lower to its
  // higher x.
  auto rtl = LayoutDisplayText(U16("<popup text=\"a\">שלום </popup><hit><popup text=\"b\">עולם</popup></hit>"),
                               kPurposePointer, Surface(), 24, true, false);
  ASSERT_TRUE(rtl->HitTestLine(kColumn, kColumn + 3, 0, style, left, right));
  EXPECT_EQ(style.popup, u"b");
  EXPECT_LT(left, right);
  // The left edge is the anchor here as well, although the text reads from right to left.
  EXPECT_EQ(left, kColumn);
}

TEST(CHitLayoutTest, ParagraphsStandFourPixelsApart) {
  const std::u16string text = u"<p><popup text=\"A\">one</popup></p><p><popup text=\"B\">two</popup></p>";
  auto layout = LayoutDisplayText(text, kPurposePointer, Surface(), 16, true, true);
  // Closing the second p opens a third, empty paragraph.
  ASSERT_EQ(layout->ParagraphCount(), 3);
  const QRect rect(0, 0, 300, 200);
  CSS style;
  QRect box;
  // With a line height of 20 the first paragraph covers y 0 to 19, the gap 20 to 23 and the second
  // 24 to 43. The point at y = 30 is therefore in B.
  ASSERT_TRUE(layout->HitTestParagraphs(rect, 20, 0, QPoint(5, 30), style, box));
  EXPECT_EQ(style.popup, u"B");
  EXPECT_EQ(box.top(), 24);
  EXPECT_EQ(box.bottom(), 43);
  EXPECT_EQ(box.left(), 0);
  EXPECT_FALSE(layout->HitTestParagraphs(rect, 20, 0, QPoint(5, 22), style, box)) << "the gap between them";
  ASSERT_TRUE(layout->HitTestParagraphs(rect, 20, 0, QPoint(5, 19), style, box));
  EXPECT_EQ(style.popup, u"A");
  EXPECT_FALSE(layout->HitTestParagraphs(rect, 20, 0, QPoint(290, 30), style, box)) << "right of the text";
  // The same point missed with alignment 0. Now the text ends at the rectangle's right edge, x =
  // 299, and the point is on it.
  ASSERT_TRUE(layout->HitTestParagraphs(rect, 20, 1, QPoint(290, 30), style, box)) << "right-aligned";
  EXPECT_EQ(box.right(), 299);

  // Drawn: the second paragraph's ink lies inside its band from y = 24.
  QImage image(300, 80, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  DisplaySurface surface = Surface(&painter);
  EXPECT_EQ(layout->DrawParagraphs(surface, rect, 20, 0), 20 + 4 + 20 + 4 + 4) << "the empty last paragraph adds 4";
  painter.end();
  int top = -1;
  // The scan starts below the first paragraph's band, so the first dark row belongs to the second.
  for (int y = 21; y < 80 && top < 0; ++y)
    for (int x = 0; x < 300; ++x)
      if (qGray(image.pixel(x, y)) < 128) {
        top = y;
        break;
      }
  EXPECT_GE(top, 24);
  EXPECT_LT(top, 44);
}

TEST(CHitLayoutTest, LongParagraphsBreakToTheWidth) {
  std::u16string text;
  for (int i = 0; i < 30; ++i) text += u"word ";
  auto layout = LayoutDisplayText(text, kPurposeDraw, Surface(), 16, true, true);
  // Without a painter DrawParagraphs only returns the height. One layout is measured at two
  // widths, so line breaks must be worked out anew in each call.
  const int narrow = layout->DrawParagraphs(Surface(), QRect(0, 0, 120, 400), 20, 0);
  const int wide = layout->DrawParagraphs(Surface(), QRect(0, 0, 4000, 400), 20, 0);
  // All thirty words fit on one line: 20 for the line plus 4 for the gap.
  EXPECT_EQ(wide, 24);
  // The height is 20 per line plus 4, so more than 80 means at least four lines.
  EXPECT_GT(narrow, 4 * 20);
}

TEST(CHitLayoutTest, EachRunGetsTheFaceOfItsScript) {
  gui::CFontMap map(QStringLiteral("/nonexistent/fm.txt"));
  gui::_fm greek{QStringLiteral("DejaVu Serif"), {}};
  greek.scripts[USCRIPT_GREEK] = 1;
  gui::_fm latin{QStringLiteral("DejaVu Sans Mono"), {}};
  latin.scripts[USCRIPT_LATIN] = 1;
  // The entries are set by hand, so the expected faces don't depend on a font map file.
  map.Entries() = {greek, latin};
  DisplaySurface surface = Surface();
  surface.faces.fontMap = &map;

  auto mixed = LayoutDisplayText(U16("αβγ!!!abc<font face=\"Liberation Serif\">αβ</font>"), kPurposeDraw, surface,
                                 24, true, false);
  // The runs are the Greek letters with "!!!", the Latin "abc", and the Greek inside the font tag.
  ASSERT_EQ(mixed->Paragraph(0).runs.size(), 3u);
  EXPECT_EQ(mixed->RunFont(0, 0).family(), QStringLiteral("DejaVu Serif")) << "Greek with its Common punctuation";
  EXPECT_EQ(mixed->RunFont(0, 1).family(), QStringLiteral("DejaVu Sans Mono"));
  // An explicit face wins over the map, although the text is Greek and the map has an entry for
  // it.
  EXPECT_EQ(mixed->RunFont(0, 2).family(), QStringLiteral("Liberation Serif")) << "a face of its own";

  // Drawn, the Common characters look as they do in the Greek face.
  auto draw = [&](const std::u16string& text) {
    QImage image(400, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    DisplaySurface s = surface;
    s.painter = &painter;
    // Drawing at column 0 puts the line at the image's left edge, so no translation is needed
    // here.
    LayoutDisplayText(text, kPurposeDraw, s, 24, true, false)->DrawLine(s, 0, 0, 0);
    return image;
  };
  const QImage byScript = draw(U16("αβγ!!!abc"));
  // The reference names both faces in tags, which bypass the map. Equal images show that the map
  // chose these faces.
  const QImage byFace =
      draw(U16("<font face=\"DejaVu Serif\">αβγ!!!</font><font face=\"DejaVu Sans Mono\">abc</font>"));
  const QImage commonAsLatin =
      draw(U16("<font face=\"DejaVu Serif\">αβγ</font><font face=\"DejaVu Sans Mono\">!!!abc</font>"));
  EXPECT_EQ(byScript, byFace);
  // Guards the check above: if both faces drew "!!!" alike, equality would prove nothing about
  // where the Common characters went.
  EXPECT_NE(byScript, commonAsLatin);
}

TEST(CHitLayoutTest, TheXmlDisplayHasTwoFontsThatDifferOnlyInTheHit) {
  auto layout = LayoutDisplayText(u"<w>a</w> <hit><w>b</w></hit> c", kPurposeDraw, Surface(), 24, false, false);
  ASSERT_EQ(layout->ParagraphCount(), 1);
  const DisplayParagraph& p = layout->Paragraph(0);
  // In this mode the w tags are part of the text, but the hit tag is not: it only marks the run.
  EXPECT_EQ(p.text, u"<w>a</w> <w>b</w> c\n");
  ASSERT_EQ(p.runs.size(), 3u);
  EXPECT_EQ(p.runs[1].hit, 1);
  // The hit run has the same font as the plain run, so only its hit flag tells them apart.
  EXPECT_EQ(layout->RunFont(0, 0), layout->RunFont(0, 1));
  const QImage image = DrawnLine(u"", 0);  // an empty text draws nothing
  EXPECT_EQ(RedColumns(image).first, -1);
}

TEST(RunFontTest, FontsAndColoursOfSelectedStyles) {
  CSS s;
  s.flags = kStyleItalic | kStyleBold;
  // A negative height gives the pixel size directly, so -20 becomes 20.
  const QFont screen = StyleFont(s, -20, "DejaVu Sans", false);
  EXPECT_EQ(screen.pixelSize(), 20);
  EXPECT_TRUE(screen.italic());
  EXPECT_EQ(screen.weight(), QFont::Bold);
  EXPECT_EQ(screen.family(), QStringLiteral("DejaVu Sans"));
  s.printNumerator = 600;
  s.printDenominator = 96;
  s.face = "DejaVu Serif";
  // The print ratio applies only with the last argument true: 20 * 600 / 96 = 125. The style's own
  // face replaces the default one.
  const QFont printer = StyleFont(s, -20, "DejaVu Sans", true);
  EXPECT_EQ(printer.pixelSize(), 125);
  EXPECT_EQ(printer.family(), QStringLiteral("DejaVu Serif"));

  const QFont cell = CellHeightFont(QStringLiteral("DejaVu Sans"), 30, 0);
  const QFontMetricsF fm(cell);
  EXPECT_NEAR(fm.ascent() + fm.descent(), 30, 1.5) << "a cell height measures ascent and descent";

  CSS black;
  // Slightly off white, so that the window's background can't be confused with plain white.
  const QColor window(250, 250, 240);
  StyleColours c = SelectedColours(black, true, false, window);
  EXPECT_EQ(c.text, QColor(Qt::white)) << "highlighted black text is white";
  EXPECT_EQ(c.background, QColor(Qt::black));
  c = SelectedColours(black, false, false, window);
  EXPECT_EQ(c.text, QColor(Qt::black));
  EXPECT_EQ(c.background, window);
  CSS red;
  red.colour = 0x0000FF;
  c = SelectedColours(red, true, true, window);
  EXPECT_EQ(c.text, QColor(255, 0, 0)) << "a colour stays highlighted";
  // An invalid colour tells the caller not to touch the background.
  EXPECT_FALSE(c.background.isValid()) << "a printer's background is left";
  // All three bytes differ, so a red and blue swap in only one of the two conversions would show.
  EXPECT_EQ(RefFromColour(ColourFromRef(0x123456)), 0x123456u);
}

std::unique_ptr<CHitLayout> Tagged(int n) {
  // The text number serves as a label by which the tests recognise a layout they get back.
  auto l = std::make_unique<CHitLayout>();
  l->textNumber = n;
  return l;
}

TEST(CXPageCacheTest, KeepsAThousandAndEvictsTheLeastRecentlyUsed) {
  CXPageCache cache;
  // Fills the cache exactly to its limit, so nothing has been evicted yet and hit 0 is the oldest.
  for (int i = 0; i < CXPageCache::kEntries; ++i) {
    auto l = Tagged(i);
    ASSERT_NE(cache.Insert(i, kPurposeDraw, false, false, l), nullptr);
    EXPECT_EQ(l, nullptr) << "the cache takes it";
  }
  EXPECT_EQ(cache.Size(), 1000);
  // Hit 0 is looked up again, so hit 1 is now the least recently used.
  ASSERT_NE(cache.Lookup(0, kPurposeDraw, false, false), nullptr);
  auto extra = Tagged(1000);
  // One entry too many: the cache must drop hit 1 to stay at 1000.
  cache.Insert(1000, kPurposeDraw, false, false, extra);
  EXPECT_EQ(cache.Size(), 1000);
  EXPECT_EQ(cache.Lookup(1, kPurposeDraw, false, false), nullptr) << "evicted";
  ASSERT_NE(cache.Lookup(0, kPurposeDraw, false, false), nullptr);
  EXPECT_EQ(cache.Lookup(0, kPurposeDraw, false, false)->textNumber, 0);
  EXPECT_EQ(cache.Lookup(1000, kPurposeDraw, false, false)->textNumber, 1000);
  auto next = Tagged(1001);
  cache.Insert(1001, kPurposeDraw, false, false, next);
  // The lookups above refreshed only hits 0 and 1000, which leaves hit 2 as the oldest.
  EXPECT_EQ(cache.Lookup(2, kPurposeDraw, false, false), nullptr) << "then the next oldest";
}

TEST(CXPageCacheTest, KeysInvalidationAndPrinting) {
  CXPageCache cache;
  for (int purpose = 0; purpose < 3; ++purpose)
    for (bool page : {false, true}) {
      // The label encodes the key, for instance 11 for purpose 1 with the page flag set, so a
      // mixed-up key returns a wrong number.
      auto l = Tagged(purpose * 10 + page);
      cache.Insert(7, purpose, page, false, l);
    }
  auto other = Tagged(99);
  cache.Insert(8, kPurposeDraw, false, false, other);
  EXPECT_EQ(cache.Lookup(7, kPurposePointer, true, false)->textNumber, 11) << "purpose and page flag are the key";
  EXPECT_EQ(cache.Lookup(7, kPurposeDraw, true, true), nullptr) << "a printing surface finds nothing";

  // Invalidation goes by hit number alone and takes all six layouts of hit 7, whatever their
  // purpose or page flag.
  cache.Invalidate(7);
  for (int purpose = 0; purpose < 3; ++purpose)
    for (bool page : {false, true}) EXPECT_EQ(cache.Lookup(7, purpose, page, false), nullptr);
  EXPECT_EQ(cache.Size(), 1) << "only hit 7 goes";

  auto printed = Tagged(5);
  // The address is taken before the call, so that the returned pointer and the kept one can both
  // be compared with it.
  CHitLayout* raw = printed.get();
  EXPECT_EQ(cache.Insert(5, kPurposeDraw, false, true, printed), raw);
  EXPECT_EQ(printed.get(), raw) << "the caller keeps a layout made for printing";
  // The printed layout was not stored either, so a later screen lookup can't get it.
  EXPECT_EQ(cache.Lookup(5, kPurposeDraw, false, false), nullptr);

  cache.Clear();
  EXPECT_EQ(cache.Size(), 0);
}

}  // namespace
}  // namespace display

int main(int argc, char** argv) {
  // The platform is chosen when the application object is constructed, so the variable must be set
  // before it. A value already in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Fonts need an application object, so it is created before any test runs and lives until they
  // have finished.
  QGuiApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
