// nuvra/app/query_frame.h
//
// The query windows. CClientChildWnd frames one query document (it owns
// it): a splitter of three rows, the query text pane (CQueryView), the
// note pane (CNoteView) and the hit pane below; the two upper rows are 40
// pixels high when the user's options show them, else 0 (hidden), and
// commands 32797 and 32798 show or hide them. The hit pane's concordance
// comes with its own view; until then the row holds an empty pane and the
// commands it would serve (copy a hit, print) stay disabled.
//
// QtQueryHost is what the query objects and documents reach of the
// application: its server, description, options, dialogs, status line and
// the main frame's and corpus document's registers. OpenQueryWindow makes
// a query document of a kind, lets it edit and run its query, and shows
// its window when it ran. A shown query is registered with the corpus
// document and its hit lines are read at idle time, one per step, each
// reported for the corpus window's per-text hit counts, then the query
// reported done; an edit or an applied hit mask counts again, closing the
// window removes the query's column. Used on the user-interface thread
// only.
#pragma once

#include <QFont>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "nuvra/app/corpus_document.h"
#include "nuvra/app/main_frame.h"
#include "nuvra/queries/qt_query_dialogs.h"
#include "nuvra/queries/query_document.h"

class QSplitter;

namespace queries {
class CNoteView;
class CQueryView;
}  // namespace queries

namespace nuvra_app {

class CClientApp;

class QtQueryHost : public queries::QueryHost {
 public:
  explicit QtQueryHost(CClientApp& app);
  ~QtQueryHost() override;

  CServer* Server() override;
  const shell::CCorpusDesc* Desc() override;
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
  std::string ClassName(const std::string& partition, int index) override;
  int AskSubcorpusChanged(const std::string& query, const std::string& current) override;
  void ActivateSubcorpus(const std::string& partition, int cls) override;
  void AddQueryDoc(queries::CClientDoc* doc) override;
  void RemoveQueryDoc(queries::CClientDoc* doc) override;
  void CorpusQueryRemoved(queries::CClientDoc* doc) override;

  // The corpus's base font; none without a corpus.
  std::optional<QFont> BaseFont() const;
  // The next untitled query's title ("Query1", ...); Taken() counts one.
  std::string NextTitle() const { return "Query" + std::to_string(untitled_ + 1); }
  void Taken() { ++untitled_; }
  // The hint of the main frame's register to its document.
  void SendHint(QueryDocument* doc, int hint);
  // Registers doc's query with the corpus document and counts its hits
  // there, again whenever its solution changes.
  void CountHits(queries::CClientDoc* doc);
  // Replaces the dialogs (tests script them).
  void SetDialogs(queries::QueryDialogs* dialogs) { override_ = dialogs; }

 private:
  class Registered;
  class HitCounter;
  void StopCounting(queries::CClientDoc* doc);
  CClientApp& app_;
  std::unique_ptr<queries::QueryDialogs> dialogs_;
  queries::QueryDialogs* override_ = nullptr;
  int onePerText_ = 0;
  int untitled_ = 0;
  int waits_ = 0;
  std::map<queries::CClientDoc*, std::unique_ptr<Registered>> registered_;
  std::map<queries::CClientDoc*, std::unique_ptr<HitCounter>> counters_;
};

class CClientChildWnd : public QWidget, public CommandTarget {
  Q_OBJECT
 public:
  // font: the corpus's base font for the two upper panes.
  CClientChildWnd(std::unique_ptr<queries::CClientDoc> doc, std::function<std::optional<QFont>()> font,
                  bool queryPane, bool notePane, QWidget* parent = nullptr);
  ~CClientChildWnd() override;

  int MenuId() const override { return 3; }
  bool OnCommand(Cmd id) override;
  int IsEnabled(Cmd id) const override;
  int IsChecked(Cmd id) const override;

  void GetPaneHeights(int* query, int* note) const;
  // Rows 0 and 1 get these heights (at least 0); row 2 keeps its own.
  void SetPaneHeights(int query, int note);
  // Print and print preview go to the hit pane (none yet).
  void PrintNote() {}
  void PreviewNote() {}

  queries::CClientDoc& Doc() const { return *doc_; }
  queries::CQueryView* QueryPane() const { return queryView_; }
  queries::CNoteView* NotePane() const { return noteView_; }
  QSplitter* Splitter() const { return splitter_; }

 private:
  void TogglePane(int row);

  std::unique_ptr<queries::CClientDoc> doc_;
  QSplitter* splitter_;
  queries::CQueryView* queryView_;
  queries::CNoteView* noteView_;
  QWidget* hitPane_;
};

// Makes a query document of kind (quick: the phrase of kind 6), lets it
// run, and shows its window in the frame's MDI area; false when the query
// did not run (the document is gone, its names dropped).
CClientChildWnd* OpenQueryWindow(QtQueryHost& host, CMainFrame& frame, int kind, const std::u16string& quick,
                                 bool queryPane, bool notePane);

}  // namespace nuvra_app
