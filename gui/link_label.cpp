// gui/link_label.cpp
#include "gui/link_label.h"

#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QMouseEvent>

namespace gui {

namespace {

// Makes a label act as a link: a left click turns the target into a URL and passes it to one
// opener shared by all labels. The label also holds on to its owner's font, undoing other font
// changes.
CJump::Opener& TheOpener() {
  static CJump::Opener opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  return opener;
}

}  // namespace

CJump::CJump(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, QColor(0, 0, 255));
  setPalette(p);
  ownerFont_ = font();
}

void CJump::SetTarget(const QString& target) {
  target_ = target;
  setText(target);
  setToolTip(target);
}

void CJump::SetOwnerFont(const QFont& font) {
  ownerFont_ = font;
  // setFont sends the FontChange event before it returns; the flag lets changeEvent tell the
  // owner's change from others.
  settingFont_ = true;
  setFont(font);
  settingFont_ = false;
}

void CJump::SetOpener(Opener opener) { TheOpener() = std::move(opener); }

QUrl CJump::UrlOf(const QString& target) {
  const QUrl url(target, QUrl::StrictMode);
  if (url.isValid() && url.scheme().size() > 1) return url;
  return QUrl::fromLocalFile(QDir::current().absoluteFilePath(target));
}

void CJump::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !target_.isEmpty())
    TheOpener()(UrlOf(target_));
  QLabel::mouseReleaseEvent(event);
}

void CJump::changeEvent(QEvent* event) {
  // Only the owner sets the font (a style or a parent's font change would
  // otherwise replace it).
  if (event->type() == QEvent::FontChange && !settingFont_ && font() != ownerFont_) {
    settingFont_ = true;
    setFont(ownerFont_);
    settingFont_ = false;
  }
  QLabel::changeEvent(event);
}

}  // namespace gui
