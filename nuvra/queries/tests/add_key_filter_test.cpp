// Qt Test on the offscreen platform: the additional-key filter dialog on
// a fake server that keeps one filter per key: the values the filter
// excludes come selected with their occurrences summed, select all and
// apply excludes every value, clear then apply sends an empty filter, a
// key change refills the list and drops the unapplied selection, Cancel
// sends nothing.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <map>
#include <set>

#include "nuvra/queries/add_key_filter.h"
#include "nuvra/shell/tests/support/shell_fixture.h"

using queries::CAddKeyFilter;

namespace {

// Stands in for the server with maps the tests fill and read directly. Opening a key, clearing,
// adding and applying are logged in call order; reading a value or its status is not, so the
// expected logs leave those calls out.
class AddkeyServer : public CServer {
 public:
  AddkeyServer() : CServer(ui_) {}
  std::u16string Transact(const std::u16string&, bool, bool) override { return u"NO COMMAND"; }

  // Remembers the key for the GetAddkeyValue calls that follow and returns its number of values, 0
  // for a key the test did not fill.
  int OpenAddkeyValues(const std::string& key) override {
    log.push_back("OPEN " + key);
    open_ = key;
    return static_cast<int>(values[key].size());
  }
  // Reads from the key opened last; at() throws on an index outside its values, so a wrong index
  // cannot pass unnoticed.
  int GetAddkeyValue(int index, std::string* value, int* count) override {
    const auto& v = values[open_].at(static_cast<std::size_t>(index));
    *value = v.first;
    *count = v.second;
    return 1;
  }
  // Status 0 means the filter excludes the value, 1 that it does not. For an unknown value the
  // outputs stay untouched and the result is false.
  bool GetAddkeyStatus(const std::string& key, const std::string& value, int* status, int* second) override {
    if (unknown.count(value)) return false;
    *status = excluded[key].count(value) ? 0 : 1;
    *second = 0;
    return true;
  }
  // Starts a new pending filter for the key. The applied one in excluded stays in force until
  // ApplyAddkeyFilter.
  void ClearAddkeyFilter(const std::string& key) override {
    log.push_back("CLEAR " + key);
    pendingKey_ = key;
    pending_.clear();
  }
  void AddAddkeyFilter(const std::string& key, const std::string& value) override {
    log.push_back("ADD " + key + " " + value);
    pending_.insert(value);
  }
  // Replaces the whole filter of the key given to ClearAddkeyFilter, so a clear followed by apply,
  // with no value added, leaves it empty.
  void ApplyAddkeyFilter() override {
    log.push_back("APPLY");
    excluded[pendingKey_] = pending_;
  }

  std::map<std::string, std::vector<std::pair<std::string, int>>> values;
  std::map<std::string, std::set<std::string>> excluded;
  std::set<std::string> unknown;  // values whose status the server cannot give
  std::vector<std::string> log;

 private:
  connections::SilentUi ui_;
  std::string open_, pendingKey_;
  std::set<std::string> pending_;
};

// The dialog's controls carry their numeric id as object name; a wrong id or widget type gives
// null.
template <typename T = QWidget>
T* Find(QWidget& w, int id) {
  return w.findChild<T*>(QString::number(id));
}

// Collects the selected values in list order, not in the order they were selected, so the tests
// can compare exact lists.
QStringList Selected(QWidget& w) {
  QStringList out;
  auto* list = Find<QTreeWidget>(w, 1525);
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->isSelected()) out << list->topLevelItem(i)->text(0);
  return out;
}

}  // namespace

class AddKeyFilterTest : public QObject {
  Q_OBJECT

  std::unique_ptr<shell::testing::DescFixture> fixture_;
  std::unique_ptr<shell::CCorpusDesc> desc_;
  std::unique_ptr<AddkeyServer> server_;

 private slots:
  // Qt Test calls this before each test function, so filters and log entries do not carry over
  // from one test to the next.
  void init() {
    desc_.reset();  // before the fixture it reads
    // "pos" sorts after "case": the list shows case first.
    fixture_ = std::make_unique<shell::testing::DescFixture>(CStringList{"CATT pos 0 ana", "CATT case 1 cas"});
    desc_ = fixture_->Make();
    server_ = std::make_unique<AddkeyServer>();
    server_->values["case"] = {{"NOM", 7}, {"ACC", 5}, {"DAT", 2}};
    server_->values["pos"] = {{"N", 10}, {"V", 4}};
  }

  void opensWithTheExcludedValuesSelected() {
    server_->excluded["case"] = {"NOM", "DAT"};
    // ACC has no status to give, and the dialog must still list it, unselected.
    server_->unknown = {"ACC"};
    CAddKeyFilter dialog(*server_, desc_.get());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Hozzáadott-kulcs szűrők "));
    auto* keys = Find<QListWidget>(dialog, 1524);
    QCOMPARE(keys->count(), 2);
    QCOMPARE(keys->item(0)->text(), QStringLiteral("case"));
    // The first row holds 1, the number in the CATT line of case, and not its row number 0,
    // because sorting has moved it ahead of pos.
    QCOMPARE(keys->item(0)->data(Qt::UserRole).toInt(), 1);
    auto* values = Find<QTreeWidget>(dialog, 1525);
    QCOMPARE(values->headerItem()->text(0), QStringLiteral("Érték"));
    QCOMPARE(values->headerItem()->text(1), QStringLiteral("Előfordulás"));
    QCOMPARE(values->topLevelItemCount(), 3);
    QCOMPARE(values->topLevelItem(1)->text(1), QStringLiteral("5"));
    QCOMPARE(Selected(dialog), (QStringList{"NOM", "DAT"}));
    // NOM with 7 and DAT with 2 make 9; the 5 of ACC are not counted.
    QCOMPARE(Find<QLabel>(dialog, 1526)->text(), QStringLiteral("9 előfordulást tartalmaz"));
    QCOMPARE(server_->log, (std::vector<std::string>{"OPEN case"}));
  }

  void selectAllAndApply() {
    CAddKeyFilter dialog(*server_, desc_.get());
    Find<QTreeWidget>(dialog, 1525)->selectAll();
    // All three values count: 7 + 5 + 2 = 14.
    QCOMPARE(Find<QLabel>(dialog, 1526)->text(), QStringLiteral("14 előfordulást tartalmaz"));
    QTest::mouseClick(Find<QPushButton>(dialog, 1552), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(server_->excluded["case"], (std::set<std::string>{"NOM", "ACC", "DAT"}));
    // The order matters: the clear comes first, or it would drop values already added, and the
    // apply comes last, after the additions in list order.
    QCOMPARE(server_->log, (std::vector<std::string>{"OPEN case", "CLEAR case", "ADD case NOM", "ADD case ACC",
                                                     "ADD case DAT", "APPLY"}));
  }

  void clearThenApplyRemovesTheFilter() {
    server_->excluded["case"] = {"ACC"};
    CAddKeyFilter dialog(*server_, desc_.get());
    QCOMPARE(Selected(dialog), QStringList{"ACC"});
    QTest::mouseClick(Find<QPushButton>(dialog, 1523), Qt::LeftButton);
    QVERIFY(Selected(dialog).isEmpty());
    QCOMPARE(Find<QLabel>(dialog, 1526)->text(), QStringLiteral("0 előfordulást tartalmaz"));
    QTest::mouseClick(Find<QPushButton>(dialog, 1552), Qt::LeftButton);
    QVERIFY(server_->excluded["case"].empty());
    QCOMPARE(server_->log.back(), std::string("APPLY"));
    // Entry 0 is the OPEN from the dialog's construction, so the first command after it must be
    // the clear.
    QCOMPARE(server_->log[1], std::string("CLEAR case"));
  }

  // The selection is read from the server's filter at each key change and is not kept per key in
  // the dialog.
  void switchingKeysRefillsAndDropsTheSelection() {
    server_->excluded["pos"] = {"V"};
    CAddKeyFilter dialog(*server_, desc_.get());
    auto* values = Find<QTreeWidget>(dialog, 1525);
    values->topLevelItem(0)->setSelected(true);  // NOM, not applied
    Find<QListWidget>(dialog, 1524)->setCurrentRow(1);
    QCOMPARE(values->topLevelItemCount(), 2);
    QCOMPARE(Selected(dialog), QStringList{"V"});
    // Only V is selected, so the label shows its 4 and nothing of the 7 of NOM.
    QCOMPARE(Find<QLabel>(dialog, 1526)->text(), QStringLiteral("4 előfordulást tartalmaz"));
    // Back on case, the server still excludes nothing there, so NOM must not come back selected.
    Find<QListWidget>(dialog, 1524)->setCurrentRow(0);
    QVERIFY2(Selected(dialog).isEmpty(), "the unapplied selection of case is gone");
    QTest::mouseClick(Find<QPushButton>(dialog, 2), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Each fill of the list opens its key once, also on the return to case; no CLEAR, ADD or APPLY
    // appears, so neither the key change nor Cancel touched a filter.
    QCOMPARE(server_->log, (std::vector<std::string>{"OPEN case", "OPEN pos", "OPEN case"}));
  }

  void noKeysNoValues() {
    shell::testing::DescFixture empty;
    auto desc = empty.Make();
    CAddKeyFilter dialog(*server_, desc.get());
    QCOMPARE(Find<QTreeWidget>(dialog, 1525)->topLevelItemCount(), 0);
    QCOMPARE(Find<QLabel>(dialog, 1526)->text(), QStringLiteral("0 előfordulást tartalmaz"));
    QTest::mouseClick(Find<QPushButton>(dialog, 1552), Qt::LeftButton);
    QVERIFY2(server_->log.empty(), "no key: nothing is sent");
    // Rejected is also the result a QDialog starts with, so this shows that the button did not
    // accept the dialog, not that it closed.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
  }
};

// Creates the QApplication that the widgets need before it runs the test slots.
QTEST_MAIN(AddKeyFilterTest)
#include "add_key_filter_test.moc"
