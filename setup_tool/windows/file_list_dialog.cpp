// setup_tool/windows/file_list_dialog.cpp
#include "setup_tool/windows/file_list_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "gui/prompts.h"

namespace kettrel {

namespace {

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

constexpr int kMask = 1000, kSubdirectories = 1001, kList = 1002, kCount = 1004, kRoot = 1005, kGenerate = 1009,
              kAdd = 1018, kDelete = 1019, kSelect = 1020, kUp = 6, kDown = 7, kSort = 1499, kSourceMode = 1194;
constexpr int kEnabledRole = Qt::UserRole;

// Draws an entry as the list box's owner draw did: the button-face colour
// behind a selected entry, the window colour behind the others, the name
// in black, or in red for a disabled text.
class EntryDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    painter->fillRect(option.rect, option.palette.color(selected ? QPalette::Button : QPalette::Base));
    const bool enabled = index.data(kEnabledRole).toBool();
    painter->setPen(enabled ? QColor(0, 0, 0) : QColor(255, 0, 0));
    painter->setFont(option.font);
    painter->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
  }
};

}  // namespace

CFileList::CFileList(const corpus_model::FileListDialogValues& values, corpus_model::HostServices& host,
                     QWidget* parent)
    : CKTDialog(kId, parent), given_(values), host_(host), model_(values, host) {
  auto* root = new QLabel(this);
  root->setObjectName(QString::number(kRoot));
  root->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* mask = new QComboBox(this);
  mask->setObjectName(QString::number(kMask));
  mask->setEditable(true);
  for (const std::u16string& m : FileListModel::Masks()) mask->addItem(Q(m));
  mask->setCurrentText(Q(FileListModel::InitialMask(values.presetExtension)));
  auto* subdirectories = new QCheckBox(Label(kSubdirectories), this);
  subdirectories->setObjectName(QString::number(kSubdirectories));
  subdirectories->setChecked(true);
  auto* sourceMode = new QCheckBox(Label(kSourceMode), this);
  sourceMode->setObjectName(QString::number(kSourceMode));
  sourceMode->setChecked(model_.SourceMode());

  auto* list = new QListWidget(this);
  list->setObjectName(QString::number(kList));
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setItemDelegate(new EntryDelegate(list));
  list->setUniformItemSizes(true);
  auto* count = new QLabel(this);
  count->setObjectName(QString::number(kCount));

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(Label(kRoot), this), 0, 0);
  grid->addWidget(root, 0, 1, 1, 2);
  auto* maskLabel = new QLabel(Label(kMask), this);
  maskLabel->setBuddy(mask);
  grid->addWidget(maskLabel, 1, 0);
  grid->addWidget(mask, 1, 1);
  grid->addWidget(subdirectories, 2, 1);
  grid->addWidget(sourceMode, 3, 1);
  grid->setColumnStretch(1, 1);

  auto* buttons = new QVBoxLayout;
  auto addButton = [&](int id, void (CFileList::*action)()) {
    auto* b = new QPushButton(Label(id), this);
    b->setObjectName(QString::number(id));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, action);
    buttons->addWidget(b);
  };
  addButton(kGenerate, &CFileList::OnGenerate);
  addButton(kAdd, &CFileList::OnAdd);
  addButton(kSelect, &CFileList::OnSelect);
  addButton(kDelete, &CFileList::OnDelete);
  addButton(kUp, &CFileList::OnUp);
  addButton(kDown, &CFileList::OnDown);
  addButton(kSort, &CFileList::OnSort);
  buttons->addStretch(1);

  auto* middle = new QHBoxLayout;
  middle->addWidget(list, 1);
  middle->addLayout(buttons);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(middle, 1);
  layout->addWidget(count);
  layout->addWidget(MakeButtons());
  connect(sourceMode, &QCheckBox::clicked, this, &CFileList::OnSourceMode);
  Refill();
  resize(620, 460);
}

corpus_model::FileListDialogValues CFileList::Values() const {
  corpus_model::FileListDialogValues v = given_;
  v.sourceMode = model_.SourceMode();
  v.entries = model_.Result();
  return v;
}

std::vector<int> CFileList::SelectedRows() const {
  const QListWidget* list = Control<QListWidget>(kList);
  std::vector<int> rows;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) rows.push_back(i);
  return rows;
}

void CFileList::Refill(const std::vector<int>& selected) {
  auto* list = Control<QListWidget>(kList);
  list->clear();
  for (const FileListModel::Entry& e : model_.Entries()) {
    auto* item = new QListWidgetItem(Q(e.name), list);
    item->setData(kEnabledRole, e.enabled);
  }
  for (int r : selected)
    if (QListWidgetItem* item = list->item(r)) item->setSelected(true);
  Control<QLabel>(kCount)->setText(Q(model_.CountText()));
  Control<QLabel>(kRoot)->setText(Q(model_.Root()));
}

void CFileList::OnGenerate() {
  model_.Generate(Control<QComboBox>(kMask)->currentText().toStdU16String(),
                  Control<QCheckBox>(kSubdirectories)->isChecked());
  Refill();
}

void CFileList::OnAdd() {
  const QString chosen =
      gui::Prompts::Current().OpenFile(this, QStringLiteral("Open"), Q(model_.Root()), QString(), QString(), QString());
  if (chosen.isEmpty()) return;
  const std::vector<int> selected = SelectedRows();
  switch (model_.Add(chosen.toStdU16String())) {
    case FileListModel::AddResult::kAdded:
      Refill(selected);
      break;
    case FileListModel::AddResult::kNotUnderRoot:
      host_.showErrorPrompt(corpus_model::ErrorPrompt::kNotUnderTextRoot);
      break;
    case FileListModel::AddResult::kAlreadyListed:
      host_.showErrorPrompt(corpus_model::ErrorPrompt::kAlreadyInFileList);
      break;
  }
}

void CFileList::OnDelete() {
  model_.Delete(SelectedRows());
  Refill();
}

void CFileList::OnSelect() {
  model_.Select(SelectedRows());
  Refill();
}

void CFileList::OnUp() { Refill(model_.Up(SelectedRows())); }

void CFileList::OnDown() { Refill(model_.Down(SelectedRows())); }

void CFileList::OnSort() {
  model_.Sort();
  Refill();
}

void CFileList::OnSourceMode() {
  model_.SetSourceMode(Control<QCheckBox>(kSourceMode)->isChecked());
  Refill();
}

}  // namespace kettrel
