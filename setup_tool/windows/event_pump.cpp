// setup_tool/windows/event_pump.cpp
#include "setup_tool/windows/event_pump.h"

#include <thread>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>

namespace kettrel {

EventPump& EventPump::Instance() {
  static EventPump* pump = new EventPump;  // lives as long as the process
  return *pump;
}

EventPump::EventPump() { qApp->installEventFilter(this); }

bool EventPump::Poll() {
  polling_ = true;
  escSeen_ = false;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  polling_ = false;
  return !escSeen_;
}

void EventPump::WaitFor(const std::function<void()>& work) {
  QEventLoop loop;
  waiting_ = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::thread worker([&] {
    work();
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  QApplication::restoreOverrideCursor();
  waiting_ = false;
}

bool EventPump::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (polling_ && type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
    escSeen_ = true;
  if (waiting_) {
    switch (type) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::Close:
        return true;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kettrel
