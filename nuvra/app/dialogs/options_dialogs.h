// nuvra/app/dialogs/options_dialogs.h
//
// The About box and start-up splash (100), the custom settings (125) and
// the XML set-up (195), on the dialog base with context help. Used on the
// user-interface thread only.
#pragma once

#include <QString>
#include <functional>

#include "gui/h_dialog.h"
#include "nuvra/shell/options.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace gui {
class CJump;
}

namespace nuvra_app {

// The version line of the About box and the splash.
QString VersionLine();
// The product's web address behind the About box's link.
inline constexpr const char* kProductAddress = "https://marrowfen.org/nuvra";

class CAboutDlg : public gui::CHDialog {
  Q_OBJECT
 public:
  // Made modeless and shown over parent: the splash (file being loaded,
  // or empty; a delay in ms after which it closes, 0 for none) or the
  // About box (not a splash, no file, no delay). Deletes itself when closed.
  static CAboutDlg* ShowSplash(bool splash, const QString& file, int delay, QWidget* parent);

  bool m_bSplash = false;
  QString m_strFile;
  int m_nDelay = 0;
  QString m_strVersion;
  bool m_bClosedByButton = false;

 private:
  explicit CAboutDlg(QWidget* parent);
  QLabel* version_;
  gui::CJump* link_;
};

class CUserPref : public gui::CHDialog, public shell::UserPrefDialog {
  Q_OBJECT
 public:
  explicit CUserPref(QWidget* parent = nullptr);
  bool Run(shell::UserPrefValues& values) override;
  // The XML set-up and the folder browser behind the two buttons.
  std::function<void()> xmlSetup;
  // The server list dialog (the application's EditServerList).
  std::function<void()> editServers;
  std::function<QString(const QString& start)> browseFolder;

  void Show(const shell::UserPrefValues& values);
  // False (with the validation message) when a number is out of range.
  bool Take(shell::UserPrefValues& values);

 protected:
  void accept() override;

 private:
  QCheckBox* query_;
  QCheckBox* annotation_;
  QCheckBox* flyBys_;
  QButtonGroup* flow_;
  QCheckBox* concordance_;
  QLineEdit* maxDownloads_;
  QLineEdit* scope_;
  QLineEdit* root_;
};

class CXMLSetup : public gui::CHDialog, public shell::XmlSetupDialog {
  Q_OBJECT
 public:
  explicit CXMLSetup(QWidget* parent = nullptr);
  bool Run(int& encoding, std::string& header) override;

 private:
  QComboBox* encoding_;
  QPlainTextEdit* header_;
};

}  // namespace nuvra_app
