// nuvra/display/sort_dialog.cpp
#include "nuvra/display/sort_dialog.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/dialog_parts.h"
#include "gui/prompts.h"
#include "nuvra/res/string_table.h"

namespace display {

namespace {

// The limits shared by the spin buttons and the check in StoreLevel.
constexpr int kMinRange = 1;
constexpr int kMaxRange = 10;

QGroupBox* RadioGroup(QWidget* parent, const char* title, QButtonGroup* group,
                      std::initializer_list<std::pair<int, const char*>> buttons) {
  auto* box = new QGroupBox(QString::fromUtf8(title), parent);
  auto* layout = new QVBoxLayout(box);
  int value = 0;
  for (const auto& [id, text] : buttons) {
    auto* b = gui::Named(new QRadioButton(QString::fromUtf8(text), box), id);
    // Within the group the buttons are numbered from 0 in list order, apart from their dialog ids.
    // These numbers are what SortLevel and the strength setting hold, so reordering a list changes
    // the meaning of stored settings: in the first group 1072 is 0 and 1068 is 2.
    group->addButton(b, value++);
    layout->addWidget(b);
  }
  return box;
}

}  // namespace

CSortDlg::CSortDlg(std::vector<std::pair<std::string, int>> classAttributes, QWidget* parent)
    : CHDialog(120, parent), classAttributes_(std::move(classAttributes)) {
  setWindowTitle(QStringLiteral("Kulcsok rendezése"));
  auto* layout = new QGridLayout(this);

  auto* levelRow = new QHBoxLayout;
  levelRow->addWidget(new QLabel(QStringLiteral("Kulcs"), this));
  level_ = gui::Named(new QComboBox(this), 1220);
  for (unsigned id : {nuvra_res::kIdsKeyLevelFirst, nuvra_res::kIdsKeyLevelSecond, nuvra_res::kIdsKeyLevelThird})
    level_->addItem(QString::fromUtf8(nuvra_res::LoadResString(id)));
  levelRow->addWidget(level_, 1);
  layout->addLayout(levelRow, 0, 0, 1, 2);

  kind_ = new QButtonGroup(this);
  layout->addWidget(RadioGroup(this, "Kulcs rendezése", kind_,
                               {{1072, "Bal"}, {1071, "Közép"}, {1068, "Jobb"}, {1081, "Cikk-cakk"}}),
                    1, 0);
  auto* right = new QVBoxLayout;
  direction_ = new QButtonGroup(this);
  right->addWidget(RadioGroup(this, "", direction_, {{1069, "Növekvő"}, {1070, "Csökkenő"}}));
  auto* rangeRow = new QHBoxLayout;
  rangeRow->addWidget(new QLabel(QStringLiteral("Tartomány"), this));
  range_ = gui::Named(new QLineEdit(this), 1119);
  range_->setMaximumWidth(48);
  rangeRow->addWidget(range_);
  // The spin beside the range: steps the number in the edit within 1 to 10.
  auto* spin = gui::Named(new QWidget(this), 1250);
  auto* spinLayout = new QVBoxLayout(spin);
  spinLayout->setContentsMargins(0, 0, 0, 0);
  spinLayout->setSpacing(0);
  for (int step : {1, -1}) {
    auto* b = new QToolButton(spin);
    b->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
    b->setFixedSize(16, 11);
    spinLayout->addWidget(b);
    connect(b, &QToolButton::clicked, this, [this, step] {
      bool ok = false;
      const int v = range_->text().toInt(&ok);
      // Text that is not a number becomes 1 on either button. A number outside the limits is
      // pulled in: 50 stepped down gives 10, and 10 stepped up stays 10.
      range_->setText(QString::number(std::clamp(ok ? v + step : kMinRange, kMinRange, kMaxRange)));
    });
  }
  rangeRow->addWidget(spin);
  rangeRow->addStretch();
  right->addLayout(rangeRow);
  layout->addLayout(right, 1, 1);

  strength_ = new QButtonGroup(this);
  layout->addWidget(RadioGroup(this, "Egyeztetés", strength_,
                               {{1390, "Elsődleges"}, {1391, "Másodlagos"}, {1392, "Harmadlagos"}}),
                    2, 0);
  auto* dataBox = new QGroupBox(QStringLiteral("Rendezendő adat"), this);
  auto* dataLayout = new QVBoxLayout(dataBox);
  useText_ = gui::Named(new QCheckBox(QStringLiteral("Szöveg használata"), dataBox), 1528);
  attributes_ = gui::Named(new QListWidget(dataBox), 1527);
  attributes_->setSortingEnabled(true);
  attributes_->setMinimumHeight(60);
  dataLayout->addWidget(useText_);
  dataLayout->addWidget(attributes_);
  layout->addWidget(dataBox, 2, 1);

  auto* buttons = new QDialogButtonBox(this);
  auto* sort = gui::Named(buttons->addButton(QStringLiteral("Rendezés"), QDialogButtonBox::AcceptRole), 1460);
  sort->setDefault(true);
  unsort_ = gui::Named(buttons->addButton(QStringLiteral("Rendezéstörlés"), QDialogButtonBox::ActionRole), 1301);
  auto* cancel = gui::Named(buttons->addButton(QStringLiteral("Mégse"), QDialogButtonBox::RejectRole), 1461);
  layout->addWidget(buttons, 3, 0, 1, 2);

  for (const auto& [name, number] : classAttributes_) {
    auto* item = new QListWidgetItem(QString::fromStdString(name), attributes_);
    // The list sorts itself by name, so a row says nothing about the position in classAttributes_;
    // the attribute's number travels with the item instead.
    item->setData(Qt::UserRole, number);
  }

  connect(level_, &QComboBox::currentIndexChanged, this, [this] { OnLevelChange(); });
  // The check box and the attribute selection exclude each other. clicked comes only from the
  // user, not from setChecked, so this handler and the next cannot set each other off.
  connect(useText_, &QCheckBox::clicked, this, [this] { attributes_->clearSelection(); });
  connect(attributes_, &QListWidget::itemSelectionChanged, this, [this] {
    if (!attributes_->selectedItems().isEmpty()) useText_->setChecked(false);
  });
  connect(sort, &QPushButton::clicked, this, [this] {
    // The level on display is stored only when the level changes or here, so its last edits would
    // be lost without this call. An invalid range keeps the dialog open.
    if (!StoreLevel()) return;
    // checkedId is -1 when no button is checked; that is stored as 0.
    m_settings.strength = std::max(strength_->checkedId(), 0);
    m_bSort = true;
    accept();
  });
  // Removing the sort needs no valid range, so StoreLevel is not called: edits to the level on
  // display are dropped, while levels stored on earlier switches keep theirs.
  connect(unsort_, &QPushButton::clicked, this, [this] {
    m_settings.strength = std::max(strength_->checkedId(), 0);
    m_bSort = false;
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CSortDlg::DoModal() {
  useText_->setChecked(true);
  unsort_->setEnabled(m_bSorted);
  useText_->setEnabled(!classAttributes_.empty());
  if (QAbstractButton* b = strength_->button(std::clamp(m_settings.strength, 0, 2))) b->setChecked(true);
  // No level is being edited yet, so the OnLevelChange below stores nothing. Otherwise values left
  // in the controls from an earlier run would overwrite a level of m_settings.
  editing_ = -1;
  {
    // Blocked so that OnLevelChange runs just once, through the direct call below. That call is
    // needed in any case, as setting an index that is already current sends no signal.
    const QSignalBlocker block(level_);
    level_->setCurrentIndex(0);
  }
  OnLevelChange();
  return exec();
}

bool CSortDlg::StoreLevel() {
  if (editing_ < 0) return true;
  bool ok = false;
  const int range = range_->text().trimmed().toInt(&ok);
  // Checked before anything is written, so a refused level keeps all its former values.
  if (!ok || range < kMinRange || range > kMaxRange) {
    gui::Prompts::Current().Message(this, QString(), QStringLiteral("Please enter an integer between 1 and 10."),
                                    gui::Prompts::Buttons::kOk, gui::Prompts::Icon::kWarning, 0);
    range_->setFocus();
    range_->selectAll();
    return false;
  }
  SortLevel& level = m_settings.levels[editing_];
  level.kind = std::max(kind_->checkedId(), 0);
  level.direction = std::max(direction_->checkedId(), 0);
  level.range = range;
  level.useText = useText_->isChecked();
  const QList<QListWidgetItem*> selected = attributes_->selectedItems();
  // With nothing selected the level keeps its earlier attribute number.
  if (!selected.isEmpty()) level.classAttribute = selected.front()->data(Qt::UserRole).toInt();
  return true;
}

void CSortDlg::OnLevelChange() {
  if (!StoreLevel()) {
    // The range shown is invalid: stay on the level being edited.
    const QSignalBlocker block(level_);
    // Going back to the old index would otherwise call OnLevelChange again, and the still invalid
    // range would bring up the message a second time.
    level_->setCurrentIndex(editing_);
    return;
  }
  // currentIndex is -1 when nothing is selected, which must not reach the levels array as an
  // index.
  editing_ = std::max(level_->currentIndex(), 0);
  ShowLevel();
}

void CSortDlg::ShowLevel() {
  const SortLevel& level = m_settings.levels[editing_];
  // button gives null for a number outside the group, and the group then keeps its current choice.
  if (QAbstractButton* b = kind_->button(level.kind)) b->setChecked(true);
  if (QAbstractButton* b = direction_->button(level.direction)) b->setChecked(true);
  range_->setText(QString::number(level.range));
  // Filling the list must not run the selection handler, which is meant for the user's choices and
  // would uncheck useText_. The check box is set last, straight from the level.
  const QSignalBlocker block(attributes_);
  attributes_->clearSelection();
  for (int i = 0; i < attributes_->count(); ++i)
    if (attributes_->item(i)->data(Qt::UserRole).toInt() == level.classAttribute) attributes_->item(i)->setSelected(true);
  useText_->setChecked(level.useText);
}

}  // namespace display
