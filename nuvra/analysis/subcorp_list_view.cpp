// nuvra/analysis/subcorp_list_view.cpp
#include "nuvra/analysis/subcorp_list_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <algorithm>

#include "gui/prompts.h"
#include "nuvra/analysis/partition_dialogs.h"
#include "nuvra/analysis/small_dialogs.h"
#include "nuvra/connections/client_ui.h"
#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/persistent_data.h"
#include "nuvra/shell/stored_values.h"

namespace analysis {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The class commands of the Texts menu: 40000 + the class's position.
constexpr int kClassCommandBase = 40000;
// The bound is inclusive: position 128 still gets a command, 40000 + 128 = 40128, and a class at
// position 129 gets none.
constexpr int kClassCommandLast = 40128;

}  // namespace

// The session, the interface and the stored values are held by reference and must outlive the
// view; the destructor still writes to the stored values.
CSubcorpListView::CSubcorpListView(shell::CorpusSession& session, connections::ClientUi& ui,
                                   shell::CPersistentData& persist, Links links, QWidget* parent)
    : QTableView(parent), session_(session), ui_(ui), persist_(persist), links_(std::move(links)) {
  setObjectName(QStringLiteral("textList"));
  model_ = std::make_unique<TextListModel>(session, ui);
  setModel(model_.get());
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setAlternatingRowColors(true);
  setWordWrap(false);
  verticalHeader()->hide();
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setSortIndicatorShown(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  w1_ = shell::ReadInt(persist_, shell::stored::kTextViewW1);
  w2_ = shell::ReadInt(persist_, shell::stored::kTextViewW2);
  w3_ = shell::ReadInt(persist_, shell::stored::kTextViewW3);
  // The font goes before the widths, because SetWidth measures each heading in the header's font;
  // in the other order the minimum widths would belong to the old font.
  SetBaseFont();
  ApplyWidths();
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) { model_->Sort(column); });
  // Without tracking, the widget gets mouse moves only while a button is held down.
  if (links_.singleClick) setMouseTracking(true);
}

CSubcorpListView::~CSubcorpListView() {
  // The stored widths go back as they were read: widths dragged with the
  // mouse are not kept.
  shell::WriteInt(persist_, shell::stored::kTextViewW1, w1_);
  shell::WriteInt(persist_, shell::stored::kTextViewW2, w2_);
  shell::WriteInt(persist_, shell::stored::kTextViewW3, w3_);
  // The members, model_ among them, are destroyed before the QTableView base is. Detaching the
  // model here keeps the base from still pointing to it at that moment.
  setModel(nullptr);
}

void CSubcorpListView::SetBaseFont() {
  QFont f = font();
  if (!session_.m_baseFont.face.empty()) f.setFamily(Q(session_.m_baseFont.face));
  // Only a negative height sets a size, its magnitude taken in pixels: -16 gives 16. Zero or a
  // positive height leaves the size the view already has.
  if (session_.m_baseFont.height < 0) f.setPixelSize(-session_.m_baseFont.height);
  setFont(f);
  // The headings in the list's font, as a list control's header takes it.
  horizontalHeader()->setFont(f);
  verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 6);
}

void CSubcorpListView::SetWidth(int column, int width) {
  // A stored width narrower than the heading would cut it off ("Kind of
  // writing" in 100 pixels): the heading always shows whole.
  setColumnWidth(column, std::max(width, horizontalHeader()->sectionSizeHint(column)));
}

void CSubcorpListView::ApplyWidths() {
  SetWidth(0, w1_);
  SetWidth(1, w3_);
  if (const shell::CCorpusDesc* desc = session_.Desc()) {
    // Table columns run: text, class, header columns from 2, then query columns from
    // FixedColumns(). The second condition keeps a description longer than the model from spilling
    // into the query columns: with FixedColumns() at 5, j stops after 2 and column 5 is the first
    // query's.
    for (std::size_t j = 0; j < desc->m_columns.size() && static_cast<int>(j) + 2 < model_->FixedColumns(); ++j)
      SetWidth(2 + static_cast<int>(j), desc->m_columns[j].width);
  }
  for (int k = 0; k < model_->QueryColumns(); ++k) SetWidth(model_->FixedColumns() + k, w2_);
}

void CSubcorpListView::OnUpdate(const shell::CdHint& hint) {
  // The model goes first because the cases below compute positions from FixedColumns(), which must
  // already count a column the hint brought.
  model_->OnUpdate(hint);
  switch (hint.kind) {
    case 0: SetWidth(model_->FixedColumns() + hint.index, w2_); break;
    // A header column added at the end: its width comes from the last entry of the description,
    // and its place is the last fixed column.
    case 7:
      if (const shell::CCorpusDesc* desc = session_.Desc(); desc != nullptr && !desc->m_columns.empty())
        SetWidth(model_->FixedColumns() - 1, desc->m_columns.back().width);
      break;
    // Setting the present width again only applies the heading's minimum, so a longer heading
    // widens the column and a shorter one leaves it as it is.
    case 9: SetWidth(2 + hint.index, columnWidth(2 + hint.index)); break;
    case 10:
      SetBaseFont();
      // A larger font widens the headings: the columns follow.
      for (int c = 0; c < model_->columnCount(); ++c) SetWidth(c, columnWidth(c));
      break;
    default: break;
  }
}

// The selection model gives rows in no promised order; the sort lets FirstSelectedText take the
// front as the topmost selected row.
std::vector<int> CSubcorpListView::SelectedRows() const {
  std::vector<int> rows;
  if (selectionModel() == nullptr) return rows;
  for (const QModelIndex& i : selectionModel()->selectedRows()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

bool CSubcorpListView::HasSelection() const {
  return selectionModel() != nullptr && selectionModel()->hasSelection();
}

// Gives the text's index in the corpus, not its row, since the two differ once the list is sorted;
// -1 when nothing is selected.
int CSubcorpListView::FirstSelectedText() const {
  const std::vector<int> rows = SelectedRows();
  return rows.empty() ? -1 : model_->TextOfRow(rows.front());
}

int CSubcorpListView::Run(QDialog& dialog) { return runDialog ? runDialog(dialog) : dialog.exec(); }

// The point is in viewport coordinates. Below the last row indexAt gives an invalid index, so a
// click on the empty area opens nothing.
bool CSubcorpListView::OpensPopupAt(const QPoint& at) const {
  const QModelIndex i = indexAt(at);
  return i.isValid() && i.column() == 0;
}

void CSubcorpListView::contextMenuEvent(QContextMenuEvent* event) {
  if (!OpensPopupAt(event->pos())) return;
  const QModelIndex i = indexAt(event->pos());
  // A right click inside a selection of several rows keeps it, so that a class command can file
  // them together; a click on an unselected row selects that row alone.
  if (!selectionModel()->isRowSelected(i.row(), {}))
    selectionModel()->select(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  emit popupRequested(event->globalPos());
}

void CSubcorpListView::AddClassItems(QMenu& menu) {
  const shell::_scd* p = session_.m_pActivePartition;
  if (p == nullptr) return;
  // Computed once, while the menu is being filled: a menu kept open or reused does not follow
  // later changes of the selection.
  const bool enabled = model_->CanClassify() && HasSelection();
  for (std::size_t k = 1; k < p->parts.size() && kClassCommandBase + static_cast<int>(k) <= kClassCommandLast; ++k) {
    QAction* a = menu.addAction(Q(p->parts[k].name));
    a->setObjectName(QString::number(kClassCommandBase + static_cast<int>(k)));
    a->setEnabled(enabled);
    // The position k is fixed when the item is made, but the selected rows are read when it is
    // triggered.
    connect(a, &QAction::triggered, this, [this, k] { model_->Classify(SelectedRows(), static_cast<int>(k)); });
  }
}

void CSubcorpListView::OnBrowse() {
  const int t = FirstSelectedText();
  if (t < 0 || !links_.browseText) return;
  // The row's first cell goes along as the element, so browsing opens there; OnSource passes an
  // empty element instead and gets the whole text.
  links_.browseText(t, model_->CellText(model_->RowOfText(t), 0).toStdString());
}

void CSubcorpListView::OnSource() {
  const int t = FirstSelectedText();
  CServer* server = session_.Server();
  if (t < 0 || server == nullptr) return;
  const std::string name = session_.GetTextName(t);
  // Passing Run on as the runner makes a replaced runDialog serve this dialog too.
  auto run = [this](CSourceDesc& d) { return Run(d); };
  if (ShowSourceDescription(*server, name, links_.bibStyle, font(), this, run) == 1 && links_.browseText)
    links_.browseText(t, std::string());
}

void CSubcorpListView::OnSelectAll() { selectAll(); }

void CSubcorpListView::OnInvertSelection() {
  // An empty list has no last row: the corner index below would be asked for row -1.
  if (model_->rowCount() == 0) return;
  const QItemSelection all(model_->index(0, 0), model_->index(model_->rowCount() - 1, model_->columnCount() - 1));
  selectionModel()->select(all, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
}

void CSubcorpListView::OnCreatePartition() {
  QStringList columns, queries;
  // The text and class columns are left out, so entry 0 of the dialog's column list is table
  // column 2. Headings are cut to 99 characters.
  for (int c = 2; c < model_->FixedColumns(); ++c) columns << model_->Heading(c).left(99);
  for (int k = 0; k < model_->QueryColumns(); ++k) queries << model_->Heading(model_->FixedColumns() + k).left(99);
  CNewPart dialog(columns, queries, Q(session_.UserDir()), this);
  dialog.SetLabels(Q(model_->yesLabel), Q(model_->noLabel));
  // One flag per query, in the order of the query list. They must be there before the dialog runs,
  // since it refuses a query that is still counting when it is accepted.
  for (int k = 0; k < model_->QueryColumns(); ++k) dialog.m_queryDone.push_back(model_->QueryDone(k));
  if (Run(dialog) != QDialog::Accepted) return;
  TextListModel::NewPartition spec;
  spec.name = dialog.m_strName.toStdString();
  spec.description = dialog.m_strDesc.toStdString();
  spec.path = dialog.m_strPath.toStdString();
  spec.xmlPath = dialog.m_strXmlPath.toStdString();
  spec.mode = dialog.m_nMode;
  for (const QString& c : dialog.m_classes) spec.classes.push_back(c.toStdString());
  spec.column = dialog.m_nColumn;
  spec.query = dialog.m_nQuery;
  spec.yesLabel = dialog.m_strYes.toStdString();
  spec.noLabel = dialog.m_strNo.toStdString();
  model_->CreatePartition(spec);
}

void CSubcorpListView::OnOpenPartition() {
  const QString path = gui::Prompts::Current().OpenFile(this, QString(), Q(session_.UserDir()), QString(),
                                                        QString::fromUtf8(kPartitionFilter), QStringLiteral("sc"));
  // An empty path means that no file was chosen, and nothing is loaded.
  if (!path.isEmpty()) session_.LoadPartition(path.toStdString());
}

void CSubcorpListView::OnSavePartition() {
  if (session_.m_pActivePartition != nullptr) model_->WritePartition(*session_.m_pActivePartition);
}

void CSubcorpListView::OnActivatePartition() {
  // The default partition is held apart from the loaded ones, so it is put in by hand. The dialog
  // borrows these pointers while it runs, and the choice comes back as a name because its rows can
  // be sorted.
  std::vector<const shell::_scd*> partitions{&session_.m_defaultPartition};
  for (const auto& p : session_.m_partitions) partitions.push_back(p.get());
  CSC1 dialog(partitions, QStringLiteral("Activate Partition"), this);
  if (Run(dialog) == QDialog::Accepted) session_.ActivatePartition(dialog.m_strChosen.toStdString());
}

void CSubcorpListView::OnActivateClass() {
  if (session_.m_pActivePartition == nullptr) return;
  CActPart dialog(*session_.m_pActivePartition, session_.m_nActiveClass, this);
  // Position 0 comes back when the user clears the class, and is passed on like any other.
  if (Run(dialog) == QDialog::Accepted) session_.ActivateClass(dialog.m_nPosition);
}

void CSubcorpListView::OnPartitionProperties() {
  if (session_.m_pActivePartition == nullptr) return;
  CPartProp dialog(*session_.m_pActivePartition, &session_, this);
  // The result is not needed: the dialog writes its changes into the partition itself when it is
  // accepted.
  Run(dialog);
}

void CSubcorpListView::OnColumns() {
  shell::CCorpusDesc* desc = session_.Desc();
  if (desc == nullptr) return;
  CTWC dialog(*desc, links_.notifyColumns, this);
  // The dialog changes the description's columns as the user works, so the widths are copied back
  // below whatever its result is.
  Run(dialog);
  for (std::size_t k = 0; k < desc->m_columns.size() && static_cast<int>(k) + 2 < model_->FixedColumns(); ++k)
    desc->m_columns[k].width = columnWidth(2 + static_cast<int>(k));
}

}  // namespace analysis
