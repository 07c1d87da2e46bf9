// setup_tool/windows/about_dialog.h
//
// The About box (dialog 100, "About Nuvra-tools"): the version line with
// the build date, a fixed line and the program's picture, all on white.
#pragma once

#include <QDialog>

namespace kettrel {

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kId = 100;
  explicit CAboutDlg(QWidget* parent);
  // "Nuvra-tools version 1.22.12.24 built <date>".
  static QString VersionLine();
};

}  // namespace kettrel
