// gui/tests/font_map_test.cpp
#include "gui/font_map.h"

#include <unicode/uscript.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace gui {
namespace {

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
    _fm got;
    EXPECT_EQ(CFontMap::ParseLine(c.line, got), c.read) << c.why;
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
  f.write("Noto Serif: Grek\r\nMissing Face: Grek\r\nDejaVu Sans: Grek Cyrl\r\nno colon line\r\n");
  f.close();
  QStringList messages;
  CFontMap map(path, [](const QString& face) { return face != QStringLiteral("Missing Face"); },
               [&](const QString& m) { messages << m; });
  ASSERT_EQ(map.Entries().size(), 2u);
  EXPECT_EQ(messages, QStringList{QStringLiteral("Cannot find font Missing Face")});
  EXPECT_EQ(map.GetFontForScript(USCRIPT_GREEK), QStringLiteral("Noto Serif"));
  EXPECT_EQ(map.GetFontForScript(USCRIPT_CYRILLIC), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(map.GetFontForScript(USCRIPT_ARABIC), QString()) << "no entry: empty";
  EXPECT_EQ(map.GetFontForScript(99), QString());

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
  auto u16 = [&](std::uint32_t v) { t.push_back(v >> 8); t.push_back(v & 0xFF); };
  auto u32 = [&](std::uint32_t v) { u16(v >> 16); u16(v & 0xFFFF); };
  u16(0);
  u16(1);
  u16(3);
  u16(10);
  u32(12);
  u16(12);
  u16(0);
  u32(16 + 12 * static_cast<std::uint32_t>(groups.size()));
  u32(0);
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
  EXPECT_EQ(CmapRanges(Cmap12({{0x41, 0x5A}}, 1000)).size(), 1u) << "groups past the table's end are not read";
  EXPECT_TRUE(CmapRanges({}).empty());
  const unsigned char cut[] = {0, 0, 0, 5, 0, 3};
  EXPECT_TRUE(CmapRanges(cut).empty()) << "records past the end are not read";
}

}  // namespace
}  // namespace gui
