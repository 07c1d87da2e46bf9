// gui/link_label.h
//
// CJump: a link. It shows its target text in blue in the font its owner
// gives it, shows the hand cursor, and opens the target when clicked: a
// web address in the desktop's browser, a file path with the program the
// desktop associates with it (relative paths from the current folder).
// Used on the user-interface thread only.
#pragma once

#include <functional>

#include <QLabel>
#include <QString>
#include <QUrl>

namespace gui {

class CJump : public QLabel {
  Q_OBJECT

 public:
  explicit CJump(QWidget* parent = nullptr);

  void SetTarget(const QString& target);
  const QString& Target() const { return target_; }
  // The owner's font; font changes from anywhere else are ignored.
  void SetOwnerFont(const QFont& font);

  // What a click opens; the desktop by default (tests replace it).
  using Opener = std::function<void(const QUrl&)>;
  static void SetOpener(Opener opener);
  // The address a target stands for.
  static QUrl UrlOf(const QString& target);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QString target_;
  QFont ownerFont_;
  bool settingFont_ = false;
};

}  // namespace gui
