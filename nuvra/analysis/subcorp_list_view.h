// nuvra/analysis/subcorp_list_view.h
//
// CSubcorpListView: the corpus window's list of texts, a table view over
// the text list model (text_list_model.h). It sorts by a column when its
// heading is clicked, opens the Texts pop-up menu on a right click in the
// first column (browse, source, and one item per class of the active
// partition but the first, which files the selected texts under it), and
// carries the partition and column commands: create, open, save, activate
// a partition, activate a class, partition properties, the columns
// dialog, the source description. Column widths come from the "textview"
// values (the "Text", query and "Class" columns) and the corpus
// description (header columns), widened where the heading needs more, and
// the description gets back the widths the user dragged when the columns
// dialog closes. Used on the user-interface
// thread only.
#pragma once

#include <QFont>
#include <QTableView>
#include <functional>
#include <memory>
#include <string>

#include "nuvra/analysis/source_desc.h"
#include "nuvra/analysis/text_list_model.h"

class QMenu;

namespace connections {
class ClientUi;
}

namespace shell {
class CPersistentData;
}

namespace analysis {

class CSubcorpListView : public QTableView {
  Q_OBJECT

 public:
  // What the view asks of the application.
  struct Links {
    // The browse window on a text (element empty: the whole text); unset
    // while the program has none, which disables browsing.
    std::function<void(int text, const std::string& element)> browseText;
    // The document tells every view of a column change (hints 7, 8, 9).
    std::function<void(int kind, int index, const std::string& heading)> notifyColumns;
    BibStyle bibStyle;
    // Whether list items open with one click (the desktop's setting).
    bool singleClick = false;
  };

  CSubcorpListView(shell::CorpusSession& session, connections::ClientUi& ui, shell::CPersistentData& persist,
                   Links links, QWidget* parent = nullptr);
  ~CSubcorpListView() override;

  TextListModel& Model() { return *model_; }
  // The document's hint: the model follows, then the columns' widths.
  void OnUpdate(const shell::CdHint& hint);

  // Rows selected, in row order.
  std::vector<int> SelectedRows() const;
  bool HasSelection() const;
  bool CanBrowse() const { return static_cast<bool>(links_.browseText); }

  // --- commands
  void OnBrowse();
  void OnSource();
  void OnSelectAll();
  void OnInvertSelection();
  void OnCreatePartition();
  void OnOpenPartition();
  void OnSavePartition();
  void OnActivatePartition();
  void OnActivateClass();
  void OnPartitionProperties();
  void OnColumns();
  // The class items of the Texts menu's class submenu and of the pop-up
  // menu: one per class of the active partition but the first.
  void AddClassItems(QMenu& menu);
  // Whether a right click at a point of the viewport opens the pop-up
  // menu: only in the first column.
  bool OpensPopupAt(const QPoint& at) const;

  // The dialogs a command runs, replaceable for tests (exec by default).
  std::function<int(QDialog&)> runDialog;

  // The widths as stored: w1 "Text", w2 every query column, w3 "Class".
  int WidthText() const { return w1_; }
  int WidthQuery() const { return w2_; }
  int WidthClass() const { return w3_; }

 signals:
  // A right click in the first column: the pop-up menu at that screen point.
  void popupRequested(const QPoint& globalPos);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  int Run(QDialog& dialog);
  void SetBaseFont();
  void ApplyWidths();
  // The column's width, or its heading's when that is wider.
  void SetWidth(int column, int width);
  int FirstSelectedText() const;

  shell::CorpusSession& session_;
  connections::ClientUi& ui_;
  shell::CPersistentData& persist_;
  Links links_;
  std::unique_ptr<TextListModel> model_;
  int w1_ = 80, w2_ = 50, w3_ = 80;
};

}  // namespace analysis
