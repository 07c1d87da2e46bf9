// nuvra/app/style_sheets.h
//
// StyleSheetList: the open corpus's style sheets and display settings as
// the main frame keeps them. The sheets are the ".tvy" files of the corpus
// user directory (the bibliography's "bib.tvy" apart) and those the user
// opens or makes; the settings (how new query windows show their hits,
// the hit colour, the default partition and region, the keyboard) come
// from the corpus description file's options, overridden by the user's
// choices kept per corpus in "tagdisplay". A corpus whose description file
// names a style sheet makes it the default until the user confirms the
// corpus settings once ("usersetss").
//
// The list owns its sheets through shared pointers; views and the default
// refer to them weakly, so a closed sheet is gone for them (they show
// plain text) and is never used after it was freed. Only the model: no
// widget. Used on the user-interface thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nuvra/connections/server_list.h"
#include "nuvra/display/style_sheet.h"

namespace shell {
class CPersistentData;
}

namespace nuvra_app {

using SheetPtr = std::shared_ptr<display::CStyleSheet>;
using SheetRef = std::weak_ptr<display::CStyleSheet>;

// Display kinds of the hit views and the browse view.
enum DisplayKind : int { kDisplayPlain = 0, kDisplayXml = 2, kDisplaySheet = 3 };

class StyleSheetList {
 public:
  // The settings besides the default display.
  struct Settings {
    int hitColour = 255;
    int hitColourByRules = 0;
    std::string defaultPartition;
    std::string defaultRegion;
    std::string keyboard;
    int keyboardDirect = 0;
    int keyboardRange = 0;
  };
  // The settings dialog's choices.
  struct Choice : Settings {
    int kind = kDisplayPlain;
    std::string sheetName;
  };
  using Message = std::function<void(const std::string&)>;

  explicit StyleSheetList(shell::CPersistentData& persist) : persist_(persist) {}

  // The sheet that the corpus description file names ("" for none).
  void SetCorpusStyleSheet(std::string name) { corpusSheetName_ = std::move(name); }
  const std::string& CorpusStyleSheet() const { return corpusSheetName_; }
  // The file's sheet becomes the stored default unless the user chose.
  void ApplyCorpusStyleSheet();
  // The steps of a corpus opening: the stored settings over those of the
  // description file (whose default partition and region take the stored
  // values, so that the corpus opens on them), the sheets of userDir
  // (message gets "Cannot open stylesheet <path>" for each that does not
  // load), the bibliography sheet.
  void LoadCorpusDisplaySettings(const std::filesystem::path& userDir, _corpset& settings, const Message& message);
  // "bib.tvy" of userDir, or an empty sheet named "bib" with that path.
  void LoadBibStyleSheet(const std::filesystem::path& userDir);
  // The settings dialog's OK: the choices kept and stored.
  void ApplySettings(const Choice& choice);

  const std::vector<SheetPtr>& Sheets() const { return sheets_; }
  std::vector<std::string> Names() const;
  // The last sheet of that name, null for none.
  SheetPtr FindByName(const std::string& name) const;
  SheetPtr FindByPath(const std::filesystem::path& path) const;
  void Add(SheetPtr sheet) { sheets_.push_back(std::move(sheet)); }
  // Takes the sheet out of the list; weak references to it then expire.
  bool Remove(const display::CStyleSheet* sheet);
  void Clear();

  SheetPtr Bib() const { return bib_; }
  int DefaultKind() const { return defaultKind_; }
  // Null when there is none or it was closed.
  SheetPtr DefaultSheet() const { return defaultSheet_.lock(); }
  // The kind and sheet a new query window starts with; a closed default
  // sheet gives plain text.
  void GetDefaultDisplay(int& kind, SheetPtr& sheet) const;

  Settings settings;

 private:
  shell::CPersistentData& persist_;
  std::string corpusSheetName_;
  std::vector<SheetPtr> sheets_;
  SheetPtr bib_;
  int defaultKind_ = kDisplayPlain;
  SheetRef defaultSheet_;
};

}  // namespace nuvra_app
