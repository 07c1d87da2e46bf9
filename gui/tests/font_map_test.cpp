// gui/tests/font_map_test.cpp
#include "gui/font_map.h"

#include <unicode/uscript.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace gui {
namespace {

// Builds an expected entry. The codes are ICU script codes used as indices into the flags, so the
// order they are listed in leaves no trace in the entry.
_fm Entry(const QString& face, std::initializer_list<int> codes) {
  _fm e{face, {}};
  for (int c : codes) e.scripts[static_cast<std::size_t>(c)] = 1;
  return e;
}

TEST(CFontMapTest, LinesReadAsThePartWritesThem) {
  struct Case {
    const char* why;
    QString line;
    bool read;
    _fm entry;
  };
  // The unknown name "grek" is skipped without spoiling the line, so Deva after it still counts.
  // Only a missing colon makes ParseLine refuse a line.
  const Case cases[] = {
      {"two short names, two blanks apart", QStringLiteral("Noto Sans:Grek  Deva"), true,
       Entry(QStringLiteral("Noto Sans"), {USCRIPT_GREEK, USCRIPT_DEVANAGARI})},
      {"another letter case is no name", QStringLiteral("X: grek Deva"), true, Entry(QStringLiteral("X"), {USCRIPT_DEVANAGARI})},
      {"a face and a colon only", QStringLiteral("DejaVu Sans:"), true, Entry(QStringLiteral("DejaVu Sans"), {})},
      {"the face is not trimmed", QStringLiteral(" Odd Face :Latn"), true,
       Entry(QStringLiteral(" Odd Face "), {USCRIPT_LATIN})},
      {"no colon: ignored", QStringLiteral("Arial Grek"), false, {}},
  };
  for (const Case& c : cases) {
    // A fresh entry for each case keeps flags set by one line from showing up in the next.
    _fm got;
    EXPECT_EQ(CFontMap::ParseLine(c.line, got), c.read) << c.why;
    // For a refused line only the return value is checked; what ParseLine leaves in got is not
    // part of the expectation.
    if (c.read) EXPECT_EQ(got, c.entry) << c.why;
  }
  EXPECT_EQ(CFontMap::FormatLine(Entry(QStringLiteral("F"), {USCRIPT_DEVANAGARI, USCRIPT_GREEK})),
            QStringLiteral("F: Deva Grek"))
      << "names in increasing code order";
  EXPECT_EQ(CFontMap::FormatLine(Entry(QStringLiteral("Empty"), {})), QStringLiteral("Empty:"));
}

TEST(CFontMapTest, TheFirstEntryServingAScriptWins) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("fm.txt"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Greek is offered by three faces, one of them not installed, so both the dropping of missing
  // faces and the precedence of earlier lines are seen. The line without a colon must vanish
  // without a message.
  f.write("Noto Serif: Grek\r\nMissing Face: Grek\r\nDejaVu Sans: Grek Cyrl\r\nno colon line\r\n");
  f.close();
  QStringList messages;
  // The first callback decides which faces count as installed, so the result does not depend on
  // the fonts of the machine running the test; the second collects the messages.
  CFontMap map(path, [](const QString& face) { return face != QStringLiteral("Missing Face"); },
               [&](const QString& m) { messages << m; });
  ASSERT_EQ(map.Entries().size(), 2u);
  EXPECT_EQ(messages, QStringList{QStringLiteral("Cannot find font Missing Face")});
  EXPECT_EQ(map.GetFontForScript(USCRIPT_GREEK), QStringLiteral("Noto Serif"));
  EXPECT_EQ(map.GetFontForScript(USCRIPT_CYRILLIC), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(map.GetFontForScript(USCRIPT_ARABIC), QString()) << "no entry: empty";
  EXPECT_EQ(map.GetFontForScript(99), QString());

  // Entry order is the precedence, so after the swap DejaVu Sans must win Greek. The bytes show
  // that the order was saved, with Cyrl before Grek by code although the source line had them the
  // other way round; the lookup after Load shows that it is read back.
  std::swap(map.Entries()[0], map.Entries()[1]);
  ASSERT_TRUE(map.Save());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("DejaVu Sans: Cyrl Grek\r\nNoto Serif: Grek\r\n")) << "the new order is written";
  f.close();
  map.Load();
  EXPECT_EQ(map.GetFontForScript(USCRIPT_GREEK), QStringLiteral("DejaVu Sans"));

  CFontMap missing(dir.filePath(QStringLiteral("none.txt")));
  EXPECT_TRUE(missing.Entries().empty()) << "a missing file is an empty map";
}

// A cmap table with one format 12 subtable (platform 3, encoding 10).
std::vector<unsigned char> Cmap12(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& groups,
                                  std::uint32_t declaredGroups) {
  std::vector<unsigned char> t;
  // Font tables store the high byte first, whatever the byte order of the machine.
  auto u16 = [&](std::uint32_t v) { t.push_back(v >> 8); t.push_back(v & 0xFF); };
  auto u32 = [&](std::uint32_t v) { u16(v >> 16); u16(v & 0xFFFF); };
  u16(0);
  u16(1);
  u16(3);
  u16(10);
  // The subtable starts at byte 12, after the 4-byte table header and the single 8-byte encoding
  // record.
  u32(12);
  u16(12);
  u16(0);
  // The length follows the groups really present, 16 bytes of header and 12 for each: one group
  // gives 28.
  u32(16 + 12 * static_cast<std::uint32_t>(groups.size()));
  u32(0);
  // Written as given, apart from the real number, so that a table can claim more groups than it
  // holds.
  u32(declaredGroups);
  for (const auto& [a, b] : groups) {
    u32(a);
    u32(b);
    u32(1);
  }
  return t;
}

TEST(CFontMapTest, CoverageComesFromTheCharacterMap) {
  const auto one = Cmap12({{0x0915, 0x0915}}, 1);
  const auto ranges = CmapRanges(one);
  ASSERT_EQ(ranges.size(), 1u);
  const auto scripts = ScriptsOfRanges(ranges);
  EXPECT_TRUE(scripts[USCRIPT_DEVANAGARI]) << "a one-code group covers its script";
  EXPECT_FALSE(scripts[USCRIPT_LATIN]);
  // The table is 40 bytes long and holds one group while declaring 1000; the reader must keep that
  // one and stop at the end.
  EXPECT_EQ(CmapRanges(Cmap12({{0x41, 0x5A}}, 1000)).size(), 1u) << "groups past the table's end are not read";
  EXPECT_TRUE(CmapRanges({}).empty());
  // Declares five encoding records, which would need 44 bytes with the header, but ends inside the
  // first.
  const unsigned char cut[] = {0, 0, 0, 5, 0, 3};
  EXPECT_TRUE(CmapRanges(cut).empty()) << "records past the end are not read";
}

// A cmap table with one format 4 subtable (platform 3, encoding 1) of the
// given segments and the closing 0xFFFF one.
std::vector<unsigned char> Cmap4(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& segments) {
  std::vector<unsigned char> t;
  auto u16 = [&](std::uint32_t v) { t.push_back(static_cast<unsigned char>(v >> 8)); t.push_back(v & 0xFF); };
  // Counts the closing segment too, as the format does: two segments given make n 3.
  const std::uint32_t n = static_cast<std::uint32_t>(segments.size()) + 1;
  u16(0);
  u16(1);
  u16(3);
  u16(1);
  u16(0);
  u16(12);  // offset 12, as a 32-bit value
  u16(4);
  // 14 bytes of header, 2 reserved, and four arrays of n 16-bit values: 40 bytes for n 3.
  u16(16 + 8 * n);
  u16(0);
  // This field holds twice the number of segments, so 6 for n 3.
  u16(2 * n);
  u16(2);
  u16(0);
  u16(0);
  // Format 4 keeps parallel arrays, with all the end codes before the reserved word and all the
  // start codes after it; writing them in pairs would give other segments.
  for (const auto& s : segments) u16(s.second);
  u16(0xFFFF);
  u16(0);  // reserved
  for (const auto& s : segments) u16(s.first);
  u16(0xFFFF);
  for (std::uint32_t i = 0; i < 2 * n; ++i) u16(0);  // deltas and range offsets
  return t;
}

TEST(CFontMapTest, TheBmpSubtableGivesItsSegments) {
  const auto greek = Cmap4({{0x0391, 0x03A9}, {0x0915, 0x0939}});
  const auto ranges = CmapRanges(greek);
  ASSERT_EQ(ranges.size(), 2u) << "the closing segment is no range";
  EXPECT_EQ(ranges[0], (std::pair<char32_t, char32_t>(0x0391, 0x03A9)));
  const auto scripts = ScriptsOfRanges(ranges);
  EXPECT_TRUE(scripts[USCRIPT_GREEK]);
  EXPECT_TRUE(scripts[USCRIPT_DEVANAGARI]);
  EXPECT_FALSE(scripts[USCRIPT_CYRILLIC]);
  auto cut = greek;
  // The end codes begin at byte 26 and the start codes at 34, so 30 bytes keep two of the three
  // end codes and no start code.
  cut.resize(30);  // the start codes are past the end
  EXPECT_TRUE(CmapRanges(cut).empty());
}

TEST(CFontMapTest, TheShippedMapIsReadAndTheUsersCopyWritten) {
  QTemporaryDir dir;
  const QString shipped = dir.filePath(QStringLiteral("program/fm.txt"));
  const QString copy = dir.filePath(QStringLiteral("user/settings/fm.txt"));
  ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("program"))));
  QFile f(shipped);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("Noto Serif: Grek\r\n");
  f.close();
  // Leaves the shipped file read-only, like a map installed where its user may not write.
  ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner));

  CFontMap map(shipped, copy);
  EXPECT_EQ(map.GetFontForScript(USCRIPT_GREEK), QStringLiteral("Noto Serif")) << "no copy yet: the shipped map";
  // The new entry exists only in memory until Save, so finding it later proves that it went
  // through the copy.
  map.Entries().push_back(Entry(QStringLiteral("Noto Sans Devanagari"), {USCRIPT_DEVANAGARI}));
  // Neither "user" nor "user/settings" exists yet, so Save has to make both levels.
  ASSERT_TRUE(map.Save()) << "the user's folder is made";
  EXPECT_EQ(map.SavePath(), copy);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("Noto Serif: Grek\r\n")) << "the shipped map is left as it was";
  f.close();
  // Both files exist now and only the copy has Devanagari, so this answer shows that the copy
  // takes precedence over the shipped map.
  CFontMap again(shipped, copy);
  EXPECT_EQ(again.GetFontForScript(USCRIPT_DEVANAGARI), QStringLiteral("Noto Sans Devanagari")) << "the copy is read";

  // Regression: a map that could not be written was taken as saved.
  // (Its folder is a file here, which no rights can write into.)
  const QString notAFolder = dir.filePath(QStringLiteral("plain-file"));
  QFile plain(notAFolder);
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  // The copy cannot exist below a plain file, so the map is filled from the shipped one, whose
  // single entry must outlast the failed Save.
  CFontMap blocked(shipped, notAFolder + QStringLiteral("/fm.txt"));
  EXPECT_FALSE(blocked.Save());
  EXPECT_EQ(blocked.Entries().size(), 1u) << "the map in memory stays";
}

}  // namespace
}  // namespace gui
