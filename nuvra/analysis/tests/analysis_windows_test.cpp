// Qt Test on the offscreen platform: the partition dialogs, the source
// description, the columns dialog, the bookmark and changed-subcorpus
// dialogs, and the text list's view (pop-up column, widths), driven by
// their controls' ids.
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <deque>

#include "gui/prompts.h"
#include "gui/tests/support/scripted_prompts.h"
#include "nuvra/analysis/partition_dialogs.h"
#include "nuvra/analysis/small_dialogs.h"
#include "nuvra/analysis/source_desc.h"
#include "nuvra/analysis/text_list_model.h"
#include "nuvra/shell/partition.h"
#include "nuvra/shell/tests/support/shell_fixture.h"

using namespace analysis;

namespace {

using gui::testing::ScriptedPrompts;

// The paragraphs of the pane's laid-out text, one a line.
QString Shown(CMyDraw& pane) {
  QStringList out;
  display::CHitLayout& layout = pane.Layout();
  for (int i = 0; i < layout.ParagraphCount(); ++i) {
    const std::u16string& t = layout.Paragraph(i).text;
    out << QString::fromUtf16(t.data(), static_cast<qsizetype>(t.size()));
  }
  // Empty paragraphs count too: "Ann & Bo", "On Bread" and an empty last one give "Ann & Bo\nOn
  // Bread\n", which is why some expected texts end in a line break.
  return out.join(QLatin1Char('\n'));
}

shell::_scd Partition() {
  shell::_scd p;
  p.name = "genre";
  p.description = "Kind of writing";
  // Colours keep red in the lowest byte, so 0x0000FF is red and 0x00FFFF is red with green,
  // yellow.
  p.parts = {{"header", 0, 0, 0x000000}, {"prose", 0, 0, 0x0000FF}, {"verse", 0, 0, 0x00FFFF}};
  return p;
}

template <typename T = QWidget>
T* Id(QWidget& dialog, int id) {
  // Controls carry their decimal id as object name. A control of another type than T counts as
  // missing too, and qFatal ends the program, so callers use the result without a check.
  T* w = dialog.findChild<T*>(QString::number(id));
  if (w == nullptr) qFatal("control %d missing", id);
  return w;
}

}  // namespace

// Drives the dialogs through their controls while scripted prompts stand in for message boxes and
// file dialogs. Those prompts record what was asked and give the answers a test puts in
// beforehand.
class AnalysisWindowsTest : public QObject {
  Q_OBJECT

  ScriptedPrompts prompts_;
  // One directory serves the whole run, so a file made by one test is still there for the next;
  // the tests keep to file names of their own.
  QTemporaryDir dir_;

 private slots:
  void initTestCase() { gui::Prompts::Install(&prompts_); }
  // The prompts object is a member of this class, so it is taken out of use before it is
  // destroyed.
  void cleanupTestCase() { gui::Prompts::Install(nullptr); }
  // Clears messages and answers before each test; without it, the comparisons of the whole message
  // list would see those of the test before.
  void init() { prompts_.Reset(); }

  void newPartitionFillsPathAndDescriptionFromTheName() {
    CNewPart d({"Title", "Year"}, {"q1"}, dir_.path());
    d.show();
    d.activateWindow();
    // Focus changes reach the widgets only in an active window, and this test depends on the name
    // edit losing the focus.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    auto* ok = Id<QPushButton>(d, 1);
    QVERIFY(!ok->isEnabled());
    QVERIFY(!Id<QPushButton>(d, 1098)->isEnabled());
    QVERIFY(!Id<QPushButton>(d, 1183)->isEnabled());
    auto* name = Id<QLineEdit>(d, 1202);
    name->setFocus();
    QTest::keyClicks(name, "verses");
    QVERIFY2(!ok->isEnabled(), "no description and no path yet");
    Id<QLineEdit>(d, 1539)->setFocus();  // leaving the name edit
    // Typing alone filled nothing. Leaving the name edit makes "verses" into the description and,
    // in the user's directory, into the path verses.sc, which together enable OK.
    QCOMPARE(Id<QLineEdit>(d, 1224)->text(), QDir(dir_.path()).filePath("verses.sc"));
    QCOMPARE(Id<QLineEdit>(d, 1539)->text(), QStringLiteral("verses"));
    QVERIFY(ok->isEnabled());
    QCOMPARE(Id<QLineEdit>(d, 1557)->text(), QStringLiteral("T"));
    QCOMPARE(Id<QLineEdit>(d, 1556)->text(), QStringLiteral("F"));

    // Classes: one differing only in case is refused.
    auto* combo = Id<QComboBox>(d, 1329);
    QTest::keyClicks(combo->lineEdit(), "Prose");
    QVERIFY(Id<QPushButton>(d, 1098)->isEnabled());
    QTest::mouseClick(Id<QPushButton>(d, 1098), Qt::LeftButton);
    // The refused name must not stay in front of the next one: m_classes below holds "Verse" and
    // not "proseVerse".
    QTest::keyClicks(combo->lineEdit(), "prose");
    QTest::mouseClick(Id<QPushButton>(d, 1098), Qt::LeftButton);
    QTest::keyClicks(combo->lineEdit(), "Verse");
    QTest::mouseClick(Id<QPushButton>(d, 1098), Qt::LeftButton);
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->lineEdit()->text(), QString());
    QVERIFY(Id<QRadioButton>(d, 1321)->isChecked());

    // Mode 1 without a column stays open; choosing one switches the mode.
    Id<QRadioButton>(d, 1322)->click();
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(d.isVisible());
    // Picking a column keeps the column mode (1322), and picking a query two lines below moves to
    // the query mode (1323), without a click on the radio buttons.
    Id<QListWidget>(d, 1326)->setCurrentRow(1);
    QVERIFY(Id<QRadioButton>(d, 1322)->isChecked());
    Id<QListWidget>(d, 1041)->setCurrentRow(0);
    QVERIFY(Id<QRadioButton>(d, 1323)->isChecked());
    Id<QRadioButton>(d, 1321)->click();
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.m_nMode, 0);
    QCOMPARE(d.m_classes, (QStringList{"Prose", "Verse"}));
    // The row chosen in the column list is reported even though mode 0 was accepted, so the mode
    // has to be read before this value.
    QCOMPARE(d.m_nColumn, 1);
    QCOMPARE(d.m_strXmlPath, QDir(dir_.path()).filePath("verses.nvsc"));
  }

  void newPartitionRefusesAQueryStillCounting() {
    CNewPart d({}, {"Query1", "Query2"}, dir_.path());
    // The flags go by position: query 0 has finished and query 1 is still counting.
    d.m_queryDone = {true, false};
    d.show();
    Id<QLineEdit>(d, 1202)->setText("byhits");
    // Setting the text from code moves no focus, so the description and the path are not derived
    // from the name and are filled in by hand.
    Id<QLineEdit>(d, 1539)->setText("byhits");
    Id<QLineEdit>(d, 1224)->setText(dir_.filePath("byhits.sc"));
    auto* queries = Id<QListWidget>(d, 1041);
    queries->setCurrentRow(1);
    QVERIFY(Id<QRadioButton>(d, 1323)->isChecked());
    d.accept();
    QVERIFY2(d.isVisible(), "a query still counting is refused");
    QCOMPARE(prompts_.messages, QStringList{QueryNotDoneMessage("Query2")});
    queries->setCurrentRow(0);
    d.accept();
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.m_nMode, 2);
    QCOMPARE(d.m_nQuery, 0);
    // Still the one message from the refusal: accepting the finished query asks and reports
    // nothing.
    QCOMPARE(prompts_.messages.size(), 1);
  }

  void newPartitionAsksBeforeReplacingAFile() {
    const QString path = dir_.filePath("old.sc");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    CNewPart d({}, {}, dir_.path());
    d.show();
    Id<QLineEdit>(d, 1202)->setText("old");
    Id<QLineEdit>(d, 1539)->setText("old");
    Id<QLineEdit>(d, 1224)->setText(path);
    Id<QComboBox>(d, 1329)->addItem("one");
    // Everything else is filled in by now, so the refusal can only come from the name.
    Id<QLineEdit>(d, 1202)->setText("all");
    d.accept();
    QVERIFY2(d.isVisible(), "the default partition's name is refused");
    // Drops what the refused name may have reported, so that the count below holds the question
    // about the file alone.
    prompts_.messages.clear();
    Id<QLineEdit>(d, 1202)->setText("old");
    // No answer is scripted here, and the question then counts as declined.
    d.accept();
    QCOMPARE(prompts_.messages.size(), 1);
    QVERIFY(prompts_.messages[0].contains("old.sc"));
    QVERIFY2(d.isVisible(), "No keeps the dialog open");
    prompts_.answers = {gui::Prompts::Answer::kYes};
    d.accept();
    QVERIFY(!d.isVisible());
    // Browsing proposes the path and the partition filter.
    CNewPart e({}, {}, dir_.path());
    Id<QLineEdit>(e, 1202)->setText("named");
    // This is the path the scripted save prompt hands back, and it must end up in the path edit.
    // The name proposed to the prompt has no extension.
    prompts_.saveAnswer = dir_.filePath("chosen.sc");
    QTest::mouseClick(Id<QPushButton>(e, 1540), Qt::LeftButton);
    QCOMPARE(prompts_.saveFiles.value(0), QStringLiteral("named"));
    QCOMPARE(prompts_.saveFilters.value(0), QStringLiteral("Subcorpora (*.sc)|*.sc||"));
    QCOMPARE(Id<QLineEdit>(e, 1224)->text(), prompts_.saveAnswer);
  }

  void partitionPropertiesColoursAndClasses() {
    // The dialog works on this object by reference; the checks at the end read p itself, after
    // accept has written the changes into it.
    shell::_scd p = Partition();
    CPartProp d(p, nullptr);
    int asked = 0;
    // Stands in for the colour dialog and counts its calls; returning true means a colour was
    // chosen.
    d.chooseColour = [&](QColor& c) {
      ++asked;
      c = QColor(0, 128, 255);
      return true;
    };
    d.resize(400, 300);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTreeWidget* list = d.List();
    QCOMPARE(list->topLevelItemCount(), 3);
    QCOMPARE(list->topLevelItem(1)->background(1).color(), QColor(255, 0, 0));  // red is 0x0000FF
    // Item rectangles and column positions are in viewport coordinates and valid only once the
    // window is laid out, hence the wait for exposure above.
    const QRect classCell = list->visualItemRect(list->topLevelItem(2));
    const int colourX = list->header()->sectionPosition(1) + 10;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(10, classCell.center().y()));
    QCOMPARE(asked, 0);  // a click in the Class cell opens no colour dialog
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(colourX, classCell.center().y()));
    QCOMPARE(asked, 1);
    // What is drawn: the colour cell of row 2 is the chosen colour.
    const QImage shot = list->viewport()->grab().toImage();
    // Looks at the painted pixel rather than the item's data, since a selection highlight drawn
    // over the cell would hide the colour.
    QCOMPARE(shot.pixelColor(colourX + 20, classCell.center().y()), QColor(0, 128, 255));

    Id<QLineEdit>(d, 1537)->setText("Drama");
    QTest::mouseClick(Id<QPushButton>(d, 1538), Qt::LeftButton);
    Id<QLineEdit>(d, 1537)->setText("drama");
    QTest::mouseClick(Id<QPushButton>(d, 1538), Qt::LeftButton);
    QCOMPARE(list->topLevelItemCount(), 4);  // a name in use, in another case, is refused
    list->topLevelItem(1)->setText(0, "Prose");  // edited in place
    Id<QLineEdit>(d, 1534)->setText("Genres");
    d.accept();
    QCOMPARE(p.parts.size(), std::size_t{4});
    QCOMPARE(p.parts[1].name, std::string("Prose"));
    // The chosen colour (0, 128, 255) has blue in the highest of the three bytes and red in the
    // lowest: 0xFF, 0x80, 0x00. The class added by name gets white.
    QCOMPARE(p.parts[2].colour, 0xFF8000);
    QCOMPARE(p.parts[3].name, std::string("Drama"));
    QCOMPARE(p.parts[3].colour, 0xFFFFFF);
    QCOMPARE(p.description, std::string("Genres"));
    QCOMPARE(p.name, std::string("genre"));
  }

  void activatePartitionSortsAndChooses() {
    // The dialog gets pointers to these three, which have to live as long as it does.
    shell::_scd all = Partition(), a = Partition(), b = Partition();
    all.name = "all";
    all.registered = 1;
    a.name = "zeta";
    b.name = "Alpha";
    CSC1 d({&all, &a, &b}, "Activate Partition");
    QCOMPARE(d.windowTitle(), QStringLiteral("Activate Partition"));
    QTreeWidget* list = d.List();
    QCOMPARE(list->headerItem()->text(1), QStringLiteral("Reg?"));
    d.SortBy(1);
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("N"));
    QCOMPARE(list->topLevelItem(2)->text(0), QStringLiteral("all"));  // the Y rows after the N rows
    // The order ignores case: "all" comes before "Alpha" because l precedes p. By character codes
    // the capital A would put "Alpha" first.
    d.SortBy(0);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("all"));
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("Alpha"));
    d.show();
    d.accept();
    QVERIFY2(d.isVisible(), "no row chosen");
    // Row 2 in the present order by name is "zeta", although it was passed second; the result has
    // to follow the sorted row.
    list->setCurrentItem(list->topLevelItem(2));
    d.accept();
    QCOMPARE(d.m_strChosen, QStringLiteral("zeta"));
  }

  void activateClassAndClear() {
    shell::_scd p = Partition();
    // Positions count from 1, with 0 for no class: position 2 selects row 1, and choosing row 2,
    // "verse", gives position 3.
    CActPart d(p, 2);
    QCOMPARE(d.List()->currentRow(), 1);
    d.List()->setCurrentRow(2);
    d.accept();
    QCOMPARE(d.m_nPosition, 3);
    QCOMPARE(d.m_strName, QStringLiteral("verse"));
    CActPart e(p, 2);
    e.show();
    QTest::mouseClick(Id<QPushButton>(e, 1117), Qt::LeftButton);
    QCOMPARE(e.result(), int(QDialog::Accepted));
    QCOMPARE(e.m_nPosition, 0);  // Törlés clears the class
  }

  void sourceDescriptionScrollsAndSizes() {
    std::u16string lines = u"<bibl>";
    // The letter starts again after Z, so the forty titles run from A to Z and then from A to N.
    // They are there to make the text taller than the pane.
    for (int i = 0; i < 40; ++i) lines += u"<title>Line " + std::u16string(1, char16_t(u'A' + i % 26)) + u"</title>";
    lines += u"</bibl>";
    CSourceDesc d("essay", lines, {}, QFont());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(Id<QLabel>(d, 1147)->text(), QStringLiteral("essay"));
    QVERIFY(Shown(*d.Pane()).startsWith(QStringLiteral("Line A\nLine B")));
    QScrollBar* bar = d.ScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(d.Pane()->Position(), 1);  // one pixel per arrow click
    // A page step moves by one pixel as well, from 1 to 2.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(d.Pane()->Position(), 2);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(d.Pane()->Position(), d.Pane()->Range());
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    QCOMPARE(d.Pane()->Position(), 0);

    const int width = d.width(), height = d.height();
    const int barX = bar->x(), paneWidth = d.Pane()->width();
    d.resize(width + 60, height + 50);
    // A window's new size may arrive only after events are processed, so the width is waited for;
    // the values compared after it are settled by then.
    QTRY_COMPARE(d.width(), width + 60);
    QCOMPARE(d.height(), height);  // the height stays
    QCOMPARE(bar->x(), barX + 60);
    QCOMPARE(d.Pane()->width(), paneWidth + 60);
    // Asks for 50 pixels less than the opening width while the dialog is 60 wider; it must stop at
    // the opening width.
    d.resize(width - 50, height);
    QTRY_COMPARE(d.width(), width);  // never narrower than it opened

    CSourceDesc small("x", u"<bibl><title>Short</title></bibl>", {}, QFont());
    small.show();
    // A text that fits the pane leaves nothing to scroll, so the range is 0.
    QCOMPARE(small.ScrollBar()->maximum(), 0);
    QTest::mouseClick(Id<QPushButton>(small, 1), Qt::LeftButton);
    QCOMPARE(small.m_nBrowse, 0);
    CSourceDesc browse("x", u"<bibl>b</bibl>", {}, QFont());
    browse.show();
    QTest::mouseClick(Id<QPushButton>(browse, 1151), Qt::LeftButton);
    QCOMPARE(browse.m_nBrowse, 1);
    QVERIFY(!browse.isVisible());
  }

  void sourceDescriptionThroughTheServer() {
    connections::testing::RecordingUi ui;
    shell::testing::ScriptedServer server(ui);
    // Replies are found by the request line, the command and the text's name. An OK with nothing
    // after it is a text without a description.
    server.replies = {{"BIB essay", "OK <bibl><author>Ann &amp; Bo</author><title>On Bread</title></bibl>"},
                      {"BIB none", "OK "}};
    QCOMPARE(ShowSourceDescription(server, "none", {}, QFont(), nullptr, [](CSourceDesc&) { return 0; }), 0);
    // The runner above returns 0 as well, so the result alone would not show that nothing was
    // found; the message does.
    QCOMPARE(prompts_.messages, (QStringList{"Nincsen bibliográfiai adat hozzárendelve"}));
    QString shown;
    QImage drawn;
    int edits = 0;
    BibStyle style;
    // The sheet's display markup: two paragraphs, the title in red.
    style.render = [&](const std::u16string& d) {
      return d.find(u"Ann") != std::u16string::npos
                 ? std::u16string(u"<p>Ann &amp; Bo</p><p><col name=\"red\">On Bread</col></p>")
                 : std::u16string();
    };
    style.edit = [&] { ++edits; };
    // The checks on the dialog run inside this callback, because it exists only during the call;
    // the text and the picture are copied out for the comparisons below.
    const int r = ShowSourceDescription(server, "essay", style, QFont(), nullptr, [&](CSourceDesc& d) {
      d.show();
      shown = Shown(*d.Pane());
      drawn = d.Pane()->grab().toImage();
      // The style button comes first since the browse button closes the dialog.
      QTest::mouseClick(Id<QPushButton>(d, 1484), Qt::LeftButton);
      QTest::mouseClick(Id<QPushButton>(d, 1151), Qt::LeftButton);
      return 1;
    });
    QCOMPARE(r, 1);
    QCOMPARE(edits, 1);
    QCOMPARE(shown, QStringLiteral("Ann & Bo\nOn Bread\n"));  // the empty last paragraph of page mode
    // The colour of the markup is drawn, below the first line.
    int redTop = -1;
    for (int y = 0; y < drawn.height() && redTop < 0; ++y)
      for (int x = 0; x < drawn.width(); ++x) {
        const QRgb c = drawn.pixel(x, y);
        // The limits leave room for the blended edges of letters: black fails on red, white on
        // green and blue, and only reddish pixels pass.
        if (qRed(c) > 160 && qGreen(c) < 100 && qBlue(c) < 100) {
          redTop = y;
          break;
        }
      }
    // 4 is the pane's margin. With a line height of 16 the limit is 12, while the second line
    // begins at 20; red letters on the first line would normally start above the limit.
    QVERIFY2(redTop > 4 + QFontMetrics(QFont()).height() / 2, "the red title stands on the second line");

    // Without a sheet, the description's text shows a paragraph an element.
    CSourceDesc plain("x", u"<bibl><author>Ann &amp; Bo</author><title>On &lt;Bread&gt;</title></bibl>", {},
                      QFont());
    // The escaped angle brackets come out as characters of the text; taken as markup, they would
    // make the word vanish or change the layout.
    QCOMPARE(Shown(*plain.Pane()), QStringLiteral("Ann & Bo\nOn <Bread>\n"));
  }

  void columnsDialogAddsDeletesRenames() {
    // The element "text" has an attribute with a menu and one without, "title" has none, "fw" is
    // hidden, and one column exists from the start.
    shell::testing::DescFixture f({"elt text / b", "att class / CDATA genre Codes", "menu 0 Kind of text",
                                   "item a Alpha", "att n / CDATA 0 Number", "elt title / b", "elt fw / h Hidden",
                                   "col Title 100 title - -"});
    auto desc = f.Make();
    std::vector<std::tuple<int, int, std::string>> hints;
    CTWC d(*desc, [&](int kind, int index, const std::string& h) { hints.emplace_back(kind, index, h); });
    d.show();
    QCOMPARE(d.Elements()->count(), 2);  // hidden elements are left out
    QCOMPARE(d.Columns()->topLevelItem(0)->text(2), QStringLiteral("<content>"));
    QCOMPARE(d.Columns()->headerItem()->text(0), QStringLiteral("név"));
    auto* add = Id<QPushButton>(d, 1481);
    QVERIFY(!add->isEnabled());
    QVERIFY(!Id<QPushButton>(d, 1482)->isEnabled());
    d.Elements()->setCurrentRow(0);  // text
    QVERIFY2(add->isEnabled(), "content of the element");
    QCOMPARE(d.Attributes()->count(), 2);
    d.Attributes()->setCurrentRow(0);  // class, with a menu
    // Choosing an attribute switches the mode from the element's content to the attribute; the
    // radio button 1344 below switches it back.
    QCOMPARE(d.Mode(), 1);
    QTest::mouseClick(add, Qt::LeftButton);
    d.Attributes()->setCurrentRow(1);  // n, without a menu
    QTest::mouseClick(add, Qt::LeftButton);
    Id<QRadioButton>(d, 1344)->click();
    d.Elements()->setCurrentRow(1);  // title's content
    QTest::mouseClick(add, Qt::LeftButton);
    // The column from the description plus the three added.
    QCOMPARE(desc->m_columns.size(), std::size_t{4});
    QCOMPARE(desc->m_columns[1].heading, std::string("Kind of text"));  // a menu's title
    QCOMPARE(desc->m_columns[1].prefix, std::string("genre"));
    QCOMPARE(desc->m_columns[2].heading, std::string("n"));  // its own name without a menu
    QCOMPARE(desc->m_columns[3].source, std::string("<content>"));
    QCOMPARE(d.Columns()->topLevelItemCount(), 4);
    d.Columns()->setCurrentItem(d.Columns()->topLevelItem(2));
    QTest::mouseClick(Id<QPushButton>(d, 1482), Qt::LeftButton);
    QCOMPARE(desc->m_columns.size(), std::size_t{3});
    // An edit in the list reaches the description at once, without waiting for the dialog to be
    // accepted.
    d.Columns()->topLevelItem(0)->setText(0, "Cím");
    QCOMPARE(desc->m_columns[0].heading, std::string("Cím"));
    // An added column is announced with index 0 and no heading, so a receiver has to look at the
    // end of the list. Deletion gives the position the column had, and renaming gives the position
    // and the new heading.
    QCOMPARE(hints, (std::vector<std::tuple<int, int, std::string>>{
                        {7, 0, ""}, {7, 0, ""}, {7, 0, ""}, {8, 2, ""}, {9, 0, "Cím"}}));
    // Restore: asked; Cancel keeps everything, OK clears the flag.
    QTest::mouseClick(Id<QPushButton>(d, 1094), Qt::LeftButton);
    // No answer was scripted for the first click, which counts as Cancel.
    QCOMPARE(desc->m_bSaveColumns, 1);
    QVERIFY(prompts_.messages.value(0).startsWith(QStringLiteral("Az alkalmazás következő")));
    prompts_.answers = {gui::Prompts::Answer::kOk};
    QTest::mouseClick(Id<QPushButton>(d, 1094), Qt::LeftButton);
    QCOMPARE(desc->m_bSaveColumns, 0);
    QVERIFY(!d.isVisible());
  }

  void bookmarkNameAsksBeforeReplacing() {
    int deleted = 0;
    CBookMark d("query 1", {"zeta", "Alpha"}, &deleted);
    d.show();
    QCOMPARE(Id<QLabel>(d, 1413)->text(), QStringLiteral("query 1"));
    QCOMPARE(d.Names()->itemText(0), QStringLiteral("Alpha"));  // a sorted list
    // Names are compared without regard to case, so "ALPHA" counts as the existing "Alpha" and
    // brings up the question; the name handed back is the one typed.
    QTest::keyClicks(d.Names()->lineEdit(), "ALPHA");
    QTest::mouseClick(Id<QPushButton>(d, 1411), Qt::LeftButton);
    QCOMPARE(prompts_.messages, (QStringList{"Átírja a létező könyvjelzőt?"}));
    QVERIFY2(d.isVisible(), "No keeps the dialog open");
    prompts_.answers = {gui::Prompts::Answer::kYes};
    QTest::mouseClick(Id<QPushButton>(d, 1411), Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.m_strName, QStringLiteral("ALPHA"));
    QCOMPARE(deleted, 0);
    CBookMark e("q", {"a"}, &deleted);
    e.show();
    QTest::keyClicks(e.Names()->lineEdit(), "a");
    QTest::mouseClick(Id<QPushButton>(e, 1412), Qt::LeftButton);
    QCOMPARE(e.result(), int(QDialog::Accepted));
    // Deleting closes the dialog as accepted too, so the caller tells it from saving only by this
    // flag, which saving left at 0.
    QCOMPARE(deleted, 1);
    QCOMPARE(e.m_strName, QStringLiteral("a"));
  }

  void changedSubcorpusStartsWithTheFirstChoice() {
    CASCChanged d("genre:verse", "genre:prose", "edit");
    d.show();
    QVERIFY(Id<QRadioButton>(d, 1291)->isChecked());
    QCOMPARE(Id<QLineEdit>(d, 1043)->text(), QStringLiteral("genre:verse"));
    QCOMPARE(Id<QLineEdit>(d, 1519)->text(), QStringLiteral("genre:prose"));
    QVERIFY(Id<QLineEdit>(d, 1043)->isReadOnly());
    Id<QRadioButton>(d, 1403)->click();
    QTest::mouseClick(Id<QPushButton>(d, 1), Qt::LeftButton);
    // The choice counts from 0 in the order of the radio buttons, so the second button gives 1.
    QCOMPARE(d.m_nChoice, 1);
    QCOMPARE(d.m_strOperation, QStringLiteral("edit"));
    CASCChanged e("a", "b", "load");
    e.show();
    QTest::mouseClick(Id<QPushButton>(e, 2), Qt::LeftButton);
    QCOMPARE(e.result(), int(QDialog::Rejected));
  }
};

// QTEST_MAIN supplies main and the application object. The moc file is included after it because
// the class with Q_OBJECT is defined in this source file; without it the test functions could not
// be found and linking would fail.
QTEST_MAIN(AnalysisWindowsTest)
#include "analysis_windows_test.moc"
