// setup_tool/tests/kettrel_windows_test.cpp
//
// Kettrel's windows on the offscreen platform, settings in a temporary
// folder, message boxes and file dialogs answered by the test.
#include <deque>
#include <filesystem>

#include <unicode/ucnv.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "gui/prompts.h"
#include "platform/file.h"
#include "setup_tool/model/bibliography.h"
#include "setup_tool/tests/support/scripted_prompts.h"
#include "setup_tool/windows/bib_rules_dialog.h"
#include "setup_tool/windows/encoding_dialog.h"
#include "setup_tool/windows/index_opts_dialog.h"
#include "setup_tool/windows/kettrel_app.h"
#include "setup_tool/windows/lan_lem_dialog.h"
#include "setup_tool/windows/log_view.h"
#include "setup_tool/windows/main_frame.h"
#include "setup_tool/windows/nvcorpus_dialog.h"

using kettrel::Cmd;

namespace {

namespace fs = std::filesystem;

using kettrel::ScriptedPrompts;

// Presses a button of the next modal dialog once it is up.
void AnswerNextDialog(const QString& buttonId) {
  // A zero timer fires when events are next processed, which here is the nested loop of the modal
  // dialog that the caller opens afterwards. The helper therefore has to be called before the
  // blocking command; called after it, nothing would press the button. The id is captured by value
  // because the function has returned by the time the lambda runs.
  QTimer::singleShot(0, [buttonId] {
    QWidget* modal = QApplication::activeModalWidget();
    // QVERIFY returns from the lambda alone. It marks the running test as failed, while the code
    // that opened the dialog carries on by itself.
    QVERIFY(modal != nullptr);
    // Buttons are looked up by object name, which is the control's number as text: "1" accepts and
    // "2" cancels in the dialogs answered this way.
    auto* button = modal->findChild<QPushButton*>(buttonId);
    QVERIFY(button != nullptr);
    button->click();
  });
}

}  // namespace

// Qt Test runs init and cleanup around each test slot, so a slot starts with a new application
// object and blank scripted answers. The temporary folder belongs to the test object and is shared
// by all slots. Slots that copy the sample corpus therefore use different folder names, since a
// recursive fs::copy without an overwrite option fails on files that already exist.
class KettrelWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    // Install is given the address of the member, so assigning a fresh ScriptedPrompts on the next
    // line keeps the same object installed and drops the answers and recorded messages of the slot
    // before.
    gui::Prompts::Install(&prompts_);
    prompts_ = ScriptedPrompts();
    // Built after the prompts are installed, so that a question asked during InitInstance would
    // reach the script instead of a real message box. The settings go into a subfolder of the
    // temporary folder.
    app_ = std::make_unique<kettrel::CKettrelApp>(
        gui::SettingsLocation::InDirectory(fs::path(dir_.path().toStdString()) / "settings"));
    QVERIFY(app_->InitInstance());
  }
  void cleanup() {
    // The application is destroyed while the prompts are still installed, and the pointer to the
    // member is withdrawn after that. In the other order, code running in the application's
    // destructor could no longer reach the script.
    app_.reset();
    gui::Prompts::Install(nullptr);
  }

  void logLinesWrapCopyAndClear() {
    kettrel::CMainFrame* frame = app_->frame();
    kettrel::CChildView* view = frame->LogView();
    QCOMPARE(view->Lines().value(0), QStringLiteral("(load) Nuvra Indexer Tools v 1.0"));
    // 200 times five characters gives 1000, far more than one row of the view holds.
    const QString long_line = QStringLiteral("word ").repeated(200);
    frame->Log(QStringLiteral("read"), long_line);
    frame->SetTimestamps(true);
    frame->Log(QStringLiteral("indexer"), QStringLiteral("Launching indexer"));
    const int oneRow = view->LineBottom(0);
    QVERIFY2(view->LineBottom(1) - oneRow > 2 * oneRow, "a long line wraps onto several rows");
    QVERIFY(view->LineBottom(2) > view->LineBottom(1));
    const QString stamped = view->Lines().value(2);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d: \\(indexer\\) Launching indexer$"))
                 .match(stamped)
                 .hasMatch(),
             qPrintable(stamped));
    app_->OnCommand(Cmd::kCopyLog);
    // Every copied line ends in CR LF, the last one too. Since join puts separators only between
    // lines, the final one is added by hand.
    QCOMPARE(QApplication::clipboard()->text(), view->Lines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    app_->OnCommand(Cmd::kClearLog);
    // Copying an empty log must replace the clipboard with an empty string, not leave the earlier
    // text there and not put a lone CR LF in it.
    app_->OnCommand(Cmd::kCopyLog);
    QCOMPARE(QApplication::clipboard()->text(), QString());
    QCOMPARE(view->TotalHeight(), 0);
  }

  void pollInterruptSeesAQueuedEsc() {
    // A true result means the running work may go on; false means the user has asked to stop.
    QVERIFY(app_->PollInterrupt());
    // postEvent only queues the key press and takes ownership of the event, hence new without a
    // delete. Nothing is delivered until PollInterrupt processes events, which is the behaviour
    // under test.
    QCoreApplication::postEvent(app_->frame()->LogView(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    QVERIFY(!app_->PollInterrupt());
    QCOMPARE(app_->frame()->LogView()->Lines().last(), QStringLiteral("(interrupt) "));
    QVERIFY2(app_->PollInterrupt(), "the Esc was handled, the next poll goes on");
  }

  void enablingFollowsTheProject() {
    QVERIFY(!app_->IsEnabled(Cmd::kFileSave));
    QVERIFY(!app_->IsEnabled(Cmd::kViewHeader));
    QVERIFY(!app_->IsEnabled(Cmd::kRunIndexer));
    QVERIFY(app_->IsEnabled(Cmd::kStatus));
    // From here the QAction in the frame is asked as well as the application's own rule, because
    // the menu state has to follow that rule.
    QVERIFY(app_->frame()->Action(Cmd::kFileNew)->isEnabled());
    QVERIFY2(!app_->frame()->Action(Cmd::kPrint)->isEnabled(), "print has no handler");

    const fs::path root = fs::path(dir_.path().toStdString()) / "demo";
    fs::copy(fs::path(MF_SOURCE_DIR) / "samples" / "demo", root, fs::copy_options::recursive);
    // The file dialog's answer must be in place before the command, which asks for the path and
    // opens the project in one go.
    prompts_.openAnswer = QString::fromStdString((root / "corpus_parameters.xml").string());
    app_->OnCommand(Cmd::kFileOpen);
    QCOMPARE(app_->frame()->windowTitle(), QStringLiteral("Nuvra Indexer Tools - Demo"));
    QVERIFY(app_->frame()->LogView()->Lines().contains(QStringLiteral("(read) Found TEI Header")));
    QVERIFY(app_->frame()->Action(Cmd::kViewHeader)->isEnabled());
    QVERIFY(app_->frame()->Action(Cmd::kRunIndexer)->isEnabled());
    QVERIFY(app_->frame()->Action(Cmd::kNvcorpusFile)->isEnabled());
    // Opening a project is not a change, so Save stays off until Touch marks the project as
    // modified below.
    QVERIFY(!app_->frame()->Action(Cmd::kFileSave)->isEnabled());
    QVERIFY(app_->frame()->Action(Cmd::kRecent1)->isVisible());

    // The No is queued first because the question comes up inside the command. The count of one
    // message afterwards also shows that opening the project asked nothing.
    prompts_.answers = {gui::Prompts::Answer::kNo};
    app_->OnCommand(Cmd::kMakeHeader);
    QCOMPARE(prompts_.messages.size(), 1);
    QVERIFY(prompts_.messages[0].startsWith(QStringLiteral("This will delete the header")));
    app_->OnCommand(Cmd::kTouch);
    QVERIFY(app_->frame()->Action(Cmd::kFileSave)->isEnabled());

    app_->OnCommand(Cmd::kViewHeader);
    QCOMPARE(prompts_.opened.size(), 1);
    QVERIFY(!prompts_.opened[0].endsWith(QStringLiteral("/temp.xml")));
  }

  void newThenExitRunsTheStatusCheck() {
    app_->OnCommand(Cmd::kFileNew);
    QCOMPARE(app_->frame()->windowTitle(), QStringLiteral("Nuvra Indexer Tools"));
    QVERIFY2(prompts_.messages.isEmpty(), "New asks nothing");
    // Closing with a new, empty project brings up the modal status report, so an answer is armed
    // before each close. The timer is single-shot, and the second close needs its own.
    AnswerNextDialog(QStringLiteral("2"));
    QVERIFY2(!app_->frame()->close(), "Cancel in the status report keeps the program");
    AnswerNextDialog(QStringLiteral("1"));
    QVERIFY(app_->frame()->close());
  }

  void dialogHelpAnswersF1() {
    // The dialog is opened with show, not exec, so control returns at once and the test can work
    // on the controls without a nested event loop.
    kettrel::CIndexOpts dialog(kettrel::IndexerOptions{}, nullptr);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Indexer options"));
    struct Case {
      int id;
      QString text;
    };
    // Ids 1, 2 and 9 are the dialog's buttons, the next two its own options, and 4242 is an id
    // without a text, which must give an empty string and not some other control's help.
    const Case cases[] = {
        {1, QStringLiteral("Click to conform settings and close dialog")},
        {2, QStringLiteral("Click to cancel changes and close dialog")},
        {9, QStringLiteral("Click to see help on this dialog")},
        {1073, QStringLiteral("Log all index entries to log.txt. This makes the indexer very slow.")},
        {1033, QStringLiteral("Enter the amount of memory available for indexer use.")},
        {4242, QString()},
    };
    for (const Case& c : cases) QCOMPARE(dialog.GetHelpText(c.id), c.text);
    // ShowContextHelp works on the control that has the focus, so the focus is set first. On
    // success the text is also found in that widget's whatsThis property.
    dialog.Control<QWidget>(1)->setFocus();
    QVERIFY(dialog.ShowContextHelp());
    QCOMPARE(dialog.Control<QWidget>(1)->whatsThis(), cases[0].text);

    kettrel::CNvCorpus nv(kettrel::NvcorpusDialogValues{}, nullptr);
    nv.show();
    nv.Control<QWidget>(1037)->setFocus();
    QVERIFY2(!nv.ShowContextHelp(), "a control without a text shows nothing");
  }

  void indexerOptionsReadBack() {
    // The initialiser holds four flags followed by a memory size. The first comparison shows that
    // the values pass through the controls unchanged.
    kettrel::CIndexOpts dialog(kettrel::IndexerOptions{1, 0, 1, 0, 250000}, nullptr);
    QCOMPARE(dialog.Options(), (kettrel::IndexerOptions{1, 0, 1, 0, 250000}));
    dialog.Control<QCheckBox>(1072)->setChecked(true);
    // Text that is not a number reads back as size 0. Together with the box ticked above, {1, 0,
    // 1, 0, 250000} becomes {1, 1, 1, 0, 0}: the second flag and the size change, the others stay.
    dialog.Control<QLineEdit>(1033)->setText(QStringLiteral("lots"));
    QCOMPARE(dialog.Options(), (kettrel::IndexerOptions{1, 1, 1, 0, 0}));
    QVERIFY2(dialog.Control<QLineEdit>(1033)->isEnabled(), "the edit stays editable");
  }

  void nvcorpusLocalRule() {
    kettrel::NvcorpusDialogValues v;
    v.description.name = u"Demo";
    v.styleSheets = {u"plain"};
    kettrel::CNvCorpus dialog(v, nullptr);
    // A default description is local, and a local corpus needs neither of the two edits checked
    // here. Clearing box 1194 makes it remote and enables both at once.
    QVERIFY(!dialog.Control<QLineEdit>(1027)->isEnabled());
    dialog.Control<QCheckBox>(1194)->setChecked(false);
    QVERIFY(dialog.Control<QLineEdit>(1027)->isEnabled());
    QVERIFY(dialog.Control<QLineEdit>(1171)->isEnabled());
    auto* sheets = dialog.Control<QListWidget>(1167);
    // One style sheet was passed in but the list has two rows: the dialog puts a row of its own
    // first, so "plain" sits at row 1. Code that maps rows to sheets has to allow for this shift.
    QCOMPARE(sheets->count(), 2);
    sheets->setCurrentRow(1);
    const kettrel::NvcorpusDialogValues out = dialog.Values();
    QVERIFY(!out.description.local);
    QVERIFY(out.description.styleSheet == u"plain");
  }

  void encodingListHasOnlyIanaNames() {
    kettrel::CEncodingDialog dialog(nullptr);
    auto* list = dialog.Control<QListWidget>(1168);
    QVERIFY(list->count() > 10);
    for (int i = 0; i < list->count(); ++i) {
      // The item carries ICU's index of the converter, not its row. Converters without an IANA
      // name are left out of the list, so row and index drift apart.
      const int index = list->item(i)->data(Qt::UserRole).toInt();
      UErrorCode status = U_ZERO_ERROR;
      // ICU returns null when a converter has no name under the given standard. A null here would
      // mean that the list had let such a converter in.
      const char* iana = ucnv_getStandardName(ucnv_getAvailableName(index), "IANA", &status);
      QVERIFY(iana != nullptr);
      QCOMPARE(list->item(i)->text(), QString::fromLatin1(iana));
    }
    // The dialog opens with Latin-1 chosen. A prefix is compared because the registered name may
    // carry more after it.
    QVERIFY(list->currentItem()->text().startsWith(QStringLiteral("ISO_8859-1"), Qt::CaseInsensitive));
    dialog.show();
    // clearSelection removes the highlight but leaves the current item as it was. OK must
    // therefore judge by the selection; going by the current row would close the dialog here.
    list->clearSelection();
    dialog.accept();
    QVERIFY2(dialog.isVisible(), "OK without a selection keeps the dialog open");
    list->setCurrentRow(list->currentRow());
    list->currentItem()->setSelected(true);
    dialog.accept();
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.ChosenConverter().empty());
  }

  void runIndexerWaitsAndReports() {
    // The folder name contains a space, so the project path has to reach the indexer process as
    // one argument.
    const fs::path root = fs::path(dir_.path().toStdString()) / "run demo";
    fs::copy(fs::path(MF_SOURCE_DIR) / "samples" / "demo", root, fs::copy_options::recursive);
    prompts_.openAnswer = QString::fromStdString((root / "corpus_parameters.xml").string());
    app_->OnCommand(Cmd::kFileOpen);
    app_->project().setIndexerPath(std::string(MF_BINARY_DIR) + "/bin/kettrel_stub_indexer");
    // The stub runs as a child process and inherits this variable as its exit code. It is unset
    // right after the run so that later slots do not inherit it too.
    qputenv("KETTREL_STUB_EXIT", "7");
    app_->OnCommand(Cmd::kRunIndexer);
    qunsetenv("KETTREL_STUB_EXIT");
    // The command returns after the indexer has ended, so both the launch line and the result line
    // are already in the log.
    const QStringList lines = app_->frame()->LogView()->Lines();
    QCOMPARE(lines.value(lines.size() - 2), QStringLiteral("(indexer) Launching indexer"));
    QCOMPARE(lines.last(), QStringLiteral("(indexer) Indexer terminated with code 7 (XML errors detected)"));
  }

  void bibRulesDefaultResetAndChangedFlag() {
    // With pseudoSource set the default rules contain a template for the document root, "/". The
    // last block below leaves the flag unset and gets a template matching the element name
    // instead.
    corpus_model::_lab byFile;
    byFile.elements = {QStringLiteral("text").toStdU16String()};
    byFile.pseudoSource = true;
    const std::u16string byFileDefault = kettrel::EditorDefaultBibliographyRules({byFile});
    QVERIFY(byFileDefault.find(u"<xsl:template match=\"/\">") != std::u16string::npos);
    {
      kettrel::CBibRules dialog(u"", {byFile}, nullptr, nullptr);
      QCOMPARE(dialog.windowTitle(), QStringLiteral("Biliography Rules"));
      QVERIFY(dialog.findChild<QPlainTextEdit*>(QStringLiteral("1046")) != nullptr);
      // Empty rules make the editor start with the default text. Changed compares with that
      // starting text and not with the empty string passed in, so a plain OK reports no change.
      QVERIFY(dialog.EditorText() == byFileDefault);
      dialog.accept();
      QVERIFY2(dialog.Rules() == byFileDefault, "the default comes back as the rules");
      QVERIFY2(!dialog.Changed(), "an unedited default is no change");
    }
    {
      // Unedited rules go back exactly, CR LF and all.
      const std::u16string rules = u"<xsl:template match=\"/\"/>\r\n";
      // QPlainTextEdit gives its text back with bare line feeds, so reading an unedited text from
      // the widget would lose the CR. The dialog has to hand back the original string in that
      // case.
      kettrel::CBibRules dialog(rules, {byFile}, nullptr, nullptr);
      dialog.accept();
      QVERIFY(dialog.Rules() == rules);
      QVERIFY(!dialog.Changed());
    }
    {
      kettrel::CBibRules dialog(u"<xsl:template match=\"a\"/>\n", {}, nullptr, nullptr);
      auto* edit = dialog.findChild<QPlainTextEdit*>(QStringLiteral("1046"));
      // The cursor of a newly filled editor stands at the start. Moved to the end it is behind the
      // final line feed, so the typed comment forms a second line, and the result has no line feed
      // after it.
      edit->moveCursor(QTextCursor::End);
      QTest::keyClicks(edit, QStringLiteral("<!-- b -->"));
      dialog.accept();
      QVERIFY(dialog.Changed());
      QVERIFY(dialog.Rules() == u"<xsl:template match=\"a\"/>\n<!-- b -->");
    }
    {
      corpus_model::_lab byElement;
      byElement.elements = {u"TEI.2"};
      kettrel::CBibRules dialog(u"mine", {byElement}, nullptr, nullptr);
      // Button 1109 replaces the editor's text with the default for the given sources. The stored
      // rules were "mine", so accepting afterwards counts as a change.
      dialog.findChild<QPushButton*>(QStringLiteral("1109"))->click();
      QVERIFY(dialog.EditorText() == kettrel::EditorDefaultBibliographyRules({byElement}));
      QVERIFY(dialog.EditorText().find(u"match=\"TEI.2\"") != std::u16string::npos);
      dialog.accept();
      QVERIFY2(dialog.Changed(), "Reset then OK changes the rules");
    }
  }

  void makeBibliographyFromTheMenu() {
    const fs::path root = fs::path(dir_.path().toStdString()) / "bib demo";
    fs::copy(fs::path(MF_SOURCE_DIR) / "samples" / "demo", root, fs::copy_options::recursive);
    prompts_.openAnswer = QString::fromStdString((root / "corpus_parameters.xml").string());
    app_->OnCommand(Cmd::kFileOpen);
    QVERIFY(app_->IsEnabled(Cmd::kMakeBibliography));
    // The sample comes with a bibliography. It is deleted first so that its absence after Cancel
    // and its presence after OK both prove something.
    fs::remove(root / "bib.xml");
    AnswerNextDialog(QStringLiteral("2"));
    app_->OnCommand(Cmd::kMakeBibliography);
    QVERIFY2(!fs::exists(root / "bib.xml"), "Cancel builds nothing");
    AnswerNextDialog(QStringLiteral("1"));
    app_->OnCommand(Cmd::kMakeBibliography);
    const QStringList lines = app_->frame()->LogView()->Lines();
    QVERIFY(lines.contains(QStringLiteral("(bib) Launched bibliography build")));
    QCOMPARE(lines.last(), QStringLiteral("(bib) Built bibliography"));
    QVERIFY(fs::exists(root / "bib.xml"));
    QVERIFY(fs::exists(root / "etc" / "bib.xsl"));
  }

  void dreskLemmataTriesTheRules() {
    const fs::path root = fs::path(dir_.path().toStdString()) / "lem demo";
    fs::copy(fs::path(MF_SOURCE_DIR) / "samples" / "demo", root, fs::copy_options::recursive);
    prompts_.openAnswer = QString::fromStdString((root / "corpus_parameters.xml").string());
    app_->OnCommand(Cmd::kFileOpen);
    // Without the three lemma files the command reports once and opens no dialog, so no timer is
    // armed for this first call.
    app_->OnCommand(Cmd::kDreskLemmata);
    QCOMPARE(prompts_.messages, QStringList{QStringLiteral("Cannot find lemmata files")});

    // In the word and suffix lists a tag stands on its own line, with indented pairs of form and
    // replacement below it. The tag list gives the text shown for a tag. The rule "CCing C" turns
    // a doubled consonant plus "ing" into the single consonant, so "Running" with VVG becomes
    // "run".
    QVERIFY(platform::replaceFileContents(root / "etc" / "lemwordlist.c6", "VVD\n went go\n").isOk());
    QVERIFY(platform::replaceFileContents(root / "etc" / "lemsuffixlist.c6", "VVG\n CCing C\n").isOk());
    QVERIFY(platform::replaceFileContents(root / "etc" / "lemtaglist.c6", "VVG verb -ing\nAT0 STOP\n").isOk());
    QStringList answers;
    // answers is captured by reference, which works because the OnCommand call below blocks until
    // the dialog is closed, so the list outlives the lambda's run.
    QTimer::singleShot(0, [&answers] {
      auto* dialog = qobject_cast<kettrel::CLanLem*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      QCOMPARE(dialog->windowTitle(), QStringLiteral("Dresk lemmata"));
      for (const auto& [word, tag] : {std::pair{"Running", "VVG"}, std::pair{"The", "AT0"}}) {
        auto* w = dialog->findChild<QLineEdit*>(QStringLiteral("1211"));
        auto* t = dialog->findChild<QLineEdit*>(QStringLiteral("1212"));
        // keyClicks inserts at the cursor, so the second round would append to the first word and
        // tag if the fields were not emptied.
        w->clear();
        t->clear();
        QTest::keyClicks(w, QString::fromLatin1(word));
        QTest::keyClicks(t, QString::fromLatin1(tag));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("8")), Qt::LeftButton);
        answers << dialog->findChild<QLineEdit*>(QStringLiteral("1213"))->text();
      }
      QVERIFY(dialog->findChild<QLineEdit*>(QStringLiteral("1213"))->isReadOnly());
      // Esc ends the modal loop. Without it OnCommand would not return and the comparisons below
      // would never be reached.
      QTest::keyClick(dialog, Qt::Key_Escape);
    });
    app_->OnCommand(Cmd::kDreskLemmata);
    QCOMPARE(answers, (QStringList{QStringLiteral("run/verb -ing"), QStringLiteral("the/STOP")}));
    // Still the one message from the first call: with the files in place the command adds none.
    QCOMPARE(prompts_.messages.size(), 1);
  }

 private:
  // Members are destroyed in reverse order, so the application would go before the prompts and the
  // folder it uses, even if cleanup had not already reset it.
  QTemporaryDir dir_;
  ScriptedPrompts prompts_;
  std::unique_ptr<kettrel::CKettrelApp> app_;
};

// Creates the QApplication that widgets need, then runs the private slots. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(KettrelWindowsTest)
#include "kettrel_windows_test.moc"
