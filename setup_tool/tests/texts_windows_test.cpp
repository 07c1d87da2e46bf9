// setup_tool/tests/texts_windows_test.cpp
//
// The dialogs that prepare a corpus's texts, on the offscreen platform:
// the parameters dialog (OK needs a name, Defaults, Browse kept relative
// to the root, the advanced flags), the file list dialog (a disabled text
// drawn red, the buttons over a selection, Add's prompts) and the source
// transformation dialog (its mode rules); then Kettrel itself on a copy of
// the sample corpus with sources added: the sources listed through the
// file list dialog, converted with Tools / "Preprocess..." by a style sheet
// that calls headword over the rule files of etc, compared with golden
// texts.
#include <filesystem>
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "corpus_model/host_services.h"
#include "gui/tests/support/scripted_prompts.h"
#include "platform/file.h"
#include "setup_tool/windows/file_list_dialog.h"
#include "setup_tool/windows/kettrel_app.h"
#include "setup_tool/windows/log_view.h"
#include "setup_tool/windows/main_frame.h"
#include "setup_tool/windows/parameters_dialog.h"
#include "setup_tool/windows/source_trans_dialog.h"

using kettrel::Cmd;

namespace {

namespace fs = std::filesystem;

// Holds the sources to convert, the etc folder with rules and style sheets, and the golden texts.
// It is only read; the test works on copies.
const fs::path kFixture = fs::path(MF_SOURCE_DIR) / "setup_tool" / "tests" / "data" / "preprocess";

// Runs act on the next modal dialog once it is up.
void WhenModal(std::function<void(QWidget*)> act) {
  // A modal dialog blocks its caller, so WhenModal has to be called before the command that opens
  // it; the dialog's own event loop then runs the timer. The action must close the dialog, or that
  // command does not return.
  QTimer::singleShot(0, [act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    // QVERIFY returns from this lambda alone: the failure is recorded, and act is not run on a
    // null widget.
    QVERIFY(modal != nullptr);
    act(modal);
  });
}

void Click(QWidget* dialog, int id) {
  // Controls carry their dialog number as object name. Searching for QAbstractButton finds push
  // buttons, check boxes and radio buttons alike.
  auto* button = dialog->findChild<QAbstractButton*>(QString::number(id));
  QVERIFY2(button != nullptr, qPrintable(QString::number(id)));
  // click() does nothing on a disabled button, so a test that depends on the button has to check
  // the effect.
  button->click();
}

// Pixels of a row of a list's viewport picture that are pure red, and
// that are dark (the black of an enabled entry's text).
struct RowInk {
  int red = 0;
  int dark = 0;
};
// The row is in viewport coordinates, which match the picture's pixels when it is not scaled. The
// loops stop at the picture's edge, so a row partly scrolled out below is counted as far as it
// shows.
RowInk InkOf(const QImage& image, const QRect& row) {
  RowInk ink;
  for (int y = row.top(); y <= row.bottom() && y < image.height(); ++y)
    for (int x = row.left(); x <= row.right() && x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The limits leave out blended glyph edges: (255,0,0) counts as red, while (255,128,128) and
      // white count as neither red nor dark.
      if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++ink.red;
      if (c.red() < 60 && c.green() < 60 && c.blue() < 60) ++ink.dark;
    }
  return ink;
}

// A failed read gives a text with the path in it. Two files at different paths then compare
// unequal, and the failure message shows which one could not be read.
std::string Read(const fs::path& p) {
  std::string bytes;
  if (!platform::readWholeFile(p, bytes).isOk()) return "(cannot read " + p.string() + ")";
  return bytes;
}

}  // namespace

// Qt Test runs each private slot as a test, in the order declared, with init before and cleanup
// after each one. The members live through all the tests, so what one test leaves in them must be
// cleared there.
class TextsWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    // prompts_ is shared by all tests; without the reset, answers and recorded folders from an
    // earlier test would show up in the next.
    prompts_.Reset();
    gui::Prompts::Install(&prompts_);
  }
  void cleanup() {
    // Runs even when a test returned early on a failed check. The application goes first, while
    // prompts_ is still installed to answer anything it might ask on the way down.
    app_.reset();
    gui::Prompts::Install(nullptr);
  }

  void parametersNeedANameAndKeepBrowsedPathsRelative() {
    kettrel::CParameters dialog(corpus_model::ParametersDialogValues{}, u"/corpora/", nullptr);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Parameters"));
    auto* ok = dialog.Control<QPushButton>(1);
    auto* defaults = dialog.Control<QPushButton>(1008);
    // The dialog opens with empty values, so there is no name yet and neither OK nor Defaults can
    // be used.
    QVERIFY(!ok->isEnabled());
    QVERIFY(!defaults->isEnabled());
    QVERIFY2(!dialog.Control<QPushButton>(1014)->isEnabled(), "no folder browsing without a root");
    QTest::keyClicks(dialog.Control<QLineEdit>(1017), QStringLiteral("d"));
    QVERIFY2(ok->isEnabled(), "one character of a name enables OK");
    QVERIFY(defaults->isEnabled());

    // Set before Defaults is clicked, to show that Defaults leaves the temporary path as typed.
    dialog.Control<QLineEdit>(1498)->setText(QStringLiteral("/var/tmp/x"));
    defaults->click();
    corpus_model::ParametersDialogValues v = dialog.Values();
    // The root is the folder given to the constructor plus the name: "/corpora/" and "d" give
    // "/corpora/d/". The text and header paths are relative to it.
    QVERIFY(v.root == u"/corpora/d/");
    QVERIFY(v.textpath == u"texts" && v.headerpath == u"corpus_header.xml" && v.temppath == u"/var/tmp/x");
    QVERIFY(dialog.Control<QPushButton>(1014)->isEnabled());
    QVERIFY2(!dialog.Control<QPushButton>(1019)->isEnabled(), "Temp is only typed");

    // The root has no trailing slash here, and the browsed path must still come out without a
    // leading one: "/data/corp/sub/texts" becomes "sub/texts".
    dialog.Control<QLineEdit>(1005)->setText(QStringLiteral("/data/corp"));
    prompts_.folderAnswer = QStringLiteral("/data/corp/sub/texts");
    Click(&dialog, 1014);
    QCOMPARE(dialog.Control<QLineEdit>(1007)->text(), QStringLiteral("sub/texts"));
    QCOMPARE(prompts_.folderStarts.value(0), QStringLiteral("/data/corp"));
    // "/data/corpus2" begins with the same characters as "/data/corp" but is not inside it, so a
    // plain prefix comparison would wrongly accept it. The field keeps its former value.
    prompts_.folderAnswer = QStringLiteral("/data/corpus2/texts");
    Click(&dialog, 1014);
    QCOMPARE(dialog.Control<QLineEdit>(1007)->text(), QStringLiteral("sub/texts"));
    prompts_.openAnswer = QStringLiteral("/data/corp/etc/hdr.xml");
    Click(&dialog, 1018);
    QCOMPARE(dialog.Control<QLineEdit>(8)->text(), QStringLiteral("etc/hdr.xml"));
    // Browsing for the root itself takes the absolute path as it is, and starts in the folder
    // given to the constructor, not in the present root.
    prompts_.folderAnswer = QStringLiteral("/data/elsewhere");
    Click(&dialog, 1013);
    QCOMPARE(dialog.Control<QLineEdit>(1005)->text(), QStringLiteral("/data/elsewhere"));
    QCOMPARE(prompts_.folderStarts.last(), QStringLiteral("/corpora/"));

    dialog.Control<QLineEdit>(1017)->clear();
    QVERIFY(!ok->isEnabled());
    QCOMPARE(dialog.GetHelpText(1005),
             QStringLiteral("This is the corpus root. Once this is entered you may press Default for the rest."));
    QCOMPARE(dialog.GetHelpText(1019), QStringLiteral("Browse for the temporary path."));
  }

  void advancedParametersSetTheFlags() {
    corpus_model::ParametersDialogValues given;
    // Both flags start opposite to what the dialog sets, so each change can be seen.
    given.name = u"d";
    given.validate = true;
    given.grammarcache = false;
    kettrel::CParameters dialog(given, u"/corpora/", nullptr);
    WhenModal([](QWidget* w) {
      QCOMPARE(w->windowTitle(), QStringLiteral("Advanced parameters"));
      w->findChild<QCheckBox*>(QStringLiteral("1194"))->setChecked(false);
      w->findChild<QCheckBox*>(QStringLiteral("1195"))->setChecked(true);
      Click(w, 1);
    });
    // Returns once the action queued above has clicked OK, so the values can be read straight
    // after it.
    dialog.OnAdvanced();
    QVERIFY(!dialog.Values().validate);
    QVERIFY(dialog.Values().grammarcache);
    WhenModal([](QWidget* w) {
      // The box is changed before Cancel (2) is clicked; otherwise an unchanged flag would prove
      // nothing.
      w->findChild<QCheckBox*>(QStringLiteral("1195"))->setChecked(false);
      Click(w, 2);
    });
    dialog.OnAdvanced();
    QVERIFY2(dialog.Values().grammarcache, "Cancel changes nothing");
  }

  void fileListDrawsADisabledTextRedAndKeepsIt() {
    corpus_model::RecordingHostServices host;
    corpus_model::FileListDialogValues v;
    v.textRoot = u"/data/corp/texts/";
    v.textList = {{u"harbour.xml", true}, {u"drafts/storm.xml", false}, {u"letter.xml", true}};
    kettrel::CFileList dialog(v, host, nullptr);
    dialog.show();
    // The rows are measured and pictured below, so the window must be up and laid out first.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.Control<QLabel>(1004)->text(), QStringLiteral("3 files"));
    QCOMPARE(dialog.Control<QLabel>(1005)->text(), QStringLiteral("/data/corp/texts/"));
    QCOMPARE(dialog.Control<QComboBox>(1000)->currentText(), QStringLiteral("*.xml"));
    auto* list = dialog.Control<QListWidget>(1002);
    // Takes a new picture at each call, because moving or selecting a row changes both the
    // rectangles and the colours.
    auto inks = [&] {
      const QImage image = list->viewport()->grab().toImage();
      std::vector<RowInk> out;
      for (int r = 0; r < list->count(); ++r) out.push_back(InkOf(image, list->visualItemRect(list->item(r))));
      return out;
    };
    std::vector<RowInk> ink = inks();
    QVERIFY2(ink[1].red > 10, "the disabled text is drawn in red");
    // No red at all in an enabled row: the colour belongs to the entry and does not spill into its
    // neighbour.
    QCOMPARE(ink[0].red, 0);
    QVERIFY2(ink[0].dark > 10, "an enabled text is drawn in black");

    // Moved to the top, selected, still red.
    list->item(1)->setSelected(true);
    // Moves the selected text from row 1 to row 0; its selection and its disabled state have to
    // move with it.
    Click(&dialog, 6);
    QCOMPARE(list->item(0)->text(), QStringLiteral("drafts/storm.xml"));
    QVERIFY(list->item(0)->isSelected());
    ink = inks();
    QVERIFY2(ink[0].red > 10, "selected, it is still red");

    // Add outside the root, then twice inside it.
    prompts_.openAnswer = QStringLiteral("/data/corpus2/x.xml");
    // Again a folder whose name merely starts like the root's. The text is refused with a prompt,
    // and the list does not grow.
    Click(&dialog, 1018);
    prompts_.openAnswer = QStringLiteral("/data/corp/texts/verse/tideline.xml");
    Click(&dialog, 1018);
    // The same path a second time gives the second prompt. Of three Adds one succeeds, so 3 files
    // become 4.
    Click(&dialog, 1018);
    QCOMPARE(host.prompts, (std::vector<corpus_model::ErrorPrompt>{corpus_model::ErrorPrompt::kNotUnderTextRoot,
                                                                   corpus_model::ErrorPrompt::kAlreadyInFileList}));
    QCOMPARE(dialog.Control<QLabel>(1004)->text(), QStringLiteral("4 files"));

    Click(&dialog, 1499);
    Click(&dialog, 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const corpus_model::FileListDialogValues out = dialog.Values();
    // Names come back relative to the text root, in the list's order, and storm.xml is still
    // disabled after the move.
    QVERIFY(out.entries == (corpus_model::FileListDialogValues::Entries{{u"drafts/storm.xml", false},
                                                                         {u"harbour.xml", true},
                                                                         {u"letter.xml", true},
                                                                         {u"verse/tideline.xml", true}}));
    QVERIFY(!out.sourceMode);
  }

  void sourceTransformationModes() {
    kettrel::SourceTransValues v;
    v.styleSheets = {u"a.xsl", u"headwords.xsl"};
    kettrel::CSourceTrans dialog(v, nullptr);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Source transformation"));
    kettrel::SourceTransValues shown = dialog.Values();
    QCOMPARE(shown.mode, 0);
    QVERIFY(shown.documentTag == u"text" && shown.converterOptions == u"-x no-nl-in-tag -x empty");
    QVERIFY(shown.paragraphTag.empty() && !shown.xml11);

    // Typing in the converter options is enough to change the mode from 0 to 3; no radio button is
    // clicked.
    QTest::keyClicks(dialog.Control<QLineEdit>(1027), QStringLiteral(" -x lower"));
    QCOMPARE(dialog.Values().mode, 3);
    dialog.Control<QRadioButton>(1177)->setChecked(true);
    // No style sheet is selected yet, so OK is refused and the dialog stays up with its values for
    // the steps below.
    Click(&dialog, 1);
    QVERIFY2(dialog.isVisible(), "the XSL mode without a style sheet stays open");

    dialog.Control<QRadioButton>(1176)->setChecked(true);
    // Row 1 is the second of the sheets given, headwords.xsl, so Values has to return the selected
    // name and not simply the first.
    dialog.Control<QListWidget>(1167)->setCurrentRow(1);
    shown = dialog.Values();
    QCOMPARE(shown.mode, 1);
    QVERIFY(shown.styleSheet == u"headwords.xsl");
    Click(&dialog, 1);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
  }

  void preprocessConvertsSourcesThroughHeadword() {
    const fs::path root = fs::path(dir_.path().toStdString()) / "demo";
    // Works on a copy in the temporary folder, because converting writes into the corpus's texts
    // folder.
    fs::copy(fs::path(MF_SOURCE_DIR) / "samples" / "demo", root, fs::copy_options::recursive);
    fs::copy(kFixture / "source", root / "source", fs::copy_options::recursive);
    // The sample may already have files of the same name in etc; without overwrite_existing the
    // copy would throw on the first of them.
    fs::copy(kFixture / "etc", root / "etc", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Settings go beside the corpus in the temporary folder, so the run neither reads nor changes
    // the user's own.
    app_ = std::make_unique<kettrel::CKettrelApp>(gui::SettingsLocation::InDirectory(root.parent_path() / "settings"));
    QVERIFY(app_->InitInstance());
    // The open command asks for a file while it runs, so the answer has to be in place beforehand.
    prompts_.openAnswer = QString::fromStdString((root / "corpus_parameters.xml").string());
    app_->OnCommand(Cmd::kFileOpen);
    QCOMPARE(app_->frame()->windowTitle(), QStringLiteral("Nuvra Indexer Tools - Demo"));

    // The sources into the list through the dialog, as a user does it.
    WhenModal([](QWidget* w) {
      QCOMPARE(w->windowTitle(), QStringLiteral("File list"));
      Click(w, 1194);
      Click(w, 1009);
      QCOMPARE(w->findChild<QLabel*>(QStringLiteral("1004"))->text(), QStringLiteral("2 files"));
      Click(w, 1);
    });
    app_->OnCommand(Cmd::kFileList);
    corpus_model::CTarvFileList& files = app_->project().fileList();
    QVERIFY(files.IsSourceMode());
    // The dialog showed 2 files, yet the count is 3 and index 2 is the last source. In
    // GetTextList, checked at the end, the same name stands at index 1, so positions from one
    // cannot be used in the other.
    QCOMPARE(files.GetSourceCount(), 3);
    QVERIFY(files.GetSourceName(2) == u"sub/tide-log.xml");

    WhenModal([](QWidget* w) {
      QCOMPARE(w->windowTitle(), QStringLiteral("Source transformation"));
      auto* sheets = w->findChild<QListWidget*>(QStringLiteral("1167"));
      QCOMPARE(sheets->count(), 2);  // the etc folder's *.xsl only
      QCOMPARE(sheets->item(0)->text(), QStringLiteral("headwords.xsl"));
      sheets->setCurrentRow(0);
      // The XSL mode is already on without a click on its button, so OK is accepted once a sheet
      // is selected.
      QVERIFY(w->findChild<QRadioButton*>(QStringLiteral("1177"))->isChecked());
      Click(w, 1);
    });
    app_->OnCommand(Cmd::kPreprocess);

    // The command has returned by now, so the converted texts can be read. The sub folder shows
    // that a source keeps its relative path under texts.
    for (const char* text : {"harbour-log.xml", "sub/tide-log.xml"})
      QCOMPARE(QString::fromStdString(Read(root / "texts" / text)),
               QString::fromStdString(Read(kFixture / "golden" / text)));
    QVERIFY(files.GetTextList().size() == 2 && files.GetTextList()[1].name == u"sub/tide-log.xml");
    const QStringList lines = app_->frame()->LogView()->Lines();
    // Checked apart from the golden texts, so that unread rule files are reported as the cause and
    // not just as a difference in the output.
    QVERIFY2(!lines.contains(QStringLiteral("(trans) Cannot find lemmata files")), "the fixture's rules were read");
    QCOMPARE(lines.last(), QStringLiteral("(trans) 2/2 files processed"));
  }

 private:
  QTemporaryDir dir_;
  gui::testing::ScriptedPrompts prompts_;
  // Declared last, so it would be destroyed before prompts_ and dir_, which it uses; normally
  // cleanup has already reset it.
  std::unique_ptr<kettrel::CKettrelApp> app_;
};

// Makes the QApplication that the widgets need. The moc output is included below because the
// Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TextsWindowsTest)
#include "texts_windows_test.moc"
