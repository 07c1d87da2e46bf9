// Qt Test on the offscreen platform: the display preferences' styles on
// the screen and on a printer, and the colour store's lists and colour
// button over a corpus description's colour books.
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "nuvra/display/col_book.h"
#include "nuvra/display/colpref.h"
#include "nuvra/shell/tests/support/shell_fixture.h"

using namespace display;

// Checks the display preferences and the colour store, each slot on objects it builds itself, so
// no slot depends on another. The first two slots read styles and apply them to a painter. The
// third drives the store through its list widgets and reads the result back from the corpus
// description, which the store changes in place.
class DisplayPrefsTest : public QObject {
  Q_OBJECT

 private slots:
  void stylesOfTags() {
    CColpref prefs;
    QFont base(QStringLiteral("DejaVu Sans"));
    base.setPixelSize(16);
    base.setItalic(true);
    prefs.SetBaseFont(base);
    prefs.SetPrintScale(600, 96);
    QCOMPARE(prefs.StyleColour("w"), std::optional<QColor>(QColor(0, 0, 0)));
    QCOMPARE(prefs.StyleColour("Selection"), std::optional<QColor>(QColor(255, 0, 0)));
    // A style without an entry of its own falls back to "Default". Its size comes from the base
    // font, its italic and weight from that entry.
    const QFont screen = prefs.StyleFont("anything", false);
    QCOMPARE(screen.pixelSize(), 16);
    QVERIFY2(!screen.italic(), "the entry's italic, not the base font's");
    QCOMPARE(screen.weight(), QFont::Normal);
    QCOMPARE(prefs.StyleFont("Default", true).pixelSize(), 100);  // 16 * 600 / 96

    // With "Default" off, "w" has nothing to fall back on, while "Selection" still answers from
    // its own entry.
    prefs.entries["Default"].enabled = 0;
    prefs.entries["Selection"].bold = 1;
    QCOMPARE(prefs.StyleFont("Selection", false).weight(), QFont::Bold);
    QVERIFY2(!prefs.StyleColour("w").has_value(), "no usable entry: no colour");
    QVERIFY2(prefs.StyleFont("w", false).italic(), "no usable entry: the base font's own style");
  }

  void selectAndRestore() {
    CColpref prefs;
    QImage image(40, 20, QImage::Format_RGB32);
    QPainter painter(&image);
    // Green and blue differ from the style's red and from the window colour, so a restore that did
    // nothing would show.
    painter.setPen(Qt::green);
    painter.setBackground(Qt::blue);
    const QFont before = painter.font();
    prefs.SelectStyle(painter, "Selection", false);
    QCOMPARE(painter.pen().color(), QColor(255, 0, 0));
    QVERIFY2(painter.background().color() != QColor(Qt::blue), "the screen's background is the window colour");
    prefs.RestoreStyle(painter);
    QCOMPARE(painter.pen().color(), QColor(Qt::green));
    QCOMPARE(painter.background().color(), QColor(Qt::blue));
    QCOMPARE(painter.font(), before);
    prefs.SelectStyle(painter, "Default", true);
    QCOMPARE(painter.background().color(), QColor(Qt::blue));  // a printer's is left
    prefs.RestoreStyle(painter);
  }

  void colourStore() {
    // The description order is NN, VB, JJ, but the lists sort by name, so row 0 of the values is
    // item 2 and row 2 is item 1.
    shell::testing::DescFixture f({"elt w / b", "att pos / CDATA 0", "menu 0 Part of speech", "item NN Noun",
                                   "item VB Verb", "item JJ Adj", "att lang / CDATA 0", "menu 0 Language",
                                   "item hu Hungarian", "elt s / b", "att type / CDATA 0", "menu 0 Type",
                                   "item q Question"});
    auto desc = f.Make();
    std::vector<unsigned> asked;
    long answer = 0x00FF00;
    // The callback captures answer by reference, so changing the variable later changes what the
    // next call returns.
    CColBook book(*desc, [&](unsigned initial, QWidget*) {
      asked.push_back(initial);
      return answer;
    });
    auto* elements = book.findChild<QListWidget*>(QStringLiteral("1499"));
    auto* attributes = book.findChild<QListWidget*>(QStringLiteral("1500"));
    auto* values = book.findChild<QListWidget*>(QStringLiteral("1501"));
    QVERIFY(elements && attributes && values);
    QCOMPARE(elements->count(), 2);  // w once for its two attributes
    QCOMPARE(elements->item(0)->text(), QStringLiteral("s"));
    elements->setCurrentRow(1);
    QCOMPARE(attributes->count(), 2);
    QCOMPARE(attributes->item(0)->text(), QStringLiteral("lang"));
    attributes->setCurrentRow(1);
    QCOMPARE(values->count(), 3);
    QCOMPARE(values->item(0)->text(), QStringLiteral("JJ"));

    book.findChild<QPushButton*>(QStringLiteral("1220"))->click();
    QVERIFY2(asked.empty(), "no value chosen: no chooser");
    desc->m_pAttributes[0]->menu->items[2].colour = 0x123456;  // JJ
    values->item(0)->setSelected(true);
    values->item(2)->setSelected(true);
    book.OnColour();
    // Two chosen values lead to one question, which starts from the colour of the topmost one, JJ.
    QCOMPARE(asked, std::vector<unsigned>{0x123456});
    shell::param_menu* menu = desc->m_pAttributes[0]->menu.get();
    QCOMPARE(menu->items[2].colour, 0x00FF00);  // JJ
    QCOMPARE(menu->items[1].colour, 0x00FF00);  // VB
    QCOMPARE(menu->items[0].colour, 0);         // NN not chosen
    answer = -1;
    book.OnColour();
    QCOMPARE(menu->items[2].colour, 0x00FF00);  // Cancel changes nothing

    // Selected rows could be painted in highlight colours, so the selection is cleared before the
    // picture is taken.
    values->clearSelection();
    book.show();
    const QImage shot = values->viewport()->grab().toImage();
    bool green = false;
    for (int y = 0; y < shot.height() && !green; ++y)
      for (int x = 0; x < shot.width() && !green; ++x) {
        const QColor c = shot.pixelColor(x, y);
        // The limits accept smoothed glyph edges of 0x00FF00 but neither black text nor a white
        // background.
        green = c.green() > 150 && c.red() < 110 && c.blue() < 110;
      }
    QVERIFY2(green, "values are drawn in their colours");
  }
};

// The macro creates the application object that the widgets need. The .moc include must follow
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(DisplayPrefsTest)
#include "display_prefs_test.moc"
