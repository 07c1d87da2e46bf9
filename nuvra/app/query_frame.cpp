// nuvra/app/query_frame.cpp
#include "nuvra/app/query_frame.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSplitter>
#include <QVBoxLayout>

#include "nuvra/analysis/small_dialogs.h"
#include "nuvra/display/run_font.h"
#include "nuvra/app/client_app.h"
#include "nuvra/queries/query_views.h"
#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/stored_values.h"
#include "platform/text.h"

namespace nuvra_app {

namespace {

// Connects query documents and their views to the application, and builds the window that shows
// one query. QtQueryHost reads the application's state afresh at each call and falls back to a
// neutral answer when the corpus document, main frame or options are absent. Its registered_ map
// gives a document one Registered object, whose address is what the main frame and corpus document
// know the query by. OpenQueryWindow runs a new document first and only then hands it to a
// CClientChildWnd, which owns it and keeps its three panes in a splitter.
constexpr int kPaneHeight = 40;
// The hit row's starting height. It is the only row with a stretch factor, so it takes the extra
// space when the window grows.
constexpr int kHitPaneHeight = 100;

}  // namespace

// A query document as the main frame's and the corpus document's
// registers know it.
class QtQueryHost::Registered : public QueryDocument {
 public:
  explicit Registered(queries::CClientDoc* doc) : doc_(doc) {}
  // The same cut as QueryDocMap::KeyOf: "a.b.c" gives "a", and a title without a dot is taken
  // whole, since find() then returns npos. It is worked out at each call, so it follows a change
  // of title.
  std::string QueryName() const override { return doc_->Title().substr(0, doc_->Title().find('.')); }
  queries::CClientDoc* doc_;
};

QtQueryHost::QtQueryHost(CClientApp& app) : app_(app) {
  queries::QtQueryDialogs::Sources sources;
  sources.parent = [this]() -> QWidget* {
    // A dialog opened from another modal dialog must have that one as its parent, or it could end
    // up behind it.
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr ? modal : app_.MainFrame();
  };
  sources.font = [this]() -> const QFont* {
    // The caller gets a pointer, so the font has to outlive the call. The next call overwrites it,
    // and with it what earlier pointers show.
    static QFont font;
    const std::optional<QFont> f = CorpusFont();
    if (!f) return nullptr;
    font = *f;
    return &font;
  };
  sources.desc = [this] { return Desc(); };
  sources.server = [this] { return Server(); };
  dialogs_ = std::make_unique<queries::QtQueryDialogs>(std::move(sources));
}

QtQueryHost::~QtQueryHost() = default;

CServer* QtQueryHost::Server() { return app_.Server(); }

const shell::CCorpusDesc* QtQueryHost::Desc() {
  return app_.CorpusDoc() != nullptr ? app_.CorpusDoc()->Session().Desc() : nullptr;
}

// Without options the limit is 100.
int QtQueryHost::MaxDownloads() { return app_.Options() != nullptr ? app_.Options()->m_nMaxDownloads : 100; }

int QtQueryHost::ContextOption() { return app_.Options() != nullptr ? app_.Options()->m_nInitialScope : 0; }

int QtQueryHost::ViewType() { return app_.Options() != nullptr ? app_.Options()->m_nViewType : 0; }

std::vector<std::u16string> QtQueryHost::RewriteRules() {
  return app_.CorpusDoc() != nullptr ? app_.CorpusDoc()->Session().m_settings.rewriteRules
                                     : std::vector<std::u16string>{};
}

void QtQueryHost::DefaultDisplay(int* styleKind, const void** styleSheet) {
  // The corpus settings' choice: a kind, and for kind 3 its sheet (a closed
  // default sheet gives plain text).
  *styleKind = kDisplayPlain;
  *styleSheet = nullptr;
  CMainFrame* frame = app_.MainFrame();
  if (frame == nullptr) return;
  SheetPtr sheet;
  frame->Sheets().GetDefaultDisplay(*styleKind, sheet);
  *styleSheet = sheet.get();
}

void QtQueryHost::SetStatusText(const std::string& text) {
  if (CMainFrame* f = app_.MainFrame()) f->SetStatusText(QString::fromStdString(text));
}

void QtQueryHost::SetStatusId(unsigned id) {
  if (CMainFrame* f = app_.MainFrame()) f->SetStatusId(id);
}

void QtQueryHost::BeginWaitCursor() {
  ++waits_;
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtQueryHost::EndWaitCursor() {
  // This count is separate from the one in QtClientUi, though both push onto the application's
  // single cursor stack; each side takes off only as many cursors as it put on.
  if (waits_ == 0) return;
  --waits_;
  QApplication::restoreOverrideCursor();
}

std::string QtQueryHost::ActivePartition() {
  if (app_.CorpusDoc() == nullptr) return {};
  const shell::CorpusSession& s = app_.CorpusDoc()->Session();
  return s.m_pActivePartition != nullptr ? s.m_pActivePartition->name : std::string();
}

int QtQueryHost::ActiveClass() { return app_.CorpusDoc() != nullptr ? app_.CorpusDoc()->Session().m_nActiveClass : 0; }

std::string QtQueryHost::ClassName(const std::string& partition, int index) {
  return app_.CorpusDoc() != nullptr ? app_.CorpusDoc()->Session().GetClassName(partition, index) : std::string();
}

int QtQueryHost::AskSubcorpusChanged(const std::string& query, const std::string& current) {
  analysis::CASCChanged dialog(QString::fromStdString(query), QString::fromStdString(current), QStringLiteral("edit"),
                               app_.MainFrame());
  // -1 stands for a cancelled dialog, apart from the choices that m_nChoice reports.
  if (dialog.exec() != QDialog::Accepted) return -1;
  return dialog.m_nChoice;
}

void QtQueryHost::ActivateSubcorpus(const std::string& partition, int cls) {
  if (app_.CorpusDoc() == nullptr) return;
  shell::CorpusSession& s = app_.CorpusDoc()->Session();
  // The partition goes first, because a class index has meaning only within a partition, as in
  // ClassName.
  s.ActivatePartition(partition);
  s.ActivateClass(cls);
}

void QtQueryHost::AddQueryDoc(queries::CClientDoc* doc) {
  auto& entry = registered_[doc];
  // Adding a document again keeps its Registered object and passes the frame the current title, so
  // pointers already held by the registers stay valid.
  if (!entry) entry = std::make_unique<Registered>(doc);
  if (CMainFrame* f = app_.MainFrame()) f->AddQueryDoc(entry.get(), doc->Title());
}

void QtQueryHost::RemoveQueryDoc(queries::CClientDoc* doc) {
  auto it = registered_.find(doc);
  if (it == registered_.end()) return;
  // The frame must drop the pointer before the erase below, which destroys the object it points
  // to.
  if (CMainFrame* f = app_.MainFrame()) f->RemoveQueryDoc(it->second.get());
  registered_.erase(it);
}

void QtQueryHost::CorpusQueryRemoved(queries::CClientDoc* doc) {
  auto it = registered_.find(doc);
  // The corpus document is reached through the entry in registered_, so this has to be called
  // before RemoveQueryDoc; afterwards it does nothing.
  if (it != registered_.end() && app_.CorpusDoc() != nullptr) app_.CorpusDoc()->RemoveQuery(it->second.get());
}

void QtQueryHost::SendHint(QueryDocument* doc, int hint) {
  // The map is keyed by document, so going back from a Registered object takes a search through
  // the entries. An object that is not in the map gets no hint sent.
  for (auto& [d, r] : registered_)
    if (r.get() == doc) d->UpdateAllViews(hint);
}

// Null for a document that is not registered. RegisterQuery, CountHitText and QueryDone then do
// nothing, so AddQueryDoc has to come before them.
QueryDocument* QtQueryHost::RegisteredOf(queries::CClientDoc* doc) {
  auto it = registered_.find(doc);
  return it != registered_.end() ? it->second.get() : nullptr;
}

const display::StyleCorpus* QtQueryHost::Corpus() {
  const shell::CCorpusDesc* desc = Desc();
  if (desc == nullptr) return nullptr;
  // The adapter is kept between calls and rebuilt when the description's address differs.
  // Rebuilding destroys the previous one, so a pointer returned earlier does not survive a change
  // of description.
  if (corpusOf_ != desc) {
    corpus_ = std::make_unique<display::DescStyleCorpus>(*desc);
    corpusOf_ = desc;
  }
  return corpus_.get();
}

shell::IdleTaskList* QtQueryHost::IdleTasks() { return &app_; }

void QtQueryHost::RegisterQuery(queries::CClientDoc* doc) {
  QueryDocument* r = RegisteredOf(doc);
  if (r != nullptr && app_.CorpusDoc() != nullptr) app_.CorpusDoc()->AddQuery(r);
}

void QtQueryHost::CountHitText(queries::CClientDoc* doc, const std::string& line) {
  QueryDocument* r = RegisteredOf(doc);
  if (r != nullptr && app_.CorpusDoc() != nullptr) app_.CorpusDoc()->CountHitText(line, r);
}

void QtQueryHost::QueryDone(queries::CClientDoc* doc) {
  QueryDocument* r = RegisteredOf(doc);
  if (r != nullptr && app_.CorpusDoc() != nullptr) app_.CorpusDoc()->QueryDone(r);
}

std::string QtQueryHost::TextName(int n) {
  return app_.CorpusDoc() != nullptr ? app_.CorpusDoc()->Session().GetTextName(n) : std::string();
}

QFont QtQueryHost::BaseFont() {
  if (app_.CorpusDoc() == nullptr) return display::FontOfHeight(QStringLiteral("DejaVu Sans"), -16, 0);
  const shell::BaseFont& b = app_.CorpusDoc()->Session().m_baseFont;
  // An empty face falls back to DejaVu Sans here, while CorpusFont reports no font at all in that
  // case.
  return display::FontOfHeight(QString::fromStdString(b.face.empty() ? std::string("DejaVu Sans") : b.face),
                               b.height, 0);
}

display::FaceChoice QtQueryHost::Faces() {
  display::FaceChoice faces;
  faces.fontMap = app_.FontMap();
  if (app_.CorpusDoc() != nullptr) faces.fontFace = QString::fromStdString(app_.CorpusDoc()->Session().m_baseFont.face);
  return faces;
}

std::uint32_t QtQueryHost::HitColour() {
  CMainFrame* f = app_.MainFrame();
  return f != nullptr ? static_cast<std::uint32_t>(f->Sheets().settings.hitColour) : 0x0000FF;
}

bool QtQueryHost::HitsKeepOwnColours() {
  CMainFrame* f = app_.MainFrame();
  return f != nullptr && f->Sheets().settings.hitColourByRules != 0;
}

std::shared_ptr<display::CStyleSheet> QtQueryHost::SheetOf(const void* documentSheet) {
  CMainFrame* f = app_.MainFrame();
  if (f == nullptr || documentSheet == nullptr) return nullptr;
  // The address is only compared with those of the open sheets, never followed. A match gives the
  // caller a shared pointer, which keeps the sheet alive while it is used; a sheet that is no
  // longer in the list gives null.
  for (const SheetPtr& sheet : f->Sheets().Sheets())
    if (sheet.get() == documentSheet) return sheet;
  return nullptr;
}

std::optional<QFont> QtQueryHost::CorpusFont() const {
  if (app_.CorpusDoc() == nullptr) return std::nullopt;
  const shell::BaseFont& b = app_.CorpusDoc()->Session().m_baseFont;
  if (b.face.empty()) return std::nullopt;
  QFont f(QString::fromStdString(b.face));
  // A negative height is a pixel size with its sign turned, so -16 gives 16. A height of 0 becomes
  // 1, because setPixelSize needs a value above zero.
  f.setPixelSize(b.height < 0 ? -b.height : std::max(b.height, 1));
  return f;
}

CClientChildWnd::CClientChildWnd(std::unique_ptr<queries::CClientDoc> doc,
                                 std::function<std::optional<QFont>()> font, display::HitViewHost& hits,
                                 bool queryPane, bool notePane, QWidget* parent)
    : QWidget(parent), doc_(std::move(doc)) {
  setObjectName(QStringLiteral("queryWindow"));
  setWindowTitle(QString::fromStdString(doc_->Title()));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  splitter_ = new QSplitter(Qt::Vertical, this);
  splitter_->setObjectName(QStringLiteral("splitter"));
  splitter_->setChildrenCollapsible(true);
  layout->addWidget(splitter_);
  // The order in which the panes are created is their row order in the splitter: query 0, note 1,
  // hits 2. The sizes, the stretch factors and TogglePane rely on these numbers.
  queryView_ = new queries::CQueryView(*doc_, font, splitter_);
  noteView_ = new queries::CNoteView(*doc_, font, splitter_);
  noteView_->printNote = [this] { PrintNote(); };
  noteView_->previewNote = [this] { PreviewNote(); };
  // Their heights are the splitter's alone: 40 pixels, or 0 for hidden.
  for (QWidget* pane : {static_cast<QWidget*>(queryView_), static_cast<QWidget*>(noteView_)})
    pane->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  hitView_ = new display::CClientView(*doc_, hits, splitter_);
  hitView_->setMinimumHeight(0);
  // Every line there: the frame's title is the document's.
  connect(hitView_, &display::CClientView::allLinesFetched, this,
          [this] { setWindowTitle(QString::fromStdString(doc_->Title())); });
  for (int i = 0; i < 3; ++i) splitter_->setStretchFactor(i, i == 2 ? 1 : 0);
  // With the query pane shown and the note pane not, the rows are given 40, 0 and 100.
  splitter_->setSizes({queryPane ? kPaneHeight : 0, notePane ? kPaneHeight : 0, kHitPaneHeight});
  resize(600, 400);
  // The hit view starts its work last, when the panes, their sizes and the title connection are in
  // place.
  hitView_->OnInitialUpdate();
}

CClientChildWnd::~CClientChildWnd() {
  // The views observe the document: they go first.
  delete splitter_;
  doc_.reset();
}

void CClientChildWnd::PrintNote() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) hitView_->Print(printer);
}

void CClientChildWnd::PreviewNote() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog preview(&printer, this);
  // The preview asks for the pages again whenever its settings change, so Print may run several
  // times before exec() returns.
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { hitView_->Print(*p); });
  preview.exec();
}

void CClientChildWnd::GetPaneHeights(int* query, int* note) const {
  const QList<int> sizes = splitter_->sizes();
  // Either pointer may be null when the caller wants only one height. value() gives 0 for a row
  // that does not exist.
  if (query != nullptr) *query = sizes.value(0);
  if (note != nullptr) *note = sizes.value(1);
}

void CClientChildWnd::SetPaneHeights(int query, int note) {
  QList<int> sizes = splitter_->sizes();
  const int total = sizes.value(0) + sizes.value(1) + sizes.value(2);
  sizes[0] = std::max(query, 0);
  sizes[1] = std::max(note, 0);
  // Row 2 keeps its height while the window has room for it.
  sizes[2] = std::max(sizes.value(2), total - sizes[0] - sizes[1]);
  splitter_->setSizes(sizes);
}

void CClientChildWnd::TogglePane(int row) {
  int query = 0, note = 0;
  GetPaneHeights(&query, &note);
  int& h = row == 0 ? query : note;
  // A pane comes back at 40 pixels, not at its former height: one dragged to 90 goes to 0 and then
  // to 40.
  h = h <= 0 ? kPaneHeight : 0;
  SetPaneHeights(query, note);
}

bool CClientChildWnd::OnCommand(Cmd id) {
  switch (id) {
    case Cmd::kCopyQuery: queryView_->CopyQuery(); return true;
    case Cmd::kCopyNote: noteView_->CopyNote(); return true;
    case Cmd::kCopy:
      if (queryView_->hasFocus()) queryView_->CopyQuery();
      // The command counts as handled even when the query pane lacks the focus and nothing was
      // copied.
      return true;
    case Cmd::kQueryText: TogglePane(0); return true;
    case Cmd::kAnnotation: TogglePane(1); return true;
    case Cmd::kFilePrint: PrintNote(); return true;
    case Cmd::kQueryRun:
      // The note typed so far goes with the query into the edit.
      if (noteView_->hasFocus()) queryView_->setFocus();
      doc_->OnEditQuery();
      return true;
    default: return false;
  }
}

// 1 is enabled, 0 is disabled, and -1 means that this window does not decide about the command.
int CClientChildWnd::IsEnabled(Cmd id) const {
  switch (id) {
    case Cmd::kCopyQuery:
    case Cmd::kCopyNote:
    case Cmd::kQueryText:
    case Cmd::kAnnotation: return 1;
    case Cmd::kCopy: return queryView_->hasFocus() ? 1 : 0;  // the hit pane's copy comes with the concordance
    case Cmd::kQueryRun: return doc_->CanEditQuery() ? 1 : 0;
    case Cmd::kFilePrint: return 1;
    // Saving comes with the saved queries.
    case Cmd::kFileSave:
    case Cmd::kFileSaveAs: return 0;
    default: return -1;
  }
}

int CClientChildWnd::IsChecked(Cmd id) const {
  int query = 0, note = 0;
  GetPaneHeights(&query, &note);
  // The mark is read from the splitter, so a pane that the user drags shut loses it just as one
  // hidden by command does.
  if (id == Cmd::kQueryText) return query > 0 ? 1 : 0;
  if (id == Cmd::kAnnotation) return note > 0 ? 1 : 0;
  return -1;
}

CClientChildWnd* OpenQueryWindow(QtQueryHost& host, CMainFrame& frame, int kind, const std::u16string& quick,
                                 bool queryPane, bool notePane) {
  auto doc = std::make_unique<queries::CClientDoc>(host);
  doc->SetTitle(host.NextTitle());
  // When the query does not run, the document is destroyed on return and Taken() is not reached,
  // so its number is free again: a cancelled "Query3" is followed by another "Query3".
  if (!doc->OnNewDocument(kind, quick)) return nullptr;
  host.Taken();
  auto* window =
      new CClientChildWnd(std::move(doc), [&host] { return host.CorpusFont(); }, host, queryPane, notePane);
  QMdiSubWindow* sub = frame.Mdi()->addSubWindow(window);
  // Closing the subwindow deletes it and the query window inside, and with that the document the
  // window owns.
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->setObjectName(QStringLiteral("querySubWindow"));
  sub->setWindowIcon(QIcon(QStringLiteral(":/icons/query-phrase.svg")));
  QMdiSubWindow* active = frame.Mdi()->activeSubWindow();
  // A new window follows the state of the one that was active, so a user working with maximized
  // windows stays in that mode.
  if (active != nullptr && active != sub && active->isMaximized()) sub->showMaximized();
  else sub->show();
  frame.Mdi()->setActiveSubWindow(sub);
  // This comes after the activation, so that the commands are updated with the new window as the
  // active one.
  frame.UpdateCommands();
  return window;
}

}  // namespace nuvra_app
