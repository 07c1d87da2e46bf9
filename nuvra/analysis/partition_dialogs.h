// nuvra/analysis/partition_dialogs.h
//
// The four partition dialogs, each on the dialog base with context help
// and named by its resource number, every control by its id:
//   CNewPart (205)  a new partition: name, description, file, and its
//                   classes from a list, a header column or a query's hits
//   CPartProp (206) a partition's name, description, file, classes and
//                   their colours; OK applies them
//   CSC1 (163)      choose a partition to activate
//   CActPart (207)  choose the class of a partition to activate, or none
// The callers fill the members, run the dialog and read them back. Used
// on the user-interface thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "gui/h_dialog.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace shell {
class CorpusSession;
class _scd;
}  // namespace shell

namespace analysis {

// "Subcorpora (*.sc)|*.sc||", the filter of the partition file dialogs.
extern const char kPartitionFilter[];

class CNewPart : public gui::CHDialog {
  Q_OBJECT
 public:
  // userDir: where a path made from the name goes.
  CNewPart(QStringList columns, QStringList queries, QString userDir, QWidget* parent = nullptr);

  QString m_strName, m_strDesc, m_strPath, m_strXmlPath;
  int m_nMode = 0;  // 0 the listed classes, 1 a column's values, 2 a query's hits
  QStringList m_classes;
  int m_nColumn = -1;
  int m_nQuery = -1;
  QString m_strYes = QStringLiteral("T");
  QString m_strNo = QStringLiteral("F");
  // Per query: whether its hits are all counted (a query beyond the list
  // counts as counted). OK refuses a query still counting, with a message.
  std::vector<bool> m_queryDone;

  // Puts the members' labels into their edits (the caller sets them first).
  void SetLabels(const QString& yes, const QString& no);

 public slots:
  void accept() override;

 private:
  void SetMode(int mode);
  void UpdateOk(bool needDescription);
  void OnNameLeft();
  void OnBrowse();
  void OnAddClass();

  QString userDir_;
  QLineEdit* name_;
  QLineEdit* desc_;
  QLineEdit* path_;
  QComboBox* classes_;
  QPushButton* add_;
  QPushButton* remove_;
  QListWidget* columns_;
  QListWidget* queries_;
  QLineEdit* yes_;
  QLineEdit* no_;
  QButtonGroup* mode_;
  QPushButton* ok_;
};

class CPartProp : public gui::CHDialog {
  Q_OBJECT
 public:
  // The partition edited; session: where OK activates it again (null in
  // the analysis window, which recomputes instead).
  CPartProp(shell::_scd& partition, shell::CorpusSession* session, QWidget* parent = nullptr);

  // The colour dialog: the colour comes in and goes out; false on Cancel
  // (tests replace it; QColorDialog by default).
  std::function<bool(QColor&)> chooseColour;
  QTreeWidget* List() const { return list_; }
  // The colour dialog on a row, as "Szín" with that row selected.
  void EditColour(int row);

 public slots:
  void accept() override;

 private:
  void OnAdd();
  void OnBrowse();
  void Paint(QTreeWidgetItem* item);

  shell::_scd& partition_;
  shell::CorpusSession* session_;
  QLineEdit* name_;
  QLineEdit* desc_;
  QLineEdit* path_;
  QLineEdit* newClass_;
  QTreeWidget* list_;
  std::vector<int> colours_;  // per row, 0x00BBGGRR
};

class CSC1 : public gui::CHDialog {
  Q_OBJECT
 public:
  CSC1(const std::vector<const shell::_scd*>& partitions, const QString& title, QWidget* parent = nullptr);
  QString m_strChosen;
  QTreeWidget* List() const { return list_; }
  // A click on heading column: the rows by its text, ascending, without
  // regard to case.
  void SortBy(int column);

 public slots:
  void accept() override;

 private:
  QTreeWidget* list_;
};

class CActPart : public gui::CHDialog {
  Q_OBJECT
 public:
  // position: the active class (1-based, 0 none).
  CActPart(const shell::_scd& partition, int position, QWidget* parent = nullptr);
  int m_nPosition = 0;
  QString m_strName;
  QListWidget* List() const { return list_; }

 public slots:
  void accept() override;

 private:
  QListWidget* list_;
};

// A colour of a partition class (0x00BBGGRR) for the screen, and back.
QColor ToQColor(int bgr);
int FromQColor(const QColor& c);

}  // namespace analysis
