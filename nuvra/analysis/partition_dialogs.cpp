// nuvra/analysis/partition_dialogs.cpp
#include "nuvra/analysis/partition_dialogs.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "gui/dialog_parts.h"
#include "gui/prompts.h"
#include "nuvra/analysis/text_list_model.h"
#include "nuvra/shell/corpus_session.h"
#include "nuvra/shell/partition_file.h"

namespace analysis {

using gui::Named;
using gui::OkButtons;

// Pairs of label and pattern separated by bars, closed by two bars. Both OnBrowse methods use it
// together with the default suffix sc.
const char kPartitionFilter[] = "Subcorpora (*.sc)|*.sc||";

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Finds the button by its object name "1". findChild returns null when no child has that name, and
// the CNewPart constructor uses the result without a test.
QPushButton* OkOf(QDialogButtonBox* box) { return box->findChild<QPushButton*>(QStringLiteral("1")); }

// The name, description and path rows of a partition with the path's
// browse button, by their ids in that order.
QFormLayout* NameRows(QWidget* dialog, const std::array<int, 4>& ids, QLineEdit*& name, QLineEdit*& desc,
                      QLineEdit*& path, QPushButton*& browse) {
  // The layout is returned without a parent, and the caller's addLayout takes it over. The widgets
  // already belong to the dialog.
  auto* form = new QFormLayout;
  name = Named(new QLineEdit(dialog), ids[0]);
  desc = Named(new QLineEdit(dialog), ids[1]);
  path = Named(new QLineEdit(dialog), ids[2]);
  browse = Named(new QPushButton(QStringLiteral("Tallózás"), dialog), ids[3]);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(path, 1);
  pathRow->addWidget(browse);
  form->addRow(QStringLiteral("Név"), name);
  form->addRow(QStringLiteral("Leírás"), desc);
  form->addRow(QStringLiteral("Útvonal"), pathRow);
  return form;
}

// The "Colour" cell shows its colour whether or not its row is selected.
class ColourCell : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // CPartProp::Paint sets the background that is read here; a cell without one is drawn in the
    // ordinary way.
    const QVariant colour = index.data(Qt::BackgroundRole);
    if (!colour.isValid()) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    painter->save();
    // The highlight goes down first and the swatch over it, two pixels smaller on each side, so
    // that a selected row shows as a frame around the colour.
    if (option.state & QStyle::State_Selected) painter->fillRect(option.rect, option.palette.highlight());
    const QRect swatch = option.rect.adjusted(2, 2, -2, -2);
    painter->fillRect(swatch, colour.value<QBrush>());
    painter->setPen(option.palette.color(QPalette::Mid));
    // A one pixel pen draws the right and bottom edges just outside the given rectangle, so it is
    // made one pixel smaller to keep the frame on the swatch.
    painter->drawRect(swatch.adjusted(0, 0, -1, -1));
    painter->restore();
  }
};

}  // namespace

// Red is in the lowest byte: 0x0000FF gives pure red and 0xFF0000 pure blue. Bits above the lower
// 24 are ignored.
QColor ToQColor(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
// The inverse of ToQColor; alpha is dropped. Red 1, green 2, blue 3 gives 0x030201.
int FromQColor(const QColor& c) { return c.red() | c.green() << 8 | c.blue() << 16; }

// --- CNewPart (205)

CNewPart::CNewPart(QStringList columns, QStringList queries, QString userDir, QWidget* parent)
    : CHDialog(205, parent), userDir_(std::move(userDir)) {
  setWindowTitle(QStringLiteral("Új felosztás"));
  auto* layout = new QVBoxLayout(this);
  QPushButton* browse = nullptr;
  layout->addLayout(NameRows(this, {1202, 1539, 1224, 1540}, name_, desc_, path_, browse));

  mode_ = new QButtonGroup(this);
  const char* modes[] = {"Üres felosztás készítése ezekkel az osztályokkal",
                         "Felosztás létrehozása egy oszlopban található értékek alapján",
                         "Felosztás létrehozása egy lekérdezés találatai alapján"};
  auto* grid = new QGridLayout;
  for (int i = 0; i < 3; ++i) {
    auto* radio = Named(new QRadioButton(QString::fromUtf8(modes[i]), this), 1321 + i);
    // The button's id in the group is the mode itself, 0 to 2, which accept reads back with
    // checkedId.
    mode_->addButton(radio, i);
    // The choices take the even rows 0, 2 and 4, leaving rows 1, 3 and 5 for the fields that
    // belong to each.
    grid->addWidget(radio, i * 2, 0, 1, 3);
  }
  mode_->button(0)->setChecked(true);
  classes_ = Named(new QComboBox(this), 1329);
  classes_->setEditable(true);
  // Enter in the field must not add an entry by itself: new classes go through OnAddClass, which
  // rejects duplicates.
  classes_->setInsertPolicy(QComboBox::NoInsert);
  add_ = Named(new QPushButton(QStringLiteral("Hozzáad"), this), 1098);
  remove_ = Named(new QPushButton(QStringLiteral("Töröl"), this), 1183);
  grid->addWidget(classes_, 1, 0);
  grid->addWidget(add_, 1, 1);
  grid->addWidget(remove_, 1, 2);
  columns_ = Named(new QListWidget(this), 1326);
  columns_->addItems(columns);
  columns_->setMaximumHeight(90);
  auto* columnBox = new QVBoxLayout;
  auto* columnLabel = new QLabel(QStringLiteral("&Oszlopok"), this);
  columnLabel->setBuddy(columns_);
  columnBox->addWidget(columnLabel);
  columnBox->addWidget(columns_);
  grid->addLayout(columnBox, 3, 0, 1, 3);
  queries_ = Named(new QListWidget(this), 1041);
  queries_->addItems(queries);
  queries_->setMaximumHeight(90);
  yes_ = Named(new QLineEdit(this), 1557);
  no_ = Named(new QLineEdit(this), 1556);
  auto* queryRow = new QGridLayout;
  auto* queryLabel = new QLabel(QStringLiteral("L&ekérdezések"), this);
  queryLabel->setBuddy(queries_);
  queryRow->addWidget(queryLabel, 0, 0);
  queryRow->addWidget(queries_, 1, 0, 4, 1);
  queryRow->addWidget(new QLabel(QStringLiteral("Van"), this), 1, 1);
  queryRow->addWidget(yes_, 2, 1);
  queryRow->addWidget(new QLabel(QStringLiteral("Nincs"), this), 3, 1);
  queryRow->addWidget(no_, 4, 1);
  grid->addLayout(queryRow, 5, 0, 1, 3);
  layout->addLayout(grid);
  QDialogButtonBox* buttons = OkButtons(this, true);
  ok_ = OkOf(buttons);
  layout->addWidget(buttons);
  add_->setEnabled(false);
  remove_->setEnabled(false);
  ok_->setEnabled(false);
  // Passes the members to their own setter so that the two fields show the initial labels.
  SetLabels(m_strYes, m_strNo);

  // Also runs when the text is changed by setEditText, so clearing the field disables the add
  // button. Removal needs an entry with exactly this spelling, case included, and touching the
  // class list selects mode 0.
  connect(classes_, &QComboBox::editTextChanged, this, [this](const QString& text) {
    add_->setEnabled(!text.isEmpty());
    remove_->setEnabled(classes_->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0);
    SetMode(0);
  });
  // Needed besides editTextChanged, which stays silent when the user picks the entry whose text is
  // already shown.
  connect(classes_, &QComboBox::activated, this, [this](int index) {
    remove_->setEnabled(index >= 0);
    SetMode(0);
  });
  connect(add_, &QPushButton::clicked, this, &CNewPart::OnAddClass);
  connect(remove_, &QPushButton::clicked, this, [this] {
    // Looked up again by text, with the same exact match that enabled the button, so that the
    // entry removed is the one whose name is in the field.
    const int i = classes_->findText(classes_->currentText(), Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (i >= 0) classes_->removeItem(i);
    classes_->setEditText(QString());
    remove_->setEnabled(false);
  });
  // Only a new selection changes the mode; losing one does not. Both lists may keep a selection at
  // the same time, and the mode then decides which one counts.
  connect(columns_, &QListWidget::itemSelectionChanged, this, [this] {
    if (!columns_->selectedItems().isEmpty()) SetMode(1);
  });
  connect(queries_, &QListWidget::itemSelectionChanged, this, [this] {
    if (!queries_->selectedItems().isEmpty()) SetMode(2);
  });
  // textEdited reports typing only, not setText. Code that fills these fields itself therefore has
  // to call UpdateOk, as OnNameLeft and OnBrowse do.
  connect(name_, &QLineEdit::textEdited, this, [this] { UpdateOk(true); });
  connect(desc_, &QLineEdit::textEdited, this, [this] { UpdateOk(true); });
  connect(path_, &QLineEdit::textEdited, this, [this] { UpdateOk(false); });
  connect(name_, &QLineEdit::editingFinished, this, &CNewPart::OnNameLeft);
  connect(browse, &QPushButton::clicked, this, &CNewPart::OnBrowse);
}

void CNewPart::SetLabels(const QString& yes, const QString& no) {
  m_strYes = yes;
  m_strNo = no;
  yes_->setText(yes);
  no_->setText(no);
}

// Keeps the member and the checked button in step. Setting the button from code does not bring
// back any of the handlers connected in the constructor.
void CNewPart::SetMode(int mode) {
  m_nMode = mode;
  mode_->button(mode)->setChecked(true);
}

// Name and path are needed in any case, the description only on request: with the first two filled
// and the last empty, UpdateOk(true) disables OK and UpdateOk(false) enables it.
void CNewPart::UpdateOk(bool needDescription) {
  ok_->setEnabled(!name_->text().isEmpty() && !path_->text().isEmpty() &&
                  (!needDescription || !desc_->text().isEmpty()));
}

// Fills only what is still empty. With the user directory /u, the name press gives the path
// /u/press.sc and the description press; changing the name later leaves both as they are.
void CNewPart::OnNameLeft() {
  const QString name = name_->text();
  if (path_->text().isEmpty() && !name.isEmpty()) path_->setText(QDir(userDir_).filePath(name + QStringLiteral(".sc")));
  if (desc_->text().isEmpty()) desc_->setText(name);
  UpdateOk(false);
}

void CNewPart::OnBrowse() {
  // Proposes the path already entered, or the bare name when there is none.
  const QString initial = path_->text().isEmpty() ? name_->text() : path_->text();
  const QString chosen = gui::Prompts::Current().SaveFile(this, QString(), userDir_, initial,
                                                          QString::fromUtf8(kPartitionFilter), QStringLiteral("sc"));
  if (chosen.isEmpty()) return;
  path_->setText(chosen);
  UpdateOk(true);
}

// An empty or duplicate name is dropped without a message. In each case the field is cleared and
// keeps the focus, ready for the next class.
void CNewPart::OnAddClass() {
  const QString text = classes_->currentText();
  // Class names differing only in case would be one class to a reader.
  if (!text.isEmpty() && classes_->findText(text, Qt::MatchFixedString) < 0) classes_->addItem(text);
  classes_->setEditText(QString());
  classes_->setFocus();
}

// Each plain return leaves the dialog open, and the base class is called only after all checks.
// The mode, column and query members are set before the checks, so they change even when the
// dialog stays open.
void CNewPart::accept() {
  m_nMode = mode_->checkedId();
  m_nColumn = columns_->currentRow();
  // A list can have a current row with nothing selected, so the row counts only together with a
  // selection; -1 means none.
  if (columns_->selectedItems().isEmpty()) m_nColumn = -1;
  m_nQuery = queries_->selectedItems().isEmpty() ? -1 : queries_->currentRow();
  if (m_nMode == 1 && m_nColumn < 0) return;
  if (m_nMode == 2 && m_nQuery < 0) return;
  // A query beyond the end of m_queryDone counts as done, so an empty vector turns this check off.
  if (m_nMode == 2 && static_cast<std::size_t>(m_nQuery) < m_queryDone.size() &&
      !m_queryDone[static_cast<std::size_t>(m_nQuery)]) {
    gui::Prompts::Current().Message(this, QString(), QueryNotDoneMessage(queries_->item(m_nQuery)->text()),
                                    gui::Prompts::Buttons::kOk, gui::Prompts::Icon::kWarning, 0);
    return;
  }
  // A partition made from the typed classes needs at least one; the other two modes do not look at
  // this list.
  if (m_nMode == 0 && classes_->count() == 0) return;
  // "all" names the default partition: a new one of that name would be
  // hidden behind it.
  if (name_->text() == QStringLiteral("all")) {
    gui::Prompts::Current().Message(this, QString(), QStringLiteral("\"all\" is the name of the default partition"),
                                    gui::Prompts::Buttons::kOk, gui::Prompts::Icon::kWarning, 0);
    return;
  }
  m_strName = name_->text();
  m_strDesc = desc_->text();
  m_strPath = path_->text();
  m_strXmlPath = Q(shell::PartitionXmlPath(m_strPath.toStdString()));
  // A partition made over an existing file replaces it: ask first.
  if (QFileInfo::exists(m_strPath) &&
      gui::Prompts::Current().Message(this, QString(), QStringLiteral("%1 already exists. Replace it?").arg(m_strPath),
                                      gui::Prompts::Buttons::kYesNo, gui::Prompts::Icon::kQuestion,
                                      0) != gui::Prompts::Answer::kYes)
    return;
  m_strYes = yes_->text();
  m_strNo = no_->text();
  // Cleared first so that a second use of the same dialog does not add to the old list. The
  // classes are collected in every mode.
  m_classes.clear();
  for (int i = 0; i < classes_->count(); ++i) m_classes << classes_->itemText(i);
  CHDialog::accept();
}

// --- CPartProp (206)

CPartProp::CPartProp(shell::_scd& partition, shell::CorpusSession* session, QWidget* parent)
    : CHDialog(206, parent), partition_(partition), session_(session) {
  setWindowTitle(QStringLiteral("Felosztás tulajdonságai"));
  // Held in a member so that the colour prompt can be replaced. It returns false and leaves c
  // alone when the user cancels, which getColor reports as an invalid colour.
  chooseColour = [this](QColor& c) {
    const QColor chosen = QColorDialog::getColor(c, this);
    if (!chosen.isValid()) return false;
    c = chosen;
    return true;
  };
  auto* layout = new QVBoxLayout(this);
  QPushButton* browse = nullptr;
  layout->addLayout(NameRows(this, {1533, 1534, 1535, 1536}, name_, desc_, path_, browse));
  name_->setText(Q(partition.name));
  desc_->setText(Q(partition.description));
  path_->setText(Q(partition.filePath));

  list_ = Named(new QTreeWidget(this), 1338);
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({QStringLiteral("Class"), QStringLiteral("Colour")});
  list_->setColumnWidth(0, 100);
  list_->setColumnWidth(1, 100);
  // A view does not take ownership of its delegate, so the list is also made its parent.
  list_->setItemDelegateForColumn(1, new ColourCell(list_));
  list_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  for (const shell::_part& c : partition.parts) {
    auto* item = new QTreeWidgetItem(list_, {Q(c.name), QString()});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // colours_ runs parallel to the rows of the list. The colour has to be added before Paint is
    // called, which looks it up by the item's row.
    colours_.push_back(c.colour);
    Paint(item);
  }
  layout->addWidget(list_, 1);
  auto* row = new QHBoxLayout;
  newClass_ = Named(new QLineEdit(this), 1537);
  auto* add = Named(new QPushButton(QStringLiteral("Hozzáad"), this), 1538);
  auto* colour = Named(new QPushButton(QStringLiteral("Szín"), this), 1317);
  row->addWidget(newClass_, 1);
  row->addWidget(add);
  row->addWidget(colour);
  layout->addLayout(row);
  layout->addWidget(OkButtons(this, true));

  connect(add, &QPushButton::clicked, this, &CPartProp::OnAdd);
  connect(colour, &QPushButton::clicked, this, [this] {
    // The current item can be unselected, and the button then does nothing.
    if (QTreeWidgetItem* item = list_->currentItem(); item != nullptr && item->isSelected())
      EditColour(list_->indexOfTopLevelItem(item));
  });
  connect(list_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
    if (column == 1) EditColour(list_->indexOfTopLevelItem(item));
  });
  connect(browse, &QPushButton::clicked, this, &CPartProp::OnBrowse);
}

// The item must already be in the list and have its entry in colours_, as its row is used as the
// index there.
void CPartProp::Paint(QTreeWidgetItem* item) {
  const int row = list_->indexOfTopLevelItem(item);
  item->setBackground(1, ToQColor(colours_[static_cast<std::size_t>(row)]));
}

// A row of -1, which indexOfTopLevelItem gives for an unknown item, is ignored. The stored colour
// changes only when the prompt confirms one, and the cell is repainted after that.
void CPartProp::EditColour(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= colours_.size()) return;
  QColor c = ToQColor(colours_[static_cast<std::size_t>(row)]);
  if (!chooseColour || !chooseColour(c)) return;
  colours_[static_cast<std::size_t>(row)] = FromQColor(c);
  Paint(list_->topLevelItem(row));
}

// The whole name is compared without regard to case, so Noun is refused when noun is there; the
// text then stays in the field for editing. A new class starts out white.
void CPartProp::OnAdd() {
  const QString name = newClass_->text();
  if (name.isEmpty() || !list_->findItems(name, Qt::MatchFixedString, 0).isEmpty()) return;
  auto* item = new QTreeWidgetItem(list_, {name, QString()});
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  colours_.push_back(0xFFFFFF);
  Paint(item);
  newClass_->clear();
}

void CPartProp::OnBrowse() {
  // As in CNewPart, the path entered is proposed first and the name otherwise, but no starting
  // directory is given.
  const QString initial = path_->text().isEmpty() ? name_->text() : path_->text();
  const QString chosen = gui::Prompts::Current().SaveFile(this, QString(), QString(), initial,
                                                          QString::fromUtf8(kPartitionFilter), QStringLiteral("sc"));
  if (!chosen.isEmpty()) path_->setText(chosen);
}

// The caller's partition is changed only here, so cancelling leaves it as it was.
void CPartProp::accept() {
  const int rows = list_->topLevelItemCount();
  for (int i = 0; i < rows; ++i) {
    const std::string name = list_->topLevelItem(i)->text(0).toStdString();
    const int colour = colours_[static_cast<std::size_t>(i)];
    // Rows are only ever appended in this dialog, so row i is part i as long as there is one. With
    // two parts and four rows, rows 0 and 1 update the existing parts, touching only name and
    // colour, and rows 2 and 3 are added as new ones.
    if (static_cast<std::size_t>(i) < partition_.parts.size()) {
      partition_.parts[static_cast<std::size_t>(i)].name = name;
      partition_.parts[static_cast<std::size_t>(i)].colour = colour;
    } else {
      partition_.parts.push_back({name, 0, 0, colour});
    }
  }
  // Name, description and file apply too; a partition of a new name is
  // told to the server under it. The default partition keeps its name.
  const std::string name = name_->text().toStdString();
  // An empty name counts as no change, so the old one is kept.
  const bool renamed = !name.empty() && name != partition_.name && partition_.name != "all";
  // The session may have the name in use already, so it is asked for a free one. Without a session
  // the name is taken as typed.
  if (renamed && session_ != nullptr) partition_.name = session_->UniquePartitionName(name);
  else if (renamed) partition_.name = name;
  partition_.description = desc_->text().toStdString();
  if (partition_.name != "all") partition_.filePath = path_->text().toStdString();
  if (session_ != nullptr) {
    // A renamed partition is registered under its new name before it is made the active one.
    if (renamed) session_->RegisterPartition(partition_);
    session_->SetActivePartition(partition_);
  }
  CHDialog::accept();
}

// --- CSC1 (163)

CSC1::CSC1(const std::vector<const shell::_scd*>& partitions, const QString& title, QWidget* parent)
    : CHDialog(163, parent) {
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  list_ = Named(new QTreeWidget(this), 1144);
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Reg?"), QStringLiteral("Description")});
  list_->setColumnWidth(0, 100);
  list_->setColumnWidth(1, 40);
  list_->setColumnWidth(2, 500);
  list_->headerItem()->setTextAlignment(1, Qt::AlignCenter);
  // The pointers are read only here, and the rows hold copies of the texts. None of them may be
  // null.
  for (const shell::_scd* p : partitions) {
    auto* item = new QTreeWidgetItem(list_, {Q(p->name), p->registered != 0 ? QStringLiteral("Y") : QStringLiteral("N"),
                                             Q(p->description)});
    item->setTextAlignment(1, Qt::AlignCenter);
  }
  list_->header()->setSectionsClickable(true);
  connect(list_->header(), &QHeaderView::sectionClicked, this, &CSC1::SortBy);
  // A double click confirms like OK, going through the same accept and its test for a selection.
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
  layout->addWidget(list_, 1);
  layout->addWidget(OkButtons(this, true));
  resize(560, 300);
}

// Between the two loops the items belong to no list, so all of them must be put back. The order is
// ascending, without regard to case, and stable: sorting by name and then by the second column
// keeps the names in order within N and within Y.
void CSC1::SortBy(int column) {
  std::vector<QTreeWidgetItem*> items;
  while (list_->topLevelItemCount() > 0) items.push_back(list_->takeTopLevelItem(0));
  std::stable_sort(items.begin(), items.end(), [column](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    return QString::compare(a->text(column), b->text(column), Qt::CaseInsensitive) < 0;
  });
  for (QTreeWidgetItem* i : items) list_->addTopLevelItem(i);
}

// With nothing selected the dialog stays open. The result is the text of the name column, not a
// row number, which sorting would have made useless to the caller.
void CSC1::accept() {
  const QList<QTreeWidgetItem*> chosen = list_->selectedItems();
  if (chosen.isEmpty()) return;
  m_strChosen = chosen.front()->text(0);
  CHDialog::accept();
}

// --- CActPart (207)

CActPart::CActPart(const shell::_scd& partition, int position, QWidget* parent)
    : CHDialog(207, parent), m_nPosition(position) {
  setWindowTitle(QStringLiteral("Osztály aktiválása"));
  auto* layout = new QVBoxLayout(this);
  list_ = Named(new QListWidget(this), 1402);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setMinimumWidth(200);
  for (const shell::_part& c : partition.parts) list_->addItem(Q(c.name));
  // Positions count from 1, and 0 means that no class is active: position 3 selects row 2. A
  // position outside the list selects nothing.
  if (position > 0 && position <= list_->count()) list_->setCurrentRow(position - 1);
  layout->addWidget(list_, 1);
  QDialogButtonBox* buttons = OkButtons(this, true);
  // A button with the reset role does not close the dialog by itself, so its handler has to.
  auto* clear = Named(buttons->addButton(QStringLiteral("Törlés"), QDialogButtonBox::ResetRole), 1117);
  connect(clear, &QPushButton::clicked, this, [this] {
    m_nPosition = 0;
    m_strName.clear();
    // Calls the base class directly, because CActPart::accept would put the selected row back into
    // m_nPosition.
    CHDialog::accept();
  });
  connect(list_, &QListWidget::itemActivated, this, [this] { accept(); });
  layout->addWidget(buttons);
}

// Turns the row back into a position counted from 1, so that row 0 gives 1 and 0 stays free for
// the cleared state. Without a selection the dialog stays open.
void CActPart::accept() {
  const QList<QListWidgetItem*> chosen = list_->selectedItems();
  if (chosen.isEmpty()) return;
  m_nPosition = list_->row(chosen.front()) + 1;
  m_strName = chosen.front()->text();
  CHDialog::accept();
}

}  // namespace analysis
