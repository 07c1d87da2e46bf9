// setup_tool/windows/progress_dialog.h
//
// CProgress: the small modeless progress window of a long loop (dialog
// 187 "Progress"): one text line (control 1236) and a Cancel button (2)
// that only sets the cancelled flag. The owner sets the text per item,
// reads the flag and deletes the object when done. User-interface thread.
#pragma once

#include <QDialog>

class QLabel;

namespace kettrel {

class CProgress : public QDialog {
  Q_OBJECT

 public:
  // Creates and shows the window.
  explicit CProgress(QWidget* parent);
  void SetText(const QString& text);
  bool Cancelled() const { return cancelled_; }

 protected:
  void reject() override;  // Esc and Cancel: the flag only

 private:
  QLabel* text_;
  bool cancelled_ = false;
};

}  // namespace kettrel
