// nuvra/app/main_frame.h
//
// CMainFrame: the query client's one main window. An MDI area holds the
// corpus window and the query, browser and script windows; above it seven
// bands (tool bars, in the order 2 quick query, 3 Query, 4 Format, 5
// Windows, 1 Files, 6 Partition, 7 Navigation), below it the status bar
// with ten panes: the message, the corpus, the lemma scheme, three panes
// of the concordance view, the busy lamp and the lock-key indicators.
//
// Every command is one QAction made from the command table (commands.h);
// menus and tool bars show those actions. A command goes first to the
// active MDI child when it is a CommandTarget, then to the handler bound
// here (Bind). Enabled and checked states follow update rules run at idle
// time. The frame also keeps the register of query documents
// (AddQueryDoc), shows status texts and the busy lamp for the server
// connections, and implements the window steps of opening a corpus.
// Used on the user-interface thread only.
#pragma once

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nuvra/app/commands.h"
#include "nuvra/app/corpus_document.h"
#include "nuvra/app/query_doc_map.h"
#include "nuvra/app/style_sheets.h"
#include "nuvra/shell/corpus_session.h"

class QAction;
class QComboBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QLineEdit;
class QMenu;
class QToolBar;
class QToolButton;

namespace shell {
class CPersistentData;
}

namespace nuvra_app {

class BrowseViewControls;
class HitViewControls;
class ScopeSpin;

// An MDI child that takes commands before the frame.
class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  // Which menu and accelerators the child uses (3, 104, 105, 106).
  virtual int MenuId() const = 0;
  // True when the child handled the command.
  virtual bool OnCommand(Cmd id) { (void)id; return false; }
  // The child's state of a command; -1 leaves it to the frame.
  virtual int IsEnabled(Cmd id) const { (void)id; return -1; }
  // Fills a popup whose items the window makes (its menu item's number)
  // as it opens; the popup comes empty.
  virtual void FillMenu(Cmd id, QMenu& menu) { (void)id, (void)menu; }
  // The child's check mark of a command; -1 leaves it to the frame.
  virtual int IsChecked(Cmd id) const { (void)id; return -1; }
};

// The busy lamp: a circle, red while a server request runs. It is drawn
// only when the state changes, at once (the thread may be busy).
class BusyLamp : public QWidget {
  Q_OBJECT
 public:
  explicit BusyLamp(QWidget* parent);
  // False when the state was already shown.
  bool SetBusy(int state);
  int State() const { return state_; }
  int Draws() const { return draws_; }
  QSize sizeHint() const override { return {14, 14}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int state_ = 0;
  int draws_ = 0;
};

class CMainFrame : public QMainWindow, public shell::CorpusWindows {
  Q_OBJECT

 public:
  using Handler = std::function<void()>;
  using Rule = std::function<bool()>;

  explicit CMainFrame(shell::CPersistentData& persist);
  ~CMainFrame() override;

  // --- commands
  QAction* Action(Cmd id) const;
  // Binds a command to its handler and (optionally) its enabled and
  // checked rules. A command without a handler stays disabled.
  void Bind(Cmd id, Handler handler, Rule enabled = {}, Rule checked = {});
  // Runs a command as a menu would (the active child first).
  void Execute(Cmd id);
  // Applies the update rules to every action (the framework's idle step).
  void UpdateCommands();
  // Shows the menu of that resource number (2, 104, 3, 105, 106).
  void SetMenu(int id);
  int CurrentMenu() const { return menuId_; }
  // The Window menu's end, as an MDI frame keeps it: a separator and one
  // item per child window ("&1 Demo(nuvra)", object name "window1", ...),
  // the active one checked; an item activates its window. Run whenever
  // that menu opens.
  void FillWindowList(QMenu& menu);
  // Fills the recent-corpus items (texts empty: no list).
  void SetRecentCorpusItems(const std::vector<std::string>& texts);

  // --- bars
  // Puts the bands in their order and shows them as the stored choice says.
  void BuildRebar();
  bool IsBandShown(int band) const;
  // Shows or hides a band when its entry differs.
  void ShowBand(int band, bool show);
  QToolBar* Band(int band) const;
  // The tool-bar dialog; OK applies the bands in the order 7, 4, 5, 3, 2, 6, 1.
  void OnToolBars();
  const std::vector<int>& BarVisibility() const { return bars_; }

  // --- status
  void SetStatusText(const QString& text);
  void SetStatusId(unsigned id);
  void SetBusy(int state);
  BusyLamp* Lamp() const { return lamp_; }
  // Panes 1 to 5.
  void SetPaneText(int index, const QString& text);
  QString PaneText(int index) const;
  void RefreshCorpusPane();
  void RefreshServerPane();

  // --- query documents
  void AddQueryDoc(QueryDocument* doc, const std::string& title);
  void RemoveQueryDoc(const QueryDocument* doc);
  // Every registered query document gets the hint (set by the query windows).
  void UpdateQueryViews(int hint);
  std::function<void(QueryDocument*, int)> queryHintSink;
  const QueryDocMap<QueryDocument>& QueryDocs() const { return queryDocs_; }

  // --- quick query
  QComboBox* QuickQueryBox() const { return quickBox_; }
  void LoadQuickQueryHistory();
  void SaveQuickQueryHistory();
  // Enter in the box: the text to the top of the history, then a query.
  void OnQuickQuery();
  std::function<bool(const std::u16string&)> newQuickQuery;  // the application's NewQuickQuery
  std::function<bool()> hasServer;                           // a server is connected
  std::function<bool()> hasCorpus;                           // a corpus document is open
  std::function<const shell::CorpusSession*()> corpus;       // the open corpus

  QMdiArea* Mdi() const { return mdi_; }
  // The active child as a command target (null for none or another kind).
  CommandTarget* ActiveTarget() const;

  // --- the window steps of opening a corpus
  bool MakeBaseFont(const shell::BaseFont& font) override;
  void LoadCorpusDisplaySettings(const shell::CCorpusDesc& desc, _corpset& settings) override;
  void ShowCorpusFrame(const std::string& title) override;
  void UpdateQuickQueryFont(const shell::BaseFont& font) override;
  void FillPartitionCombo(const CStringList& names) override;
  void FillClassCombo(const CStringList& names) override;
  void FillRegionCombo(const shell::CCorpusDesc& desc) override;
  void RefreshCorpusPane(const std::string& label) override;

  // --- the Format and Partition bars' boxes (frame_boxes.cpp)
  HitViewControls* GetActiveClientView() const;
  BrowseViewControls* GetActiveBrowseView() const;
  // "Plain", "XML", then the names.
  void FillFormatCombo(const std::vector<std::string>& names);
  void RefreshFormatCombo();
  // The first item whose text begins with name, without regard to case;
  // item 0 when there is none.
  void SelectFormatByName(const QString& name);
  // The sheet of the item the format box shows (null for "Plain", "XML"
  // and none).
  SheetPtr GetCurrentStyleSheet() const;
  void SelectPartitionInCombo();
  void SelectClassInCombo();
  // The update rules of the boxes (run with the commands' at idle time); a
  // box whose list is dropped down is left alone.
  void UpdateBoxes();
  const QString& CurrentRegion() const { return regionName_; }
  // What the Partition bar reads of and asks of the corpus document.
  struct PartitionLinks {
    std::function<int()> activePartition;        // its index in the box
    std::function<int()> activeClass;            // from 1; 0 none
    std::function<void(int)> activatePartition;  // by index, 0 the default partition
    std::function<void(int)> activateClass;      // from 1; 0 none
  };
  PartitionLinks partitionLinks;

  // --- the frame's style sheets (frame_sheets.cpp)
  StyleSheetList& Sheets() { return sheets_; }
  const StyleSheetList& Sheets() const { return sheets_; }
  void SetCorpusStyleSheet(const std::string& name) { sheets_.SetCorpusStyleSheet(name); }
  void OnOpenStyleSheet();
  void OnNewStyleSheet();
  void OnEditStyleSheet();
  void OnCloseStyleSheet();
  // The bibliography windows' edit of the bibliography sheet.
  void EditBibStyleSheet();
  // The style-sheet editor (it comes with its own window); true when the
  // sheet is to be kept. The new and edit commands stay disabled without it.
  std::function<bool(display::CStyleSheet&)> editStyleSheet;
  // The corpus settings dialog's OK (the dialog is the application's).
  void ApplyCorpusSettings(const StyleSheetList::Choice& choice);

  // The corpus window's widget, shown in the MDI area when a corpus opens.
  std::function<QWidget*()> makeCorpusWindow;
  QMdiSubWindow* CorpusWindow() const { return corpusWindow_.data(); }

  // A description file dropped on the window.
  std::function<void(const QString&)> openDropped;


 signals:
  void closing();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct Binding {
    Handler handler;
    Rule enabled;
    Rule checked;
  };
  void MakeActions();
  QToolBar* MakeToolBar(int band, const char* name);
  void MakeQuickQueryBar();
  void MakeStatusBar();
  void AddMenuItems(QMenu* menu, const MenuItem* items);
  void OnCtrlO();
  void MakeFormatBoxes();
  void MakePartitionBoxes();
  void BindBoxCommands();
  void OnFormatChange(int index);
  void OnAlignmentChange(int index);
  void OnScopeSpin(int delta);
  void OnScopeEdited();
  void OnPartitionChange(int index);
  void OnClassChange(int index);
  void OnRegionChange(int index);
  void OnDeactivateRegion();
  // The sheet applied to the active concordance or browse view.
  void ApplySheetToActiveWindow(const SheetPtr& sheet);

  shell::CPersistentData& persist_;
  QMdiArea* mdi_;
  std::map<Cmd, QAction*> actions_;
  std::map<Cmd, Binding> bindings_;
  int menuId_ = 0;
  std::map<int, QToolBar*> bands_;  // band id -> bar
  std::vector<int> bars_;           // bar visibility, entry n for band n
  QToolBar* quickBar_ = nullptr;
  QComboBox* quickBox_ = nullptr;
  QToolButton* quickKeyboard_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* panes_[6] = {};  // panes 1 to 5
  BusyLamp* lamp_ = nullptr;
  QueryDocMap<QueryDocument> queryDocs_;
  QPointer<QMdiSubWindow> corpusWindow_;  // gone with its window
  QString regionName_;
  std::string corpusLabel_;
  StyleSheetList sheets_;
  QComboBox* formatBox_ = nullptr;     // 32805
  QLineEdit* scopeEdit_ = nullptr;     // 32808
  ScopeSpin* scopeSpin_ = nullptr;     // 40100
  QComboBox* alignmentBox_ = nullptr;  // 32806
  QComboBox* partitionBox_ = nullptr;  // 32814
  QComboBox* classBox_ = nullptr;      // 32815
  QComboBox* regionBox_ = nullptr;     // 32816
};

}  // namespace nuvra_app
