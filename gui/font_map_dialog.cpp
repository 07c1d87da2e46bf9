// gui/font_map_dialog.cpp
#include "gui/font_map_dialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRawFont>
#include <QVBoxLayout>

#include "gui/prompts.h"

namespace gui {

// Edits a private copy of a font map's entries and gives it back on OK. Edit runs the dialog; the
// buttons change working_, and RefillEntries then rebuilds the entry list from it, so row i of
// that list stands for working_[i]. Choosing a row makes ShowScripts ask coverage_ which scripts
// to offer, and a changed selection goes back into the entry through StoreSelection. While
// filling_ is set, changes made by code are not taken for the user's.
CFontMapDlg::Texts CFontMapDlg::ClientTexts() {
  return {QStringLiteral("Betűkészlet konverter"), QStringLiteral("Hozzáad"), QStringLiteral("Törlés"),
          QStringLiteral("Fel"), QStringLiteral("Le"), QStringLiteral("Minden"), QStringLiteral("Egy sem"),
          QStringLiteral("OK"), QStringLiteral("Mégse"), 1489};
}

CFontMapDlg::Texts CFontMapDlg::SetupToolTexts() {
  // The values fill Texts by position: caption, add, remove, up, down, all, none, ok, cancel, then
  // the list id. The words are all QString, so two in the wrong order would still compile.
  return {QStringLiteral("Font mapper"), QStringLiteral("Add"), QStringLiteral("Delete"), QStringLiteral("Up"),
          QStringLiteral("Down"), QStringLiteral("All"), QStringLiteral("None"), QStringLiteral("OK"),
          QStringLiteral("Cancel"), 1167};
}

// Finds the scripts by parsing the font's own cmap table into character ranges. Without such a
// table all flags are false, and the dialog then offers no script for the face.
std::array<bool, kFontMapScripts> CFontMapDlg::FontCoverage(const QString& face) {
  QFont font(face);
  font.setPixelSize(10);
  const QByteArray cmap = QRawFont::fromFont(font).fontTable("cmap");
  if (cmap.isEmpty()) return {};
  return ScriptsOfRanges(
      CmapRanges({reinterpret_cast<const unsigned char*>(cmap.constData()), static_cast<std::size_t>(cmap.size())}));
}

CFontMapDlg::CFontMapDlg(const std::vector<_fm>& entries, const Texts& t, QWidget* parent, Coverage coverage,
                         QStringList faces)
    : CHDialog(225, parent),
      working_(entries),
      coverage_(std::move(coverage)),
      fonts_(new QListWidget(this)),
      entries_(new QListWidget(this)),
      scripts_(new QListWidget(this)) {
  setWindowTitle(t.caption);
  fonts_->setObjectName(QString::number(t.fontListId));
  entries_->setObjectName(QStringLiteral("1490"));
  scripts_->setObjectName(QStringLiteral("1495"));
  scripts_->setSelectionMode(QAbstractItemView::MultiSelection);
  // An empty list means the installed families. Removing duplicates is case-sensitive while the
  // sort is not: b, A, b becomes A, b.
  if (faces.isEmpty()) faces = QFontDatabase::families();
  faces.removeDuplicates();
  faces.sort(Qt::CaseInsensitive);
  fonts_->addItems(faces);

  auto button = [this](const QString& text, int id) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::number(id));
    // Push buttons in a QDialog are auto-default, so Enter could press Add or Delete; this keeps
    // Enter away from them.
    b->setAutoDefault(false);
    return b;
  };
  QPushButton* add = button(t.add, 1491);
  QPushButton* remove = button(t.remove, 1492);
  QPushButton* up = button(t.up, 1493);
  QPushButton* down = button(t.down, 1494);
  QPushButton* all = button(t.all, 1496);
  QPushButton* none = button(t.none, 1497);
  auto* box = new QDialogButtonBox(this);
  QPushButton* ok = box->addButton(t.ok, QDialogButtonBox::AcceptRole);
  QPushButton* cancel = box->addButton(t.cancel, QDialogButtonBox::RejectRole);
  ok->setObjectName(QStringLiteral("1"));
  cancel->setObjectName(QStringLiteral("2"));
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* grid = new QGridLayout;
  grid->addWidget(fonts_, 0, 0, 5, 1);
  grid->addWidget(add, 0, 1);
  grid->addWidget(entries_, 0, 2, 5, 1);
  grid->addWidget(remove, 0, 3);
  grid->addWidget(up, 1, 3);
  grid->addWidget(down, 2, 3);
  grid->addWidget(scripts_, 0, 4, 5, 1);
  grid->addWidget(all, 0, 5);
  grid->addWidget(none, 1, 5);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(box);
  resize(780, 380);

  connect(add, &QPushButton::clicked, this, [this] {
    if (fonts_->currentItem() == nullptr) return;
    working_.push_back(_fm{fonts_->currentItem()->text(), {}});
    // The new entry is last and becomes the chosen one: with three entries after the push, row 2.
    // A face already in the map is not looked for, so it can be added twice.
    RefillEntries(static_cast<int>(working_.size()) - 1);
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    const int i = Chosen();
    if (i < 0) return;
    working_.erase(working_.begin() + i);
    scripts_->clear();
    RefillEntries(-1);
  });
  connect(up, &QPushButton::clicked, this, [this] {
    const int i = Chosen();
    // Covers both no choice (-1) and the top row (0), so i - 1 below is a valid index.
    if (i <= 0) return;
    std::swap(working_[static_cast<std::size_t>(i)], working_[static_cast<std::size_t>(i - 1)]);
    RefillEntries(i - 1);
  });
  connect(down, &QPushButton::clicked, this, [this] {
    const int i = Chosen();
    if (i < 0 || i + 1 >= static_cast<int>(working_.size())) return;
    std::swap(working_[static_cast<std::size_t>(i)], working_[static_cast<std::size_t>(i + 1)]);
    // The choice follows the moved entry, so repeated clicks carry it further down.
    RefillEntries(i + 1);
  });
  connect(all, &QPushButton::clicked, this, [this] {
    scripts_->selectAll();
    StoreSelection();
  });
  connect(none, &QPushButton::clicked, this, [this] {
    scripts_->clearSelection();
    StoreSelection();
  });
  connect(entries_, &QListWidget::currentRowChanged, this, [this] { ShowScripts(); });
  connect(scripts_, &QListWidget::itemSelectionChanged, this, [this] {
    // ShowScripts clears and selects rows while the new entry is already chosen. Storing at that
    // point would zero the entry's flags before they had all been read.
    if (!filling_) StoreSelection();
  });
  RefillEntries(-1);
}

int CFontMapDlg::Chosen() const { return entries_->currentRow(); }

void CFontMapDlg::RefillEntries(int choose) {
  filling_ = true;
  entries_->clear();
  for (const _fm& e : working_) entries_->addItem(e.face);
  filling_ = false;
  // Runs with filling_ off; the row change makes ShowScripts fill the script list. With -1 the row
  // does not change and no signal comes, hence the explicit clear below.
  entries_->setCurrentRow(choose);
  if (choose < 0) scripts_->clear();
}

void CFontMapDlg::ShowScripts() {
  filling_ = true;
  scripts_->clear();
  const int i = Chosen();
  if (i >= 0) {
    const _fm& entry = working_[static_cast<std::size_t>(i)];
    const std::array<bool, kFontMapScripts> covered = coverage_(entry.face);
    // The common and inherited scripts (0 and 1) are never offered.
    for (int code = 2; code < kFontMapScripts; ++code) {
      if (!covered[static_cast<std::size_t>(code)]) continue;
      auto* item = new QListWidgetItem(CFontMap::ScriptLongName(code), scripts_);
      // Rows are sorted by name afterwards, so a row number says nothing about the script; the
      // code travels with the item.
      item->setData(Qt::UserRole, code);
    }
    scripts_->sortItems();
    for (int row = 0; row < scripts_->count(); ++row) {
      QListWidgetItem* item = scripts_->item(row);
      item->setSelected(entry.scripts[static_cast<std::size_t>(item->data(Qt::UserRole).toInt())] == 1);
    }
  }
  filling_ = false;
}

void CFontMapDlg::StoreSelection() {
  const int i = Chosen();
  if (i < 0) return;
  _fm& entry = working_[static_cast<std::size_t>(i)];
  // Codes 0 and 1 keep their values, as the list never shows them. Flags of scripts the font does
  // not cover are dropped here too, but only once a selection is stored, not by just viewing the
  // entry.
  for (int code = 2; code < kFontMapScripts; ++code) entry.scripts[static_cast<std::size_t>(code)] = 0;
  for (int row = 0; row < scripts_->count(); ++row) {
    QListWidgetItem* item = scripts_->item(row);
    if (item->isSelected()) entry.scripts[static_cast<std::size_t>(item->data(Qt::UserRole).toInt())] = 1;
  }
}

bool CFontMapDlg::Edit(CFontMap& map, const Texts& texts, QWidget* parent) {
  CFontMapDlg dialog(map.Entries(), texts, parent);
  // Cancel leaves before the map is touched. After OK the entries are replaced first, so that Save
  // writes the edited ones.
  if (dialog.exec() != QDialog::Accepted) return false;
  map.Entries() = dialog.WorkingEntries();
  if (!map.Save()) {
    // The edited map stays in use; only the file could not keep it.
    Prompts::Current().Message(parent, texts.caption, QStringLiteral("Cannot save the font map to %1").arg(map.SavePath()),
                               Prompts::Buttons::kOk, Prompts::Icon::kWarning, 0);
  }
  return true;
}

}  // namespace gui
