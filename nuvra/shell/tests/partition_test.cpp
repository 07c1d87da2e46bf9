// The partition file byte for byte and read back (string prefixes, the
// wide form of names that are not ASCII, the "no class" position, damaged
// files), the XML copy's bytes and path, and the class palette.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nuvra/shell/partition_file.h"
#include "nuvra/shell/tests/support/shell_fixture.h"
#include "platform/file.h"

namespace shell {
namespace {

using testing::Scratch;

// Pins the partition file format by comparing PartitionFileBytes with bytes spelled out by hand
// and reading them back with ParsePartitionFile. Several tests start from this sample of two
// classes and four texts, then alter a field or damage the bytes. Positions count from 0, and one
// equal to the number of classes means no class, so the 2 leaves the last text unclassed. The cuts
// and offsets in the damage tests depend on the lengths of the sample's strings. The remaining
// tests cover the XML copy and its path, the check before replacing a file, and the class colours.
_scd Sample() {
  _scd p;
  p.name = "genre";
  p.description = "Kinds";
  p.parts = {{"Header", 0, 0, 0x000000}, {"prose", 0, 0, 0x0000FF}};
  p.classes = {0, 0, 1, 2};  // text 3 names no class: the class count
  p.texts = 4;
  return p;
}

// Four bytes, low byte first: 0x0000FF gives FF 00 00 00.
std::string Le32(std::uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
          static_cast<char>(v >> 24)};
}

TEST(PartitionFileTest, GoldenBytes) {
  // The order is name, description, class count, a name and colour for each class, text count,
  // then one class position for each text.
  const std::string expected = std::string("\x05genre\x05Kinds", 12) + Le32(2) + std::string("\x06Header", 7) +
                               Le32(0) + std::string("\x05prose", 6) + Le32(0x0000FF) + Le32(4) + Le32(0) + Le32(0) +
                               Le32(1) + Le32(2);
  EXPECT_EQ(PartitionFileBytes(Sample()), expected);

  PartitionFileContents read;
  // The 4 is the number of texts the caller expects, and it must equal the count in the file.
  ASSERT_EQ(ParsePartitionFile(expected, 4, read), PartitionFileError::kNone);
  EXPECT_EQ(read.name, "genre");
  EXPECT_EQ(read.description, "Kinds");
  ASSERT_EQ(read.parts.size(), 2u);
  EXPECT_EQ(read.parts[1].name, "prose");
  EXPECT_EQ(read.parts[1].colour, 0x0000FF);
  EXPECT_EQ(read.classes, (std::vector<int>{0, 0, 1, 2})) << "position C reads as no class";
  // These counts are not in the file. The reader derives them from the positions 0, 0, 1, 2.
  EXPECT_EQ(read.parts[0].texts, 2);
  EXPECT_EQ(read.parts[1].texts, 1) << "the text of no class counts in none";
}

TEST(PartitionFileTest, NameLengthsAndTheWideForm) {
  struct Case {
    std::string name;
    std::string prefix;  // the bytes before the characters
    bool wide;
  };
  const std::string ok = "\xC5\x91k";  // "ők": 2 UTF-16 units
  // The lengths sit on the edges of the prefix. Up to 254 it is one byte; from 255 it is FF and
  // two bytes; from 0xFFFE it is FF FF FF and four bytes, since FF FE FF already marks the wide
  // form.
  const Case cases[] = {
      {std::string(254, 'a'), "\xFE", false},
      {std::string(255, 'a'), std::string("\xFF\xFF\x00", 3), false},
      {std::string(0xFFFD, 'a'), std::string("\xFF\xFD\xFF", 3), false},
      {std::string(0xFFFE, 'a'), std::string("\xFF\xFF\xFF", 3) + Le32(0xFFFE), false},
      {ok, std::string("\xFF\xFE\xFF\x02", 4), true},
      {"verse", "\x05", false},
  };
  for (const Case& c : cases) {
    _scd p;
    p.name = c.name;
    const std::string bytes = PartitionFileBytes(p);
    ASSERT_EQ(bytes.compare(0, c.prefix.size(), c.prefix), 0) << c.name.size();
    if (c.wide) {
      // The prefix counted 2 UTF-16 units, not the three UTF-8 bytes of the name. U+0151 is stored
      // as 51 01 and k as 6B 00.
      EXPECT_EQ(bytes.substr(c.prefix.size(), 4), std::string("\x51\x01k\x00", 4));
    }
    PartitionFileContents read;
    // This partition has no classes and no texts, so the expected text count is 0.
    ASSERT_EQ(ParsePartitionFile(bytes, 0, read), PartitionFileError::kNone) << c.name.size();
    EXPECT_EQ(read.name, c.name);
  }
  // A wide class name and description come back whole as well.
  _scd p = Sample();
  p.description = "Műfaj \xD0\xBA\xD0\xB8\xD0\xBD\xD0\xBE";
  // Each of these characters takes three UTF-8 bytes but one UTF-16 unit, so a length counted in
  // bytes would misplace the fields that follow.
  p.parts[1].name = "\xE0\xA4\x95\xE0\xA4\xB5\xE0\xA4\xBF\xE0\xA4\xA4\xE0\xA4\xBE";  // Devanagari
  PartitionFileContents read;
  ASSERT_EQ(ParsePartitionFile(PartitionFileBytes(p), 4, read), PartitionFileError::kNone);
  EXPECT_EQ(read.description, p.description);
  EXPECT_EQ(read.parts[1].name, p.parts[1].name);
}

TEST(PartitionFileTest, RefusedFiles) {
  const std::string good = PartitionFileBytes(Sample());
  PartitionFileContents read;
  EXPECT_EQ(ParsePartitionFile(good, 5, read), PartitionFileError::kTextCount);
  // With two classes the positions 0 to 2 are valid, so these are the nearest bad values on either
  // side.
  for (int position : {-1, 3}) {
    _scd p = Sample();
    p.classes[2] = position;
    EXPECT_EQ(ParsePartitionFile(PartitionFileBytes(p), 4, read), PartitionFileError::kBadPosition) << position;
  }
  // The cuts fall before the first byte, inside the name, inside the class count that starts at
  // byte 12, and inside the last position.
  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{13}, good.size() - 1})
    EXPECT_EQ(ParsePartitionFile(good.substr(0, cut), 4, read), PartitionFileError::kTruncated) << cut;
  // A class count far beyond the bytes is refused before anything is made.
  std::string huge = good;
  // The class count follows 6 bytes of name and 6 of description, each with its length byte.
  huge.replace(12, 4, Le32(0x7FFFFFFF));
  EXPECT_EQ(ParsePartitionFile(huge, 4, read), PartitionFileError::kTruncated);
}

TEST(PartitionFileTest, XmlCopy) {
  Scratch scratch;
  _scd p = Sample();
  p.name = "a&b<c";
  p.parts[1].colour = 0x00FF8000;  // blue FF, green 80, red 00
  const auto path = scratch / "p.nvsc";
  ASSERT_TRUE(WritePartitionXml(p, path));
  std::string bytes;
  ASSERT_TRUE(platform::readWholeFile(path, bytes));
  // The rgb text is the colour's integer in six hex digits, so blue comes first. Positions go out
  // as numbers, including the 2 that means no class.
  EXPECT_EQ(bytes,
            "<?xml version=\"1.0\"?>\r\n<partition>\r\n<name>a&amp;b&lt;c</name>\r\n"
            "<desc>Kinds</desc>\r\n<classes>\r\n<class>\r\n<cname>Header</cname>\r\n<rgb>000000</rgb>\r\n"
            "</class>\r\n<class>\r\n<cname>prose</cname>\r\n<rgb>FF8000</rgb>\r\n</class>\r\n</classes>\r\n"
            "<texts>\r\n<tc>0</tc>\r\n<tc>0</tc>\r\n<tc>1</tc>\r\n<tc>2</tc>\r\n</texts>\r\n</partition>\r\n");
  // A missing parent directory is a failure; it is not created.
  EXPECT_FALSE(WritePartitionXml(p, scratch / "missing" / "p.nvsc"));
}

TEST(PartitionFileTest, XmlPathReplacesTheFileNamesSuffixOnly) {
  // The dot in v1.2 belongs to a directory. Cutting at the last dot of the whole path would turn
  // /d/v1.2/part into /d/v1.nvsc.
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\data\\part.sc", "C:\\data\\part.nvsc"},
      {"/d/part", "/d/part.nvsc"},
      {"/d/v1.2/part", "/d/v1.2/part.nvsc"},
      {"/d/v1.2/part.x.sc", "/d/v1.2/part.x.nvsc"},
      {"part.sc", "part.nvsc"},
  };
  for (const auto& [path, xml] : cases) EXPECT_EQ(PartitionXmlPath(path), xml) << path;
}

TEST(PartitionFileTest, CanReplaceFileTouchesNothing) {
  Scratch scratch;
  const auto existing = scratch / "old.sc";
  ASSERT_TRUE(platform::replaceFileContents(existing, "kept"));
  EXPECT_TRUE(CanReplaceFile(existing));
  // The file need not exist, but its directory must, and the path must not itself be a directory.
  EXPECT_TRUE(CanReplaceFile(scratch / "new.sc"));
  EXPECT_FALSE(CanReplaceFile(scratch / "no" / "new.sc"));
  EXPECT_FALSE(CanReplaceFile(scratch.path()));
  std::string bytes;
  ASSERT_TRUE(platform::readWholeFile(existing, bytes));
  EXPECT_EQ(bytes, "kept");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 1) << "no probe is left";
}

TEST(PartitionFileTest, PaletteOfSixteenClasses) {
  std::vector<int> colours;
  // Runs one past the sixteenth class to show the repeat: position 15 is black like 0, and 16 is
  // red like 1.
  for (std::size_t k = 0; k <= 16; ++k) colours.push_back(ClassColour(k));
  EXPECT_EQ(colours, (std::vector<int>{0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF,
                                       0xFFFFFF, 0x000080, 0x008080, 0x008000, 0x808000, 0x800000, 0x800080,
                                       0x808080, 0x000000, 0x0000FF}))
      << "after the first, palette 1 to 14, then black, then red";
}

}  // namespace
}  // namespace shell
