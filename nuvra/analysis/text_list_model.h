// nuvra/analysis/text_list_model.h
//
// TextListModel: the corpus text list without its window. One row per
// text of the open corpus; the columns in order are "Text" (the text's
// name), "Class" (its class in the active partition), one header column
// per text-list column of the corpus description, and one query column
// per query registered with the corpus document (its hits in the text).
// Each row's item data (kTextRole) is its text number: after a sort, row
// and text differ, and every operation on a text goes through it.
//
// Cells come from the server lazily: data() of a row not yet fetched only
// queues the row, and a 0 ms timer fetches the queued rows and reports
// them changed, so no server call is made while the list paints, nor
// while another call waits for its server.
// DownloadAllRows fetches the rest before an operation that needs every
// cell (sorting by a text, class or header column, making and saving a
// partition); Esc stops it.
//
// The document's hints (OnUpdate) keep it current: 0 a query column
// inserted, 1 its cells reset to 0, 2 one hit more in a text, 3 the column
// removed, 4 every fetched row's class from the activated partition, 5 the
// query finished (its column may be sorted), 7 a header column appended
// and filled for the fetched rows, 8 one removed, 9 one renamed.
//
// Partition work on the text list lives here too: classifying texts,
// writing the active partition from the "Class" cells, and making a new
// partition from listed classes, a header column or a query's hits.
// QtCore only; used on the user-interface thread.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <string>
#include <vector>

#include "nuvra/shell/corpus_session.h"

namespace connections {
class ClientUi;
}

namespace analysis {

// Why a partition cannot be made yet from the query of this heading: its
// hits are still being counted. The new-partition dialog says it too.
QString QueryNotDoneMessage(const QString& heading);

class TextListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kTextRole = Qt::UserRole;

  TextListModel(shell::CorpusSession& session, connections::ClientUi& ui, QObject* parent = nullptr);
  ~TextListModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  int TextCount() const { return static_cast<int>(rows_.size()); }
  // 2 plus the header columns; query column k is column FixedColumns() + k.
  int FixedColumns() const { return 2 + static_cast<int>(header_.size()); }
  int QueryColumns() const { return static_cast<int>(queries_.size()); }
  int TextOfRow(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
  int RowOfText(int text) const;
  bool IsFetched(int text) const { return fetched_.at(static_cast<std::size_t>(text)) != 0; }
  // The cell as the list shows it.
  QString CellText(int row, int column) const;
  QString Heading(int column) const;

  // --- fetching
  // Fills one row from the server.
  void FetchRow(int row);
  // Fills every row not fetched yet, in row order; 1 when done, 0 when the
  // user stopped it with Esc.
  int DownloadAllRows();
  // The rows queued by data(), fetched now (the timer's step).
  void FetchQueuedRows();
  int QueuedRows() const { return static_cast<int>(queue_.size()); }
  // How many server fetches of rows were made (benchmarks, tests).
  long RowsFetched() const { return rowsFetched_; }

  // --- sorting
  // Sorts by a column as a click on its heading does; false when nothing
  // was sorted (the download stopped, or the query has not finished).
  bool Sort(int column);
  // 0 never sorted, +1 ascending, -1 descending.
  int SortDirection(int column) const { return directions_.at(static_cast<std::size_t>(column)); }
  bool QueryDone(int query) const { return queries_.at(static_cast<std::size_t>(query)).done; }

  // --- the document's hints
  void OnUpdate(const shell::CdHint& hint);

  // --- partitions
  // Files the texts of the rows under class position n of the active
  // partition (the "Class" cell of text 0 stays as it is).
  void Classify(const std::vector<int>& rows, int n);
  // Whether classifying makes sense: the active partition is not "all".
  bool CanClassify() const;
  // Writes p from the "Class" cells (after downloading every row);
  // false when stopped or not written.
  bool WritePartition(shell::_scd& p);

  // A new partition as the new-partition dialog describes it.
  struct NewPartition {
    std::string name;
    std::string description;
    std::string path;
    std::string xmlPath;
    int mode = 0;          // 0 the listed classes, 1 a header column's values, 2 a query's hits
    CStringList classes;   // mode 0
    int column = -1;       // mode 1: the header column (0 is list column 2)
    int query = -1;        // mode 2: the query column
    std::string yesLabel;  // mode 2: the classes of texts with and without hits
    std::string noLabel;
  };
  enum class Made { kMade, kCannotCreateFile, kStopped, kNotWritten, kQueryNotDone };
  // Makes, writes, registers and activates the partition. From a query
  // whose hits are still being counted it makes none (kQueryNotDone, after
  // the message of QueryNotDoneMessage): its column would file texts by
  // the hits counted so far.
  Made CreatePartition(const NewPartition& spec);

  // The labels offered for partitions made from a query's hits; kept
  // while the list lives.
  std::string yesLabel = "T";
  std::string noLabel = "F";

 private:
  struct HeaderColumn {
    QString heading;
    bool numeric = false;
    std::vector<QString> cells;  // per text
  };
  struct Query {
    QString heading;
    std::vector<int> hits;  // per text; -1 for an empty cell
    bool done = false;
  };
  void FillRow(int row);
  void RowChanged(int row);
  void SetClassCell(int text, const QString& name);
  QString ClassNameOf(const shell::_scd& p, int text) const;
  bool IsNumericColumn(int column) const;
  void RequestRow(int row) const;

  shell::CorpusSession& session_;
  connections::ClientUi& ui_;
  std::vector<int> rows_;                 // row -> text
  std::vector<int> rowOfText_;            // text -> row
  std::vector<std::uint8_t> fetched_;     // per text
  mutable std::vector<std::uint8_t> queued_;
  mutable std::vector<int> queue_;        // rows asked for by data()
  mutable QTimer queueTimer_;
  mutable unsigned uiTimer_ = 0;          // the user interface's timer of the queue
  std::vector<QString> names_;            // per text
  std::vector<QString> classCells_;       // per text
  std::vector<HeaderColumn> header_;     // in the description's column order
  std::vector<Query> queries_;
  std::vector<int> directions_;           // per list column
  long rowsFetched_ = 0;
};

}  // namespace analysis
