// nuvra/app/query_frame.h
//
// The query windows. CClientChildWnd frames one query document (it owns
// it): a splitter of three rows, the query text pane (CQueryView), the
// note pane (CNoteView) and the hit pane below; the two upper rows are 40
// pixels high when the user's options show them, else 0 (hidden), and
// commands 32797 and 32798 show or hide them. The hit pane is the
// document's concordance view (CClientView); the window gives the Format
// bar its display setters (HitViewControls) and prints its hits.
//
// QtQueryHost is what the query objects and documents reach of the
// application: its server, description, options, dialogs, status line and
// the main frame's and corpus document's registers; it is also what the
// concordance views reach of the application (display::HitViewHost): the
// corpus document's register of queries, which the views' line fetching
// feeds with each hit's text (so the corpus window's query column counts
// the lines as the view reads them), the base font, faces and hit colour.
// OpenQueryWindow makes a query document of a kind, lets it edit and run
// its query, and shows its window when it ran; closing the window removes
// the query's column. Used on the user-interface thread only.
#pragma once

#include <QFont>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "nuvra/app/corpus_document.h"
#include "nuvra/app/main_frame.h"
#include "nuvra/app/view_controls.h"
#include "nuvra/display/client_view.h"
#include "nuvra/queries/qt_query_dialogs.h"
#include "nuvra/queries/query_document.h"

class QSplitter;

namespace queries {
class CNoteView;
class CQueryView;
}  // namespace queries

namespace nuvra_app {

class CClientApp;

class QtQueryHost : public queries::QueryHost, public display::HitViewHost {
 public:
  explicit QtQueryHost(CClientApp& app);
  ~QtQueryHost() override;

  CServer* Server() override;
  const shell::CCorpusDesc* Desc() override;
  // --- what the concordance views reach
  const display::StyleCorpus* Corpus() override;
  shell::IdleTaskList* IdleTasks() override;
  void RegisterQuery(queries::CClientDoc* doc) override;
  void CountHitText(queries::CClientDoc* doc, const std::string& line) override;
  void QueryDone(queries::CClientDoc* doc) override;
  std::string TextName(int n) override;
  std::string ClassName(const std::string& partition, int index) override;
  QFont BaseFont() override;
  display::FaceChoice Faces() override;
  std::uint32_t HitColour() override;
  bool HitsKeepOwnColours() override;
  std::shared_ptr<display::CStyleSheet> SheetOf(const void* documentSheet) override;
  queries::QueryDialogs& Dialogs() override { return override_ != nullptr ? *override_ : *dialogs_; }
  int MaxDownloads() override;
  int ContextOption() override;
  int ViewType() override;
  int& OnePerTextChoice() override { return onePerText_; }
  std::vector<std::u16string> RewriteRules() override;
  void DefaultDisplay(int* styleKind, const void** styleSheet) override;
  void SetStatusText(const std::string& text) override;
  void SetStatusId(unsigned id) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  std::string ActivePartition() override;
  int ActiveClass() override;
  int AskSubcorpusChanged(const std::string& query, const std::string& current) override;
  void ActivateSubcorpus(const std::string& partition, int cls) override;
  void AddQueryDoc(queries::CClientDoc* doc) override;
  void RemoveQueryDoc(queries::CClientDoc* doc) override;
  void CorpusQueryRemoved(queries::CClientDoc* doc) override;

  // The corpus's base font; none without a corpus.
  std::optional<QFont> CorpusFont() const;
  // The next untitled query's title ("Query1", ...); Taken() counts one.
  std::string NextTitle() const { return "Query" + std::to_string(untitled_ + 1); }
  void Taken() { ++untitled_; }
  // The hint of the main frame's register to its document.
  void SendHint(QueryDocument* doc, int hint);
  // Replaces the dialogs (tests script them).
  void SetDialogs(queries::QueryDialogs* dialogs) { override_ = dialogs; }

 private:
  class Registered;
  QueryDocument* RegisteredOf(queries::CClientDoc* doc);
  CClientApp& app_;
  std::unique_ptr<display::DescStyleCorpus> corpus_;
  const shell::CCorpusDesc* corpusOf_ = nullptr;  // the description corpus_ reads
  std::unique_ptr<queries::QueryDialogs> dialogs_;
  queries::QueryDialogs* override_ = nullptr;
  int onePerText_ = 0;
  int untitled_ = 0;
  int waits_ = 0;
  std::map<queries::CClientDoc*, std::unique_ptr<Registered>> registered_;
};

class CClientChildWnd : public QWidget, public CommandTarget, public HitViewControls {
  Q_OBJECT
 public:
  // font: the corpus's base font for the two upper panes; hits: what the
  // hit view reaches of the application.
  CClientChildWnd(std::unique_ptr<queries::CClientDoc> doc, std::function<std::optional<QFont>()> font,
                  display::HitViewHost& hits, bool queryPane, bool notePane, QWidget* parent = nullptr);
  ~CClientChildWnd() override;

  int MenuId() const override { return 3; }
  bool OnCommand(Cmd id) override;
  int IsEnabled(Cmd id) const override;
  int IsChecked(Cmd id) const override;

  // --- the Format bar's boxes
  int GetStyle() const override { return hitView_->GetStyle(); }
  SheetPtr GetStyleSheet() const override { return hitView_->GetStyleSheet(); }
  void SetStyle(int kind, const SheetPtr& sheet) override { hitView_->SetStyle(kind, sheet); }
  int GetScope() const override { return hitView_->GetScope(); }
  void SetScope(int scope) override { hitView_->SetScope(scope); }
  int GetAlignment() const override { return hitView_->GetAlignment(); }
  void SetAlignment(int alignment) override { hitView_->SetAlignment(alignment); }

  void GetPaneHeights(int* query, int* note) const;
  // Rows 0 and 1 get these heights (at least 0); row 2 keeps its own.
  void SetPaneHeights(int query, int note);
  // Print and print preview go to the hit pane.
  void PrintNote();
  void PreviewNote();

  queries::CClientDoc& Doc() const { return *doc_; }
  queries::CQueryView* QueryPane() const { return queryView_; }
  queries::CNoteView* NotePane() const { return noteView_; }
  display::CClientView* HitView() const { return hitView_; }
  QSplitter* Splitter() const { return splitter_; }

 private:
  void TogglePane(int row);

  std::unique_ptr<queries::CClientDoc> doc_;
  QSplitter* splitter_;
  queries::CQueryView* queryView_;
  queries::CNoteView* noteView_;
  display::CClientView* hitView_;
};

// Makes a query document of kind (quick: the phrase of kind 6), lets it
// run, and shows its window in the frame's MDI area; false when the query
// did not run (the document is gone, its names dropped).
CClientChildWnd* OpenQueryWindow(QtQueryHost& host, CMainFrame& frame, int kind, const std::u16string& quick,
                                 bool queryPane, bool notePane);

}  // namespace nuvra_app
