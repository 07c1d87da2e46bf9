// Qt Test on the offscreen platform: CFTSave's format and separator
// controls, its stored choices (kept on OK only), browsing and the XML
// set-up button; the hit listing's save dialog with its "XML Setup"
// button; a listing that cannot be written reported with its file; the
// sort dialog's levels, range check, data choice and unsort.
#include <QApplication>
#include <QFileDialog>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "gui/tests/support/scripted_prompts.h"
#include "nuvra/display/listing_dialogs.h"
#include "nuvra/display/sort_dialog.h"
#include "nuvra/shell/persistent_data.h"
#include "nuvra/shell/tests/support/shell_fixture.h"

using namespace display;

namespace {

// Runs act on the modal dialog that exec() shows next, from the event
// loop; act closes it, and a failed check inside it rejects it.
void WhenShown(std::function<void(QWidget*)> act) {
  // The zero timer is queued before exec() and fires once the dialog's own event loop runs. The
  // lambda copies act because WhenShown has returned by then.
  QTimer::singleShot(0, [act] {
    auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // A failing QVERIFY returns from this lambda only, not from the test slot.
    QVERIFY(w != nullptr);
    act(w);
    // Without this, a check that fails inside act would leave the dialog open and exec() would
    // never return.
    if (w->isVisible()) w->reject();
  });
}

template <typename T = QWidget>
T* Find(QWidget* w, int id) {
  // Controls carry their numeric id as object name. The result is null when the id is missing or
  // the control is not a T.
  return w->findChild<T*>(QString::number(id));
}

}  // namespace

// Drives the modal dialogs through their real controls. A slot queues its clicks and checks with
// WhenShown, then calls the blocking dialog function, and afterwards looks at the result, the
// stored settings and the recorded prompts. The queueing has to come first, since nothing else
// would close the dialog. Settings and prompts are renewed around every slot by init and cleanup.
class HitDialogsTest : public QObject {
  Q_OBJECT

  shell::testing::Scratch scratch_;
  std::unique_ptr<shell::CPersistentData> persist_;
  gui::testing::ScriptedPrompts prompts_;

 private slots:
  void init() {
    // The scratch directory is shared by all slots, so the counter gives each its own settings
    // folder (settings1, settings2 and so on). Choices stored by one slot can't become the
    // defaults of the next.
    static int n = 0;
    persist_ = std::make_unique<shell::CPersistentData>(
        shell::SettingsLocation::InDirectory(scratch_ / ("settings" + std::to_string(++n))),
        [] { return std::string("Demo"); });
    // Messages and file questions pile up in this member, and the slots count them exactly, so
    // they must start from none.
    prompts_.Reset();
    gui::Prompts::Install(&prompts_);
  }
  // The installed pointer refers to a member of this object and must not stay behind after the
  // slot.
  void cleanup() { gui::Prompts::Install(nullptr); }

  void opensOnTheDefaults() {
    // With empty settings the path is built from the folder given here plus listing.txt.
    CFTSave dialog(*persist_, "/home/u/Demo");
    dialog.m_strTitle = "Szólista mentése";
    WhenShown([](QWidget* w) {
      QCOMPARE(w->windowTitle(), QStringLiteral("Szólista mentése"));
      QVERIFY(Find<QRadioButton>(w, 1242)->isChecked());
      QVERIFY(Find<QRadioButton>(w, 1226)->isChecked());
      QVERIFY(Find<QRadioButton>(w, 1225)->isEnabled());
      QCOMPARE(Find<QLineEdit>(w, 1421)->text(), QStringLiteral("/home/u/Demo/listing.txt"));
      QCOMPARE(Find<QLineEdit>(w, 1228)->text(), QStringLiteral(" "));
      static_cast<QDialog*>(w)->reject();
    });
    QCOMPARE(dialog.DoModal(), int(QDialog::Rejected));
  }

  void formatMovesTheExtension() {
    CFTSave dialog(*persist_, "/u");
    // The dot in the folder name and the capital extension are deliberate: only the final .TXT may
    // be replaced, and it must be recognised whatever its case.
    dialog.m_strPath = "/u/my.dir/list.TXT";
    WhenShown([](QWidget* w) {
      Find<QRadioButton>(w, 1422)->click();
      QCOMPARE(Find<QLineEdit>(w, 1421)->text(), QStringLiteral("/u/my.dir/list.xml"));
      for (int id : {1225, 1226, 1227, 1228}) QVERIFY2(!Find(w, id)->isEnabled(), "XML has no separator");
      Find<QRadioButton>(w, 1241)->click();
      QCOMPARE(Find<QLineEdit>(w, 1421)->text(), QStringLiteral("/u/my.dir/list.txt"));
      QVERIFY(Find(w, 1228)->isEnabled());
      // Here the last dot of the whole path belongs to the folder. Taking "dir/list" for an
      // extension would spoil the path, so a name without one stays as it is.
      Find<QLineEdit>(w, 1421)->setText(QStringLiteral("/u/my.dir/list"));
      Find<QRadioButton>(w, 1422)->click();
      QCOMPARE(Find<QLineEdit>(w, 1421)->text(), QStringLiteral("/u/my.dir/list"));
      // The separator controls are disabled under XML, so a text format has to be chosen before
      // the next clicks can work.
      Find<QRadioButton>(w, 1241)->click();
      Find<QRadioButton>(w, 1227)->click();
      // Only the first character separates columns, but the field is stored as typed: Separator()
      // gives ";" while the settings keep ";:".
      Find<QLineEdit>(w, 1228)->setText(QStringLiteral(";:"));
      QTest::mouseClick(Find<QPushButton>(w, 1), Qt::LeftButton);
    });
    QCOMPARE(dialog.DoModal(), int(QDialog::Accepted));
    QCOMPARE(dialog.m_nFormat, int(kListingWithHeader));
    QCOMPARE(dialog.Choice().Separator(), std::string(";"));
    const ListingSaveChoice stored = ReadListingSaveChoice(*persist_, "/u");
    QCOMPARE(stored.path, std::string("/u/my.dir/list"));
    QCOMPARE(stored.format, int(kListingWithHeader));
    QCOMPARE(stored.separatorKind, int(kSeparatorOther));
    QCOMPARE(stored.otherSeparator, std::string(";:"));
  }

  void cancelStoresNothing() {
    {
      // The inner block destroys the dialog before the settings are read, so a write on
      // destruction would be noticed too.
      CFTSave dialog(*persist_, "/u");
      WhenShown([](QWidget* w) {
        Find<QLineEdit>(w, 1421)->setText(QStringLiteral("/elsewhere/x.txt"));
        Find<QRadioButton>(w, 1225)->click();
        QTest::mouseClick(Find<QPushButton>(w, 2), Qt::LeftButton);
      });
      QCOMPARE(dialog.DoModal(), int(QDialog::Rejected));
    }
    // Nothing was stored, so the reader falls back to the folder passed in and to the tab.
    const ListingSaveChoice stored = ReadListingSaveChoice(*persist_, "/u");
    QCOMPARE(stored.path, std::string("/u/listing.txt"));
    QCOMPARE(stored.separatorKind, int(kSeparatorTab));
  }

  void browseAndXmlSetup() {
    CFTSave dialog(*persist_, "/u");
    int setups = 0;
    dialog.xmlSetup = [&setups](QWidget*) { ++setups; };
    // The scripted prompt answers in place of a real file chooser, which would open a second modal
    // window.
    prompts_.saveAnswer = QStringLiteral("/chosen/words.csv");
    WhenShown([](QWidget* w) {
      QTest::mouseClick(Find<QPushButton>(w, 1424), Qt::LeftButton);
      QCOMPARE(Find<QLineEdit>(w, 1421)->text(), QStringLiteral("/chosen/words.csv"));
      QTest::mouseClick(Find<QPushButton>(w, 1423), Qt::LeftButton);
      static_cast<QDialog*>(w)->reject();
    });
    dialog.DoModal();
    // The chooser is offered the path currently in the field, and its answer then replaces that
    // path entirely.
    QCOMPARE(prompts_.saveFiles, QStringList{QStringLiteral("/u/listing.txt")});
    QCOMPARE(prompts_.saveFilters, QStringList{QStringLiteral("All files (*.*)|*.*||")});
    QCOMPARE(setups, 1);
  }

  void listingFileDialog() {
    int setups = 0;
    const QString dir = QString::fromStdString(scratch_.path().string());
    WhenShown([&setups](QWidget* w) {
      QCOMPARE(w->windowTitle(), QStringLiteral("Listing"));
      auto* xml = Find<QPushButton>(w, 1304);
      QVERIFY(xml != nullptr);
      QCOMPARE(xml->text(), QStringLiteral("XML Setup"));
      // The set-up callback runs during the click and leaves the dialog open, which is why
      // accept() can still follow.
      QTest::mouseClick(xml, Qt::LeftButton);
      QCOMPARE(setups, 1);
      static_cast<QDialog*>(w)->accept();
    });
    const QString path =
        RunListingFileDialog(nullptr, dir, QStringLiteral("q1.xml"), [&setups](QWidget*) { ++setups; });
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("q1.xml"));
  }

  void sortDialogLevels() {
    // Each attribute has a name and a number. The list sorts by name, so "genre" is in row 1 but
    // must be reported by its number 2.
    CSortDlg dialog({{"genre", 2}, {"author", 0}});
    dialog.m_settings.strength = 1;
    WhenShown([this](QWidget* w) {
      auto* combo = Find<QComboBox>(w, 1220);
      QCOMPARE(combo->count(), 3);
      QCOMPARE(combo->itemText(0), QStringLiteral("Első"));
      QCOMPARE(combo->itemText(2), QStringLiteral("Harmadik"));
      QVERIFY2(!Find(w, 1301)->isEnabled(), "nothing to unsort");
      QVERIFY(Find(w, 1528)->isEnabled());
      QVERIFY(Find<QRadioButton>(w, 1391)->isChecked());
      auto* list = Find<QListWidget>(w, 1527);
      QCOMPARE(list->item(0)->text(), QStringLiteral("author"));
      // Level 1: the right context, descending, 3 words.
      Find<QRadioButton>(w, 1068)->click();
      Find<QRadioButton>(w, 1070)->click();
      Find<QLineEdit>(w, 1119)->setText(QStringLiteral("3"));
      // The levels share one set of controls. Changing the combo stores what is shown for the old
      // level and loads the new one.
      combo->setCurrentIndex(1);
      QVERIFY2(Find<QRadioButton>(w, 1072)->isChecked(), "level 2 shows its own kind");
      QCOMPARE(Find<QLineEdit>(w, 1119)->text(), QStringLiteral("1"));
      // Level 2: zigzag on the genre.
      Find<QRadioButton>(w, 1081)->click();
      // Text and attribute exclude each other as sort data, so each choice has to clear the other,
      // here and in the click on 1528 further down.
      list->item(1)->setSelected(true);
      QVERIFY2(!Find<QCheckBox>(w, 1528)->isChecked(), "choosing an attribute drops the text");
      combo->setCurrentIndex(0);
      QVERIFY(Find<QRadioButton>(w, 1068)->isChecked());
      QCOMPARE(Find<QLineEdit>(w, 1119)->text(), QStringLiteral("3"));
      // Level 1 sorts on the text, so the genre chosen for level 2 must not linger in the list.
      QVERIFY(list->selectedItems().isEmpty());
      QVERIFY(Find<QCheckBox>(w, 1528)->isChecked());
      combo->setCurrentIndex(1);
      QCOMPARE(list->selectedItems().size(), 1);
      QCOMPARE(list->selectedItems().front()->text(), QStringLiteral("genre"));
      Find<QCheckBox>(w, 1528)->click();
      QVERIFY2(list->selectedItems().isEmpty(), "the text clears the attribute");
      list->item(1)->setSelected(true);
      // An invalid range keeps the dialog open with the message.
      Find<QLineEdit>(w, 1119)->setText(QStringLiteral("11"));
      QTest::mouseClick(Find<QPushButton>(w, 1460), Qt::LeftButton);
      QVERIFY(w->isVisible());
      QCOMPARE(prompts_.messages.size(), 1);
      // 10 is accepted where 11 was refused, which fixes the upper limit from both sides.
      Find<QLineEdit>(w, 1119)->setText(QStringLiteral("10"));
      Find<QRadioButton>(w, 1392)->click();
      QTest::mouseClick(Find<QPushButton>(w, 1460), Qt::LeftButton);
    });
    QCOMPARE(dialog.DoModal(), int(QDialog::Accepted));
    QVERIFY(dialog.m_bSort);
    QCOMPARE(dialog.m_settings.strength, 2);
    // The 3 was typed into 1119, true means descending and -1 stands for the text instead of an
    // attribute.
    const SortLevel first{kSortRight, 1, 3, true, -1};
    // The 10 replaces the refused 11, and the last 2 is genre's number, not its row.
    const SortLevel second{kSortZigzag, 0, 10, false, 2};
    QVERIFY(dialog.m_settings.levels[0] == first);
    QVERIFY(dialog.m_settings.levels[1] == second);
    // The third level was never shown and must keep its default values.
    QVERIFY(dialog.m_settings.levels[2] == SortLevel{});
  }

  void sortDialogUnsortAndNoAttributes() {
    CSortDlg dialog({});
    dialog.m_bSorted = true;
    WhenShown([](QWidget* w) {
      QVERIFY2(!Find(w, 1528)->isEnabled(), "no classification attributes");
      QVERIFY(Find(w, 1301)->isEnabled());
      QTest::mouseClick(Find<QPushButton>(w, 1301), Qt::LeftButton);
    });
    QCOMPARE(dialog.DoModal(), int(QDialog::Accepted));
    // Unsort also ends with Accepted, so a caller has to look at m_bSort to tell it from a sort.
    QVERIFY(!dialog.m_bSort);
  }

  void listingThatCannotBeWritten() {
    HitListingHeader header;
    HitListingLines lines;
    // The folder "missing" is never created, so opening the file fails.
    const QString bad = QString::fromStdString((scratch_ / "missing" / "l.xml").string());
    QVERIFY(!WriteHitListingFile(nullptr, *persist_, bad, header, lines));
    QCOMPARE(prompts_.messages.size(), 1);
    QVERIFY2(prompts_.messages[0].contains(bad), qPrintable(prompts_.messages[0]));

    const QString good = QString::fromStdString((scratch_ / "l.xml").string());
    QVERIFY(WriteHitListingFile(nullptr, *persist_, good, header, lines));
    // Still 1: the count includes the message of the failed attempt, and success adds none.
    QCOMPARE(prompts_.messages.size(), 1);
    // Even a listing without lines writes some content.
    QVERIFY(QFileInfo(good).size() > 0);
  }
};

QTEST_MAIN(HitDialogsTest)
#include "hit_dialogs_test.moc"
