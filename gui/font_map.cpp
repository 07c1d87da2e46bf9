// gui/font_map.cpp
#include "gui/font_map.h"

#include <unicode/uscript.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace gui {

// userCopy_ stays empty here, so Load and Save both use path_. Load runs in the body because it
// needs check_ and message_ already set.
CFontMap::CFontMap(QString path, FaceCheck check, MessageSink message)
    : path_(std::move(path)), check_(std::move(check)), message_(std::move(message)) {
  Load();
}

CFontMap::CFontMap(QString path, QString userCopy, FaceCheck check, MessageSink message)
    : path_(std::move(path)), userCopy_(std::move(userCopy)), check_(std::move(check)), message_(std::move(message)) {
  Load();
}

CFontMap::~CFontMap() = default;

// ICU returns null for a code it has no name for; that becomes an empty string.
QString CFontMap::ScriptShortName(int code) {
  const char* name = uscript_getShortName(static_cast<UScriptCode>(code));
  return name == nullptr ? QString() : QString::fromLatin1(name);
}

QString CFontMap::ScriptLongName(int code) {
  const char* name = uscript_getName(static_cast<UScriptCode>(code));
  return name == nullptr ? QString() : QString::fromLatin1(name);
}

// The range test must come before the indexing. Entries are scanned from the front, so moving an
// entry in the list changes which face wins.
QString CFontMap::GetFontForScript(int code) const {
  if (code < 0 || code >= kFontMapScripts) return {};
  for (const _fm& e : entries_)
    if (e.scripts[static_cast<std::size_t>(code)] == 1) return e.face;
  return {};
}

// An entry with no scripts gives just the face and a colon, which ParseLine accepts again.
QString CFontMap::FormatLine(const _fm& entry) {
  QString line = entry.face + u':';
  for (int code = 0; code < kFontMapScripts; ++code)
    if (entry.scripts[static_cast<std::size_t>(code)] == 1) line += u' ' + ScriptShortName(code);
  return line;
}

bool CFontMap::ParseLine(const QString& line, _fm& entry) {
  const qsizetype colon = line.indexOf(u':');
  if (colon < 0) return false;
  // Clears flags left from an earlier use of entry; a line without a colon returns before this and
  // leaves entry as it was.
  entry = _fm{};
  entry.face = line.left(colon);
  for (const QString& word : line.mid(colon + 1).split(u' ', Qt::SkipEmptyParts)) {
    for (int code = 0; code < kFontMapScripts; ++code) {
      // The comparison is exact, including case. A word that matches no code sets nothing, and the
      // rest of the line is still read.
      if (ScriptShortName(code) == word) {
        entry.scripts[static_cast<std::size_t>(code)] = 1;
        break;
      }
    }
  }
  return true;
}

void CFontMap::Load() {
  entries_.clear();
  // The user's copy replaces the shipped file as a whole; the two are never merged.
  QFile file(!userCopy_.isEmpty() && QFileInfo::exists(userCopy_) ? userCopy_ : path_);
  if (!file.open(QIODevice::ReadOnly)) return;
  const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
  for (QString line : lines) {
    // Save ends lines with CR LF and the split is at LF, so a CR left here would stick to the last
    // script name and make it unknown.
    if (line.endsWith(u'\r')) line.chop(1);
    _fm entry;
    if (!ParseLine(line, entry)) continue;
    if (check_ && !check_(entry.face)) {
      if (message_) message_(QStringLiteral("Cannot find font %1").arg(entry.face));
      continue;
    }
    entries_.push_back(entry);
  }
}

bool CFontMap::Save() const {
  const QString& target = SavePath();
  QDir().mkpath(QFileInfo(target).absolutePath());
  // QSaveFile writes to a temporary file and replaces the target only in commit, which also
  // returns false if an earlier write failed.
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QByteArray bytes;
  for (const _fm& e : entries_) bytes += FormatLine(e).toUtf8() + "\r\n";
  file.write(bytes);
  return file.commit();
}

namespace {

// A read that would pass the end gives 0 instead of touching memory outside the span.
std::uint32_t Be16(std::span<const unsigned char> b, std::size_t at) {
  return at + 2 <= b.size() ? (std::uint32_t{b[at]} << 8 | b[at + 1]) : 0;
}
std::uint32_t Be32(std::span<const unsigned char> b, std::size_t at) {
  return at + 4 <= b.size()
             ? (std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3])
             : 0;
}

void ReadFormat12(std::span<const unsigned char> t, std::size_t at, std::vector<std::pair<char32_t, char32_t>>& out) {
  if (Be16(t, at) != 12 || at + 16 > t.size()) return;
  const std::uint32_t groups = Be32(t, at + 12);
  for (std::uint64_t g = 0; g < groups; ++g) {
    // Groups of 12 bytes follow a 16-byte header: with at = 20, group 2 starts at 20 + 16 + 24 =
    // 60. The loop stops at the end of the table even when the stored count promises more.
    const std::size_t p = at + 16 + static_cast<std::size_t>(g) * 12;
    if (p + 12 > t.size()) break;
    const std::uint32_t first = Be32(t, p), last = Be32(t, p + 4);
    if (first <= last && last <= 0x10FFFF) out.emplace_back(first, last);
  }
}

void ReadFormat4(std::span<const unsigned char> t, std::size_t at, std::vector<std::pair<char32_t, char32_t>>& out) {
  if (Be16(t, at) != 4 || at + 14 > t.size()) return;
  const std::uint32_t segments = Be16(t, at + 6) / 2;
  // The end codes start at byte 14 and the start codes follow them after a 2-byte pad. With at = 0
  // and 3 segments, ends is 14 and starts is 14 + 6 + 2 = 22.
  const std::size_t ends = at + 14, starts = ends + 2 * segments + 2;
  for (std::uint32_t s = 0; s < segments; ++s) {
    if (starts + 2 * s + 2 > t.size()) break;
    const std::uint32_t end = Be16(t, ends + 2 * s), start = Be16(t, starts + 2 * s);
    // The closing segment of the format starts at 0xFFFF and maps no character, so it is left out.
    if (start <= end && start != 0xFFFF) out.emplace_back(start, end);
  }
}

}  // namespace

std::vector<std::pair<char32_t, char32_t>> CmapRanges(std::span<const unsigned char> cmap) {
  std::vector<std::pair<char32_t, char32_t>> ranges;
  const std::uint32_t records = Be16(cmap, 2);
  bool full = false, bmp = false;
  for (std::uint32_t r = 0; r < records; ++r) {
    const std::size_t p = 4 + static_cast<std::size_t>(r) * 8;
    if (p + 8 > cmap.size()) break;
    const std::uint32_t platform = Be16(cmap, p), encoding = Be16(cmap, p + 2), offset = Be32(cmap, p + 4);
    // Skipped before full or bmp is set, so a later record of the same kind can still be used.
    if (offset >= cmap.size() || platform != 3) continue;
    if (encoding == 10 && !full) {
      full = true;
      ReadFormat12(cmap, offset, ranges);
    } else if (encoding == 1 && !bmp) {
      bmp = true;
      ReadFormat4(cmap, offset, ranges);
    }
  }
  // Ranges from both subtables may overlap; ScriptsOfRanges only sets flags, so duplicates do not
  // change its result.
  return ranges;
}

std::array<bool, kFontMapScripts> ScriptsOfRanges(const std::vector<std::pair<char32_t, char32_t>>& ranges) {
  std::array<bool, kFontMapScripts> covered{};
  for (const auto& [first, last] : ranges) {
    for (char32_t c = first; c <= last; ++c) {
      UErrorCode status = U_ZERO_ERROR;
      const int code = uscript_getScript(static_cast<UChar32>(c), &status);
      if (U_SUCCESS(status) && code >= 0 && code < kFontMapScripts) covered[static_cast<std::size_t>(code)] = true;
      // Both ends of a range are inclusive; this stops at the last Unicode code point even if last
      // lies beyond it.
      if (c == 0x10FFFF) break;
    }
  }
  return covered;
}

}  // namespace gui
