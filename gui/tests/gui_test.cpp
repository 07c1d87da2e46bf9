// Qt Test on the offscreen platform: the rich-edit control's UTF-16 text
// operations, the dialog base's help, the link control and the file
// filters of the resources.
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QtTest>

#include "gui/h_dialog.h"
#include "gui/help.h"
#include "gui/help_browser.h"
#include "gui/link_label.h"
#include "gui/prompts.h"
#include "gui/rich_edit.h"

namespace {

std::u16string U(const char16_t* s) { return s; }

// A help source with a page for dialog 125 and a text for its control 1090.
class TableHelp : public gui::HelpSource {
 public:
  explicit TableHelp(QString dir) : dir_(std::move(dir)) {}
  QString HelpPage(int id) const override {
    asked.append(id);
    return id == 125 ? dir_ + "/vi-pfdlg.html" : QString();
  }
  QString PopupText(quint32 id) const override {
    return id == gui::ControlHelpId(125, 1090) ? QStringLiteral("Konkordancia nézet") : QString();
  }
  mutable QList<int> asked;

 private:
  QString dir_;
};

}  // namespace

class GuiTest : public QObject {
  Q_OBJECT

 private slots:
  void richEditInsertsAndDeletesUtf16Units() {
    QWidget parent;
    parent.setLayout(new QVBoxLayout);
    gui::CMyRichEdit edit;
    QVERIFY(edit.Create(&parent));
    QCOMPARE(edit.widget()->objectName(), QStringLiteral("99"));

    edit.InsertText(u"árvíz");
    int s = -1, e = -1;
    edit.GetSelection(&s, &e);
    QCOMPARE(s, 5);  // an insert into an empty control leaves the caret after it
    QCOMPARE(e, 5);

    edit.SetSelection(1, 3);
    edit.InsertText(u"XYZ");
    QCOMPARE(edit.GetText(), U(u"áXYZíz"));  // exactly the two selected units replaced
    edit.GetSelection(&s, &e);
    QCOMPARE(s, 4);

    edit.SetSelection(0, 0);
    edit.DeleteBeforeCaret();  // nothing before the caret
    QCOMPARE(edit.GetText(), U(u"áXYZíz"));

    edit.SetSelection(4, 4);
    edit.DeleteBeforeCaret();
    QCOMPARE(edit.GetText(), U(u"áXYíz"));
    edit.SetSelection(1, 3);
    edit.DeleteBeforeCaret();  // a selection goes whole
    QCOMPARE(edit.GetText(), U(u"áíz"));

    // A letter above U+FFFF is two units, and takes two deletions.
    edit.SetText(u"a\U00010400");
    QCOMPARE(edit.GetTextLength(), 3);
    edit.SetSelection(3, 3);
    edit.DeleteBeforeCaret();
    QCOMPARE(edit.GetTextLength(), 2);
    edit.DeleteBeforeCaret();
    QCOMPARE(edit.GetText(), U(u"a"));
  }

  void richEditParagraphsAndBuffers() {
    QWidget parent;
    gui::CMyRichEdit edit;
    edit.Create(&parent);
    edit.SetText(u"first\r\nsecond");
    QCOMPARE(edit.GetText(), U(u"first\rsecond"));  // one carriage return between paragraphs
    QCOMPARE(edit.GetTextLength(), 12);
    edit.SetSelection(6, -1);
    int s = 0, e = 0;
    edit.GetSelection(&s, &e);
    QCOMPARE(e, 12);

    edit.SetText(std::u16string(1200, u'x'));
    std::vector<char16_t> buffer(1000, u'?');
    edit.GetTextBuffer(buffer.data(), 1000);
    QCOMPARE(std::u16string(buffer.data()).size(), std::size_t{999});
    QCOMPARE(buffer[999], u'\0');

    // A handle without a widget reads nothing and ignores requests.
    gui::CMyRichEdit none;
    none.InsertText(u"x");
    QCOMPARE(none.GetTextLength(), 0);
    QVERIFY(none.GetText().empty());
  }

  void richEditTakesThePlaceholdersPlace() {
    QWidget dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* above = new QLabel("above");
    auto* placeholder = new QLabel;
    placeholder->setObjectName("1175");
    placeholder->setWhatsThis("query text");
    layout->addWidget(above);
    layout->addWidget(placeholder);

    gui::CMyRichEdit client;
    QVERIFY(client.CreateOver(placeholder));
    QCOMPARE(layout->indexOf(client.widget()), 1);
    QCOMPARE(client.widget()->objectName(), QStringLiteral("99"));
    QCOMPARE(client.widget()->whatsThis(), QStringLiteral("query text"));
    QVERIFY(dialog.findChild<QLabel*>("1175") == nullptr);

    // The set-up tool's control keeps the placeholder's id and reports changes.
    auto* second = new QLabel;
    second->setObjectName("1320");
    layout->addWidget(second);
    gui::CMyRichEdit setup(gui::CMyRichEdit::Variant::kSetupTool);
    QVERIFY(setup.CreateOver(second, false, true));
    QCOMPARE(setup.widget()->objectName(), QStringLiteral("1320"));
    QSignalSpy changed(&setup, &gui::CMyRichEdit::changed);
    setup.SetTextUtf8("körte");
    setup.AppendText(u" alma");
    QCOMPARE(setup.GetText(), U(u"körte alma"));
    setup.SetSelection(0, 0);
    setup.InsertAtCaret(u">");
    QCOMPARE(setup.GetText(), U(u">körte alma"));
    QVERIFY(changed.count() >= 3);
  }

  void dialogShowsItsPageAndPopupTexts() {
    QTemporaryDir dir;
    QFile page(dir.path() + "/vi-pfdlg.html");
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<html><head><title>Egyéni beállítások</title></head><body>Options</body></html>");
    page.close();
    TableHelp help(dir.path());
    gui::SetHelpSource(&help);

    gui::CHDialog dialog(125);
    auto* box = new QLabel(&dialog);
    box->setObjectName("1090");
    auto* other = new QLabel(&dialog);
    other->setObjectName("1357");
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(box->whatsThis(), QStringLiteral("Konkordancia nézet"));
    QVERIFY(other->whatsThis().isEmpty());

    QTest::keyClick(&dialog, Qt::Key_F1);
    QCOMPARE(help.asked.last(), 125);
    QTextBrowser* browser = gui::HelpBrowser::Instance().browser();
    QCOMPARE(browser->source().toLocalFile(), dir.path() + "/vi-pfdlg.html");
    QVERIFY(gui::HelpBrowser::Instance().windowTitle().contains("Egyéni beállítások"));
    // Asked from a modal dialog, the browser is modal too, or it could not be used.
    QCOMPARE(gui::HelpBrowser::Instance().windowModality(), Qt::ApplicationModal);

    // A dialog without a page shows nothing.
    gui::CHDialog none(251);
    QVERIFY(!none.ShowHelpPage());
    gui::HelpBrowser::Instance().hide();
    gui::SetHelpSource(nullptr);
  }

  void linkOpensItsTarget() {
    QList<QUrl> opened;
    gui::CJump::SetOpener([&opened](const QUrl& url) { opened.append(url); });
    gui::CJump link;
    link.SetTarget("https://example.org/nuvra");
    QFont underlined = link.font();
    underlined.setUnderline(true);
    link.SetOwnerFont(underlined);
    link.resize(200, 20);
    link.show();
    QVERIFY(QTest::qWaitForWindowExposed(&link));
    link.setFont(QFont("Courier"));  // only the owner sets the font
    QVERIFY(link.font().underline());
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.front(), QUrl("https://example.org/nuvra"));
    QCOMPARE(gui::CJump::UrlOf("/tmp/x.txt"), QUrl::fromLocalFile("/tmp/x.txt"));
    gui::CJump::SetOpener([](const QUrl&) {});
  }

  void resourceFiltersBecomeQtFilters() {
    QCOMPARE(gui::QtFilterFromResource("Nuvra corpora (*.nvcorpus)|*.nvcorpus||"),
             QStringLiteral("Nuvra corpora (*.nvcorpus)"));
    QCOMPARE(gui::QtFilterFromResource("Texts|*.xml;*.txt|All (*.*)|*.*||"),
             QStringLiteral("Texts (*.xml *.txt);;All (*.*)"));
    QCOMPARE(gui::QtFilterFromResource(""), QString());
  }
};

QTEST_MAIN(GuiTest)
#include "gui_test.moc"
