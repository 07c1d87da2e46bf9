// Qt Test on the offscreen platform: the query dialogs' rules, each found
// by its control ids: the phrase dialog's case and tokenisation, the
// add-key dialog's values from the server and its status texts, the CQL
// text kept whole, the too-many-hits dialog's radios and OK, the
// no-solutions report and its "Nézet", and the number checks of the
// random and range dialogs; then a query run through the real dialogs.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "gui/prompts.h"
#include "nuvra/connections/client_ui.h"
#include "nuvra/queries/qt_query_dialogs.h"
#include "nuvra/queries/query_dialogs.h"
#include "nuvra/queries/query_document.h"
#include "nuvra/queries/tests/support/scripted_host.h"
#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/persistent_data.h"

using namespace queries;

namespace {

// Answers each prompt at once, since a real modal box would block the offscreen run with nobody to
// close it. Only the message text is kept; the file and folder choosers answer with a null string.
class RecordingPrompts : public gui::Prompts {
 public:
  Answer Message(QWidget*, const QString&, const QString& text, Buttons, Icon, int) override {
    messages << text;
    return Answer::kOk;
  }
  QString OpenFile(QWidget*, const QString&, const QString&, const QString&, const QString&, const QString&) override {
    return {};
  }
  QString SaveFile(QWidget*, const QString&, const QString&, const QString&, const QString&, const QString&) override {
    return {};
  }
  QString ChooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
  QStringList messages;
};

// Runs f on the dialog once it is up, then the dialog goes on as f left it.
void WhenShown(QDialog& dialog, std::function<void()> f) {
  // The call only queues f, so it has to come before exec(), whose event loop then fires the
  // timer. f is copied into the timer, but what f captures by reference must live until exec()
  // returns. The dialog is the context object, so the timer dies with it.
  QTimer::singleShot(0, &dialog, [&dialog, f] {
    // Until the dialog is visible the function queues itself again, so f is not run on a dialog
    // that is not up yet.
    if (!dialog.isVisible()) {
      WhenShown(dialog, f);
      return;
    }
    f();
    // A failed check returns from f: the dialog must not wait for input.
    if (QTest::currentTestFailed() && dialog.isVisible()) dialog.reject();
  });
}

// Relies on the dialogs giving each control its decimal id as object name. A wrong id or a wrong
// widget type stops the whole run through qFatal, which is easier to read than a crash on a null
// pointer.
template <typename T>
T* Find(QWidget& w, int id) {
  T* c = w.findChild<T*>(QString::number(id));
  if (c == nullptr) qFatal("no control %d", id);
  return c;
}

QPlainTextEdit* Entry(QWidget& w) { return Find<QPlainTextEdit>(w, 99); }

}  // namespace

// Qt Test runs the private slots in the order they are declared and treats initTestCase,
// cleanupTestCase and init as hooks rather than tests.
class QueryDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { gui::Prompts::Install(&prompts_); }
  // The installed pointer refers to a member of this object, so it is taken back before the object
  // goes away.
  void cleanupTestCase() { gui::Prompts::Install(nullptr); }
  // Runs before each test function, so a test can compare the complete list of messages and not
  // just its tail.
  void init() { prompts_.messages.clear(); }

  void phraseDialogCaseAndTokenisation() {
    TextQuery dialog(nullptr);
    dialog.m_strPhrase = u"old sea";
    // Folding and the check box go together, while IsCaseSensitive is the opposite: unchecking box
    // 1004 below turns folding 1 into case sensitivity 1.
    dialog.m_bCaseFolding = 1;
    // Value 2 belongs to radio 1563 and value 1 to radio 1562, as the checks before and after the
    // dialog show.
    dialog.m_nTokenise = 2;
    WhenShown(dialog, [&] {
      QCOMPARE(Entry(dialog)->toPlainText(), QStringLiteral("old sea"));
      QVERIFY(Find<QCheckBox>(dialog, 1004)->isChecked());
      QVERIFY(Find<QRadioButton>(dialog, 1563)->isChecked());
      QVERIFY(!Find<QPushButton>(dialog, 1415)->isEnabled());
      Find<QCheckBox>(dialog, 1004)->setChecked(false);
      Find<QRadioButton>(dialog, 1562)->setChecked(true);
      Entry(dialog)->setFocus();
      // Without the selection the typed text would join the old phrase instead of replacing it.
      Entry(dialog)->selectAll();
      QTest::keyClicks(Entry(dialog), QStringLiteral("R&D"));
      // A plain text edit normally takes Return as a line break; here it must close the dialog and
      // leave no break in the phrase.
      QTest::keyClick(Entry(dialog), Qt::Key_Return);  // the default button
    });
    // The block above runs inside this call. A failed check there leaves only the block, so the
    // outcome is checked again here.
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(dialog.GetPhrase() == u"R&D");
    QCOMPARE(dialog.IsCaseSensitive(), 1);
    QCOMPARE(dialog.m_nTokenise, 1);
  }

  void addkeyDialogAsksTheServerAndNamesTheCodes() {
    testing::RecordingServer server;
    // The 4 of the first line comes back as the last word of the GETPOS request, and Noun is the
    // status text for code N. Code X has no line of its own, which makes it unknown.
    server.headerLines = {"catt pos 4 pos", "pos pos N 1 Noun", "pos pos V 2 Verb"};
    // The list is filed under the word as it is sent, with the dot escaped, while the user types a
    // plain a.b.
    server.posLists[u"a\\.b"] = {"N", "X"};
    // Declared before the settings and the corpus description that use the folder, so it is
    // removed only after both are destroyed.
    QTemporaryDir dir;
    shell::CPersistentData persist(shell::SettingsLocation::InDirectory(dir.path().toStdString()));
    connections::SilentUi ui;
    shell::CCorpusDesc desc("Demo", server, persist, dir.path().toStdString(), ui);

    CPosQ dialog(&desc, &server, nullptr);
    WhenShown(dialog, [&] {
      auto* ok = Find<QPushButton>(dialog, 1);
      auto* values = Find<QListWidget>(dialog, 1006);
      QCOMPARE(Find<QListWidget>(dialog, 1530)->currentItem()->text(), QStringLiteral("pos"));
      QVERIFY(!ok->isEnabled());
      QTest::keyClicks(Entry(dialog), QStringLiteral("a.b"));
      QTest::mouseClick(Find<QPushButton>(dialog, 1517), Qt::LeftButton);
      QCOMPARE(server.Calls("GETPOS"), std::vector<std::string>{"GETPOS a\\.b 4"});
      QCOMPARE(values->count(), 2);
      values->findItems(QStringLiteral("X"), Qt::MatchExactly).front()->setSelected(true);
      QCOMPARE(Find<QLabel>(dialog, 1188)->text(), QStringLiteral("Unknown POS code"));
      QVERIFY(ok->isEnabled());
      // This adds N to the selection and leaves X in it, so the status text must stop describing
      // one code. Taking X out again below brings back the text for N.
      values->findItems(QStringLiteral("N"), Qt::MatchExactly).front()->setSelected(true);
      QCOMPARE(Find<QLabel>(dialog, 1188)->text(), QStringLiteral("Multiple selection"));
      values->findItems(QStringLiteral("X"), Qt::MatchExactly).front()->setSelected(false);
      QCOMPARE(Find<QLabel>(dialog, 1188)->text(), QStringLiteral("Noun"));
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // The escaping is for the request only: the dialog hands back the word as it was typed.
    QVERIFY(dialog.m_strWord == u"a.b");
    QCOMPARE(dialog.m_strKey, std::string("pos"));
    QCOMPARE(*dialog.m_pValues, CStringList{"N"});

    // Any word: every code of the key, and typing a word clears it; OK
    // with neither is ignored.
    CPosQ any(&desc, &server, nullptr);
    WhenShown(any, [&] {
      // click() acts as a user would and emits the clicked signal too, which setChecked() does
      // not.
      Find<QCheckBox>(any, 1294)->click();
      QTest::mouseClick(Find<QPushButton>(any, 1517), Qt::LeftButton);
      // The header lines define two codes for this key, N and V.
      QCOMPARE(Find<QListWidget>(any, 1006)->count(), 2);
      QTest::keyClicks(Entry(any), QStringLiteral("x"));
      QVERIFY(!Find<QCheckBox>(any, 1294)->isChecked());
      Entry(any)->clear();
      Find<QListWidget>(any, 1006)->item(0)->setSelected(true);
      // Calling accept() directly goes past the OK button, so the refusal has to come from the
      // dialog's own check. It stays open, and the reject() below is what ends exec().
      any.accept();
      QVERIFY(any.isVisible());
      any.reject();
    });
    QCOMPARE(any.exec(), int(QDialog::Rejected));
  }

  void cqlDialogKeepsTheWholeText() {
    CCQL dialog(nullptr);
    // 1200 units is more than the 999 that the CQL query takes. The dialog must hand over all of
    // them, so that the query can refuse the text instead of running a shortened one.
    dialog.m_strText = std::u16string(1200, u'x');
    WhenShown(dialog, [&] { dialog.accept(); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.m_strText.size(), std::size_t(1200));
    QVERIFY(!Find<QPushButton>(dialog, 1439)->isEnabled());
  }

  void thinDialogRadiosAndOk() {
    CThin dialog;
    dialog.m_nHits = 5000;
    dialog.m_nTexts = 40;
    dialog.m_nCount = 1000;
    WhenShown(dialog, [&] {
      QCOMPARE(Find<QLabel>(dialog, 1154)->text(),
               QStringLiteral("A szerver 5000 megoldást talált 40 szövegben. Maximum 1000 találat tölthető le."));
      QVERIFY(Find<QRadioButton>(dialog, 1155)->isChecked());
      QCOMPARE(Find<QLineEdit>(dialog, 1474)->text(), QStringLiteral("1000"));
      // One hit per text leaves at most 40, below the count of 1000, so taking the first or random
      // hits has nothing to cut. Both radios go grey and 1157, keeping all, is chosen.
      Find<QCheckBox>(dialog, 1158)->click();
      QVERIFY(!Find<QRadioButton>(dialog, 1155)->isEnabled());
      QVERIFY(!Find<QRadioButton>(dialog, 1156)->isEnabled());
      QVERIFY(Find<QRadioButton>(dialog, 1157)->isChecked());
      auto* count = Find<QLineEdit>(dialog, 1474);
      // Zero is too few, and 200000 is above the maximum of 1000 as well as the 40 texts; OK is
      // disabled for both.
      for (const char* text : {"0", "200000"}) {
        count->selectAll();
        QTest::keyClicks(count, QString::fromLatin1(text));
        QVERIFY2(!Find<QPushButton>(dialog, 1475)->isEnabled(), text);
      }
      count->selectAll();
      QTest::keyClicks(count, QStringLiteral("20"));
      // 20 is less than the 40 texts, so there is something to cut again and the earlier choice of
      // the first hits returns by itself. It comes out as result choice 0.
      QVERIFY(Find<QRadioButton>(dialog, 1155)->isChecked());
      QTest::mouseClick(Find<QPushButton>(dialog, 1475), Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.m_nResultChoice, 0);
    QCOMPARE(dialog.m_nResultCount, 20);
    QCOMPARE(dialog.m_bOnePerText, 1);
  }

  void noSolutionsShowsMessageDetailAndText() {
    CNoSols dialog;
    dialog.m_nMessageId = 57354;
    // The closing bracket is left off on purpose: the viewer has to receive the query exactly as
    // it was, broken or not.
    dialog.m_strQuery = u"<phrase>a</phrase";
    dialog.m_strDetail = QStringLiteral("line 1: unclosed");
    std::u16string viewed;
    dialog.view = [&](const std::u16string& text) { viewed = text; };
    WhenShown(dialog, [&] {
      QCOMPARE(Find<QLabel>(dialog, 1191)->text(), QStringLiteral("Hibás a lekérdezés szintaxisa"));
      QCOMPARE(Find<QLabel>(dialog, 1521)->text(), QStringLiteral("line 1: unclosed"));
      // The button hands the query text to the view callback and leaves the report open, so
      // accept() is still needed to end it.
      QTest::mouseClick(Find<QPushButton>(dialog, 1551), Qt::LeftButton);
      dialog.accept();
    });
    dialog.exec();
    QVERIFY(viewed == u"<phrase>a</phrase");

    CVQ text(nullptr);
    text.m_strText = u"<cql><x/></cql>";
    WhenShown(text, [&] {
      QVERIFY(Entry(text)->isReadOnly());
      // The markup must show as characters; an edit that rendered it would display nothing of this
      // query.
      QCOMPARE(Entry(text)->toPlainText(), QStringLiteral("<cql><x/></cql>"));
      text.reject();
    });
    text.exec();
  }

  void randomAndRangeNumbers() {
    CRandom random;
    // 11 is one more than the maximum of 10, the smallest number that must be refused. The dialog
    // gives its message and stays open until 4 is typed.
    random.m_nCount = 11;
    random.m_nMax = 10;
    WhenShown(random, [&] {
      random.accept();
      QVERIFY(random.isVisible());
      QCOMPARE(prompts_.messages, QStringList{QStringLiteral("Nincs olyan sok találat")});
      auto* edit = Find<QLineEdit>(random, 1531);
      edit->selectAll();
      QTest::keyClicks(edit, QStringLiteral("4"));
      random.accept();
    });
    QCOMPARE(random.exec(), int(QDialog::Accepted));
    QCOMPARE(random.m_nCount, 4u);

    CWordCount range;
    WhenShown(range, [&] {
      QCOMPARE(Find<QLineEdit>(range, 1544)->text(), QStringLiteral("5"));
      // setText() puts the number in without passing a validator, so the check made on accept() is
      // the one tested.
      Find<QLineEdit>(range, 1544)->setText(QStringLiteral("101"));
      range.accept();
      QVERIFY(range.isVisible());
      range.reject();
    });
    QCOMPARE(range.exec(), int(QDialog::Rejected));
    // The refused 101 must not reach the member, which still holds the default of 5.
    QCOMPARE(range.m_nCount, 5u);

    CRegExp pattern(nullptr);
    pattern.m_strPattern = u"se.*";
    WhenShown(pattern, [&] {
      QVERIFY(!Find<QCheckBox>(pattern, 1546)->isChecked());
      Find<QCheckBox>(pattern, 1546)->setChecked(true);
      pattern.accept();
    });
    QCOMPARE(pattern.exec(), int(QDialog::Accepted));
    QCOMPARE(pattern.m_bCaseSensitive, 1);
    QVERIFY(pattern.m_strPattern == u"se.*");
  }

  void aQueryRunsThroughTheRealDialogs() {
    // A refused pattern, then the same typed again right: the no-solutions
    // report comes between the two dialogs.
    struct Host : testing::ScriptedHost {
      // Replaces the scripted dialogs of the base host with the real Qt ones; the server stays the
      // recording one.
      QueryDialogs& Dialogs() override { return qt; }
      QtQueryDialogs qt{QtQueryDialogs::Sources{}};
    } host;
    host.server.replies = {{"SYNTAX bad"}, {"OK", 3, 1}};
    QStringList seen;
    // OnNewDocument blocks in the nested loops of its dialogs, so they are driven from a timer
    // that polls every 10 ms for the modal window on top. The timer's copy still refers to step
    // and seen, so both must outlive the last tick.
    std::function<void()> step = [&] {
      QWidget* w = QApplication::activeModalWidget();
      if (w == nullptr) {
        QTimer::singleShot(10, step);
        return;
      }
      seen << w->windowTitle();
      if (auto* d = qobject_cast<QDialog*>(w)) {
        // Only the first window is typed into. The pattern dialog that comes back later is
        // accepted with the text it shows.
        if (seen.size() == 1) QTest::keyClicks(Entry(*d), QStringLiteral("tenger"));
        d->accept();
      }
      // Three windows are expected. Stopping there leaves no timer pending that would touch the
      // locals after the test returns.
      if (seen.size() < 3) QTimer::singleShot(10, step);
    };
    // Has to be queued before OnNewDocument, which does not return until the dialogs are done.
    QTimer::singleShot(0, step);
    CClientDoc doc(host);
    QVERIFY(doc.OnNewDocument(kKindPattern));
    QCOMPARE(seen, (QStringList{QStringLiteral("Minta lekérdezése"), QStringLiteral("Sikertelen lekérdezés"),
                                QStringLiteral("Minta lekérdezése")}));
    QCOMPARE(doc.m_nHits, 3);
  }

 private:
  RecordingPrompts prompts_;
};

// The Q_OBJECT class is defined in a .cpp, so the moc output has to be included after it, as the
// next line does.
QTEST_MAIN(QueryDialogsTest)
#include "query_dialogs_test.moc"
