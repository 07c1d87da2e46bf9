// nuvra/app/dialogs/server_dialogs.h
//
// The dialogs of the server list: the list itself (149), one server's
// properties (131), a remote server's account (132) and a local corpus's
// volume (157). The list dialog works on a copy of the rows; OK replaces
// the caller's entries. Fields that servers.txt cannot carry (a comma in
// a bare field, a double quote in a quoted one) are refused with a
// message, so no later field shifts. Used on the user-interface thread.
#pragma once

#include <QString>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "gui/h_dialog.h"

class CServerEntry;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace nuvra_app {

class CServers : public gui::CHDialog {
  Q_OBJECT
 public:
  using Entries = std::list<std::unique_ptr<CServerEntry>>;
  // entries: the caller's list, replaced on OK.
  CServers(Entries& entries, QWidget* parent = nullptr);
  ~CServers() override;

  QString m_strChosen;
  QString m_strDefault;
  bool m_bMustChoose = false;
  bool m_bLog = false;

  QTreeWidget* List() const { return list_; }
  int DefaultRow() const { return defaultRow_; }
  // The properties dialog on a row (tests replace it): true on OK.
  std::function<bool(int row)> editRow;

  void OnAdd();
  void OnDelete();
  void OnEdit();
  void OnDefault();
  bool EditItem(int row);
  bool IsLocalItem(int row) const;
  bool IsDefaultItem(int row) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void accept() override;

 private:
  void Fill();
  void SetRowIcon(int row);
  void SetDefaultMark(int row, bool on);
  int SelectedRow() const;
  QTreeWidgetItem* Item(int row) const;

  Entries& entries_;
  QTreeWidget* list_;
  QCheckBox* log_;
  int defaultRow_ = -1;
  bool filled_ = false;
};

class CComms : public gui::CHDialog {
  Q_OBJECT
 public:
  explicit CComms(QWidget* parent = nullptr);
  int exec() override;
  QString m_strUser;
  QString m_strVolumeLabel;
  QString m_strDrive;
  int m_nVolumeButton = 0;
  QString m_strAddress;
  bool m_bLocal = false;
  QString m_strName;
  QString m_strPort;
  QString m_strScript;
  // The account dialog's password-change request (tests replace it).
  std::function<std::string(const std::string&)> sendRequest;

  void OnLocal();

 protected:
  void accept() override;

 private:
  void TakeControls();
  void ShowMembers();
  QLineEdit* name_;
  QLineEdit* address_;
  QLineEdit* port_;
  QCheckBox* local_;
  QLineEdit* script_;
};

class CPwd : public gui::CHDialog {
  Q_OBJECT
 public:
  explicit CPwd(QWidget* parent = nullptr);
  int exec() override;
  QString m_strNew;
  QString m_strRepeated;
  QString m_strOld;
  QString m_strName;
  // Sends a legacy command line and answers the reply.
  std::function<std::string(const std::string&)> sendRequest;

  void OnSend();
  // "PWD old new", each password one word of the legacy command line;
  // false when a password cannot be one word (it holds a double quote).
  static bool PasswordRequest(const QString& oldPassword, const QString& newPassword, std::string* request);

 private:
  void TakeControls();
  QLineEdit* name_;
  QLineEdit* old_;
  QLineEdit* new_;
  QLineEdit* repeated_;
};

class CVolume : public gui::CHDialog {
  Q_OBJECT
 public:
  explicit CVolume(QWidget* parent = nullptr);
  int exec() override;
  QString m_strDrive;
  QString m_strLabel;
  // The mounted volumes' root paths, sorted.
  static QStringList Volumes();

 private:
  QListWidget* drives_;
  QLineEdit* label_;
};

}  // namespace nuvra_app
