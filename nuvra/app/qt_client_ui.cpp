// nuvra/app/qt_client_ui.cpp
#include "nuvra/app/qt_client_ui.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include "gui/prompts.h"
#include "nuvra/app/dialogs/connection_dialogs.h"
#include "nuvra/app/main_frame.h"
#include "nuvra/connections/client_context.h"

namespace nuvra_app {

namespace {

// Carries the connections' requests for user interaction to Qt widgets, and holds the program
// still while a server call is pending. Prompts and log-on run as modal dialogs whose results are
// turned into ClientUi values, while status and enabling go straight to the main frame.
// PumpWhileWaiting raises waiting_ around a nested event loop; eventFilter, the timer callbacks
// and PostCloseMainWindow consult that one counter before they let anything through. The filter
// sits on the application object from construction to destruction.
bool IsInput(QEvent::Type t) {
  switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

gui::Prompts::Buttons ToPrompt(connections::ClientUi::Buttons b) {
  switch (b) {
    case connections::ClientUi::Buttons::kOk: return gui::Prompts::Buttons::kOk;
    case connections::ClientUi::Buttons::kOkCancel: return gui::Prompts::Buttons::kOkCancel;
    case connections::ClientUi::Buttons::kYesNo: return gui::Prompts::Buttons::kYesNo;
  }
  return gui::Prompts::Buttons::kOk;
}

connections::ClientUi::Answer FromPrompt(gui::Prompts::Answer a) {
  switch (a) {
    case gui::Prompts::Answer::kOk: return connections::ClientUi::Answer::kOk;
    case gui::Prompts::Answer::kCancel: return connections::ClientUi::Answer::kCancel;
    case gui::Prompts::Answer::kYes: return connections::ClientUi::Answer::kYes;
    case gui::Prompts::Answer::kNo: return connections::ClientUi::Answer::kNo;
  }
  // A value outside the enum counts as a cancel, so no caller takes it for consent.
  return connections::ClientUi::Answer::kCancel;
}

}  // namespace

QtClientUi::QtClientUi(CMainFrame* frame) : frame_(frame) { qApp->installEventFilter(this); }

QtClientUi::~QtClientUi() {
  qApp->removeEventFilter(this);
  // StartTimer makes the timers without a parent, so they are deleted by hand here.
  for (auto& [id, timer] : timers_) delete timer;
}

connections::ClientUi::Answer QtClientUi::MessageBox(const std::string& text, Buttons buttons, unsigned helpContext) {
  return CaptionedMessageBox({}, text, buttons, helpContext);
}

connections::ClientUi::Answer QtClientUi::CaptionedMessageBox(const std::string& caption, const std::string& text,
                                                              Buttons buttons, unsigned helpContext) {
  const gui::Prompts::Icon icon =
      buttons == Buttons::kYesNo ? gui::Prompts::Icon::kQuestion : gui::Prompts::Icon::kWarning;
  return FromPrompt(gui::Prompts::Current().Message(frame_, QString::fromStdString(caption),
                                                    QString::fromStdString(text), ToPrompt(buttons), icon,
                                                    static_cast<int>(helpContext)));
}

void QtClientUi::SetStatusText(const std::string& text) { frame_->SetStatusText(QString::fromStdString(text)); }

void QtClientUi::SetStatusId(unsigned stringId) { frame_->SetStatusId(stringId); }

void QtClientUi::SetBusy(bool busy) { frame_->SetBusy(busy ? 1 : 0); }

void QtClientUi::RefreshServerPane() { frame_->RefreshServerPane(); }

bool QtClientUi::IsMainWindowEnabled() { return frame_->isEnabled(); }

void QtClientUi::EnableMainWindow(bool enable) { frame_->setEnabled(enable); }

void QtClientUi::PostCloseMainWindow() {
  // A close that arrives during a wait waits for its end: the call still
  // running uses what closing destroys.
  QTimer::singleShot(0, this, [this] {
    // Closing now would send a QEvent::Close, which eventFilter refuses during a wait, and the
    // request would be lost; posting again keeps it alive.
    if (waiting_ > 0) PostCloseMainWindow();
    else frame_->close();
  });
}

void QtClientUi::BeginWaitCursor() {
  ++waitCursor_;
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtClientUi::EndWaitCursor() {
  // Qt keeps override cursors on one stack for the whole application. The count stops a surplus
  // call from popping a cursor that someone else pushed; after two begins and one end, the wait
  // cursor still shows.
  if (waitCursor_ == 0) return;
  --waitCursor_;
  QApplication::restoreOverrideCursor();
}

connections::ClientUi::BootAnswer QtClientUi::ShowBootLogDialog(const std::string& logText) {
  CCSL2 dialog(frame_);
  dialog.m_strLogText = QString::fromStdString(logText);
  dialog.exec();
  return dialog.m_nResult == 0 ? BootAnswer::kOk : BootAnswer::kDismissed;
}

connections::ClientUi::BootAnswer QtClientUi::ShowStartFailureDialog() {
  CCSL1 dialog(frame_);
  dialog.exec();
  // The dialog's own m_nResult decides, not the value of exec(): 1 asks for the log, 0 is OK, and
  // anything else is a dismissal.
  return dialog.m_nResult == 1 ? BootAnswer::kLog : dialog.m_nResult == 0 ? BootAnswer::kOk : BootAnswer::kDismissed;
}

bool QtClientUi::LogOn(const std::string& label, std::string& user, std::string& password) {
  CLogOn dialog(frame_);
  dialog.m_strLabel = QString::fromStdString(label);
  dialog.m_strUser = QString::fromStdString(user);
  dialog.m_strPassword = QString::fromStdString(password);
  // user and password are both input and output: they prefill the dialog, and keep the caller's
  // values when it is cancelled.
  if (dialog.exec() != QDialog::Accepted) return false;
  user = dialog.GetUserName().toStdString();
  password = dialog.GetPassword().toStdString();
  return true;
}

void QtClientUi::ShowInterruptDialog(std::function<void()> stop) {
  CloseInterruptDialog();
  // interrupt_ is a QPointer, so it turns null by itself when closing the dialog deletes it.
  interrupt_ = new CInt(std::move(stop), frame_);
  interrupt_->setAttribute(Qt::WA_DeleteOnClose);
  interrupt_->show();
  interrupt_->raise();
}

void QtClientUi::CloseInterruptDialog() {
  if (interrupt_) {
    CInt* d = interrupt_;
    interrupt_ = nullptr;
    d->hide();
    // hide() does not trigger WA_DeleteOnClose, so the deletion is asked for here; it happens
    // later, from the event loop.
    d->deleteLater();
  }
}

void QtClientUi::PumpWhileWaiting(connections::Wait& wait) {
  QEventLoop loop;
  // The waker runs on the waking thread under the wait's lock: it only posts.
  if (!wait.SetWaker([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); }))
    return;
  ++waiting_;
  // A wake that comes before exec() is not lost: the quit is queued and is delivered once the loop
  // runs. A direct quit() at that moment would have no effect.
  loop.exec();
  --waiting_;
  // The waker holds a reference to the local loop, so it must be gone before this function
  // returns.
  wait.ClearWaker();
}

bool QtClientUi::eventFilter(QObject* watched, QEvent* event) {
  if (waiting_ == 0 || !IsInput(event->type())) return false;
  // The interrupt dialog works during the wait.
  if (interrupt_ && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    if (w->window() == interrupt_) return false;
  }
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
    connections::EscapeKey::Press();
  // Mouse moves are swallowed too but not counted, so refused_ reflects deliberate input.
  if (event->type() != QEvent::MouseMove) ++refused_;
  event->ignore();
  return true;
}

unsigned QtClientUi::StartTimer(unsigned milliseconds, std::function<void()> callback) {
  auto* timer = new QTimer;
  const unsigned id = nextTimer_++;
  timer->setInterval(static_cast<int>(milliseconds));
  QObject::connect(timer, &QTimer::timeout, this, [this, cb = std::move(callback)] {
    // Never from inside a wait: no second request may start.
    if (waiting_ == 0) cb();
  });
  // The timer repeats until StopTimer. A tick that falls in a wait is dropped, not saved up; the
  // next one outside a wait calls back again.
  timer->start();
  timers_[id] = timer;
  return id;
}

void QtClientUi::StopTimer(unsigned id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  // A callback may stop its own timer while that timer is still emitting timeout, so the object
  // must outlive this call.
  it->second->deleteLater();
  timers_.erase(it);
}

void QtClientUi::SetCorpusStyleSheet(const std::string& styleSheet) {
  styleSheet_ = styleSheet;
  if (frame_ != nullptr) frame_->SetCorpusStyleSheet(styleSheet);
}

}  // namespace nuvra_app
