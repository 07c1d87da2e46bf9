// nuvra/app/query_frame.cpp
#include "nuvra/app/query_frame.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QVBoxLayout>

#include "nuvra/analysis/small_dialogs.h"
#include "nuvra/app/client_app.h"
#include "nuvra/queries/query_views.h"
#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/stored_values.h"
#include "platform/text.h"

namespace nuvra_app {

namespace {

constexpr int kPaneHeight = 40;
constexpr int kHitPaneHeight = 100;

}  // namespace

// A query document as the main frame's and the corpus document's
// registers know it.
class QtQueryHost::Registered : public QueryDocument {
 public:
  explicit Registered(queries::CClientDoc* doc) : doc_(doc) {}
  std::string QueryName() const override { return doc_->Title().substr(0, doc_->Title().find('.')); }
  queries::CClientDoc* doc_;
};

// Until the hit pane's concordance reads the lines itself, this is its
// line fetch as far as the corpus document sees it: every hit line of the
// solution, in order, reported for the per-text counts (a line starts with
// its text number), then the query reported complete.
class QtQueryHost::HitCounter : public IdleTask {
 public:
  HitCounter(CClientApp& app, queries::CClientDoc* doc, QueryDocument* registered)
      : app_(app), doc_(doc), registered_(registered) {}
  // From the first hit again, with the column reset.
  void Restart() {
    app_.RemoveIdleTask(this);
    next_ = 0;
    CClien2Doc* corpus = app_.CorpusDoc();
    if (corpus == nullptr) return;
    corpus->AddQuery(registered_);
    app_.AddIdleTask(this);
  }
  int OnIdle() override {
    CClien2Doc* corpus = app_.CorpusDoc();
    CServer* server = app_.Server();
    if (corpus == nullptr || server == nullptr) return 0;
    if (next_ >= doc_->m_nHits || doc_->m_strSolution.empty()) {
      corpus->QueryDone(registered_);
      return 0;
    }
    const std::u16string line = server->GetSolution(doc_->m_strSolution, next_++, 0);
    corpus->CountHitText(platform::utf16ToUtf8(line), registered_);
    return 1;
  }

 private:
  CClientApp& app_;
  queries::CClientDoc* doc_;
  QueryDocument* registered_;
  int next_ = 0;
};

QtQueryHost::QtQueryHost(CClientApp& app) : app_(app) {
  queries::QtQueryDialogs::Sources sources;
  sources.parent = [this]() -> QWidget* {
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr ? modal : app_.MainFrame();
  };
  sources.font = [this]() -> const QFont* {
    static QFont font;
    const std::optional<QFont> f = BaseFont();
    if (!f) return nullptr;
    font = *f;
    return &font;
  };
  sources.desc = [this] { return Desc(); };
  sources.server = [this] { return Server(); };
  dialogs_ = std::make_unique<queries::QtQueryDialogs>(std::move(sources));
}

QtQueryHost::~QtQueryHost() {
  for (auto& [doc, counter] : counters_) app_.RemoveIdleTask(counter.get());
}

CServer* QtQueryHost::Server() { return app_.Server(); }

const shell::CCorpusDesc* QtQueryHost::Desc() {
  return app_.CorpusDoc() != nullptr ? app_.CorpusDoc()->Session().Desc() : nullptr;
}

int QtQueryHost::MaxDownloads() { return app_.Options() != nullptr ? app_.Options()->m_nMaxDownloads : 100; }

int QtQueryHost::ContextOption() { return app_.Options() != nullptr ? app_.Options()->m_nInitialScope : 0; }

int QtQueryHost::ViewType() { return app_.Options() != nullptr ? app_.Options()->m_nViewType : 0; }

std::vector<std::u16string> QtQueryHost::RewriteRules() {
  return app_.CorpusDoc() != nullptr ? app_.CorpusDoc()->Session().m_settings.rewriteRules
                                     : std::vector<std::u16string>{};
}

void QtQueryHost::DefaultDisplay(int* styleKind, const void** styleSheet) {
  // The style sheets come with the Format bar; the display kind is the
  // corpus options' choice.
  const int fallback = app_.CorpusDoc() != nullptr ? app_.CorpusDoc()->Session().m_settings.displayKind : 0;
  *styleKind = shell::ReadInt(app_.Persist(), shell::stored::kCorpusDefaultData, fallback);
  *styleSheet = nullptr;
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
  if (dialog.exec() != QDialog::Accepted) return -1;
  return dialog.m_nChoice;
}

void QtQueryHost::ActivateSubcorpus(const std::string& partition, int cls) {
  if (app_.CorpusDoc() == nullptr) return;
  shell::CorpusSession& s = app_.CorpusDoc()->Session();
  s.ActivatePartition(partition);
  s.ActivateClass(cls);
}

void QtQueryHost::AddQueryDoc(queries::CClientDoc* doc) {
  auto& entry = registered_[doc];
  if (!entry) entry = std::make_unique<Registered>(doc);
  if (CMainFrame* f = app_.MainFrame()) f->AddQueryDoc(entry.get(), doc->Title());
}

void QtQueryHost::RemoveQueryDoc(queries::CClientDoc* doc) {
  StopCounting(doc);
  auto it = registered_.find(doc);
  if (it == registered_.end()) return;
  if (CMainFrame* f = app_.MainFrame()) f->RemoveQueryDoc(it->second.get());
  registered_.erase(it);
}

void QtQueryHost::CorpusQueryRemoved(queries::CClientDoc* doc) {
  StopCounting(doc);
  auto it = registered_.find(doc);
  if (it != registered_.end() && app_.CorpusDoc() != nullptr) app_.CorpusDoc()->RemoveQuery(it->second.get());
}

void QtQueryHost::SendHint(QueryDocument* doc, int hint) {
  for (auto& [d, r] : registered_)
    if (r.get() == doc) d->UpdateAllViews(hint);
}

void QtQueryHost::CountHits(queries::CClientDoc* doc) {
  auto it = registered_.find(doc);
  if (it == registered_.end()) return;
  auto& counter = counters_[doc];
  if (!counter) {
    counter = std::make_unique<HitCounter>(app_, doc, it->second.get());
    // A successful edit (0), a new context (1) and an applied hit mask (4)
    // leave other hits in the solution.
    QObject::connect(doc, &queries::CClientDoc::hint, doc, [this, doc](int hint, const QObject*) {
      if (hint != 0 && hint != 1 && hint != 4) return;
      auto c = counters_.find(doc);
      if (c != counters_.end()) c->second->Restart();
    });
  }
  counter->Restart();
}

void QtQueryHost::StopCounting(queries::CClientDoc* doc) {
  auto it = counters_.find(doc);
  if (it == counters_.end()) return;
  app_.RemoveIdleTask(it->second.get());
  counters_.erase(it);
}

std::optional<QFont> QtQueryHost::BaseFont() const {
  if (app_.CorpusDoc() == nullptr) return std::nullopt;
  const shell::BaseFont& b = app_.CorpusDoc()->Session().m_baseFont;
  if (b.face.empty()) return std::nullopt;
  QFont f(QString::fromStdString(b.face));
  f.setPixelSize(b.height < 0 ? -b.height : std::max(b.height, 1));
  return f;
}

CClientChildWnd::CClientChildWnd(std::unique_ptr<queries::CClientDoc> doc,
                                 std::function<std::optional<QFont>()> font, bool queryPane, bool notePane,
                                 QWidget* parent)
    : QWidget(parent), doc_(std::move(doc)) {
  setObjectName(QStringLiteral("queryWindow"));
  setWindowTitle(QString::fromStdString(doc_->Title()));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  splitter_ = new QSplitter(Qt::Vertical, this);
  splitter_->setObjectName(QStringLiteral("splitter"));
  splitter_->setChildrenCollapsible(true);
  layout->addWidget(splitter_);
  queryView_ = new queries::CQueryView(*doc_, font, splitter_);
  noteView_ = new queries::CNoteView(*doc_, font, splitter_);
  noteView_->printNote = [this] { PrintNote(); };
  noteView_->previewNote = [this] { PreviewNote(); };
  // Their heights are the splitter's alone: 40 pixels, or 0 for hidden.
  for (QWidget* pane : {static_cast<QWidget*>(queryView_), static_cast<QWidget*>(noteView_)})
    pane->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  hitPane_ = new QWidget(splitter_);
  hitPane_->setObjectName(QStringLiteral("hitPane"));
  hitPane_->setBackgroundRole(QPalette::Base);
  hitPane_->setAutoFillBackground(true);
  hitPane_->setMinimumHeight(0);
  for (int i = 0; i < 3; ++i) splitter_->setStretchFactor(i, i == 2 ? 1 : 0);
  splitter_->setSizes({queryPane ? kPaneHeight : 0, notePane ? kPaneHeight : 0, kHitPaneHeight});
  resize(600, 400);
}

CClientChildWnd::~CClientChildWnd() {
  // The views observe the document: they go first.
  delete splitter_;
  doc_.reset();
}

void CClientChildWnd::GetPaneHeights(int* query, int* note) const {
  const QList<int> sizes = splitter_->sizes();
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
  h = h <= 0 ? kPaneHeight : 0;
  SetPaneHeights(query, note);
}

bool CClientChildWnd::OnCommand(Cmd id) {
  switch (id) {
    case Cmd::kCopyQuery: queryView_->CopyQuery(); return true;
    case Cmd::kCopyNote: noteView_->CopyNote(); return true;
    case Cmd::kCopy:
      if (queryView_->hasFocus()) queryView_->CopyQuery();
      return true;
    case Cmd::kQueryText: TogglePane(0); return true;
    case Cmd::kAnnotation: TogglePane(1); return true;
    case Cmd::kQueryRun:
      // The note typed so far goes with the query into the edit.
      if (noteView_->hasFocus()) queryView_->setFocus();
      doc_->OnEditQuery();
      return true;
    default: return false;
  }
}

int CClientChildWnd::IsEnabled(Cmd id) const {
  switch (id) {
    case Cmd::kCopyQuery:
    case Cmd::kCopyNote:
    case Cmd::kQueryText:
    case Cmd::kAnnotation: return 1;
    case Cmd::kCopy: return queryView_->hasFocus() ? 1 : 0;  // the hit pane's copy comes with the concordance
    case Cmd::kQueryRun: return doc_->CanEditQuery() ? 1 : 0;
    // Saving comes with the saved queries; printing with the concordance.
    case Cmd::kFileSave:
    case Cmd::kFileSaveAs:
    case Cmd::kFilePrint: return 0;
    default: return -1;
  }
}

int CClientChildWnd::IsChecked(Cmd id) const {
  int query = 0, note = 0;
  GetPaneHeights(&query, &note);
  if (id == Cmd::kQueryText) return query > 0 ? 1 : 0;
  if (id == Cmd::kAnnotation) return note > 0 ? 1 : 0;
  return -1;
}

CClientChildWnd* OpenQueryWindow(QtQueryHost& host, CMainFrame& frame, int kind, const std::u16string& quick,
                                 bool queryPane, bool notePane) {
  auto doc = std::make_unique<queries::CClientDoc>(host);
  doc->SetTitle(host.NextTitle());
  if (!doc->OnNewDocument(kind, quick)) return nullptr;
  host.Taken();
  auto* window = new CClientChildWnd(std::move(doc), [&host] { return host.BaseFont(); }, queryPane, notePane);
  QMdiSubWindow* sub = frame.Mdi()->addSubWindow(window);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->setObjectName(QStringLiteral("querySubWindow"));
  sub->setWindowIcon(QIcon(QStringLiteral(":/icons/query-phrase.svg")));
  QMdiSubWindow* active = frame.Mdi()->activeSubWindow();
  if (active != nullptr && active != sub && active->isMaximized()) sub->showMaximized();
  else sub->show();
  frame.Mdi()->setActiveSubWindow(sub);
  frame.UpdateCommands();
  host.CountHits(&window->Doc());
  return window;
}

}  // namespace nuvra_app
