// XMLWriter: the bytes of each encoding, byte for byte.
#include <string>

#include <gtest/gtest.h>

#include "nuvra/shell/persistent_data.h"
#include "nuvra/shell/tests/support/shell_fixture.h"
#include "nuvra/shell/xml_writer.h"
#include "platform/file.h"

namespace shell {
namespace {

using testing::Scratch;

// Runs XMLWriter in each encoding and compares the resulting file with bytes written out by hand.
// Encoding 0 is UTF-16LE, 1 is UTF-8, and other values mean ISO-8859-1. The tables go through
// Written, which opens a writer, runs the given calls, closes it and reads the file back. Expected
// text is built with this function or Le, because UTF-16 output contains NUL bytes at which a
// plain literal would end. The last tests cover escaping, the stored settings and write failures.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// UTF-16LE of an ASCII text.
std::string Le(const std::string& ascii) {
  // Right for ASCII alone, since the high byte of each unit is taken to be 0.
  std::string s;
  for (char c : ascii) {
    s += c;
    s += '\0';
  }
  return s;
}

class XmlWriterTest : public ::testing::Test {
 protected:
  // What a writer of that encoding puts in a file for steps.
  std::string Written(int encoding, const std::function<void(XMLWriter&)>& steps) {
    // The path is the same for each call; opening truncates the file, so table rows do not mix.
    const std::filesystem::path path = scratch_ / "out.xml";
    XMLWriter w(encoding);
    EXPECT_TRUE(w.Open(path));
    steps(w);
    // Closing comes before reading, and its result also reports a write that failed during the
    // steps.
    EXPECT_TRUE(w.Close());
    std::string bytes;
    EXPECT_TRUE(platform::readWholeFile(path, bytes));
    return bytes;
  }
  Scratch scratch_;
};

TEST_F(XmlWriterTest, Declarations) {
  const auto header = [](XMLWriter& w) { w.WriteHeader(); };
  // UTF-16 is announced by the byte order mark FF FE. UTF-8 needs neither mark nor name, being
  // what XML assumes without them.
  EXPECT_EQ(Written(0, header), Bytes({0xFF, 0xFE}) + Le("<?xml version=\"1.0\"?>\r\n"));
  EXPECT_EQ(Written(1, header), "<?xml version=\"1.0\"?>\r\n");
  EXPECT_EQ(Written(2, header), "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n");
  EXPECT_EQ(Written(-1, header), Written(2, header)) << "any other value is ISO-8859-1";
}

TEST_F(XmlWriterTest, Characters) {
  // The rows call WriteW, which does not decode references. U+0151 turns into &#337; because it
  // lies above 255, and 0x151 is 337.
  struct Row {
    const char* why;
    int encoding;
    std::u16string wide;
    std::string bytes;
  } rows[] = {
      {"UTF-8 of U+007F, U+00E9, U+0400, U+20AC", 1, u"\u007F\u00E9\u0400\u20AC",
       Bytes({0x7F, 0xC3, 0xA9, 0xD0, 0x80, 0xE2, 0x82, 0xAC})},
      {"ISO-8859-1: U+00E9 is one byte, U+0151 a reference", 2, u"\u00E9\u0151", Bytes({0xE9}) + "&#337;"},
      {"UTF-16: units as they are", 0, u"a\u20AC", Bytes({'a', 0, 0xAC, 0x20})},
      {"a surrogate pair in UTF-8 is one four-byte character", 1, u"\U0001F600", Bytes({0xF0, 0x9F, 0x98, 0x80})},
      {"a surrogate pair in ISO-8859-1 is one reference", 2, u"x\U0001F600", "x&#128512;"},
      {"a surrogate pair in UTF-16 stays a pair", 0, u"\U0001F600", Bytes({0x3D, 0xD8, 0x00, 0xDE})},
      {"a lone surrogate is U+FFFD", 1, std::u16string(1, char16_t(0xD800)) + u"a", Bytes({0xEF, 0xBF, 0xBD, 'a'})},
      {"a line feed is CR LF; a CR stays; & and references pass", 1, u"a\r\nb&#337;", "a\r\r\nb&#337;"},
      {"the text ends at its first NUL", 1, std::u16string(u"ab\0cd", 5), "ab"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(Written(r.encoding, [&](XMLWriter& w) { w.WriteW(r.wide); }), r.bytes) << r.why;
}

TEST_F(XmlWriterTest, NarrowText) {
  // The rows call Write, which decodes decimal references before encoding. So &#337; gives C5 91
  // in UTF-8 but returns to a reference in ISO-8859-1, while &#x41; has no decimal digit after the
  // # and passes as plain characters.
  struct Row {
    const char* why;
    int encoding;
    std::string text;
    std::string bytes;
  } rows[] = {
      {"a reference becomes one character, and the text after it is written", 1, "a&#337;b",
       Bytes({0x61, 0xC5, 0x91, 0x62})},
      {"an escaped ampersand is written unchanged", 1, "x &amp; y", "x &amp; y"},
      {"a CR before LF is not doubled in UTF-16", 0, "a\r\nb", Le("a\r\nb")},
      {"in UTF-8 an input CR stays before the line end's CR LF", 1, "a\r\nb", "a\r\r\nb"},
      {"ISO-8859-1: a reference above 255 stays a reference", 2, "&#337;&#233;", "&#337;" + Bytes({0xE9})},
      {"a reference above U+FFFF is one character", 1, "&#128512;", Bytes({0xF0, 0x9F, 0x98, 0x80})},
      {"an ampersand that begins no reference is a character", 1, "&#x41; &#; &#12a;", "&#x41; &#; &#12a;"},
      {"narrow text is UTF-8", 2, "\xC3\xA9", Bytes({0xE9})},
      {"UTF-16 of a reference", 0, "&#8364;", Bytes({0xAC, 0x20})},
  };
  for (const Row& r : rows)
    EXPECT_EQ(Written(r.encoding, [&](XMLWriter& w) { w.Write(r.text); }), r.bytes) << r.why;
}

TEST_F(XmlWriterTest, EscapeSet) {
  EXPECT_EQ(XMLWriter::Escape("a<b&c"), "a&lt;b&amp;c");
  // The greater-than sign and both quotes pass unchanged.
  EXPECT_EQ(XMLWriter::Escape("x>y \"q\" 'a'"), "x>y \"q\" 'a'");
  EXPECT_EQ(XMLWriter::EscapeW(u"a<b&c>"), u"a&lt;b&amp;c>");
  EXPECT_EQ(XMLWriter::EscapeChar('&'), "&amp;");
  EXPECT_EQ(XMLWriter::EscapeChar('x'), "x");
  EXPECT_EQ(XMLWriter::EscapeCharW(u'<'), u"&lt;");
}

TEST_F(XmlWriterTest, SettingsAndFailures) {
  const SettingsLocation location = SettingsLocation::InDirectory(scratch_ / "settings");
  CPersistentData persist(location);
  XMLWriter fresh(persist);
  // Nothing is stored yet, so the default applies, which is UTF-16.
  EXPECT_EQ(fresh.GetEncoding(), 0);
  persist.SetInt("xml", "encoding", 2, false);
  persist.SetString("xml", "header", "<hdr/>", false);
  // Settings are read in the constructor, so it takes a new writer to see the stored values.
  XMLWriter chosen(persist);
  EXPECT_EQ(chosen.GetEncoding(), 2);
  EXPECT_EQ(chosen.GetHeaderText(), "<hdr/>");

  XMLWriter w(1);
  EXPECT_FALSE(w.Open(scratch_ / "no" / "such" / "dir.xml"));
  const std::filesystem::path path = scratch_ / "full.xml";
  // Limited to full.xml. Opening it still succeeds, and the failure comes with the writes.
  platform::fault::ScopedWriteFault fault([&](const std::filesystem::path& p) { return p == path; });
  XMLWriter full(1);
  ASSERT_TRUE(full.Open(path));
  full.WriteHeader();
  full.Write(std::string(100000, 'x'));
  // Write returns nothing, so the writer has to remember the error until Close.
  EXPECT_FALSE(full.Close()) << "a full disk is reported, not taken for success";
}

}  // namespace
}  // namespace shell
