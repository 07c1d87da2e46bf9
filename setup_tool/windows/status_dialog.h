// setup_tool/windows/status_dialog.h
//
// CStatusDlg: the "Status" dialog (144): the status check's report in a
// read-only multi-line edit (1033), OK and Cancel. User-interface thread.
#pragma once

#include <QDialog>

namespace kettrel {

class CStatusDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kId = 144;
  CStatusDlg(const QString& report, QWidget* parent);
};

}  // namespace kettrel
