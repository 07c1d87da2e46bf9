// gui/font_map_dialog.h
//
// CFontMapDlg: the font map's editor (dialog 225): the installed faces,
// the map's entries in priority order with Add, Delete, Up and Down, and
// for the chosen entry the scripts its font covers (selected = served by
// the entry) with All and None. It edits copies; OK hands them to the map
// and writes its file. The two programs differ only in their words and
// the id of the face list (Texts). User-interface thread only.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "gui/font_map.h"
#include "gui/h_dialog.h"

class QListWidget;

namespace gui {

class CFontMapDlg : public CHDialog {
  Q_OBJECT

 public:
  struct Texts {
    QString caption, add, remove, up, down, all, none, ok, cancel;
    int fontListId;
  };
  // The query client's words ("Betűkészlet konverter", face list 1489)
  // and the set-up tool's ("Font mapper", face list 1167).
  static Texts ClientTexts();
  static Texts SetupToolTexts();
  // The scripts a face's font covers; the default reads the font's cmap.
  using Coverage = std::function<std::array<bool, kFontMapScripts>(const QString& face)>;
  static std::array<bool, kFontMapScripts> FontCoverage(const QString& face);

  CFontMapDlg(const std::vector<_fm>& entries, const Texts& texts, QWidget* parent,
              Coverage coverage = FontCoverage, QStringList faces = {});
  const std::vector<_fm>& WorkingEntries() const { return working_; }

  // Runs the dialog on the map; after OK the map holds the edited entries
  // and its file is written (a file that cannot be written is reported;
  // the edited map stays in use). True for OK.
  static bool Edit(CFontMap& map, const Texts& texts, QWidget* parent);

 private:
  void RefillEntries(int choose);
  void ShowScripts();
  void StoreSelection();
  int Chosen() const;

  std::vector<_fm> working_;
  Coverage coverage_;
  QListWidget* fonts_;
  QListWidget* entries_;
  QListWidget* scripts_;
  bool filling_ = false;
};

}  // namespace gui
