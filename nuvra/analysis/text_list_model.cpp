// nuvra/analysis/text_list_model.cpp
#include "nuvra/analysis/text_list_model.h"

#include <algorithm>
#include <charconv>

#include "nuvra/connections/client_context.h"
#include "nuvra/connections/client_ui.h"
#include "nuvra/connections/local_server.h"
#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/partition_file.h"
#include "platform/path.h"

namespace analysis {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const std::u16string& s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

// A cell read as a decimal integer; a non-number counts as 0.
long long NumberOf(const QString& text) {
  bool ok = false;
  // The whole trimmed text has to be a number: " 12 " gives 12, while "12a" and an empty cell give
  // 0.
  const long long v = text.trimmed().toLongLong(&ok);
  return ok ? v : 0;
}

// Esc may stop what runs between construction and destruction.
class EscWindow {
 public:
  // The flags are set and cleared outright, not saved and restored, so two of these must not be
  // nested: the end of the inner one would close the outer one too.
  EscWindow() {
    g_bInterruptible = true;
    g_bEscPolling = true;
  }
  ~EscWindow() {
    g_bInterruptible = false;
    g_bEscPolling = false;
  }
};

}  // namespace

// rows_ gives the text shown in a row and rowOfText_ the row of a text; the two stay inverse to
// each other. All other vectors sized here, and the cells of each column, are indexed by text
// number, so a sort only has to change these two and never moves a cell.
TextListModel::TextListModel(shell::CorpusSession& session, connections::ClientUi& ui, QObject* parent)
    : QAbstractTableModel(parent), session_(session), ui_(ui) {
  const int n = std::max(session.m_nTexts, 0);
  rows_.resize(static_cast<std::size_t>(n));
  for (int t = 0; t < n; ++t) rows_[static_cast<std::size_t>(t)] = t;
  rowOfText_ = rows_;
  fetched_.assign(rows_.size(), 0);
  queued_.assign(rows_.size(), 0);
  names_.resize(rows_.size());
  classCells_.resize(rows_.size());
  if (const shell::CCorpusDesc* desc = session.Desc()) {
    for (const shell::_col& c : desc->m_columns)
      header_.push_back({Q(c.heading), (c.flags & 1) != 0, std::vector<QString>(rows_.size())});
  }
  // One entry for each column of the list, Text and Class included: 0 is not yet sorted, 1
  // ascending, -1 descending. Whatever inserts or removes a column has to do the same here, or
  // directions end up with the wrong columns.
  directions_.assign(static_cast<std::size_t>(FixedColumns()), 0);
  queueTimer_.setSingleShot(true);
  queueTimer_.setInterval(0);
  connect(&queueTimer_, &QTimer::timeout, this, &TextListModel::FetchQueuedRows);
}

// The timer's callback holds a pointer to this model, so a pending one has to be stopped before
// the model is gone. queueTimer_ is a member and ends with it.
TextListModel::~TextListModel() {
  if (uiTimer_ != 0) ui_.StopTimer(uiTimer_);
}

int TextListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TextListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : FixedColumns() + QueryColumns();
}

// at() throws for a text outside the corpus, so callers check numbers that come from elsewhere
// first.
int TextListModel::RowOfText(int text) const { return rowOfText_.at(static_cast<std::size_t>(text)); }

// Takes a row but reads by text number. After Text and Class come the header columns, then the
// queries: with two header columns, column 4 is query 0. Hits of -1 mean that the query has not
// started counting and show as blank, unlike a counted 0.
QString TextListModel::CellText(int row, int column) const {
  const auto t = static_cast<std::size_t>(TextOfRow(row));
  if (column == 0) return names_[t];
  if (column == 1) return classCells_[t];
  if (column < FixedColumns()) return header_[static_cast<std::size_t>(column - 2)].cells[t];
  const int hits = queries_.at(static_cast<std::size_t>(column - FixedColumns())).hits[t];
  return hits < 0 ? QString() : QString::number(hits);
}

QString TextListModel::Heading(int column) const {
  if (column == 0) return QStringLiteral("Text");
  if (column == 1) return QStringLiteral("Class");
  if (column < FixedColumns()) return header_.at(static_cast<std::size_t>(column - 2)).heading;
  return queries_.at(static_cast<std::size_t>(column - FixedColumns())).heading;
}

bool TextListModel::IsNumericColumn(int column) const {
  if (column < 2) return false;
  if (column >= FixedColumns()) return true;
  return header_[static_cast<std::size_t>(column - 2)].numeric;
}

QVariant TextListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const int row = index.row();
  switch (role) {
    case Qt::DisplayRole:
      // The view gets whatever is cached, blank at first, and the row is queued. Once it has been
      // fetched, dataChanged makes the view ask again. Calling the server from here would do so in
      // the middle of painting.
      if (!fetched_[static_cast<std::size_t>(TextOfRow(row))]) RequestRow(row);
      return CellText(row, index.column());
    case kTextRole: return TextOfRow(row);
    case Qt::TextAlignmentRole: {
      // Only numeric header columns go to the right. Hit counts stay on the left, although
      // IsNumericColumn lets them sort as numbers.
      const bool right = index.column() >= 2 && index.column() < FixedColumns() &&
                         header_[static_cast<std::size_t>(index.column() - 2)].numeric;
      return QVariant::fromValue(Qt::Alignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    default: return {};
  }
}

QVariant TextListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) return Heading(section);
  if (role == Qt::TextAlignmentRole) {
    const bool right = section >= 2 && section < FixedColumns() && header_[static_cast<std::size_t>(section - 2)].numeric;
    return QVariant::fromValue(Qt::Alignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
  }
  return {};
}

// Queues the text number, not the row, so a sort before the timer fires does no harm. The flag
// keeps a row whose cells are all being painted down to one request.
void TextListModel::RequestRow(int row) const {
  const auto t = static_cast<std::size_t>(TextOfRow(row));
  if (queued_[t]) return;
  queued_[t] = 1;
  queue_.push_back(static_cast<int>(t));
  // The user interface's timer never fires while a server call waits, so
  // no fetch starts inside another request; a program without one has
  // no waits and takes a plain timer.
  if (uiTimer_ == 0) uiTimer_ = ui_.StartTimer(0, [this] { const_cast<TextListModel*>(this)->FetchQueuedRows(); });
  if (uiTimer_ == 0 && !queueTimer_.isActive()) queueTimer_.start();
}

void TextListModel::FetchQueuedRows() {
  // The timer is stopped and its id cleared before the fetching starts, so a row requested
  // meanwhile can start a new one.
  if (uiTimer_ != 0) {
    ui_.StopTimer(uiTimer_);
    uiTimer_ = 0;
  }
  std::vector<int> texts;
  // Works on its own copy of the queue: requests added during the loop go into the emptied one and
  // cannot upset the iteration.
  texts.swap(queue_);
  for (int t : texts) {
    queued_[static_cast<std::size_t>(t)] = 0;
    // A download or a direct fetch may have filled the text since it was queued.
    if (fetched_[static_cast<std::size_t>(t)]) continue;
    const int row = RowOfText(t);
    FillRow(row);
    RowChanged(row);
  }
}

// A text the partition does not cover falls back to class 0. A class number without a class gives
// "None". With three texts, classes 0, 1, 5 and two classes, text 2 gives "None" and text 3 the
// name of class 0.
QString TextListModel::ClassNameOf(const shell::_scd& p, int text) const {
  const int c = text < p.texts && static_cast<std::size_t>(text) < p.classes.size()
                    ? p.classes[static_cast<std::size_t>(text)]
                    : 0;
  if (c < 0 || static_cast<std::size_t>(c) >= p.parts.size()) return QStringLiteral("None");
  return Q(p.parts[static_cast<std::size_t>(c)].name);
}

void TextListModel::FillRow(int row) {
  const int t = TextOfRow(row);
  const auto ut = static_cast<std::size_t>(t);
  // The name has to come first, because the header values below are requested by it.
  names_[ut] = Q(session_.GetTextName(t));
  classCells_[ut] = session_.m_pActivePartition != nullptr ? ClassNameOf(*session_.m_pActivePartition, t)
                                                            : QStringLiteral("None");
  CServer* server = session_.Server();
  const shell::CCorpusDesc* desc = session_.Desc();
  const std::string name = names_[ut].toStdString();
  for (std::size_t j = 0; j < header_.size(); ++j) {
    // Header columns and the description's columns are paired by position. The loop ends where the
    // description does, and cells beyond that stay as they are.
    if (server == nullptr || desc == nullptr || j >= desc->m_columns.size()) break;
    const shell::_col& c = desc->m_columns[j];
    header_[j].cells[ut] = Q(server->GetTextHeaderValue(name, c.element, c.attribute, c.prefix.empty() ? "-" : c.prefix));
  }
  fetched_[ut] = 1;
  // Counts fills, not distinct texts: FetchRow on a row fetched before adds one again.
  ++rowsFetched_;
}

void TextListModel::RowChanged(int row) {
  emit dataChanged(index(row, 0), index(row, std::max(columnCount() - 1, 0)));
}

void TextListModel::FetchRow(int row) {
  FillRow(row);
  RowChanged(row);
}

// Returns 1 when the loop reached the end and 0 when Esc stopped it. Rows filled before the stop
// stay fetched, so a later call goes on from there and asks only for the rest.
int TextListModel::DownloadAllRows() {
  ui_.SetStatusText("Downloading...(<esc> to stop)");
  int result = 1;
  int first = -1;
  int last = -1;
  {
    EscWindow esc;
    for (int row = 0; row < rowCount(); ++row) {
      if (!fetched_[static_cast<std::size_t>(TextOfRow(row))]) {
        FillRow(row);
        if (first < 0) first = row;
        last = row;
      }
      // Checked after each row, even one fetched earlier. A row is therefore never left half
      // filled, and Esc can stop a call that has nothing left to download.
      if (CheckUserInterrupt()) {
        result = 0;
        break;
      }
    }
  }
  ui_.SetStatusText("");
  // One signal for the whole span instead of one per row. It is sent after a stopped download too,
  // since the rows filled so far have changed.
  if (first >= 0) emit dataChanged(index(first, 0), index(last, std::max(columnCount() - 1, 0)));
  return result;
}

bool TextListModel::Sort(int column) {
  if (column < 0 || column >= columnCount()) return false;
  const bool query = column >= FixedColumns();
  // Both refusals come before the direction is changed, so a failed sort leaves the order and the
  // next direction as they were. Query columns are filled by hints and need no download.
  if (query && !queries_[static_cast<std::size_t>(column - FixedColumns())].done) return false;
  if (!query && !DownloadAllRows()) return false;
  int& direction = directions_[static_cast<std::size_t>(column)];
  // The first sort goes up for a header column and down for a query, so the most hits come first.
  // Each further sort of the same column turns it round.
  direction = direction != 0 ? -direction : (query ? -1 : 1);
  const int dir = direction;

  ui_.BeginWaitCursor();
  const auto n = rows_.size();
  // Starts from the present order, and the sort is stable, so rows with equal keys keep the order
  // of the previous sort. Sorting by title and then by class lists the titles in order within each
  // class.
  std::vector<int> order(rows_);
  if (IsNumericColumn(column)) {
    std::vector<long long> keys(n);
    // order holds text numbers, so the keys are stored by text number too and the comparison can
    // look them up directly.
    for (std::size_t t = 0; t < n; ++t) keys[t] = NumberOf(CellText(RowOfText(static_cast<int>(t)), column));
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      const long long ka = keys[static_cast<std::size_t>(a)], kb = keys[static_cast<std::size_t>(b)];
      // Descending exchanges the operands instead of reversing the result, which would also
      // reverse rows with equal keys.
      return dir > 0 ? ka < kb : kb < ka;
    });
  } else {
    // Folded once per text: the comparisons are then plain ones.
    std::vector<QString> keys(n);
    for (std::size_t t = 0; t < n; ++t) keys[t] = CellText(RowOfText(static_cast<int>(t)), column).toCaseFolded();
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      const int c = QString::compare(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)]);
      return dir > 0 ? c < 0 : c > 0;
    });
  }

  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Qt wants persistent indexes moved along with their rows between the two layout signals. They
  // are collected while the old order still holds, and the old rows_ is kept to tell which text
  // each one pointed at, so a selection stays on its texts.
  const QModelIndexList before = persistentIndexList();
  const std::vector<int> oldRows = std::move(rows_);
  rows_ = std::move(order);
  // Rebuilds the inverse: with rows_ 4, 2, 3, 0, 1, 5 the rows of texts 0 to 5 are 3, 4, 1, 2, 0,
  // 5.
  for (std::size_t r = 0; r < n; ++r) rowOfText_[static_cast<std::size_t>(rows_[r])] = static_cast<int>(r);
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& i : before) {
    const int text = oldRows[static_cast<std::size_t>(i.row())];
    after.push_back(index(rowOfText_[static_cast<std::size_t>(text)], i.column()));
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  ui_.EndWaitCursor();
  return true;
}

void TextListModel::SetClassCell(int text, const QString& name) { classCells_[static_cast<std::size_t>(text)] = name; }

// For kinds 0 to 3 and 5 the index counts queries, for 8 and 9 header columns. Indexes out of
// range are ignored, except that an insertion is moved to the nearest end. Kinds not listed change
// nothing.
void TextListModel::OnUpdate(const shell::CdHint& hint) {
  const auto n = rows_.size();
  switch (hint.kind) {
    case 0: {
      const int k = std::clamp(hint.index, 0, QueryColumns());
      const int column = FixedColumns() + k;
      beginInsertColumns({}, column, column);
      // The cells start at -1 and show blank until kind 1 sets them to 0. The column's direction
      // is inserted at the same place, so the columns to its right keep theirs.
      queries_.insert(queries_.begin() + k, Query{Q(hint.heading), std::vector<int>(n, -1), false});
      directions_.insert(directions_.begin() + column, 0);
      endInsertColumns();
      break;
    }
    case 1:
      if (hint.index >= 0 && hint.index < QueryColumns()) {
        Query& q = queries_[static_cast<std::size_t>(hint.index)];
        q.done = false;
        std::fill(q.hits.begin(), q.hits.end(), 0);
        const int column = FixedColumns() + hint.index;
        if (n > 0) emit dataChanged(index(0, column), index(static_cast<int>(n) - 1, column));
      }
      break;
    case 2:
      if (hint.index >= 0 && hint.index < QueryColumns() && hint.value >= 0 && static_cast<std::size_t>(hint.value) < n) {
        int& hits = queries_[static_cast<std::size_t>(hint.index)].hits[static_cast<std::size_t>(hint.value)];
        // Also takes a hit that arrives before kind 1: from -1 the first hit gives 1, not 0.
        hits = std::max(hits, 0) + 1;
        const QModelIndex cell = index(RowOfText(hint.value), FixedColumns() + hint.index);
        emit dataChanged(cell, cell);
      }
      break;
    case 3:
      if (hint.index >= 0 && hint.index < QueryColumns()) {
        const int column = FixedColumns() + hint.index;
        beginRemoveColumns({}, column, column);
        queries_.erase(queries_.begin() + hint.index);
        directions_.erase(directions_.begin() + column);
        endRemoveColumns();
      }
      break;
    case 4:
      if (hint.partition != nullptr) {
        // Only fetched texts are filled in. The others stay blank and get their class from the
        // active partition when they are fetched.
        for (std::size_t t = 0; t < n; ++t)
          if (fetched_[t]) classCells_[t] = ClassNameOf(*hint.partition, static_cast<int>(t));
        if (n > 0) emit dataChanged(index(0, 1), index(static_cast<int>(n) - 1, 1));
      }
      break;
    case 5:
      // From here on the query can be sorted by and used to make a partition.
      if (hint.index >= 0 && hint.index < QueryColumns()) queries_[static_cast<std::size_t>(hint.index)].done = true;
      break;
    case 7: {
      const shell::CCorpusDesc* desc = session_.Desc();
      if (desc == nullptr || desc->m_columns.empty()) break;
      const shell::_col& c = desc->m_columns.back();
      // Read before the new column is stored, so it is the place just after the last header
      // column. The queries move one to the right.
      const int column = FixedColumns();
      beginInsertColumns({}, column, column);
      HeaderColumn added{Q(c.heading), false, std::vector<QString>(n)};
      // Texts fetched earlier will not be fetched again by themselves, so their values for this
      // column are requested now. The rest get theirs in FillRow.
      if (CServer* server = session_.Server()) {
        for (std::size_t t = 0; t < n; ++t)
          if (fetched_[t])
            added.cells[t] = Q(server->GetTextHeaderValue(names_[t].toStdString(), c.element, c.attribute,
                                                         c.prefix.empty() ? "-" : c.prefix));
      }
      header_.push_back(std::move(added));
      directions_.insert(directions_.begin() + column, 0);
      endInsertColumns();
      break;
    }
    case 8:
      if (hint.index >= 0 && static_cast<std::size_t>(hint.index) < header_.size()) {
        const int column = 2 + hint.index;
        beginRemoveColumns({}, column, column);
        header_.erase(header_.begin() + hint.index);
        directions_.erase(directions_.begin() + column);
        endRemoveColumns();
      }
      break;
    case 9:
      if (hint.index >= 0 && static_cast<std::size_t>(hint.index) < header_.size()) {
        header_[static_cast<std::size_t>(hint.index)].heading = Q(hint.heading);
        emit headerDataChanged(Qt::Horizontal, 2 + hint.index, 2 + hint.index);
      }
      break;
    default: break;
  }
}

bool TextListModel::CanClassify() const {
  // The default partition is recognised by its address, not by its name.
  return session_.m_pActivePartition != nullptr && session_.m_pActivePartition != &session_.m_defaultPartition;
}

// Changes the cells and the partition in memory only; WritePartition is what saves them. A class
// number that does not exist leaves everything as it is, and rows outside the list are skipped.
void TextListModel::Classify(const std::vector<int>& rows, int n) {
  shell::_scd* p = session_.m_pActivePartition;
  if (p == nullptr || n < 0 || static_cast<std::size_t>(n) >= p->parts.size()) return;
  // A partition whose file could not be written has no class per text
  // yet: it gets one, the first class, for every text.
  if (p->classes.size() != rows_.size()) {
    p->classes.resize(rows_.size(), 0);
    p->texts = static_cast<int>(rows_.size());
  }
  const QString name = Q(p->parts[static_cast<std::size_t>(n)].name);
  for (int row : rows) {
    if (row < 0 || row >= rowCount()) continue;
    const int t = TextOfRow(row);
    // Text 0 gets the class number like the others, but its cell is left alone.
    if (t > 0) {
      SetClassCell(t, name);
      const QModelIndex cell = index(row, 1);
      emit dataChanged(cell, cell);
    }
    p->classes[static_cast<std::size_t>(t)] = n;
  }
}

bool TextListModel::WritePartition(shell::_scd& p) {
  // The saved classes come from the class cells, and those of rows not yet fetched are blank, so
  // every row is needed. A stopped download writes nothing.
  if (!DownloadAllRows()) return false;
  std::vector<std::string> cells(rows_.size());
  for (std::size_t t = 0; t < cells.size(); ++t) cells[t] = classCells_[t].toStdString();
  return session_.WritePartition(p, cells);
}

QString QueryNotDoneMessage(const QString& heading) {
  return QStringLiteral("The hits of %1 are still being counted. Wait until its column in the text list is "
                        "complete, then make the partition.")
      .arg(heading);
}

// The checks run from cheap to costly: the query's state, the path, then the download. Until all
// three have passed nothing is added to the session. The labels are remembered even when the
// request is refused.
TextListModel::Made TextListModel::CreatePartition(const NewPartition& spec) {
  yesLabel = spec.yesLabel;
  noLabel = spec.noLabel;
  if (spec.mode == 2 && spec.query >= 0 && spec.query < QueryColumns() &&
      !queries_[static_cast<std::size_t>(spec.query)].done) {
    ui_.MessageBox(QueryNotDoneMessage(queries_[static_cast<std::size_t>(spec.query)].heading).toStdString(),
                   connections::ClientUi::Buttons::kOk, 0);
    return Made::kQueryNotDone;
  }
  // The file is only looked at here; it is replaced once the partition is
  // complete, so a stopped download leaves an existing file as it was.
  if (!shell::CanReplaceFile(platform::fsPath8(spec.path))) {
    ui_.MessageBox("Cannot create partition file", connections::ClientUi::Buttons::kOk, 0);
    return Made::kCannotCreateFile;
  }
  if (!DownloadAllRows()) return Made::kStopped;

  const auto n = rows_.size();
  CStringList classes;
  switch (spec.mode) {
    case 0:
      classes = spec.classes;
      // Starts at 1, leaving the cell of text 0 as it is. Classes after the first are created
      // without texts.
      for (std::size_t t = 1; t < n; ++t) classCells_[t] = classes.empty() ? QString() : Q(classes.front());
      break;
    case 1: {
      const auto j = static_cast<std::size_t>(spec.column);
      // A negative column becomes a huge unsigned number, so this one comparison refuses it as
      // well.
      if (j >= header_.size()) return Made::kNotWritten;
      // In row order: the classes appear as the list shows them. The
      // header and the bibliography are filed under "Header" whatever their
      // value, so their values make no class that would stay empty.
      for (std::size_t r = 0; r < n; ++r) {
        // The order of the list decides the class numbers. Unsorted values x, y, A, B, A and ""
        // give the classes A, B and ""; had the list been sorted to show B first, B would come
        // before A.
        const auto t = static_cast<std::size_t>(rows_[r]);
        classCells_[t] = t == 0 ? QStringLiteral("Header") : header_[j].cells[t];
        if (t < 2) continue;
        const std::string value = classCells_[t].toStdString();
        if (std::find(classes.begin(), classes.end(), value) == classes.end()) classes.push_back(value);
      }
      break;
    }
    case 2: {
      const auto k = static_cast<std::size_t>(spec.query);
      if (k >= queries_.size()) return Made::kNotWritten;
      classes = {spec.yesLabel, spec.noLabel};
      for (std::size_t t = 1; t < n; ++t)
        classCells_[t] = Q(queries_[k].hits[t] == 0 ? spec.noLabel : spec.yesLabel);
      break;
    }
    default: return Made::kNotWritten;
  }
  if (n > 0) emit dataChanged(index(0, 1), index(static_cast<int>(n) - 1, 1));

  auto p = std::make_unique<shell::_scd>();
  p->name = spec.name;
  p->description = spec.description;
  p->filePath = spec.path;
  p->xmlPath = spec.xmlPath;
  // "Header" is always class 0, so entry k of the list becomes class k + 1 and takes the colour of
  // that number.
  p->parts.push_back({"Header", 0, 0, 0});
  for (std::size_t k = 0; k < classes.size(); ++k) p->parts.push_back({classes[k], 0, 0, shell::ClassColour(k + 1)});
  // Ownership passes to the session, and p is empty from here on; the returned pointer is the one
  // to use.
  shell::_scd* added = session_.AddPartition(std::move(p));
  // The rows are already fetched, so this asks for none again, though Esc can still stop it.
  const bool written = WritePartition(*added);
  // Done after the write, which gives the partition its class for each text. It happens even when
  // the write failed, so kNotWritten from here leaves the partition in the session and active.
  session_.SetActivePartition(*added);
  return written ? Made::kMade : Made::kNotWritten;
}

}  // namespace analysis
