// gui/h_dialog.h
//
// CHDialog: the base of the programs' dialogs, which gives each of them
// context help. F1 opens the dialog's help page (the help source's page of
// the dialog's id); Shift+F1, or the caption's help button where the
// window manager shows one, starts "What's this" mode, in which a click on
// a control shows its pop-up text. A control takes part when its
// objectName is its control id (a decimal number) and the help source has
// a text for it; the texts are given to the controls when the dialog is
// first shown. Used on the user-interface thread only.
#pragma once

#include <QDialog>

namespace gui {

class CHDialog : public QDialog {
  Q_OBJECT

 public:
  // id: the dialog's resource number, also its objectName.
  explicit CHDialog(int id, QWidget* parent = nullptr);
  // A dialog made without a template id (no help page of its own).
  explicit CHDialog(QWidget* parent = nullptr);
  ~CHDialog() override;

  int DialogId() const { return id_; }

  // The control of that id (objectName), or null.
  template <typename T = QWidget>
  T* Control(int controlId) const {
    return findChild<T*>(QString::number(controlId));
  }

  // Shows the dialog's help page; false when it has none.
  bool ShowHelpPage() const;
  // Gives every control with an id its pop-up text (done at the first
  // show; again after controls were added).
  void AttachPopupTexts();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  int id_ = 0;
  bool popupsAttached_ = false;
};

}  // namespace gui
