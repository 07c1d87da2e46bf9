// gui/font_map.h
//
// CFontMap: which font face serves which writing system (ICU script), as
// the two programs lay out complex-script text. An ordered list of
// entries, each a face and the set of scripts the user gave it; the first
// entry in the list that serves a script wins. Kept in the text file
// "fm.txt", one entry a line, in priority order:
//   FACE ":" { " " SHORTNAME }  CR LF
// with the face as the font system names it and each script it serves by
// ICU's short (ISO 15924) name, in increasing code order. The file is
// UTF-8, the system's code page here. Script codes are the 62 of the
// original ICU, 0 (common) to 61; ICU keeps those numbers.
// Not thread-safe; the user-interface thread owns the map.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <QString>

namespace gui {

inline constexpr int kFontMapScripts = 62;

// One entry: a face and one byte per script code (1 = served).
struct _fm {
  QString face;
  std::array<std::uint8_t, kFontMapScripts> scripts{};

  bool operator==(const _fm&) const = default;
};

class CFontMap {
 public:
  // Whether the font system can make a font of that face; a face it
  // refuses is skipped at Load with the message "Cannot find font %s".
  using FaceCheck = std::function<bool(const QString& face)>;
  using MessageSink = std::function<void(const QString& message)>;

  // Keeps the path and reads the file (Load). Without a check every face
  // is taken.
  explicit CFontMap(QString path, FaceCheck check = {}, MessageSink message = {});
  // A map shipped read-only in the program's data folder (path) with the
  // user's own copy beside the settings (userCopy): Load reads the copy
  // when there is one, else the shipped file; Save writes the copy.
  CFontMap(QString path, QString userCopy, FaceCheck check = {}, MessageSink message = {});
  virtual ~CFontMap();

  // The face of the first entry serving code; empty when none does.
  QString GetFontForScript(int code) const;
  // Reads the file into the list; a missing file leaves it empty, lines
  // without ":" are ignored, unknown script names are ignored.
  void Load();
  // Writes the list (to the user's copy when the map has one, its folder
  // made when missing); false (the file untouched, the list kept) when
  // the file cannot be written.
  bool Save() const;
  // The file Save writes.
  const QString& SavePath() const { return userCopy_.isEmpty() ? path_ : userCopy_; }
  // One line of the file without its line end, and the entry of a line
  // (false for a line without ":").
  static QString FormatLine(const _fm& entry);
  static bool ParseLine(const QString& line, _fm& entry);

  // ICU's names of a script code: the short name of the file, the long
  // name of the dialog.
  static QString ScriptShortName(int code);
  static QString ScriptLongName(int code);

  std::vector<_fm>& Entries() { return entries_; }
  const std::vector<_fm>& Entries() const { return entries_; }
  const QString& Path() const { return path_; }

 private:
  std::vector<_fm> entries_;
  QString path_;
  QString userCopy_;
  FaceCheck check_;
  MessageSink message_;
};

// The code ranges a font's character-map table ("cmap") maps: the groups
// of its full-Unicode subtable (platform 3, encoding 10, format 12) and the
// segments of its BMP subtable (platform 3, encoding 1, format 4). Only
// records and groups that lie inside the table are read.
std::vector<std::pair<char32_t, char32_t>> CmapRanges(std::span<const unsigned char> cmap);
// The script codes (below 62) that any code point of the ranges has.
std::array<bool, kFontMapScripts> ScriptsOfRanges(const std::vector<std::pair<char32_t, char32_t>>& ranges);

}  // namespace gui
