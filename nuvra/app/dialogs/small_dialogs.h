// nuvra/app/dialogs/small_dialogs.h
//
// The small dialogs of the client shell, each on the dialog base with
// context help and named by its resource number: the show-once message
// (158), go to bookmark (119), the corpus's display settings (233), the
// debugging switches (237), system information (251) and the tool bars
// (185). Each control's objectName is its control id. The callers fill the
// members, run the dialog and read the members back. Used on the
// user-interface thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "gui/h_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSettings;

namespace nuvra_app {

// A message the user can silence for good ("Messages"/<id> in the
// application profile).
class CNRMessage : public gui::CHDialog {
  Q_OBJECT
 public:
  explicit CNRMessage(QWidget* parent = nullptr);
  // Shows the string of id unless it was silenced; a run: the dialog
  // modal (tests replace it).
  static void ShowOnce(unsigned id, QSettings& profile, QWidget* parent = nullptr,
                       const std::function<int(CNRMessage&)>& run = {});
  bool m_bSilence = false;
  QString m_strText;

 private:
  int exec() override;

 private:
  QLabel* text_;
  QCheckBox* silence_;
};

// Choose a bookmark: the owner fills the list; OK only with a choice.
class CGoTo : public gui::CHDialog {
  Q_OBJECT
 public:
  explicit CGoTo(QWidget* parent = nullptr);
  // The owner's entries: text and item data.
  void AddEntry(const QString& text, int data);
  QListWidget* List() const { return list_; }
  QString m_strChosen;
  int m_nChosenData = 0;

 protected:
  void accept() override;

 private:
  QListWidget* list_;
  QPushButton* ok_;
};

// The display settings of the open corpus.
class CCorpusOptions : public gui::CHDialog {
  Q_OBJECT
 public:
  explicit CCorpusOptions(QWidget* parent = nullptr);
  // The corpus description file's options, for "Helyreállítás".
  struct Values {
    int viewMode = 0;  // 0 first view, 2 second view, 3 a style sheet
    QString styleSheet;
    unsigned hitColour = 0x0000FF;  // 0x00BBGGRR
    QString defaultPartition;
    QString defaultRegion;
    QString keyboard;
    bool hitColourByRules = false;
    bool directUnicode = false;
    bool wholeTable = false;
  };
  QStringList m_viewNames;
  QStringList m_keyboardNames;
  QStringList m_partitionIds;  // "all" first
  QStringList m_regionNames;
  Values m_values;
  Values m_defaults;
  // The colour chooser (tests replace it): the colour, or -1 on Cancel.
  std::function<long(unsigned)> chooseColour;

 protected:
  void showEvent(QShowEvent* event) override;
  void accept() override;

 private:
  void Fill();
  QListWidget* views_;
  QListWidget* keyboards_;
  QComboBox* partitions_;
  QComboBox* regions_;
  QCheckBox* byRules_;
  QCheckBox* direct_;
  QCheckBox* whole_;
  QPushButton* colour_;
  bool filled_ = false;
};

// The debugging switches (no help of its own).
class CDebugDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CDebugDlg(QWidget* parent = nullptr);
  int exec() override;
  int m_nAllocFailure = 0;
  bool m_bNoClip = false;

 private:
  QLineEdit* alloc_;
  QCheckBox* noClip_;
};

// System information from Qt's view of the system.
class CSysInfo : public gui::CHDialog {
  Q_OBJECT
 public:
  explicit CSysInfo(QWidget* parent = nullptr);
  // The texts shown: platform, version, service pack, the two library
  // versions ("Unavailable" where unknown).
  static QStringList Facts();
};

// Which tool bars are shown.
class CToolBars : public gui::CHDialog {
  Q_OBJECT
 public:
  explicit CToolBars(QWidget* parent = nullptr);
  int exec() override;
  bool m_bNavigation = false;
  bool m_bWindows = false;
  bool m_bQuickQuery = false;
  bool m_bQuery = false;
  bool m_bFormat = false;
  bool m_bPartition = false;
  bool m_bFiles = false;

 protected:
  void done(int result) override;

 private:
  bool* Member(int control);
};

}  // namespace nuvra_app
