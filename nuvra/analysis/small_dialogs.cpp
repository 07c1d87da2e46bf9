// nuvra/analysis/small_dialogs.cpp
#include "nuvra/analysis/small_dialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/dialog_parts.h"
#include "gui/prompts.h"
#include "nuvra/res/string_table.h"
#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/list_sink.h"

namespace analysis {

using gui::Named;
using gui::OkButtons;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Res(unsigned id) { return QString::fromUtf8(nuvra_res::LoadResString(id)); }

// A list box of the corpus description's over a QListWidget.
class ListWidgetSink : public shell::ListBoxSink {
 public:
  // The adapter keeps only a reference to the list and no state of its own, so it must not outlive
  // the widget, and a new one can be built on the stack for each call.
  explicit ListWidgetSink(QListWidget& list) : list_(list) {}
  void ResetContent() override { list_.clear(); }
  void AddString(const std::string& text, int data) override {
    // Passing the list as parent appends the item and gives the list ownership, so nothing here
    // deletes it.
    auto* item = new QListWidgetItem(Q(text), &list_);
    item->setData(Qt::UserRole, data);
  }
  bool HasExact(const std::string& text) const override {
    return !list_.findItems(Q(text), Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty();
  }
  // The current row can stay set while nothing is selected, so the selection is tested first; -1
  // means no choice.
  int GetCurSel() const override { return list_.selectedItems().isEmpty() ? -1 : list_.currentRow(); }
  // The index must be that of an existing row: QListWidget::item returns null for others, so the
  // -1 of GetCurSel must not be passed on.
  int GetItemData(int item) const override { return list_.item(item)->data(Qt::UserRole).toInt(); }

 private:
  QListWidget& list_;
};

}  // namespace

// --- CTWC (208)

CTWC::CTWC(shell::CCorpusDesc& desc, Notify notify, QWidget* parent)
    : CHDialog(208, parent), desc_(desc), notify_(std::move(notify)) {
  setWindowTitle(QStringLiteral("Oszlopok a szövegablakban"));
  auto* grid = new QGridLayout(this);
  elements_ = Named(new QListWidget(this), 1286);
  attributes_ = Named(new QListWidget(this), 1020);
  content_ = Named(new QRadioButton(QStringLiteral("Tartalom"), this), 1344);
  attribute_ = Named(new QRadioButton(QStringLiteral("Attribútum"), this), 1345);
  content_->setChecked(true);
  auto* modes = new QButtonGroup(this);
  modes->addButton(content_, 0);
  modes->addButton(attribute_, 1);
  auto* elementLabel = new QLabel(QStringLiteral("&Elemek"), this);
  elementLabel->setBuddy(elements_);
  auto* attributeLabel = new QLabel(QStringLiteral("A&ttribútumok"), this);
  attributeLabel->setBuddy(attributes_);
  grid->addWidget(elementLabel, 0, 0);
  grid->addWidget(attributeLabel, 0, 1);
  grid->addWidget(elements_, 1, 0);
  grid->addWidget(attributes_, 1, 1);
  auto* modeRow = new QHBoxLayout;
  modeRow->addWidget(content_);
  modeRow->addWidget(attribute_);
  modeRow->addStretch(1);
  grid->addLayout(modeRow, 2, 0, 1, 2);
  columns_ = Named(new QTreeWidget(this), 1343);
  columns_->setRootIsDecorated(false);
  columns_->setSelectionMode(QAbstractItemView::SingleSelection);
  columns_->setHeaderLabels({Res(nuvra_res::kIdsColumnName), Res(nuvra_res::kIdsColumnElement),
                             Res(nuvra_res::kIdsColumnAttribute)});
  for (int i = 0; i < 3; ++i) columns_->setColumnWidth(i, 170);
  // These triggers work only on items that carry the editable flag, which FillColumns sets on each
  // row.
  columns_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::SelectedClicked);
  grid->addWidget(columns_, 3, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  add_ = Named(new QPushButton(QStringLiteral("Hozzá&ad"), this), 1481);
  delete_ = Named(new QPushButton(QStringLiteral("T&örlés"), this), 1482);
  auto* restore = Named(new QPushButton(QStringLiteral("&Helyreállítás"), this), 1094);
  buttons->addWidget(add_);
  buttons->addWidget(delete_);
  buttons->addStretch(1);
  buttons->addWidget(restore);
  grid->addLayout(buttons, 4, 0, 1, 2);

  // The lists are filled before the signals are connected, so the first fill reaches no handler.
  // The buttons must exist by now, because FillColumns ends in UpdateButtons, which uses them.
  ListWidgetSink sink(*elements_);
  desc_.FillElementList(sink, false, false);
  FillColumns();
  UpdateButtons();

  connect(elements_, &QListWidget::itemSelectionChanged, this, &CTWC::OnElementChosen);
  // Picking an attribute implies the attribute mode. An empty selection leaves the mode as it is,
  // so losing the selection does not switch the user back to content.
  connect(attributes_, &QListWidget::itemSelectionChanged, this, [this] {
    if (!attributes_->selectedItems().isEmpty()) attribute_->setChecked(true);
    UpdateButtons();
  });
  // idClicked comes from user clicks only, not from setChecked; code that switches the mode itself
  // therefore has to call UpdateButtons.
  connect(modes, &QButtonGroup::idClicked, this, [this] { UpdateButtons(); });
  connect(columns_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  // itemChanged also fires when the program sets a cell, hence the filling_ test. Only column 0,
  // the heading, is passed on to Rename.
  connect(columns_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (!filling_ && column == 0) Rename(columns_->indexOfTopLevelItem(item), item->text(0));
  });
  connect(add_, &QPushButton::clicked, this, &CTWC::OnAdd);
  connect(delete_, &QPushButton::clicked, this, &CTWC::OnDelete);
  connect(restore, &QPushButton::clicked, this, &CTWC::OnRestore);
  resize(560, 420);
}

int CTWC::Mode() const { return attribute_->isChecked() ? 1 : 0; }

// With an element selected, content mode (0) is enough; attribute mode (1) also needs a selected
// attribute. Without an element the answer is false in both modes.
bool CTWC::CanAdd() const {
  if (elements_->selectedItems().isEmpty()) return false;
  return Mode() == 0 || !attributes_->selectedItems().isEmpty();
}

void CTWC::UpdateButtons() {
  add_->setEnabled(CanAdd());
  delete_->setEnabled(!columns_->selectedItems().isEmpty());
}

void CTWC::OnElementChosen() {
  // The old attributes belong to the previous element and go first; with no element selected the
  // list stays empty.
  attributes_->clear();
  if (!elements_->selectedItems().isEmpty()) {
    const std::string element = elements_->currentItem()->text().toStdString();
    ListWidgetSink sink(*attributes_);
    desc_.FillAttributeList(element, sink, false);
    // An element that cannot give content offers its attributes only.
    const bool noContent = desc_.GetElementKind(element) == 1;
    // The mode is switched before the content button is disabled; otherwise that button would stay
    // checked and Mode() would still return 0. A later element with content enables the button
    // again but does not switch the mode back.
    if (noContent) attribute_->setChecked(true);
    content_->setEnabled(!noContent);
  }
  UpdateButtons();
}

// Rebuilds the rows from the corpus description. Row numbers here serve as column indexes in
// OnDelete and Rename, so the rows must keep the description's order. The rebuild drops the
// selection, so the buttons are updated at the end.
void CTWC::FillColumns() {
  // The items are already in the tree when their texts and flags are set, so each setting fires
  // itemChanged. Without this flag, filling the headings would be taken for user renames.
  filling_ = true;
  columns_->clear();
  shell::ListCtrlModel rows;
  desc_.FillColumnList(rows);
  for (int row = 0; row < rows.GetItemCount(); ++row) {
    auto* item = new QTreeWidgetItem(columns_);
    for (int c = 0; c < 3; ++c) item->setText(c, Q(rows.GetItemText(row, c)));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
  }
  filling_ = false;
  UpdateButtons();
}

void CTWC::OnAdd() {
  if (elements_->selectedItems().isEmpty()) return;
  const std::string element = elements_->currentItem()->text().toStdString();
  bool added = false;
  if (Mode() == 1) {
    ListWidgetSink sink(*attributes_);
    std::string title, owner, name, type;
    // A new sink over the same list is enough to read the selection, since the list itself holds
    // it. If no attribute can be had, nothing is added.
    if (!desc_.GetSelectedAttribute(sink, &title, &owner, &name, &type)) return;
    added = desc_.AddColumn(title, title, owner, name, type);
  } else {
    // For an element named p the arguments are p, the content marker, p, a dash and an empty
    // string; the marker, dash and empty string stand where an attribute column passes its title,
    // name and type.
    added = desc_.AddColumn(element, "<content>", element, "-", "");
  }
  // A refused column changes nothing, so the listener is not told and the rows stay as they are.
  if (!added) return;
  if (notify_) notify_(7, 0, {});
  FillColumns();
}

void CTWC::OnDelete() {
  const QList<QTreeWidgetItem*> chosen = columns_->selectedItems();
  if (chosen.isEmpty()) return;
  // The index is taken before the removal because FillColumns destroys the items. Deleting the
  // second row, for example, gives 1 for both RemoveColumn and the notification.
  const int i = columns_->indexOfTopLevelItem(chosen.front());
  desc_.RemoveColumn(i);
  if (notify_) notify_(8, i, {});
  FillColumns();
}

void CTWC::Rename(int row, const QString& heading) {
  // indexOfTopLevelItem gives -1 for an item that is not a top-level row; neither that nor an
  // empty heading reaches the description.
  if (row < 0 || heading.isEmpty()) return;
  // On refusal the refill puts the stored heading back into the cell, and filling_ keeps that from
  // calling Rename again. On success the cell already shows the new text, so no refill is needed.
  if (!desc_.RenameColumn(row, heading.toStdString())) {
    FillColumns();  // a heading the stored setting cannot carry is not taken
    return;
  }
  if (notify_) notify_(9, row, heading.toStdString());
}

void CTWC::OnRestore() {
  if (gui::Prompts::Current().Message(this, QString(), Res(nuvra_res::kIdsResetColumnsQuestion),
                                      gui::Prompts::Buttons::kOkCancel, gui::Prompts::Icon::kWarning,
                                      0) != gui::Prompts::Answer::kOk)
    return;
  // Only this flag is changed: the rows and the text list stay as they are for now, and no
  // notification is sent.
  desc_.m_bSaveColumns = 0;
  reject();
}

// --- CBookMark (118)

CBookMark::CBookMark(const QString& label, const QStringList& bookmarks, int* deleteFlag, QWidget* parent)
    : CHDialog(118, parent), deleteFlag_(deleteFlag) {
  setWindowTitle(QStringLiteral("Könyvjelző neve"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Named(new QLabel(label, this), 1413));
  names_ = Named(new QComboBox(this), 1066);
  names_->setEditable(true);
  // Without this, pressing Enter would add the typed name to the list, and OnAdd would then find a
  // new name there and ask about replacing it.
  names_->setInsertPolicy(QComboBox::NoInsert);
  QStringList sorted = bookmarks;
  sorted.sort(Qt::CaseInsensitive);
  names_->addItems(sorted);
  // Adding items to an empty combo box selects the first one and shows its name; clearing the edit
  // makes the dialog open without a proposed name.
  names_->setEditText(QString());
  layout->addWidget(names_);
  auto* buttons = new QHBoxLayout;
  auto* add = Named(new QPushButton(QStringLiteral("Hozzá&ad"), this), 1411);
  add->setDefault(true);
  auto* remove = Named(new QPushButton(QStringLiteral("T&örlés"), this), 1412);
  auto* cancel = Named(new QPushButton(QStringLiteral("&Mégse"), this), 2);
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(add, &QPushButton::clicked, this, &CBookMark::OnAdd);
  // Deleting closes with the same result as adding, so the caller can tell them apart only by the
  // flag. The flag is never cleared here and must be 0 before the dialog runs.
  connect(remove, &QPushButton::clicked, this, [this] {
    if (deleteFlag_ != nullptr) *deleteFlag_ = 1;
    m_strName = names_->currentText();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CBookMark::OnAdd() {
  m_strName = names_->currentText();
  // MatchFixedString ignores case, so typing "chapter" asks before replacing "Chapter". Any answer
  // but Yes leaves the dialog open for another name.
  if (names_->findText(m_strName, Qt::MatchFixedString) >= 0 &&
      gui::Prompts::Current().Message(this, QString(), Res(nuvra_res::kIdsReplaceBookmark),
                                      gui::Prompts::Buttons::kYesNo, gui::Prompts::Icon::kQuestion,
                                      0) != gui::Prompts::Answer::kYes)
    return;
  accept();
}

// --- CASCChanged (193)

CASCChanged::CASCChanged(const QString& querySubcorpus, const QString& activeSubcorpus, const QString& operation,
                         QWidget* parent)
    : CHDialog(193, parent), m_strOperation(operation) {
  setWindowTitle(QStringLiteral("Az aktív alkorpusz megváltozott"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Az alkorpusz, amely a lekérdezés során aktív volt, már nem aktív."), this));
  choice_ = new QButtonGroup(this);
  auto* replace = Named(new QRadioButton(
      QStringLiteral("Cserélje ki az osztályt erre a lekérdezésre a következő aktív alkorpuszra:"), this), 1291);
  auto* active = Named(new QLineEdit(activeSubcorpus, this), 1519);
  auto* restore = Named(new QRadioButton(QStringLiteral("A következő osztály aktiválása:"), this), 1403);
  auto* query = Named(new QLineEdit(querySubcorpus, this), 1043);
  active->setReadOnly(true);
  query->setReadOnly(true);
  // The button ids are the values m_nChoice takes. One button is checked from the start, so
  // checkedId() does not return -1.
  choice_->addButton(replace, 0);
  choice_->addButton(restore, 1);
  replace->setChecked(true);
  layout->addWidget(replace);
  layout->addWidget(active);
  layout->addWidget(restore);
  layout->addWidget(query);
  layout->addWidget(OkButtons(this, true));
}

// The choice is stored only on OK. After Cancel m_nChoice is still 0, the same value as the first
// option, so the caller must look at the dialog's result first.
void CASCChanged::accept() {
  m_nChoice = choice_->checkedId();
  CHDialog::accept();
}

}  // namespace analysis
