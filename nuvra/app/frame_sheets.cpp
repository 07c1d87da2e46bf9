// nuvra/app/frame_sheets.cpp
//
// The main frame's style sheets: loading the corpus's sheets and display
// settings when a corpus opens, and the Stíluslapok commands (new 32946,
// open 32947, edit 32948, close 32949), which end by showing the chosen
// sheet in the active concordance or browse view.
#include <QMdiArea>

#include "gui/prompts.h"
#include "nuvra/app/main_frame.h"
#include "nuvra/app/view_controls.h"
#include "nuvra/shell/corpus_desc.h"
#include "platform/path.h"

namespace nuvra_app {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void CMainFrame::LoadCorpusDisplaySettings(const shell::CCorpusDesc&, _corpset& settings) {
  sheets_.Clear();
  const std::string userDir = corpus && corpus() != nullptr ? corpus()->UserDir() : std::string();
  sheets_.LoadCorpusDisplaySettings(platform::fsPath8(userDir), settings, [this](const std::string& text) {
    gui::Prompts::Current().Message(this, {}, Q(text), gui::Prompts::Buttons::kOk, gui::Prompts::Icon::kWarning, 0);
  });
  RefreshFormatCombo();
  // The keyboard's settings take effect with the Unicode input.
  LoadQuickQueryHistory();
}

void CMainFrame::ApplySheetToActiveWindow(const SheetPtr& sheet) {
  if (HitViewControls* view = GetActiveClientView()) {
    view->SetStyle(kDisplaySheet, sheet);
    UpdateQueryViews(3);
  } else if (BrowseViewControls* browse = GetActiveBrowseView()) {
    browse->SetDisplay(kDisplaySheet);
  }
}

void CMainFrame::OnNewStyleSheet() {
  if (!editStyleSheet) return;
  auto sheet = std::make_shared<display::CStyleSheet>();
  if (!editStyleSheet(*sheet)) return;
  sheets_.Add(sheet);
  RefreshFormatCombo();
  SelectFormatByName(Q(sheet->name));
  ApplySheetToActiveWindow(sheet);
}

void CMainFrame::OnOpenStyleSheet() {
  const std::string userDir = corpus && corpus() != nullptr ? corpus()->UserDir() : std::string();
  const QString path =
      gui::Prompts::Current().OpenFile(this, QStringLiteral("Stíluslap megnyitása"), Q(userDir), QString(),
                                       QStringLiteral("Tarv stylesheets (*.tvy)|*.tvy||"), QStringLiteral("tvy"));
  if (path.isEmpty()) return;
  const std::filesystem::path file = platform::fsPath8(path.toStdString());
  SheetPtr sheet = sheets_.FindByPath(file);
  if (sheet) {
    SelectFormatByName(Q(sheet->name));
  } else {
    sheet = display::CStyleSheet::LoadFile(file);
    if (!sheet) return;
    sheets_.Add(sheet);
    RefreshFormatCombo();
    SelectFormatByName(Q(sheet->name));
  }
  ApplySheetToActiveWindow(sheet);
}

void CMainFrame::OnEditStyleSheet() {
  const SheetPtr sheet = GetCurrentStyleSheet();
  if (!sheet || !editStyleSheet) return;
  editStyleSheet(*sheet);
  sheet->RulesChanged();
  RefreshFormatCombo();
  SelectFormatByName(Q(sheet->name));
  ApplySheetToActiveWindow(sheet);
}

void CMainFrame::OnCloseStyleSheet() {
  const SheetPtr sheet = GetCurrentStyleSheet();
  if (!sheet) return;
  // Views hold the sheet weakly: once the list lets it go they have none
  // and show plain text.
  sheets_.Remove(sheet.get());
  RefreshFormatCombo();
  SelectFormatByName(QString());
  if (HitViewControls* view = GetActiveClientView()) view->SetStyle(kDisplayPlain, nullptr);
  UpdateQueryViews(3);
}

void CMainFrame::EditBibStyleSheet() {
  const SheetPtr bib = sheets_.Bib();
  if (bib && editStyleSheet) {
    editStyleSheet(*bib);
    bib->RulesChanged();
  }
}

void CMainFrame::ApplyCorpusSettings(const StyleSheetList::Choice& choice) {
  sheets_.ApplySettings(choice);
  UpdateQueryViews(3);
}

}  // namespace nuvra_app
