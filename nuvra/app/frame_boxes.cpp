// nuvra/app/frame_boxes.cpp
//
// The boxes of the Format bar (display format 32805, scope 32808 with its
// spin 40100, alignment 32806), which act on the active concordance or
// browse view, and of the Partition bar (partition 32814, class 32815,
// region 32816), which act on the open corpus. A user's choice in a box is
// its "activated" signal; the update rules set the boxes from the active
// window and the corpus at idle time and never touch a box whose list is
// open.
#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/prompts.h"
#include "nuvra/app/main_frame.h"
#include "nuvra/app/view_controls.h"
#include "nuvra/res/string_table.h"
#include "nuvra/shell/corpus_desc.h"

namespace nuvra_app {

// The scope field's spin: up and down arrows that repeat while held, a
// step of 1 at first and of 10 after two seconds.
class ScopeSpin : public QWidget {
  Q_OBJECT
 public:
  explicit ScopeSpin(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("40100"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Up is made first and so sits on top. Each button's lambda copies its own sign, because the
    // loop variable is gone by the time of the click.
    for (int sign : {1, -1}) {
      auto* b = new QToolButton(this);
      b->setObjectName(sign > 0 ? QStringLiteral("40100up") : QStringLiteral("40100down"));
      b->setArrowType(sign > 0 ? Qt::UpArrow : Qt::DownArrow);
      // While the button is held, the first repeat comes after 400 ms and the next ones every 100
      // ms. Each repeat emits clicked again, so one long press sends a series of deltaPos signals.
      b->setAutoRepeat(true);
      b->setAutoRepeatDelay(400);
      b->setAutoRepeatInterval(100);
      b->setFixedSize(16, 10);
      connect(b, &QToolButton::pressed, this, [this] { held_.start(); });
      connect(b, &QToolButton::clicked, this, [this, sign] {
        const int step = held_.isValid() && held_.elapsed() >= 2000 ? 10 : 1;
        emit deltaPos(sign * step);
      });
      column->addWidget(b);
    }
  }

 signals:
  // Carries a signed change, not a new value. The spin does not know the scope;
  // CMainFrame::OnScopeSpin adds the change and keeps the range.
  void deltaPos(int delta);

 private:
  QElapsedTimer held_;
};

namespace {

// fromStdString reads the bytes as UTF-8, so the names passed here must be in that encoding.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The size policy derives the width from the given character count instead of the longest entry,
// so filling a box with long names does not push the tool bar apart.
QComboBox* MakeBox(QWidget* parent, int id, int width, int characters) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::number(id));
  box->setEditable(false);
  box->setMinimumWidth(width);
  box->setMaxVisibleItems(25);
  box->setMinimumContentsLength(characters);
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  return box;
}

// Tells whether the box's list is open. UpdateBoxes() asks this before it moves a selection, or
// the idle update would shift the entry under the user's pointer.
bool DroppedDown(const QComboBox* box) { return box->view() != nullptr && box->view()->isVisible(); }

// The scope field's leading decimal digits; 0 when there are none.
int LeadingNumber(const QString& text) {
  // "12a" gives 12, "a12" and an empty text give 0. The loop stops once the number passes 1000000,
  // so the largest possible result is 10000009 and the int cannot overflow.
  int n = 0;
  for (QChar c : text) {
    if (c < u'0' || c > u'9') break;
    n = n * 10 + (c.unicode() - u'0');
    if (n > 1000000) break;
  }
  return n;
}

}  // namespace

void CMainFrame::MakeFormatBoxes() {
  QToolBar* bar = Band(4);
  const int w = 24;
  formatBox_ = MakeBox(bar, 32805, 5 * w, 12);
  formatBox_->setToolTip(QStringLiteral("Megjelenítés"));
  scopeEdit_ = new QLineEdit(QStringLiteral("0"), bar);
  scopeEdit_->setObjectName(QStringLiteral("32808"));
  scopeEdit_->setReadOnly(true);
  scopeEdit_->setFixedWidth(2 * w);
  scopeEdit_->setAlignment(Qt::AlignRight);
  scopeSpin_ = new ScopeSpin(bar);
  alignmentBox_ = MakeBox(bar, 32806, 3 * w, 5);
  // The item positions 0 to 3 are the alignment numbers themselves: they go unchanged to
  // SetAlignment() and come back from GetAlignment().
  for (unsigned id : {24u, 25u, 26u, 27u}) alignmentBox_->addItem(QString::fromUtf8(nuvra_res::LoadResString(id)));
  alignmentBox_->setCurrentIndex(-1);
  // The boxes stand between the view toggles and the style-sheet buttons.
  QAction* before = Action(Cmd::kStyleSheetNew);
  // Inserting each widget before the same action keeps them in the order of these calls.
  bar->insertWidget(before, formatBox_);
  bar->insertWidget(before, scopeEdit_);
  bar->insertWidget(before, scopeSpin_);
  bar->insertWidget(before, alignmentBox_);
  bar->insertSeparator(before);
  // Puts in the two built-in entries, so the box has content before a corpus brings its sheets.
  FillFormatCombo({});
  // activated comes only from the user, unlike currentIndexChanged. The idle update can therefore
  // set the indexes without calling these handlers and sending the value back to the view.
  connect(formatBox_, &QComboBox::activated, this, &CMainFrame::OnFormatChange);
  connect(alignmentBox_, &QComboBox::activated, this, &CMainFrame::OnAlignmentChange);
  connect(scopeSpin_, &ScopeSpin::deltaPos, this, &CMainFrame::OnScopeSpin);
  connect(scopeEdit_, &QLineEdit::editingFinished, this, &CMainFrame::OnScopeEdited);
}

void CMainFrame::MakePartitionBoxes() {
  QToolBar* bar = Band(6);
  const int w = 24;
  partitionBox_ = MakeBox(bar, 32814, 4 * w, 16);
  partitionBox_->setToolTip(QStringLiteral("Felosztás"));
  classBox_ = MakeBox(bar, 32815, 6 * w, 16);
  classBox_->setToolTip(QStringLiteral("Osztály"));
  regionBox_ = MakeBox(bar, 32816, 5 * w, 12);
  regionBox_->setToolTip(QStringLiteral("Tartomány"));
  // Partition and class both go before the same action, so they stand in this order to its left;
  // the region box has its own clear button.
  bar->insertWidget(Action(Cmd::kClearClass), partitionBox_);
  bar->insertWidget(Action(Cmd::kClearClass), classBox_);
  bar->insertWidget(Action(Cmd::kClearRegion), regionBox_);
  connect(partitionBox_, &QComboBox::activated, this, &CMainFrame::OnPartitionChange);
  connect(classBox_, &QComboBox::activated, this, &CMainFrame::OnClassChange);
  connect(regionBox_, &QComboBox::activated, this, &CMainFrame::OnRegionChange);
}

// The second function given for a command is its condition. corpusOpen is false when the hasCorpus
// hook is not set, and it is copied into the lambda that needs it because this local ends with the
// function.
void CMainFrame::BindBoxCommands() {
  auto corpusOpen = [this] { return hasCorpus && hasCorpus(); };
  Bind(Cmd::kClearClass, [this] {
    // Classes count from 1, so 0 means no class. The box is then set from activeClass, not blanked
    // directly, so it shows what is really active.
    if (partitionLinks.activateClass) partitionLinks.activateClass(0);
    SelectClassInCombo();
  }, corpusOpen);
  Bind(Cmd::kClearRegion, [this] { OnDeactivateRegion(); }, corpusOpen);
  Bind(Cmd::kStyleSheetNew, [this] { OnNewStyleSheet(); },
       [this, corpusOpen] { return corpusOpen() && static_cast<bool>(editStyleSheet); });
  Bind(Cmd::kStyleSheetOpen, [this] { OnOpenStyleSheet(); }, corpusOpen);
  // Editing and closing act on the sheet chosen in the format box, so both need an entry beyond
  // the two built-in ones; editing also needs the editor hook.
  Bind(Cmd::kStyleSheetEdit, [this] { OnEditStyleSheet(); },
       [this] { return GetCurrentStyleSheet() != nullptr && static_cast<bool>(editStyleSheet); });
  Bind(Cmd::kStyleSheetClose, [this] { OnCloseStyleSheet(); }, [this] { return GetCurrentStyleSheet() != nullptr; });
}

// Null when no window is active or when its widget is of another kind, so callers must test the
// result. The cast is dynamic because a sub-window's widget is known only as a QWidget.
HitViewControls* CMainFrame::GetActiveClientView() const {
  QMdiSubWindow* sub = mdi_->activeSubWindow();
  return sub != nullptr ? dynamic_cast<HitViewControls*>(sub->widget()) : nullptr;
}

BrowseViewControls* CMainFrame::GetActiveBrowseView() const {
  QMdiSubWindow* sub = mdi_->activeSubWindow();
  return sub != nullptr ? dynamic_cast<BrowseViewControls*>(sub->widget()) : nullptr;
}

// Plain at 0 and XML at 1 are fixed positions; sheets start at 2. GetCurrentStyleSheet(),
// OnFormatChange() and UpdateBoxes() depend on this. The selection is dropped at the end, so a
// caller that wants one has to choose it afterwards.
void CMainFrame::FillFormatCombo(const std::vector<std::string>& names) {
  formatBox_->clear();
  formatBox_->addItem(QStringLiteral("Plain"));
  formatBox_->addItem(QStringLiteral("XML"));
  for (const std::string& n : names) formatBox_->addItem(Q(n));
  formatBox_->setCurrentIndex(-1);
}

void CMainFrame::RefreshFormatCombo() { FillFormatCombo(sheets_.Names()); }

// Takes the first entry that begins with the name, ignoring case. An unknown name falls back to
// Plain at index 0, and an empty one ends there too, which OnCloseStyleSheet() uses.
void CMainFrame::SelectFormatByName(const QString& name) {
  for (int i = 0; i < formatBox_->count(); ++i) {
    if (formatBox_->itemText(i).startsWith(name, Qt::CaseInsensitive)) {
      formatBox_->setCurrentIndex(i);
      return;
    }
  }
  formatBox_->setCurrentIndex(0);
}

// Indexes -1, 0 and 1 carry no sheet and give null. Otherwise the sheet is found by the entry's
// text, not its position, so the result can also be null if the list has no sheet of that name.
SheetPtr CMainFrame::GetCurrentStyleSheet() const {
  const int i = formatBox_->currentIndex();
  if (i < 2) return nullptr;
  return sheets_.FindByName(formatBox_->itemText(i).toStdString());
}

// A concordance view receives the kind together with the sheet and has the query views updated; a
// browse view receives only the kind. Index 3, for example, is the second sheet, found by its
// entry's text.
void CMainFrame::OnFormatChange(int index) {
  HitViewControls* view = GetActiveClientView();
  BrowseViewControls* browse = GetActiveBrowseView();
  if (view == nullptr && browse == nullptr) return;
  int kind = kDisplayPlain;
  SheetPtr sheet;
  if (index == 1) {
    kind = kDisplayXml;
  } else if (index >= 2) {
    kind = kDisplaySheet;
    sheet = sheets_.FindByName(formatBox_->itemText(index).toStdString());
  }
  if (view != nullptr) {
    view->SetStyle(kind, sheet);
    UpdateQueryViews(3);
  } else {
    browse->SetDisplay(kind);
  }
}

void CMainFrame::OnAlignmentChange(int index) {
  if (index == 2 || index == 3) {
    gui::Prompts::Current().Message(this, {}, QStringLiteral("Not yet implemented"), gui::Prompts::Buttons::kOk,
                                    gui::Prompts::Icon::kInformation, 0);
    // The box already shows the refused entry; this sets it back to the alignment the view still
    // has.
    UpdateBoxes();
    return;
  }
  if (HitViewControls* view = GetActiveClientView()) view->SetAlignment(index);
}

void CMainFrame::OnScopeSpin(int delta) {
  // The sum is held between 0 and 100: at 100 the up arrow leaves 100, at 0 the down arrow leaves
  // 0.
  const int n = std::clamp(LeadingNumber(scopeEdit_->text()) + delta, 0, 100);
  scopeEdit_->setText(QString::number(n));
  // Setting the text from code does not emit editingFinished, so the view has to be told here.
  if (HitViewControls* view = GetActiveClientView()) view->SetScope(n);
}

void CMainFrame::OnScopeEdited() {
  if (HitViewControls* view = GetActiveClientView()) view->SetScope(LeadingNumber(scopeEdit_->text()));
}

// Partition numbers count from 0 and equal the box positions. The class box is read back
// afterwards, because the active class may differ under the new partition.
void CMainFrame::OnPartitionChange(int index) {
  if (index < 0 || !partitionLinks.activatePartition) return;
  partitionLinks.activatePartition(index);
  SelectClassInCombo();
}

void CMainFrame::OnClassChange(int index) {
  if (index < 0 || !partitionLinks.activateClass) return;
  // Box positions count from 0 and classes from 1, so the first entry activates class 1.
  partitionLinks.activateClass(index + 1);
}

void CMainFrame::OnRegionChange(int index) {
  if (index < 0 || !corpus || corpus() == nullptr || corpus()->Server() == nullptr) return;
  const QString name = regionBox_->itemText(index);
  corpus()->Server()->SelectAddkeyFilter(name.toStdString(), index);
  // The name is the frame's own record of the active region; UpdateBoxes() selects the region box
  // from it at each update, so without this line the choice would vanish there.
  regionName_ = name;
  RefreshCorpusPane(corpusLabel_);
}

// The empty name with index -1 stands for no region. The record and the box are cleared even when
// there is no server to tell.
void CMainFrame::OnDeactivateRegion() {
  if (corpus && corpus() != nullptr && corpus()->Server() != nullptr) corpus()->Server()->SelectAddkeyFilter("", -1);
  regionName_.clear();
  regionBox_->setCurrentIndex(-1);
  RefreshCorpusPane(corpusLabel_);
}

void CMainFrame::FillPartitionCombo(const CStringList& names) {
  partitionBox_->clear();
  for (const std::string& n : names) partitionBox_->addItem(Q(n));
  // A combo box selects its first entry by itself when filled from empty. Clearing that first
  // means no partition shows if SelectPartitionInCombo() finds no valid one.
  partitionBox_->setCurrentIndex(-1);
  SelectPartitionInCombo();
}

void CMainFrame::FillClassCombo(const CStringList& names) {
  classBox_->clear();
  for (const std::string& n : names) classBox_->addItem(Q(n));
  classBox_->setCurrentIndex(-1);
}

void CMainFrame::FillRegionCombo(const shell::CCorpusDesc& desc) {
  // An entry's position here is the index OnRegionChange() hands to SelectAddkeyFilter(), so the
  // order of m_regions is kept.
  regionBox_->clear();
  for (const auto& [name, region] : desc.m_regions) regionBox_->addItem(Q(name));
  // The default region shows until the next update, which shows the
  // current one.
  regionBox_->setCurrentIndex(regionBox_->findText(Q(sheets_.settings.defaultRegion), Qt::MatchExactly));
}

void CMainFrame::SelectPartitionInCombo() {
  if (!hasCorpus || !hasCorpus() || !partitionLinks.activePartition) return;
  const int i = partitionLinks.activePartition();
  // An index outside the list leaves the selection as it was, unlike SelectClassInCombo(), which
  // then clears its box.
  if (i >= 0 && i < partitionBox_->count()) partitionBox_->setCurrentIndex(i);
}

void CMainFrame::SelectClassInCombo() {
  if (!hasCorpus || !hasCorpus() || !partitionLinks.activeClass) return;
  const int k = partitionLinks.activeClass();
  // With five classes, k = 3 selects entry 2, while k = 0 or k = 6 clears the box.
  classBox_->setCurrentIndex(k >= 1 && k <= classBox_->count() ? k - 1 : -1);
}

void CMainFrame::UpdateBoxes() {
  // One box from each bar stands for its group; until both bars are built there is nothing to
  // update.
  if (formatBox_ == nullptr || partitionBox_ == nullptr) return;
  HitViewControls* view = GetActiveClientView();
  BrowseViewControls* browse = view == nullptr ? GetActiveBrowseView() : nullptr;

  formatBox_->setEnabled(view != nullptr || browse != nullptr);
  if ((view != nullptr || browse != nullptr) && !DroppedDown(formatBox_)) {
    int kind = view != nullptr ? view->GetStyle() : browse->GetDisplayMode();
    // A browse view is asked only for its display mode, so its sheet is taken from the box's
    // present entry.
    const SheetPtr sheet = view != nullptr ? view->GetStyleSheet() : GetCurrentStyleSheet();
    // A view can report sheet display after its sheet was closed. Showing Plain then also protects
    // the read of sheet->name below.
    if (kind == kDisplaySheet && !sheet) kind = kDisplayPlain;
    if (kind == kDisplayPlain) {
      formatBox_->setCurrentIndex(0);
    } else if (kind == kDisplayXml) {
      formatBox_->setCurrentIndex(1);
    } else {
      // The search starts at 2 so that a sheet named like a built-in entry is not mistaken for it.
      // If no entry matches, the box stays unchanged.
      for (int i = 2; i < formatBox_->count(); ++i)
        if (formatBox_->itemText(i) == Q(sheet->name)) {
          formatBox_->setCurrentIndex(i);
          break;
        }
    }
  }
  alignmentBox_->setEnabled(view != nullptr);
  scopeEdit_->setEnabled(view != nullptr);
  scopeSpin_->setEnabled(view != nullptr);
  if (view != nullptr) {
    if (!DroppedDown(alignmentBox_)) alignmentBox_->setCurrentIndex(view->GetAlignment());
    if (!scopeEdit_->hasFocus()) scopeEdit_->setText(QString::number(view->GetScope()));
  }

  const bool open = hasCorpus && hasCorpus();
  if (open && !DroppedDown(partitionBox_)) SelectPartitionInCombo();
  if (open && !DroppedDown(classBox_)) SelectClassInCombo();
  if (!DroppedDown(regionBox_))
    regionBox_->setCurrentIndex(regionName_.isEmpty() ? -1 : regionBox_->findText(regionName_, Qt::MatchExactly));
}

}  // namespace nuvra_app

#include "frame_boxes.moc"
