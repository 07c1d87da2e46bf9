// nuvra/app/main_frame.cpp
#include "nuvra/app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWhatsThis>

#include "nuvra/app/dialogs/small_dialogs.h"
#include "nuvra/app/quick_query_history.h"
#include "nuvra/res/string_table.h"
#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/persistent_data.h"
#include "nuvra/shell/stored_values.h"

namespace nuvra_app {

namespace {

// The view's length is passed on, so the text need not end with a zero byte.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString U16(const std::u16string& s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

// The pane ids of panes 1 to 5.
constexpr int kPaneIds[] = {0, 59146, 59147, 59142, 59143, 59144};

}  // namespace

BusyLamp::BusyLamp(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("59145"));
  setFixedSize(14, 14);
}

// States are compared as numbers, while painting distinguishes just zero from non-zero. A change
// from 1 to 2 therefore repaints and returns true, though the lamp stays red.
bool BusyLamp::SetBusy(int state) {
  if (state == state_) return false;
  state_ = state;
  // Counts state changes, not paint events: a repaint the window system asks for leaves it alone.
  ++draws_;
  // Painted now: the caller keeps the thread until its request returns.
  repaint();
  return true;
}

void BusyLamp::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The fixed size of 14 by 14 gives a diameter of 10, so the circle stands centred with a margin
  // of 2 on each side.
  const int d = std::min(width(), height()) - 4;
  const QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
  p.setPen(QPen(palette().color(QPalette::Mid), 1));
  p.setBrush(state_ != 0 ? QColor(255, 0, 0) : palette().color(QPalette::Button));
  p.drawEllipse(r);
}

// The order of the steps matters. MakeActions comes first because the bars and menus look up their
// actions by command id. The bars stay hidden until BuildRebar places them. bars_ has 8 entries so
// that a band's number is its index; entry 0 belongs to no band.
CMainFrame::CMainFrame(shell::CPersistentData& persist)
    : persist_(persist), mdi_(new QMdiArea(this)), bars_(8, 0), sheets_(persist) {
  setObjectName(QStringLiteral("mainFrame"));
  setWindowTitle(QStringLiteral("Nuvra"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/nuvra.svg")));
  setAcceptDrops(true);
  mdi_->setObjectName(QStringLiteral("mdiArea"));
  mdi_->setViewMode(QMdiArea::SubWindowView);
  mdi_->setBackground(palette().brush(QPalette::Dark));
  setCentralWidget(mdi_);
  // Qt also sends this signal when no child is active any more. The target is then null and menu
  // 104 is shown, provided the corpus window exists; before that the start menu 2 stays.
  connect(mdi_, &QMdiArea::subWindowActivated, this, [this] {
    if (corpusWindow_ != nullptr) {
      CommandTarget* t = ActiveTarget();
      SetMenu(t != nullptr ? t->MenuId() : 104);
    }
    UpdateCommands();
  });
  MakeActions();
  MakeToolBar(1, "Fájlok");
  MakeQuickQueryBar();
  MakeToolBar(3, "Lekérdezés");
  MakeToolBar(4, "Formátum");
  MakeToolBar(5, "Ablakok");
  MakeToolBar(6, "Felosztás");
  MakeToolBar(7, "Navigáció");
  MakeFormatBoxes();
  MakePartitionBoxes();
  BindBoxCommands();
  MakeStatusBar();
  // The stored choice of bars; entries not stored keep their 0.
  const std::vector<int> stored = shell::ReadIntArray(persist_, shell::stored::kToolbarsSelect);
  // Both lengths bound the loop, so a stored list of another size does no harm. With 5 stored
  // values, entries 0 to 4 are taken and 5 to 7 stay hidden; values past the eighth are ignored.
  for (std::size_t i = 0; i < stored.size() && i < bars_.size(); ++i) bars_[i] = stored[i];
  // Ctrl+O: the query and corpus windows open a saved query, every other
  // window a corpus.
  auto* open = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
  open->setContext(Qt::WindowShortcut);
  connect(open, &QShortcut::activated, this, &CMainFrame::OnCtrlO);
  SetMenu(2);
  resize(1000, 700);
}

// Members such as actions_ and bindings_ are destroyed before QWidget deletes its children. An
// activation signal sent during that deletion would run the constructor's lambda on members that
// are gone.
CMainFrame::~CMainFrame() {
  // The MDI area outlives this part of the frame while QWidget goes.
  disconnect(mdi_, nullptr, this, nullptr);
}

// Makes one action per table entry, each with its command number as object name. An entry without
// a tip falls back to its plain menu text, and one without a prompt uses the tip as its help text.
// The actions start disabled and stay so until UpdateCommands first runs.
void CMainFrame::MakeActions() {
  for (const CommandInfo& c : Commands()) {
    auto* a = new QAction(Q(c.text), this);
    a->setObjectName(QString::number(static_cast<int>(c.id)));
    const QString tip = c.tip.empty() ? Q(PlainText(c.text)) : Q(c.tip);
    a->setToolTip(tip);
    if (!c.prompt.empty()) a->setStatusTip(Q(c.prompt));
    a->setWhatsThis(c.prompt.empty() ? tip : Q(c.prompt));
    if (!c.icon.empty()) a->setIcon(QIcon(QStringLiteral(":/icons/") + Q(c.icon) + QStringLiteral(".svg")));
    if (!c.shortcut.empty()) a->setShortcut(QKeySequence(Q(c.shortcut)));
    a->setEnabled(false);
    const Cmd id = c.id;
    // Menu clicks, tool buttons and shortcuts all arrive here, so Execute is the one place that
    // decides who handles the command.
    connect(a, &QAction::triggered, this, [this, id] { Execute(id); });
    addAction(a);  // shortcuts work with the bars hidden
    actions_[id] = a;
  }
  // The toggles show a check mark.
  for (Cmd id : {Cmd::kLogging, Cmd::kViewStatusBar, Cmd::kQueryText, Cmd::kAnnotation, Cmd::kConcordance,
                 Cmd::kFlyBys})
    actions_[id]->setCheckable(true);
}

QAction* CMainFrame::Action(Cmd id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

// Replaces the whole binding of the command, so a second call without rules also drops the earlier
// ones. An empty enabled rule means enabled; an empty checked rule leaves the check mark alone.
void CMainFrame::Bind(Cmd id, Handler handler, Rule enabled, Rule checked) {
  bindings_[id] = {std::move(handler), std::move(enabled), std::move(checked)};
}

// The cast goes from the child's widget to an unrelated base class, so it needs the run-time type
// and gives null for children that are not command targets.
CommandTarget* CMainFrame::ActiveTarget() const {
  QMdiSubWindow* sub = mdi_->activeSubWindow();
  return sub != nullptr ? dynamic_cast<CommandTarget*>(sub->widget()) : nullptr;
}

// The active child is asked first, and when it handles the command nothing further happens here,
// not even the update of the states.
void CMainFrame::Execute(Cmd id) {
  if (CommandTarget* t = ActiveTarget(); t != nullptr && t->OnCommand(id)) return;
  auto it = bindings_.find(id);
  if (it == bindings_.end() || !it->second.handler) return;
  // The rule is asked again although a disabled action cannot be triggered, because callers such
  // as OnCtrlO come here without going through an action.
  if (it->second.enabled && !it->second.enabled()) return;
  it->second.handler();
  UpdateCommands();
}

// The child's answer has three values and outranks the frame's: 0 disables a command even if the
// frame's rule would allow it, 1 enables it even without a handler here, and -1 passes the
// question to the binding. A command with neither an answer nor a handler is disabled.
void CMainFrame::UpdateCommands() {
  CommandTarget* target = ActiveTarget();
  for (auto& [id, action] : actions_) {
    const int own = target != nullptr ? target->IsEnabled(id) : -1;
    auto it = bindings_.find(id);
    bool enabled = false;
    if (own >= 0) {
      enabled = own != 0;
    } else if (it != bindings_.end() && it->second.handler) {
      enabled = !it->second.enabled || it->second.enabled();
    }
    action->setEnabled(enabled);
    const int checked = target != nullptr ? target->IsChecked(id) : -1;
    // setChecked does not emit triggered, so refreshing the mark does not run the command. If
    // neither the child nor a rule gives a state, the mark stays as it is.
    if (checked >= 0) action->setChecked(checked != 0);
    else if (it != bindings_.end() && it->second.checked) action->setChecked(it->second.checked());
  }
  UpdateBoxes();
}

// Walks a table that must end with a kEnd entry and calls itself for nested popups. Commands that
// have no action are skipped.
void CMainFrame::AddMenuItems(QMenu* menu, const MenuItem* items) {
  for (const MenuItem* m = items; m->kind != MenuItem::Kind::kEnd; ++m) {
    switch (m->kind) {
      case MenuItem::Kind::kCommand:
        if (QAction* a = Action(m->id)) menu->addAction(a);
        break;
      case MenuItem::Kind::kSeparator: menu->addSeparator(); break;
      case MenuItem::Kind::kPopup: {
        QMenu* sub = menu->addMenu(Q(m->title));
        AddMenuItems(sub, m->items);
        // A popup with a command number is filled by the active window each time it opens.
        if (m->id != Cmd::kNone) {
          const Cmd id = m->id;
          sub->setObjectName(QStringLiteral("popup%1").arg(static_cast<int>(id)));
          connect(sub, &QMenu::aboutToShow, this, [this, sub, id] {
            // Cleared before the target is looked up, so without a target the popup opens empty
            // instead of showing another window's items. The frame's own actions survive this, as
            // the frame is their parent.
            sub->clear();
            if (CommandTarget* t = ActiveTarget()) t->FillMenu(id, *sub);
          });
        }
        break;
      }
      case MenuItem::Kind::kEnd: break;
    }
  }
}

// An unknown number keeps the current menu. The present number returns early too, so switching
// between windows of the same kind does not rebuild the bar.
void CMainFrame::SetMenu(int id) {
  const MenuItem* menu = Menu(id);
  if (menu == nullptr || id == menuId_) return;
  menuId_ = id;
  QMenuBar* bar = menuBar();
  bar->clear();
  bar->setObjectName(QStringLiteral("menu%1").arg(id));
  for (const MenuItem* m = menu; m->kind != MenuItem::Kind::kEnd; ++m) {
    if (m->kind != MenuItem::Kind::kPopup) continue;
    QMenu* popup = bar->addMenu(Q(m->title));
    AddMenuItems(popup, m->items);
    // The Window menu is recognised by its Tile command, not by its title or position.
    if (popup->actions().contains(Action(Cmd::kWindowTile)))
      connect(popup, &QMenu::aboutToShow, this, [this, popup] { FillWindowList(*popup); });
  }
}

// Entries made here carry a property, so the next opening can find and remove them without
// touching the items from the menu table. The separator carries it as well; otherwise one more
// would be added each time.
void CMainFrame::FillWindowList(QMenu& menu) {
  static const char kListItem[] = "windowListItem";
  // actions() returns a list of its own, so removing items from the menu does not disturb the
  // loop.
  for (QAction* a : menu.actions())
    if (a->property(kListItem).toBool()) {
      menu.removeAction(a);
      delete a;  // before the menu shows: none of them is being triggered
    }
  const QList<QMdiSubWindow*> windows = mdi_->subWindowList();
  if (windows.isEmpty()) return;
  menu.addSeparator()->setProperty(kListItem, true);
  int n = 0;
  for (QMdiSubWindow* w : windows) {
    ++n;
    QString title = w->windowTitle();
    // A single ampersand would be taken as a shortcut mark, so the title "R&D" becomes "R&&D" to
    // show as written.
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // Just the first nine windows get a digit as keyboard mark; the tenth and later ones show
    // their title alone.
    QAction* a = menu.addAction(n <= 9 ? QStringLiteral("&%1 %2").arg(n).arg(title) : title);
    a->setProperty(kListItem, true);
    a->setObjectName(QStringLiteral("window%1").arg(n));
    a->setCheckable(true);
    a->setChecked(w == mdi_->activeSubWindow());
    // The window can be destroyed while its item still exists. The guarded pointer is then null
    // and the click does nothing.
    connect(a, &QAction::triggered, this, [this, target = QPointer<QMdiSubWindow>(w)] {
      if (target) mdi_->setActiveSubWindow(target);
    });
  }
}

// There are four places and further texts are ignored. Two texts show items 1 and 2 and hide 3 and
// 4.
void CMainFrame::SetRecentCorpusItems(const std::vector<std::string>& texts) {
  const Cmd ids[] = {Cmd::kRecentCorpus1, Cmd::kRecentCorpus2, Cmd::kRecentCorpus3, Cmd::kRecentCorpus4};
  for (std::size_t i = 0; i < 4; ++i) {
    QAction* a = Action(ids[i]);
    const bool used = i < texts.size();
    // With no list the first item shows the resource's text, disabled.
    a->setVisible(used || (i == 0 && texts.empty()));
    a->setText(used ? Q(texts[i]) : QStringLiteral("Recent Corpus"));
  }
}

// Builds a bar and records it in bands_ without placing it in the window. In the button table
// kNone stands for a separator.
QToolBar* CMainFrame::MakeToolBar(int band, const char* name) {
  auto* bar = new QToolBar(QString::fromUtf8(name), this);
  bar->setObjectName(QStringLiteral("band%1").arg(band));
  bar->setIconSize(QSize(16, 16));
  bar->setMovable(true);
  for (Cmd id : ToolBarButtons(band)) {
    if (id == Cmd::kNone) {
      bar->addSeparator();
      continue;
    }
    bar->addAction(Action(id));
  }
  if (band == 3) {
    // The Selection button's arrow opens the Selection popup under it.
    auto* selection = qobject_cast<QToolButton*>(bar->widgetForAction(Action(Cmd::kSelection)));
    if (selection != nullptr) {
      auto* popup = new QMenu(selection);
      popup->setObjectName(QStringLiteral("selectionPopup"));
      for (Cmd id : {Cmd::kSelected, Cmd::kNotSelected, Cmd::kRandom, Cmd::kOnePerText}) popup->addAction(Action(id));
      selection->setMenu(popup);
      // In this mode a click on the button itself still runs the Selection command; the menu
      // belongs to the arrow.
      selection->setPopupMode(QToolButton::MenuButtonPopup);
    }
  }
  bar->hide();
  bands_[band] = bar;
  return bar;
}

void CMainFrame::MakeQuickQueryBar() {
  quickBar_ = new QToolBar(QStringLiteral("Gyors lekérdezés"), this);
  quickBar_->setObjectName(QStringLiteral("band2"));
  quickBox_ = new QComboBox(quickBar_);
  quickBox_->setObjectName(QStringLiteral("1275"));
  // The box has a line edit only once it is editable, so this must come before the lineEdit()
  // calls below.
  quickBox_->setEditable(true);
  // Keeps Qt from adding the typed text itself on Enter; OnQuickQuery rebuilds the list instead.
  quickBox_->setInsertPolicy(QComboBox::NoInsert);
  quickBox_->setMinimumWidth(250);
  quickBox_->setMaxVisibleItems(20);
  quickBox_->lineEdit()->setMaxLength(999);
  quickBox_->setToolTip(QStringLiteral("Gyors lekérdezés"));
  connect(quickBox_->lineEdit(), &QLineEdit::returnPressed, this, &CMainFrame::OnQuickQuery);
  quickBar_->addWidget(quickBox_);
  quickKeyboard_ = new QToolButton(quickBar_);
  quickKeyboard_->setObjectName(QStringLiteral("1312"));
  // The button takes its text and enabled state from the action, so UpdateCommands reaches it too.
  quickKeyboard_->setDefaultAction(Action(Cmd::kQuickQueryKeyboard));
  quickKeyboard_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  quickBar_->addWidget(quickKeyboard_);
  quickBar_->hide();
  bands_[2] = quickBar_;
}

void CMainFrame::MakeStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("59393"));
  bar->setSizeGripEnabled(true);
  message_ = new QLabel(bar);
  message_->setObjectName(QStringLiteral("statusMessage"));
  message_->setText(QString::fromUtf8(nuvra_res::LoadResString(nuvra_res::kIdsIdleMessage)));
  bar->addWidget(message_, 1);
  // Fly-by texts of menus and bars go to the message pane too.
  connect(bar, &QStatusBar::messageChanged, this, [this](const QString& text) {
    // The permanent message gives way while a temporary text shows and returns when that text is
    // cleared.
    message_->setVisible(text.isEmpty());
  });
  // panes_[0] stays null so that pane numbers serve as indexes; SetPaneText and PaneText check the
  // range for this reason.
  for (int i = 1; i <= 5; ++i) {
    panes_[i] = new QLabel(bar);
    panes_[i]->setObjectName(QString::number(kPaneIds[i]));
    panes_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panes_[i]->setMinimumWidth(i <= 2 ? 40 : 24);
    bar->addPermanentWidget(panes_[i]);
  }
  lamp_ = new BusyLamp(bar);
  bar->addPermanentWidget(lamp_);
  // The lock keys: Qt cannot read their state, so they stand greyed.
  const std::pair<int, const char*> locks[] = {{59137, "CAP"}, {59138, "NUM"}, {59139, "SCRL"}};
  for (const auto& [id, text] : locks) {
    auto* l = new QLabel(QString::fromUtf8(text), bar);
    l->setObjectName(QString::number(id));
    l->setEnabled(false);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bar->addPermanentWidget(l);
  }
}

// With the breaks before bands 4 and 6 the rows are 2 and 3, then 4, 5 and 1, then 6 and 7. Hidden
// bars are placed as well, so ShowBand later needs to change their visibility alone.
void CMainFrame::BuildRebar() {
  for (int band : {2, 3, 4, 5, 1, 6, 7}) {
    QToolBar* bar = bands_.at(band);
    // The Format and Partition bars, with their boxes, begin rows of their own.
    if (band == 4 || band == 6) addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, bar);
    bar->setVisible(bars_[static_cast<std::size_t>(band)] != 0);
  }
}

QToolBar* CMainFrame::Band(int band) const {
  auto it = bands_.find(band);
  return it == bands_.end() ? nullptr : it->second;
}

// A band outside 0 to 7 makes at() throw std::out_of_range; a negative one becomes a huge index
// and throws too.
bool CMainFrame::IsBandShown(int band) const { return bars_.at(static_cast<std::size_t>(band)) != 0; }

void CMainFrame::ShowBand(int band, bool show) {
  // A reference, so the assignment below changes bars_ itself, which closeEvent writes to the
  // stored settings.
  int& entry = bars_.at(static_cast<std::size_t>(band));
  if ((entry != 0) == show) return;
  entry = show ? 1 : 0;
  if (QToolBar* bar = Band(band)) bar->setVisible(show);
}

void CMainFrame::OnToolBars() {
  CToolBars dialog(this);
  dialog.m_bNavigation = IsBandShown(7);
  dialog.m_bWindows = IsBandShown(5);
  dialog.m_bQuickQuery = IsBandShown(2);
  dialog.m_bQuery = IsBandShown(3);
  dialog.m_bFormat = IsBandShown(4);
  dialog.m_bPartition = IsBandShown(6);
  dialog.m_bFiles = IsBandShown(1);
  // On Cancel nothing has been applied yet, so the bars keep their state.
  if (dialog.exec() != QDialog::Accepted) return;
  ShowBand(7, dialog.m_bNavigation);
  ShowBand(4, dialog.m_bFormat);
  ShowBand(5, dialog.m_bWindows);
  ShowBand(3, dialog.m_bQuery);
  ShowBand(2, dialog.m_bQuickQuery);
  ShowBand(6, dialog.m_bPartition);
  ShowBand(1, dialog.m_bFiles);
}

void CMainFrame::SetStatusText(const QString& text) {
  // A temporary text would hide the message label. Clearing it reports an empty text, which makes
  // the label visible again before the new text is painted.
  statusBar()->clearMessage();
  message_->setText(text);
  // Shown now, while the caller keeps the thread busy.
  message_->repaint();
}

void CMainFrame::SetStatusId(unsigned id) { SetStatusText(QString::fromUtf8(nuvra_res::LoadResString(id))); }

void CMainFrame::SetBusy(int state) { lamp_->SetBusy(state); }

// Numbers outside 1 to 5 are ignored. The pane is painted at once, like the message, without
// waiting for the event loop.
void CMainFrame::SetPaneText(int index, const QString& text) {
  if (index < 1 || index > 5) return;
  QLabel* pane = panes_[index];
  pane->setText(text);
  pane->setVisible(true);
  pane->repaint();
}

QString CMainFrame::PaneText(int index) const {
  return index >= 1 && index <= 5 ? panes_[index]->text() : QString();
}

// Leaves the pane as it is while no corpus is open. A region name is appended in brackets without
// a space: label "Demo" and region "North" give "Demo(North)".
void CMainFrame::RefreshCorpusPane() {
  if (!hasCorpus || !hasCorpus() || !corpus) return;
  QString text = Q(corpus()->StatusLabel());
  if (!regionName_.isEmpty()) text += QStringLiteral("(") + regionName_ + QStringLiteral(")");
  SetPaneText(1, text);
}

// Takes the label from the caller and asks neither hasCorpus nor corpus, so it also works while
// those links are not set.
void CMainFrame::RefreshCorpusPane(const std::string& label) {
  corpusLabel_ = label;
  QString text = Q(label);
  if (!regionName_.isEmpty()) text += QStringLiteral("(") + regionName_ + QStringLiteral(")");
  SetPaneText(1, text);
}

void CMainFrame::RefreshServerPane() {
  if (!hasCorpus || !hasCorpus() || !corpus) return;
  CServer* server = corpus()->Server();
  if (server == nullptr) return;
  // No lemmatisation selected shows as an empty pane: its identifier is no
  // scheme's name.
  const std::string scheme = server->GetLemmaScheme();
  SetPaneText(2, scheme == kNoLemmaScheme ? QString() : Q(scheme));
}

void CMainFrame::AddQueryDoc(QueryDocument* doc, const std::string& title) { queryDocs_.Add(doc, title); }

void CMainFrame::RemoveQueryDoc(const QueryDocument* doc) { queryDocs_.Remove(doc); }

// Without a queryHintSink the hint reaches no document, though the register is still walked.
void CMainFrame::UpdateQueryViews(int hint) {
  queryDocs_.ForEach([this, hint](QueryDocument* doc) {
    if (queryHintSink) queryHintSink(doc, hint);
  });
}

// Items are appended to whatever the box holds, so a second call would list them twice. An empty
// history sets index -1, meaning no current item.
void CMainFrame::LoadQuickQueryHistory() {
  for (const std::u16string& item : shell::ReadWideList(persist_, shell::stored::kQuickQueryHistory))
    quickBox_->addItem(U16(item));
  quickBox_->setCurrentIndex(quickBox_->count() > 0 ? 0 : -1);
}

// Without an open corpus nothing is written and the stored history stays as it was.
void CMainFrame::SaveQuickQueryHistory() {
  if (!hasCorpus || !hasCorpus()) return;
  std::vector<std::u16string> items;
  for (int i = 0; i < quickBox_->count(); ++i) {
    const QString t = quickBox_->itemText(i);
    // utf16() points into t, so the text is copied into the vector while t still exists.
    items.emplace_back(reinterpret_cast<const char16_t*>(t.utf16()), static_cast<std::size_t>(t.size()));
  }
  shell::WriteWideList(persist_, shell::stored::kQuickQueryHistory, QuickQueryBlock(items));
}

void CMainFrame::OnQuickQuery() {
  if (!hasServer || !hasServer()) return;
  // Read before the box is cleared below, since clearing also empties the edit field. The limit of
  // 999 matches the one set on the line edit.
  const QString typed = quickBox_->currentText().left(999);
  std::vector<std::u16string> items;
  for (int i = 0; i < quickBox_->count(); ++i) {
    const QString t = quickBox_->itemText(i);
    items.emplace_back(reinterpret_cast<const char16_t*>(t.utf16()), static_cast<std::size_t>(t.size()));
  }
  const std::u16string text(reinterpret_cast<const char16_t*>(typed.utf16()), static_cast<std::size_t>(typed.size()));
  PushQuickQuery(items, text);
  quickBox_->clear();
  for (const std::u16string& item : items) quickBox_->addItem(U16(item));
  quickBox_->setCurrentIndex(0);
  // The history is already updated at this point, and the result of the call is not used, so the
  // text stays in the list whatever becomes of the query.
  if (newQuickQuery) newQuickQuery(text);
}

// Creates no font and just tells whether the description is usable: a face name must be given and
// the height must not be 0. A negative height passes.
bool CMainFrame::MakeBaseFont(const shell::BaseFont& font) {
  return !font.face.empty() && font.height != 0;
}

void CMainFrame::ShowCorpusFrame(const std::string& title) {
  if (!makeCorpusWindow) return;
  // The window is made on the first call; later calls reuse it with a new title. The guarded
  // pointer becomes null if the window is destroyed, and then a new one is made.
  if (corpusWindow_ == nullptr) {
    QWidget* window = makeCorpusWindow();
    corpusWindow_ = mdi_->addSubWindow(window);
    corpusWindow_->setObjectName(QStringLiteral("corpusWindow"));
    // The corpus window stays while the program runs.
    corpusWindow_->setWindowFlag(Qt::WindowCloseButtonHint, false);
    // The last entry of a subwindow's system menu is Close, which is disabled to match the missing
    // button.
    corpusWindow_->systemMenu()->actions().last()->setEnabled(false);
  }
  corpusWindow_->setWindowTitle(Q(title));
  corpusWindow_->showMaximized();
  SetMenu(104);
}

// Takes over the font family alone; the box keeps its own size.
void CMainFrame::UpdateQuickQueryFont(const shell::BaseFont& font) {
  QFont f = quickBox_->font();
  f.setFamily(Q(font.face));
  quickBox_->setFont(f);
}

void CMainFrame::OnCtrlO() {
  CommandTarget* t = ActiveTarget();
  // The null test matters: with no active window and no corpus window yet, the two pointers would
  // compare equal and the wrong command would be chosen.
  const bool queryOrCorpus = (t != nullptr && t->MenuId() == 3) ||
                             (mdi_->activeSubWindow() != nullptr && mdi_->activeSubWindow() == corpusWindow_);
  Execute(queryOrCorpus ? Cmd::kFileOpen : Cmd::kOpenCorpus);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // Saved before closing is emitted, because a listener that closes the corpus would make
  // hasCorpus answer false and the history would not be written.
  SaveQuickQueryHistory();
  shell::WriteIntArray(persist_, shell::stored::kToolbarsSelect, bars_);
  emit closing();
  event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  // Opens the first local file and ignores the rest: a web address followed by two files opens the
  // first of the two. dragEnterEvent checks merely that there are addresses, so a drop may also
  // open nothing.
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile() && openDropped) {
      openDropped(url.toLocalFile());
      break;
    }
  }
  event->acceptProposedAction();
}

bool CMainFrame::event(QEvent* event) {
  if (event->type() == QEvent::WhatsThis) {
    QWhatsThis::enterWhatsThisMode();
    return true;
  }
  return QMainWindow::event(event);
}

}  // namespace nuvra_app
