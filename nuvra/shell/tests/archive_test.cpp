// The archive form of strings and integers: every length form written,
// the wide form and old 8-bit text read, and data cut short.
#include <string>

#include <gtest/gtest.h>

#include "nuvra/shell/archive.h"
#include "platform/text.h"

namespace shell {
namespace {

// Writes values with ArchiveWriter, compares the result with bytes spelled out by hand, and reads
// them back with ArchiveReader. The hand-written bytes matter, because a writer and a reader
// sharing one mistake would still agree with each other. Bytes appends one char at a time, so a
// zero byte in the middle does not end the string.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// A 16-bit length of 0xFFFE would look like the mark of a wide string, 0xFF 0xFFFE, so the 32-bit
// form starts there and not at 0xFFFF. 300 is 0x012C, stored low byte first as 2C 01.
TEST(ArchiveTest, StringLengthForms) {
  struct Row {
    const char* why;
    std::size_t length;
    std::string prefix;
  } rows[] = {
      {"below 255: one byte", 3, Bytes({3})},
      {"254 is still one byte", 254, Bytes({0xFE})},
      {"255: 0xFF and 16 bits", 255, Bytes({0xFF, 0xFF, 0x00})},
      {"300", 300, Bytes({0xFF, 0x2C, 0x01})},
      {"0xFFFE: 0xFF, 0xFFFF and 32 bits", 0xFFFE, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
      {"70000", 70000, Bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
  };
  for (const Row& r : rows) {
    const std::string text(r.length, 'a');
    ArchiveWriter w;
    w.WriteString(text);
    EXPECT_EQ(w.Bytes(), r.prefix + text) << r.why;
    ArchiveReader in(w.Bytes());
    std::string back;
    ASSERT_TRUE(in.ReadString(back)) << r.why;
    EXPECT_EQ(back, text) << r.why;
    EXPECT_TRUE(in.AtEnd()) << r.why;
  }
}

TEST(ArchiveTest, IntegersAreLittleEndian) {
  ArchiveWriter w;
  w.WriteInt32(0x01020304);
  w.WriteInt32(-1);
  EXPECT_EQ(w.Bytes(), Bytes({4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF}));
  ArchiveReader in(w.Bytes());
  std::int32_t a = 0, b = 0, c = 0;
  EXPECT_TRUE(in.ReadInt32(a));
  EXPECT_TRUE(in.ReadInt32(b));
  // Eight bytes hold two integers, so a third read finds nothing left.
  EXPECT_FALSE(in.ReadInt32(c));
  EXPECT_EQ(a, 0x01020304);
  EXPECT_EQ(b, -1);
}

// The length of a wide string counts UTF-16 units, not bytes: 2 covers the four bytes E9 00 51 01.
// A narrow string that is not valid UTF-8 is taken as Latin-1, so a lone E9 becomes C3 A9.
TEST(ArchiveTest, ReadsWideAndOldNarrowStrings) {
  struct Row {
    const char* why;
    std::string bytes;
    std::string text;
  } rows[] = {
      {"wide: 0xFF 0xFFFE, a length, UTF-16 units", Bytes({0xFF, 0xFE, 0xFF, 2, 0xE9, 0x00, 0x51, 0x01}), "é\xC5\x91"},
      {"wide with a 16-bit length", Bytes({0xFF, 0xFE, 0xFF, 0xFF, 1, 0, 0x41, 0}), "A"},
      {"UTF-8 bytes stay", Bytes({2, 0xC3, 0xA9}), "é"},
      {"8-bit text of an older client is Latin-1", Bytes({3, 'c', 0xE9, 'a'}), "c\xC3\xA9" "a"},
      {"the empty string", Bytes({0}), ""},
  };
  for (const Row& r : rows) {
    ArchiveReader in(r.bytes);
    std::string text;
    ASSERT_TRUE(in.ReadString(text)) << r.why;
    EXPECT_EQ(text, r.text) << r.why;
    // The same bytes read as UTF-16 text.
    ArchiveReader wide(r.bytes);
    std::u16string units;
    ASSERT_TRUE(wide.ReadWideString(units)) << r.why;
    EXPECT_EQ(platform::utf16ToUtf8(units), r.text) << r.why;
  }
  // Written in the UTF-16 form whatever the text; a lone surrogate kept.
  ArchiveWriter out;
  out.WriteWideString(u"A");
  // A lone surrogate has no valid UTF-8 form, so this string can only be checked as UTF-16 units.
  out.WriteWideString(std::u16string(1, char16_t(0xD800)));
  EXPECT_EQ(out.Bytes(), Bytes({0xFF, 0xFE, 0xFF, 1, 'A', 0, 0xFF, 0xFE, 0xFF, 1, 0x00, 0xD8}));
  ArchiveReader in(out.Bytes());
  std::u16string a, lone;
  ASSERT_TRUE(in.ReadWideString(a) && in.ReadWideString(lone));
  EXPECT_EQ(a, u"A");
  EXPECT_EQ(lone, std::u16string(1, char16_t(0xD800)));
}

TEST(ArchiveTest, CutShortFailsWithoutReadingPastTheEnd) {
  const std::string cases[] = {
      Bytes({5, 'a', 'b'}),
      Bytes({0xFF, 0x2C}),
      Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}),  // a 2 GiB length with no bytes
      Bytes({0xFF, 0xFE, 0xFF, 4, 'a', 0}),
      Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),  // the 64-bit form
  };
  for (const std::string& bytes : cases) {
    ArchiveReader in(bytes);
    std::string text = "unchanged";
    EXPECT_FALSE(in.ReadString(text));
    EXPECT_EQ(text, "unchanged");
    // After a failure the reader stands at its end, so no later read starts in the middle of a
    // record.
    EXPECT_TRUE(in.AtEnd());
  }
}

// Object tags: classes and objects numbered together from 1; the first
// object of a class names it, later ones refer to its index.
TEST(ArchiveTest, ObjectTags) {
  ArchiveWriter w;
  w.WriteObjectTag("CA", 0);  // class 1, object 2
  w.WriteObjectTag("CB", 2);  // class 3, object 4
  w.WriteObjectTag("CB", 2);  // object 5
  w.WriteObjectTag("CA", 0);
  w.WriteNullObject();
  w.WriteTextString("k\u00f6r");
  // A new class is 0xFFFF, the schema, the name length and the name; a known one is its index with
  // 0x8000 set, so class 3 gives 03 80.
  EXPECT_EQ(w.Bytes(), Bytes({0xFF, 0xFF, 0, 0, 2, 0, 'C', 'A', 0xFF, 0xFF, 2, 0, 2, 0, 'C', 'B', 0x03, 0x80, 0x01,
                              0x80, 0, 0, 0xFF, 0xFE, 0xFF, 3, 'k', 0, 0xF6, 0, 'r', 0}));
  ArchiveReader in(w.Bytes());
  std::string name;
  std::uint16_t schema = 9;
  const std::pair<const char*, int> want[] = {{"CA", 0}, {"CB", 2}, {"CB", 2}, {"CA", 0}};
  for (const auto& [n, s] : want) {
    ASSERT_EQ(in.ReadObjectTag(name, schema), ArchiveReader::Tag::kObject);
    // The third and fourth tags hold only an index, so their name and schema must come from what
    // the reader kept of earlier tags.
    EXPECT_EQ(name, n);
    EXPECT_EQ(schema, s);
  }
  EXPECT_EQ(in.ReadObjectTag(name, schema), ArchiveReader::Tag::kNull);
  std::string text;
  ASSERT_TRUE(in.ReadString(text));
  EXPECT_EQ(text, "k\u00f6r");

  // Refused in turn: class 5 when none has been read, a tag that is neither null nor a class, a
  // 9-byte name with one byte present, an empty name, and half a tag.
  for (const std::string& bad : {Bytes({0x05, 0x80}), Bytes({0x02, 0x00}), Bytes({0xFF, 0xFF, 0, 0, 9, 0, 'C'}),
                                 Bytes({0xFF, 0xFF, 0, 0, 0, 0}), Bytes({0xFF})}) {
    ArchiveReader r(bad);
    EXPECT_EQ(r.ReadObjectTag(name, schema), ArchiveReader::Tag::kFail);
  }
}

}  // namespace
}  // namespace shell
