// nuvra/app/style_sheets.cpp
#include "nuvra/app/style_sheets.h"

#include <algorithm>
#include <system_error>

#include "nuvra/shell/persistent_data.h"
#include "nuvra/shell/stored_values.h"
#include "platform/text.h"

namespace nuvra_app {

namespace st = shell::stored;

// Holds a corpus's style sheets and display settings, and keeps the user's choices in the
// persistent store. On opening, LoadCorpusDisplaySettings first lets the description file's sheet
// become the stored default, then reads the settings, the sheets and the bibliography sheet.
// ApplySettings writes the choices back and sets the flag that makes ApplyCorpusStyleSheet step
// aside from then on. SetCorpusStyleSheet must therefore come before the loading to have an effect
// on it.
void StyleSheetList::ApplyCorpusStyleSheet() {
  if (corpusSheetName_.empty()) return;
  if (shell::ReadInt(persist_, st::kCorpusUserSetSheet, 0) != 0) return;  // the user's own choice stands
  shell::WriteInt(persist_, st::kCorpusDefaultData, kDisplaySheet);
  shell::WriteString(persist_, st::kCorpusDefaultSheet, corpusSheetName_);
}

void StyleSheetList::LoadCorpusDisplaySettings(const std::filesystem::path& userDir, _corpset& s,
                                               const Message& message) {
  // Must run before the two reads below, because it writes the very keys they read.
  ApplyCorpusStyleSheet();
  defaultKind_ = shell::ReadInt(persist_, st::kCorpusDefaultData, s.displayKind);
  const std::string name = shell::ReadString(persist_, st::kCorpusDefaultSheet, s.styleSheet);

  // Only the default is reset; sheets_ is appended to, so loading again without Clear would list
  // the directory's sheets twice.
  defaultSheet_.reset();
  // The directory's sheets in name order, so that every machine lists them
  // alike.
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // With the error code, a missing or unreadable directory ends the loop instead of throwing, and
  // the list simply gets no sheets from it.
  for (std::filesystem::directory_iterator it(userDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path p = it->path();
    if (!platform::equalsIgnoreAsciiCase(p.extension().string(), ".tvy")) continue;
    // Left out here because LoadBibStyleSheet keeps this file in bib_, outside the list.
    if (platform::equalsIgnoreAsciiCase(p.filename().string(), "bib.tvy")) continue;
    if (!it->is_regular_file(ec)) continue;
    files.push_back(p);
  }
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& p : files) {
    SheetPtr sheet = display::CStyleSheet::LoadFile(p);
    if (!sheet) {
      if (message) message("Cannot open stylesheet " + p.string());
      continue;
    }
    sheets_.push_back(sheet);
    // When two sheets share a name the later one wins, the same choice that FindByName makes.
    if (defaultKind_ == kDisplaySheet && sheet->name == name) defaultSheet_ = sheet;
  }
  // The fallback is not written to the store, so the stored default applies again at a later
  // opening if its sheet loads then.
  if (defaultKind_ == kDisplaySheet && defaultSheet_.expired()) defaultKind_ = kDisplayPlain;
  LoadBibStyleSheet(userDir);

  Settings& v = settings;
  v.hitColour = shell::ReadInt(persist_, st::kCorpusHitColour, s.hitColour);
  v.hitColourByRules = shell::ReadInt(persist_, st::kCorpusTrans, s.trans);
  v.defaultPartition = shell::ReadString(persist_, st::kCorpusDefaultPartition, s.defaultPartition);
  s.defaultPartition = v.defaultPartition;
  v.defaultRegion = shell::ReadString(persist_, st::kCorpusDefaultRegion, s.defaultRegion);
  s.defaultRegion = v.defaultRegion;
  v.keyboard = shell::ReadString(persist_, st::kCorpusKeyboard, s.keyboard);
  v.keyboardDirect = shell::ReadInt(persist_, st::kCorpusKeyboardDirect, s.ukKeyboard);
  v.keyboardRange = shell::ReadInt(persist_, st::kCorpusKeyboardRange, s.allRanges);
}

void StyleSheetList::LoadBibStyleSheet(const std::filesystem::path& userDir) {
  const std::filesystem::path p = userDir / "bib.tvy";
  bib_ = display::CStyleSheet::LoadFile(p);
  // A file that does not load still leaves a sheet in bib_, so Bib() is not null after this call.
  if (!bib_) {
    bib_ = std::make_shared<display::CStyleSheet>();
    bib_->name = "bib";
  }
  bib_->path = p;
  bib_->bibliography = true;
}

void StyleSheetList::ApplySettings(const Choice& c) {
  defaultKind_ = c.kind;
  SheetPtr sheet = FindByName(c.sheetName);
  defaultSheet_ = sheet;
  // An unknown sheet name is stored as plain text, while the sheet name stored earlier stays as it
  // was.
  if (defaultKind_ == kDisplaySheet && !sheet) defaultKind_ = kDisplayPlain;
  shell::WriteInt(persist_, st::kCorpusDefaultData, defaultKind_);
  if (sheet) shell::WriteString(persist_, st::kCorpusDefaultSheet, sheet->name);
  shell::WriteInt(persist_, st::kCorpusUserSetSheet, 1);

  // Copies only the Settings part of the choice; its kind and sheet name were handled above.
  settings = c;
  const Settings& v = settings;
  shell::WriteString(persist_, st::kCorpusDefaultPartition, v.defaultPartition);
  shell::WriteString(persist_, st::kCorpusDefaultRegion, v.defaultRegion);
  shell::WriteInt(persist_, st::kCorpusHitColour, v.hitColour);
  shell::WriteInt(persist_, st::kCorpusTrans, v.hitColourByRules);
  shell::WriteString(persist_, st::kCorpusKeyboard, v.keyboard);
  shell::WriteInt(persist_, st::kCorpusKeyboardDirect, v.keyboardDirect);
  shell::WriteInt(persist_, st::kCorpusKeyboardRange, v.keyboardRange);
}

std::vector<std::string> StyleSheetList::Names() const {
  std::vector<std::string> names;
  names.reserve(sheets_.size());
  for (const SheetPtr& s : sheets_) names.push_back(s->name);
  return names;
}

SheetPtr StyleSheetList::FindByName(const std::string& name) const {
  // Searched from the back, so of equal names the sheet added last is found.
  for (auto it = sheets_.rbegin(); it != sheets_.rend(); ++it)
    if ((*it)->name == name) return *it;
  return nullptr;
}

SheetPtr StyleSheetList::FindByPath(const std::filesystem::path& path) const {
  std::error_code ec;
  for (const SheetPtr& s : sheets_) {
    if (s->path == path) return s;
    // Catches two spellings of one file, such as a relative and an absolute path. A file that does
    // not exist gives an error in ec and counts as no match.
    if (!s->path.empty() && std::filesystem::equivalent(s->path, path, ec) && !ec) return s;
  }
  return nullptr;
}

bool StyleSheetList::Remove(const display::CStyleSheet* sheet) {
  // Compares the object and not its name, so a namesake stays; the bibliography sheet is not in
  // this list and gives false.
  auto it = std::find_if(sheets_.begin(), sheets_.end(), [sheet](const SheetPtr& s) { return s.get() == sheet; });
  if (it == sheets_.end()) return false;
  sheets_.erase(it);
  return true;
}

void StyleSheetList::Clear() {
  sheets_.clear();
  bib_.reset();
  defaultSheet_.reset();
  defaultKind_ = kDisplayPlain;
}

void StyleSheetList::GetDefaultDisplay(int& kind, SheetPtr& sheet) const {
  sheet = defaultSheet_.lock();
  // Only the answer falls back to plain text; defaultKind_ itself is left unchanged.
  kind = defaultKind_ == kDisplaySheet && !sheet ? kDisplayPlain : defaultKind_;
}

}  // namespace nuvra_app
