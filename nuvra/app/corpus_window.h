// nuvra/app/corpus_window.h
//
// The corpus window: the text list of the open corpus (the corpus
// document's view, analysis::CSubcorpListView) as an MDI child of the main
// frame. It takes the Texts menu's commands and the partition commands
// while it is active, fills the Texts menu's class submenu with the active
// partition's classes, and shows the list's pop-up menu (browse, source,
// the classes). It cannot be closed, and the close, save and new-window
// commands are disabled while it is active.
#pragma once

#include <QWidget>

#include "nuvra/analysis/subcorp_list_view.h"
#include "nuvra/app/main_frame.h"

namespace connections {
class ClientUi;
}

namespace nuvra_app {

class CClien2Doc;

class CorpusWindow : public QWidget, public CommandTarget {
  Q_OBJECT
 public:
  CorpusWindow(CClien2Doc& doc, CMainFrame& frame, connections::ClientUi& ui, shell::CPersistentData& persist,
               analysis::CSubcorpListView::Links links, QWidget* parent = nullptr);
  int MenuId() const override { return 104; }
  bool OnCommand(Cmd id) override;
  int IsEnabled(Cmd id) const override;
  void FillMenu(Cmd id, QMenu& menu) override;
  analysis::CSubcorpListView* View() const { return view_; }
  // The list's pop-up menu (its items: browse, source, the classes).
  void FillPopup(QMenu& menu);

 private:
  CClien2Doc& doc_;
  CMainFrame& frame_;
  analysis::CSubcorpListView* view_;
};

}  // namespace nuvra_app
