// setup_tool/windows/kt_dialog.h
//
// CKTDialog: the base of the set-up tool's editor dialogs. F1 shows, at
// the mouse position, the one-line text of the control that has the
// keyboard focus (GetHelpText; nothing for a control without one); the
// Help button (id 9) opens the dialog's page of the help file in the help
// browser. Controls are found by their control id as objectName; labels
// and help texts come from the dialog table (setup_tool/res). User-
// interface thread only.
#pragma once

#include <QString>

#include "gui/h_dialog.h"

class QDialogButtonBox;

namespace kettrel {

class CKTDialog : public gui::CHDialog {
  Q_OBJECT

 public:
  CKTDialog(int dialogId, QWidget* parent);

  // The context-help text of a control; empty for none. The base knows
  // the dialog table's texts and the three common buttons.
  virtual QString GetHelpText(int controlId) const;
  // The label of a control from the dialog table.
  QString Label(int controlId) const;

  // The focused control's text shown at the cursor; false (nothing shown)
  // when it has none.
  bool ShowContextHelp();

 protected:
  // OK (1), Cancel (2) and Help (9), bound to accept, reject and the help
  // page.
  QDialogButtonBox* MakeButtons();
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
};

}  // namespace kettrel
