// nuvra/app/corpus_window.cpp
#include "nuvra/app/corpus_window.h"

#include <QMenu>
#include <QVBoxLayout>

#include "nuvra/app/corpus_document.h"

namespace nuvra_app {

// Wraps the text list and stands between it, the corpus document and the main frame. Column
// changes go from the list to the document, whose hint() signal then brings them back to the
// list's OnUpdate() along with the other hints. Commands arrive by number in OnCommand() and are
// passed to the list, while IsEnabled() answers for the same numbers from the list's state.
CorpusWindow::CorpusWindow(CClien2Doc& doc, CMainFrame& frame, connections::ClientUi& ui,
                           shell::CPersistentData& persist, analysis::CSubcorpListView::Links links, QWidget* parent)
    : QWidget(parent), doc_(doc), frame_(frame) {
  setObjectName(QStringLiteral("104"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Has to be set before links is moved into the list below, and replaces a handler the caller may
  // have put there. The kinds are the document's hint numbers 7, 8 and 9; others are ignored.
  links.notifyColumns = [this](int kind, int index, const std::string& heading) {
    if (kind == 7) doc_.NotifyColumnAdded();
    else if (kind == 8) doc_.NotifyColumnRemoved(index);
    else if (kind == 9) doc_.NotifyColumnRenamed(index, heading);
  };
  view_ = new analysis::CSubcorpListView(doc.Session(), ui, persist, std::move(links), this);
  layout->addWidget(view_);
  // With the list as context object, the connection ends when the list is destroyed.
  connect(&doc_, &CClien2Doc::hint, view_, [this](const CdHint& h) { view_->OnUpdate(h); });
  connect(view_, &analysis::CSubcorpListView::popupRequested, this, [this](const QPoint& at) {
    // The menu can live on the stack because exec() returns only after it has closed.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("textsPopup"));
    FillPopup(menu);
    menu.exec(at);
  });
}

void CorpusWindow::FillPopup(QMenu& menu) {
  // Browsing needs the texts' files: a local corpus only.
  QAction* browse = menu.addAction(frame_.Action(Cmd::kBrowseText)->text());
  // These actions belong to the pop-up and borrow only the text of the frame's actions, so their
  // enabled state is worked out here each time the menu is filled.
  browse->setEnabled(doc_.Session().m_bLocal && view_->CanBrowse() && view_->HasSelection());
  connect(browse, &QAction::triggered, view_, &analysis::CSubcorpListView::OnBrowse);
  QAction* source = menu.addAction(frame_.Action(Cmd::kTextSource)->text());
  source->setEnabled(view_->HasSelection());
  connect(source, &QAction::triggered, view_, &analysis::CSubcorpListView::OnSource);
  menu.addSeparator();
  view_->AddClassItems(menu);
}

// False tells the caller that the command was not handled here.
bool CorpusWindow::OnCommand(Cmd id) {
  switch (id) {
    case Cmd::kBrowseText: view_->OnBrowse(); return true;
    case Cmd::kTextSource:
    case Cmd::kSource: view_->OnSource(); return true;
    case Cmd::kSelectAllTexts: view_->OnSelectAll(); return true;
    case Cmd::kInvertSelection: view_->OnInvertSelection(); return true;
    case Cmd::kCreatePartition: view_->OnCreatePartition(); return true;
    case Cmd::kOpenPartition: view_->OnOpenPartition(); return true;
    case Cmd::kSavePartition: view_->OnSavePartition(); return true;
    case Cmd::kActivatePartition: view_->OnActivatePartition(); return true;
    case Cmd::kActivateClass: view_->OnActivateClass(); return true;
    case Cmd::kPartitionProperties: view_->OnPartitionProperties(); return true;
    case Cmd::kTextColumns: view_->OnColumns(); return true;
    default: return false;
  }
}

// 1 enables the command, 0 disables it, and -1 means this window does not decide. Commands that
// work on chosen texts need a selection.
int CorpusWindow::IsEnabled(Cmd id) const {
  switch (id) {
    case Cmd::kFileClose:
    case Cmd::kFileSave:
    case Cmd::kFileSaveAs:
    case Cmd::kNewWindow:
      return 0;
    case Cmd::kBrowseText: return view_->CanBrowse() && view_->HasSelection() ? 1 : 0;
    case Cmd::kTextSource:
    case Cmd::kSource: return view_->HasSelection() ? 1 : 0;
    case Cmd::kSelectAllTexts:
    case Cmd::kInvertSelection:
    case Cmd::kCreatePartition:
    case Cmd::kOpenPartition:
    case Cmd::kSavePartition:
    case Cmd::kActivatePartition:
    case Cmd::kActivateClass:
    case Cmd::kPartitionProperties:
    case Cmd::kTextColumns:
      return 1;
    default:
      return -1;
  }
}

void CorpusWindow::FillMenu(Cmd id, QMenu& menu) {
  // The other submenus are left as they are.
  if (id == Cmd::kClassifySelection) view_->AddClassItems(menu);
}

}  // namespace nuvra_app
