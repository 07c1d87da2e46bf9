// nuvra/app/dialogs/connection_dialogs.h
//
// The dialogs of the server connections: the interrupt dialog (147),
// shown while an interrupted request finishes, whose "Abbahagy" gives the
// connection up; the login (113); and the two dialogs of a server that
// cannot be started or reached (145, the short one with "Log"; 146, with
// the start-up log that can be copied). Used on the user-interface thread.
#pragma once

#include <QString>
#include <functional>

#include "gui/h_dialog.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace nuvra_app {

class CInt : public gui::CHDialog {
  Q_OBJECT
 public:
  // Modeless; stop runs when the user gives the request up (the button or
  // closing the dialog). The dialog stays until its owner closes it.
  CInt(std::function<void()> stop, QWidget* parent = nullptr);

 protected:
  void reject() override;

 private:
  std::function<void()> stop_;
};

class CLogOn : public gui::CHDialog {
  Q_OBJECT
 public:
  explicit CLogOn(QWidget* parent = nullptr);
  int exec() override;
  QString m_strUser;
  // Shown masked; never logged.
  QString m_strPassword;
  // Shown above the fields; empty shows nothing.
  QString m_strLabel;
  QString GetUserName() const { return m_strUser; }
  QString GetPassword() const { return m_strPassword; }

 private:
  QLineEdit* user_;
  QLineEdit* password_;
  QLabel* label_;
};

// The result flag: 1 for "Log", 0 for OK; -1 when closed otherwise.
class CCSL1 : public gui::CHDialog {
  Q_OBJECT
 public:
  explicit CCSL1(QWidget* parent = nullptr);
  int exec() override;
  QString m_strText;
  int m_nResult = -1;
};

class CCSL2 : public gui::CHDialog {
  Q_OBJECT
 public:
  explicit CCSL2(QWidget* parent = nullptr);
  int exec() override;
  QString m_strText;
  QString m_strLogText;
  int m_nResult = -1;

 private:
  QPlainTextEdit* log_;
};

}  // namespace nuvra_app
