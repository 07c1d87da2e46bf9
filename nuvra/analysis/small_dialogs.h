// nuvra/analysis/small_dialogs.h
//
// The columns dialog of the text list (CTWC, 208) and the query side's
// two small prompts: the bookmark name (CBookMark, 118) and the
// changed-subcorpus question (CASCChanged, 193). Each on the dialog base
// with context help; every control's objectName is its id. Used on the
// user-interface thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "gui/h_dialog.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace shell {
class CCorpusDesc;
}

namespace analysis {

// The header columns of the text list: add a column of an element's
// content or of an attribute's value, delete one, rename one in place,
// or have the corpus's own columns back at the next opening. Every change
// goes to the corpus description at once and is told to the text list
// (notify: hint 7 added, 8 removed with the index, 9 renamed with the
// index and heading). No OK button: the dialog is closed.
class CTWC : public gui::CHDialog {
  Q_OBJECT
 public:
  using Notify = std::function<void(int kind, int index, const std::string& heading)>;
  CTWC(shell::CCorpusDesc& desc, Notify notify, QWidget* parent = nullptr);

  QListWidget* Elements() const { return elements_; }
  QListWidget* Attributes() const { return attributes_; }
  QTreeWidget* Columns() const { return columns_; }
  int Mode() const;
  // Whether adding is possible: an element, and content or an attribute.
  bool CanAdd() const;

  void OnAdd();
  void OnDelete();
  void OnRestore();
  // An in-place edit of row's heading ended with text.
  void Rename(int row, const QString& heading);

 private:
  void FillColumns();
  void UpdateButtons();
  void OnElementChosen();

  shell::CCorpusDesc& desc_;
  Notify notify_;
  QListWidget* elements_;
  QListWidget* attributes_;
  QRadioButton* content_;
  QRadioButton* attribute_;
  QTreeWidget* columns_;
  QPushButton* add_;
  QPushButton* delete_;
  bool filling_ = false;
};

class CBookMark : public gui::CHDialog {
  Q_OBJECT
 public:
  // bookmarks: the names in use; deleteFlag: set to 1 on "Törlés".
  CBookMark(const QString& label, const QStringList& bookmarks, int* deleteFlag, QWidget* parent = nullptr);
  QString m_strName;
  QComboBox* Names() const { return names_; }

 private:
  void OnAdd();
  QComboBox* names_;
  int* deleteFlag_;
};

class CASCChanged : public gui::CHDialog {
  Q_OBJECT
 public:
  // querySubcorpus: the query's own ("partition:class"); active: the
  // active one; operation ("edit" or "load") is kept, not shown.
  CASCChanged(const QString& querySubcorpus, const QString& activeSubcorpus, const QString& operation,
              QWidget* parent = nullptr);
  int m_nChoice = 0;  // 0 the query takes the active subcorpus; 1 the query's is activated
  QString m_strOperation;

 public slots:
  void accept() override;

 private:
  QButtonGroup* choice_;
};

}  // namespace analysis
