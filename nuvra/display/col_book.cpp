// nuvra/display/col_book.cpp
#include "nuvra/display/col_book.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include "nuvra/display/run_font.h"
#include "nuvra/shell/corpus_desc.h"

namespace display {

namespace {

// Lets the user recolour the attribute values of a corpus through three linked lists. Choosing an
// element fills the attributes, choosing an attribute fills the values, and the colour button
// changes the values selected. The value items point straight at the records in the corpus
// description, so a picked colour is written there at once and does not wait for OK.
constexpr int kRecordRole = Qt::UserRole;
// The same number as kRecordRole, which works because the two never meet on one item: value items
// carry a record pointer, attribute items an index.
constexpr int kBookRole = Qt::UserRole;

// The pointer leads into the description's own items, so those must stay where they are for as
// long as the list shows them.
shell::itemdesc* Record(const QListWidgetItem* item) {
  return static_cast<shell::itemdesc*>(item->data(kRecordRole).value<void*>());
}

// A value drawn in its own colour, on the highlight when chosen.
class ValueDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Draws the whole row itself, because the text colour comes from the record and not from the
  // palette. An item without a record is drawn with colour 0.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool chosen = option.state & QStyle::State_Selected;
    painter->save();
    painter->fillRect(option.rect, option.palette.brush(chosen ? QPalette::Highlight : QPalette::Base));
    const auto* record = static_cast<const shell::itemdesc*>(index.data(kRecordRole).value<void*>());
    painter->setPen(ColourFromRef(record != nullptr ? static_cast<unsigned>(record->colour) : 0));
    painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, index.data().toString());
    painter->restore();
  }
};

QListWidget* List(QWidget* parent, int id) {
  auto* list = new QListWidget(parent);
  list->setObjectName(QString::number(id));
  return list;
}

// The list box's exact search: letter case ignored.
bool Holds(const QListWidget* list, const QString& text) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text().compare(text, Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

// The lists sort themselves, so a row number says nothing about an entry's place in the
// description. Elements are filled in before the signals are connected, so building the dialog
// does not set off the other fills.
CColBook::CColBook(shell::CCorpusDesc& desc, ChooseColour choose, QWidget* parent)
    : CHDialog(229, parent),
      desc_(desc),
      choose_(std::move(choose)),
      elements_(List(this, 1499)),
      attributes_(List(this, 1500)),
      values_(List(this, 1501)) {
  setWindowTitle(QStringLiteral("Színtár"));
  elements_->setSortingEnabled(true);
  attributes_->setSortingEnabled(true);
  values_->setSortingEnabled(true);
  values_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  values_->setItemDelegate(new ValueDelegate(values_));

  auto* colour = new QPushButton(QStringLiteral("Szín"), this);
  colour->setObjectName(QStringLiteral("1220"));
  // Buttons in a dialog are auto-default unless told otherwise, and Enter could then open the
  // colour choice.
  colour->setAutoDefault(false);
  auto* box = new QDialogButtonBox(this);
  QPushButton* ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("1"));
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* grid = new QGridLayout(this);
  grid->addWidget(elements_, 0, 0);
  grid->addWidget(attributes_, 0, 1);
  grid->addWidget(values_, 0, 2);
  grid->addWidget(colour, 1, 2, Qt::AlignLeft);
  grid->addWidget(box, 2, 0, 1, 3);
  resize(560, 320);

  const int n = desc_.GetColouredAttCount();
  for (int i = 0; i < n; ++i) {
    std::string element;
    if (!desc_.GetColouredAtt(i, &element, nullptr, nullptr)) continue;
    const QString name = QString::fromStdString(element);
    if (!Holds(elements_, name)) elements_->addItem(name);
  }
  connect(elements_, &QListWidget::currentItemChanged, this, [this] { FillAttributes(); });
  connect(attributes_, &QListWidget::currentItemChanged, this, [this] { FillValues(); });
  connect(colour, &QPushButton::clicked, this, &CColBook::OnColour);
}

// Empties the values as well, since they belong to the attribute chosen before. With no element
// chosen both lists stay empty.
void CColBook::FillAttributes() {
  attributes_->clear();
  values_->clear();
  const QListWidgetItem* chosen = elements_->currentItem();
  if (chosen == nullptr) return;
  const std::string element = chosen->text().toStdString();
  const int n = desc_.GetColouredAttCount();
  for (int i = 0; i < n; ++i) {
    std::string e, attribute;
    if (!desc_.GetColouredAtt(i, &e, &attribute, nullptr) || e != element) continue;
    const QString name = QString::fromStdString(attribute);
    if (Holds(attributes_, name)) continue;
    auto* item = new QListWidgetItem(name);
    // Keeps the entry's index in the description, which FillValues needs to find its menu. Of
    // entries with the same name the first one's index is kept.
    item->setData(kBookRole, i);
    attributes_->addItem(item);
  }
}

void CColBook::FillValues() {
  values_->clear();
  const QListWidgetItem* chosen = attributes_->currentItem();
  if (chosen == nullptr) return;
  shell::param_menu* menu = nullptr;
  if (!desc_.GetColouredAtt(chosen->data(kBookRole).toInt(), nullptr, nullptr, &menu) || menu == nullptr) return;
  // Taken by reference because the address is stored in the item; a copy would leave it pointing
  // at a loop variable, and colours would not reach the description.
  for (shell::itemdesc& record : menu->items) {
    auto* item = new QListWidgetItem(QString::fromStdString(record.value));
    item->setData(kRecordRole, QVariant::fromValue(static_cast<void*>(&record)));
    values_->addItem(item);
  }
}

// One colour goes to all selected values. The choice opens on the colour of the topmost: with rows
// 5, 2 and 9 selected, that of row 2. The sort is needed because selectedItems promises no order.
void CColBook::OnColour() {
  QList<QListWidgetItem*> chosen = values_->selectedItems();
  if (chosen.isEmpty() || !choose_) return;
  // The list is sorted: the first chosen value is the highest in it.
  std::sort(chosen.begin(), chosen.end(),
            [this](QListWidgetItem* a, QListWidgetItem* b) { return values_->row(a) < values_->row(b); });
  const long picked = choose_(static_cast<unsigned>(Record(chosen.front())->colour), this);
  // A negative answer means that no colour was picked, and the records stay as they are.
  if (picked < 0) return;
  for (QListWidgetItem* item : chosen) Record(item)->colour = static_cast<int>(picked);
  // The records changed behind the list's back, so no item reports a change and the repaint has to
  // be asked for.
  values_->viewport()->update();
}

}  // namespace display
