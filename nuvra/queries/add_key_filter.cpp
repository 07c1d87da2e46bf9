// nuvra/queries/add_key_filter.cpp
#include "nuvra/queries/add_key_filter.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "gui/dialog_parts.h"
#include "nuvra/connections/server.h"
#include "nuvra/res/string_table.h"
#include "nuvra/shell/corpus_desc.h"

namespace queries {

namespace {

// Edits the exclusion filter of one key at a time, with the selection in the value list as the
// working state. Selecting a key loads its values from the server and selects those now excluded,
// so changes not yet applied for the key before it are dropped. The status sum and the new filter
// are both read back from that selection. The server's filter is changed in OnApply alone, for the
// key selected at that moment.
QString Res(unsigned id) { return QString::fromUtf8(nuvra_res::LoadResString(id)); }

}  // namespace

CAddKeyFilter::CAddKeyFilter(CServer& server, const shell::CCorpusDesc* desc, QWidget* parent)
    : CHDialog(248, parent), server_(server) {
  setWindowTitle(QStringLiteral("Hozzáadott-kulcs szűrők "));
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Kulcs:"), this), 0, 0);
  keys_ = gui::Named(new QListWidget(this), 1524);
  keys_->setSortingEnabled(true);
  layout->addWidget(keys_, 1, 0, 2, 1);
  layout->addWidget(new QLabel(QStringLiteral("Értékek:"), this), 0, 1);
  layout->addWidget(new QLabel(QStringLiteral("Válassza ki a kizárandó értékeket"), this), 1, 1);
  values_ = gui::Named(new QTreeWidget(this), 1525);
  values_->setRootIsDecorated(false);
  values_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  values_->setHeaderLabels({Res(nuvra_res::kIdsColumnValue), Res(nuvra_res::kIdsColumnOccurrences)});
  values_->header()->setSectionsClickable(false);
  values_->setColumnWidth(0, 100);
  values_->setColumnWidth(1, 100);
  values_->setMinimumHeight(160);
  layout->addWidget(values_, 2, 1);
  status_ = gui::Named(new QLabel(this), 1526);
  layout->addWidget(status_, 3, 0, 1, 2);

  auto* buttons = new QDialogButtonBox(this);
  auto* clear = gui::Named(buttons->addButton(QStringLiteral("Törlés"), QDialogButtonBox::ActionRole), 1523);
  auto* apply = gui::Named(buttons->addButton(QStringLiteral("Alkalmaz"), QDialogButtonBox::ActionRole), 1552);
  auto* cancel = gui::Named(buttons->addButton(QStringLiteral("Mégse"), QDialogButtonBox::RejectRole), 2);
  layout->addWidget(buttons, 4, 0, 1, 2);
  connect(clear, &QPushButton::clicked, this, &CAddKeyFilter::OnClear);
  connect(apply, &QPushButton::clicked, this, &CAddKeyFilter::OnApply);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  if (desc != nullptr) {
    for (const auto& key : desc->m_catts) {
      auto* item = new QListWidgetItem(QString::fromStdString(key->name), keys_);
      item->setData(Qt::UserRole, key->number);
    }
  }
  // Connected only after the key list is filled, so filling it causes no server calls. Setting the
  // first row below then triggers the first load through OnKeyChange; with no keys the status text
  // has to be written directly.
  connect(values_, &QTreeWidget::itemSelectionChanged, this, &CAddKeyFilter::UpdateStatus);
  connect(keys_, &QListWidget::itemSelectionChanged, this, &CAddKeyFilter::OnKeyChange);
  if (keys_->count() > 0) keys_->setCurrentRow(0);
  else UpdateStatus();
}

std::string CAddKeyFilter::SelectedKey() const {
  const QList<QListWidgetItem*> selected = keys_->selectedItems();
  return selected.isEmpty() ? std::string() : selected.front()->text().toStdString();
}

void CAddKeyFilter::OnKeyChange() {
  const std::string key = SelectedKey();
  if (key.empty()) return;
  // Without the blocker every setSelected below would run UpdateStatus and sum the whole list
  // again. The status is therefore updated once by hand at the end.
  const QSignalBlocker block(values_);
  values_->clear();
  // Opens the key's value list, whose entries are then fetched by index, so this call has to come
  // before the loop. A count of 0 leaves the list empty.
  const int n = server_.OpenAddkeyValues(key);
  for (int i = 0; i < n; ++i) {
    std::string value;
    int count = 0;
    server_.GetAddkeyValue(i, &value, &count);
    auto* item = new QTreeWidgetItem(values_, {QString::fromStdString(value), QString::number(count)});
    int included = 1, second = 0;
    // A value whose status the server cannot give stays unselected.
    if (server_.GetAddkeyStatus(key, value, &included, &second)) item->setSelected(included == 0);
  }
  UpdateStatus();
}

// Changes the selection only; the server keeps its filter until OnApply. The status text follows
// through the selection signal.
void CAddKeyFilter::OnClear() { values_->clearSelection(); }

void CAddKeyFilter::OnApply() {
  const std::string key = SelectedKey();
  if (key.empty()) return;
  // Clearing first drops values that were excluded before and are no longer selected. With nothing
  // selected, no value is added back for this key.
  server_.ClearAddkeyFilter(key);
  for (int i = 0; i < values_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = values_->topLevelItem(i);
    if (item->isSelected()) server_.AddAddkeyFilter(key, item->text(0).toStdString());
  }
  server_.ApplyAddkeyFilter();
  accept();
}

int CAddKeyFilter::SelectedOccurrences() const {
  int sum = 0;
  for (int i = 0; i < values_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = values_->topLevelItem(i);
    // The count is read back from the column's text. It has to stay a plain number there, since
    // toInt gives 0 for text that it cannot read, such as one with a unit added.
    if (item->isSelected()) sum += item->text(1).toInt();
  }
  return sum;
}

void CAddKeyFilter::UpdateStatus() {
  // The resource text has to contain %d, or the sum is not shown.
  status_->setText(Res(nuvra_res::kIdsSelectedOccurrences).replace(QStringLiteral("%d"), QString::number(SelectedOccurrences())));
}

}  // namespace queries
