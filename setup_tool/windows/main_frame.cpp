// setup_tool/windows/main_frame.cpp
#include "setup_tool/windows/main_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QIcon>
#include <QMenuBar>
#include <QStatusBar>
#include <QTime>
#include <QToolBar>

#include "setup_tool/model/kettrel_texts.h"
#include "setup_tool/model/log_lines.h"
#include "setup_tool/windows/log_view.h"

namespace kettrel {

namespace {

QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

// The tool bar's pictures, drawn for this program (res/icons).
QString IconFor(Cmd id) {
  switch (id) {
    case Cmd::kFileNew: return QStringLiteral(":/kettrel/new.svg");
    case Cmd::kFileOpen: return QStringLiteral(":/kettrel/open.svg");
    case Cmd::kFileSave: return QStringLiteral(":/kettrel/save.svg");
    case Cmd::kPrint: return QStringLiteral(":/kettrel/print.svg");
    case Cmd::kAbout: return QStringLiteral(":/kettrel/about.svg");
    default: return QString();
  }
}

bool IsRecent(Cmd id) { return id >= Cmd::kRecent1 && id <= Cmd::kRecent4; }

}  // namespace

CMainFrame::CMainFrame(std::function<void(Cmd)> dispatch, std::function<bool(Cmd)> enabled,
                       std::function<bool()> canClose)
    : dispatch_(std::move(dispatch)),
      enabled_(std::move(enabled)),
      canClose_(std::move(canClose)),
      log_(new CChildView(this)) {
  setObjectName(QStringLiteral("128"));
  setWindowTitle(Q(text::kAppName));
  setWindowIcon(QIcon(QStringLiteral(":/kettrel/kettrel.svg")));
  setCentralWidget(log_);
  setFocusProxy(log_);

  for (const Command& c : Commands()) {
    auto* action = new QAction(IsRecent(c.id) ? QString() : Q(c.text), this);
    action->setObjectName(QString::number(static_cast<int>(c.id)));
    action->setStatusTip(Q(c.prompt));
    action->setToolTip(Q(c.prompt));
    action->setCheckable(c.checkable);
    if (!c.shortcut.empty()) {
      QList<QKeySequence> keys{QKeySequence(Q(c.shortcut))};
      if (c.id == Cmd::kCopyLog) keys.append(QKeySequence(Q(kCopyLogAlternateShortcut)));
      action->setShortcuts(keys);
    }
    const QString icon = IconFor(c.id);
    if (!icon.isEmpty()) action->setIcon(QIcon(icon));
    connect(action, &QAction::triggered, this, [this, id = c.id] { dispatch_(id); });
    actions_[c.id] = action;
    if (c.menu.empty()) continue;
    QMenu* menu = MenuFor(Q(c.menu));
    if (c.separatorBefore && !menu->isEmpty()) menu->addSeparator();
    menu->addAction(action);
    if (IsRecent(c.id)) action->setVisible(false);
  }
  Action(Cmd::kViewToolbar)->setChecked(true);
  Action(Cmd::kViewStatusBar)->setChecked(true);

  QToolBar* bar = addToolBar(QStringLiteral("Toolbar"));
  bar->setObjectName(QStringLiteral("toolbar128"));
  bar->setMovable(true);
  for (Cmd id : ToolBar()) {
    if (id == Cmd::kNone) bar->addSeparator();
    else bar->addAction(Action(id));
  }
  statusBar()->showMessage(Q(text::kReady));
  // F1 does nothing in the main window (the dialogs have their help).
  setWhatsThis(QString());
  UpdateCommands();
}

QMenu* CMainFrame::MenuFor(const QString& path) {
  auto found = menus_.find(path);
  if (found != menus_.end()) return found->second;
  const qsizetype slash = path.lastIndexOf(u'/');
  QMenu* menu = slash < 0 ? menuBar()->addMenu(path) : MenuFor(path.left(slash))->addMenu(path.mid(slash + 1));
  connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommands);
  menus_[path] = menu;
  return menu;
}

QAction* CMainFrame::Action(Cmd id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

void CMainFrame::Log(const QString& category, const QString& message) {
  log_->AddLine(LogLineText(timestamps_ ? LogTimestamp(QTime::currentTime()) : QString(), category, message));
}

void CMainFrame::SetStatusBarText(const QString& text) { statusBar()->showMessage(text); }

void CMainFrame::SetTimestamps(bool on) {
  timestamps_ = on;
  Action(Cmd::kTimestampLog)->setChecked(on);
}

void CMainFrame::SetRecentFiles(const QStringList& files) {
  const Cmd recent[] = {Cmd::kRecent1, Cmd::kRecent2, Cmd::kRecent3, Cmd::kRecent4};
  for (int i = 0; i < 4; ++i) {
    QAction* a = Action(recent[i]);
    const bool shown = i < files.size();
    a->setVisible(shown);
    if (shown) {
      // Shown names are at most 128 characters, as the recent list cut them.
      QString name = files[i];
      if (name.size() > 128) name = QStringLiteral("...") + name.right(125);
      a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(name));
      a->setData(files[i]);
    }
  }
}

void CMainFrame::UpdateCommands() {
  for (auto& [id, action] : actions_) action->setEnabled(enabled_(id));
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (canClose_()) event->accept();
  else event->ignore();
}

}  // namespace kettrel
