// The tag scanners and the reference decoders: start tags with their
// flags and attributes, numeric and named references (the 16-bit fault
// mended: a supplementary reference decodes whole), and the entity
// translation with positions carried.
#include "nuvra/display/tag_scan.h"

#include <gtest/gtest.h>

#include "platform/utf_convert.h"

namespace display {
namespace {

// Brings the scanners' UTF-16 results to UTF-8, so that the tables below can hold expected names
// and values as narrow strings.
std::string U8(std::u16string_view s) { return platform::utf16ToUtf8(s); }

// <w a0="0" a1="1" ...>
std::u16string ManyAttributes(int n) {
  // The text has 136 units for n = 17: 2 for "<w", ten attributes of 7 units (a0 to a9, each with
  // its blank), seven of 9 units (a10 to a16) and the closing >. The row with seventeen attributes
  // relies on this sum, so changing the spacing here changes its consumed value.
  std::string tag = "<w";
  for (int i = 0; i < n; ++i) tag += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  return platform::utf8ToUtf16(tag + ">");
}

TEST(TagScanTest, StartTagsW) {
  // The two-blank row shows how the token walk pairs things up. After a="1" and both blanks, > is
  // taken as an attribute name, x stands in for its = and y becomes its value, which gives ">=y;"
  // and uses all 14 units. In "<w a b c>" the b is used up as the = in the same way, leaving a=c.
  struct Row {
    const char* why;
    std::u16string text;
    bool ok;
    // Counted in 16-bit units from the <, with the closing > included: "<w>dog" gives 3, and "<szó
    // típus="ige">" gives 17 because ó and í are one unit each, though two bytes in UTF-8.
    std::size_t consumed;
    std::string name;
    bool end, empty;
    std::string attributes;  // name=value;...
  } rows[] = {
      {"plain start tag", u"<w>dog", true, 3, "w", false, false, ""},
      {"attributes in both quotes", u"<w pos=\"NN\" lemma='dog'>x", true, 24, "w", false, false,
       "pos=NN;lemma=dog;"},
      {"an end tag names the element after the slash", u"</s>", true, 4, "s", true, false, ""},
      {"a self-closing tag sets the empty flag", u"<pb n=\"3\"/>", true, 11, "pb", false, true, "n=3;"},
      {"blanks before > make no attribute", u"<w   >", true, 6, "w", false, false, ""},
      {"an attribute without = takes the next token as its =", u"<w a b c>", true, 9, "w", false, false, "a=c;"},
      {"a later attribute replaces", u"<w a=\"1\" a=\"2\">", true, 15, "w", false, false, "a=2;"},
      {"a tag that does not end runs to the end", u"<w pos=\"N", true, 9, "w", false, false, "pos=N;"},
      {"a non-ASCII element name stays whole", u"<szó típus=\"ige\">", true, 17, "szó", false, false,
       "típus=ige;"},
      {"an underscore belongs to the name", u"<my_tag>", true, 8, "my_tag", false, false, ""},
      // Plain tags are read in one pass, anything else token by token: at
      // the border both readings must agree.
      {"a blank before /> still closes", u"<pb n=\"3\" />", true, 12, "pb", false, true, "n=3;"},
      {"a blank before > after an attribute", u"<w a=\"1\" >x", true, 10, "w", false, false, "a=1;"},
      {"two blanks before >: the > is read as an attribute", u"<w a=\"1\"  >x y", true, 14, "w", false, false,
       "a=1;>=y;"},
      {"an end tag with an attribute", u"</w a=\"1\">", true, 10, "w", true, false, "a=1;"},
      {"a > inside a quoted value", u"<w a=\">\">", true, 9, "w", false, false, "a=>;"},
      {"seventeen attributes", ManyAttributes(17), true, 136, "w", false, false,
       "a0=0;a1=1;a2=2;a3=3;a4=4;a5=5;a6=6;a7=7;a8=8;a9=9;a10=10;a11=11;a12=12;a13=13;a14=14;a15=15;a16=16;"},
      {"no tag", u"w>", false, 0, "", false, false, ""},
      {"< and white space only", u"<  ", false, 1, "", false, false, ""},
  };
  for (const Row& r : rows) {
    std::size_t consumed = 0;
    std::string name;
    // A new list for each row, so attributes of an earlier tag cannot show up in the joined string
    // below.
    AttributesW attributes;
    // Both flags start as true, so a parse that leaves them untouched fails on the many rows that
    // expect false.
    bool end = true, empty = true;
    EXPECT_EQ(ParseStartTagW(r.text, consumed, name, attributes, end, empty), r.ok) << r.why;
    // After a false return only the result itself is compared; what the call leaves in its
    // out-parameters is not part of the check.
    if (!r.ok) continue;
    EXPECT_EQ(consumed, r.consumed) << r.why;
    EXPECT_EQ(name, r.name) << r.why;
    EXPECT_EQ(end, r.end) << r.why;
    EXPECT_EQ(empty, r.empty) << r.why;
    std::string got;
    // Joined in the order the list iterates, so a row fixes the order of the attributes as well as
    // their values, and a replaced attribute must appear once only.
    for (const auto& [n, v] : attributes) got += n + "=" + U8(v) + ";";
    EXPECT_EQ(got, r.attributes) << r.why;
  }
}

TEST(TagScanTest, StartTagsA) {
  std::size_t consumed = 0;
  std::string name;
  AttributesA attributes;
  bool end = false, empty = false;
  ASSERT_TRUE(ParseStartTagA("<w NN>dog", consumed, name, attributes, end, empty));
  EXPECT_EQ(name, "w");
  EXPECT_EQ(consumed, 6u);
  // This must be an ASSERT, because the next check dereferences the pointer.
  ASSERT_NE(attributes.Find("pos"), nullptr) << "a bare code is the value of pos";
  EXPECT_EQ(*attributes.Find("pos"), "NN");
  // The list is reused, so it is emptied here; otherwise pos from the first tag could still be in
  // it when the second is parsed.
  attributes.Clear();
  ASSERT_TRUE(ParseStartTagA("<w lemma=\"dog\"/>", consumed, name, attributes, end, empty));
  EXPECT_TRUE(empty);
  EXPECT_EQ(*attributes.Find("lemma"), "dog");
  // A character that makes no token does not stop the walk.
  ASSERT_TRUE(ParseStartTagA("<w #>", consumed, name, attributes, end, empty));
  // All five characters, so the walk got past the # and reached the closing >.
  EXPECT_EQ(consumed, 5u);
}

// The three token scanners, which differ on purpose: the tag scanner of
// UTF-16 text skips any white space before a token, quotes with either
// quote and takes a stray character as a token of its own; the value
// scanner and the 8-bit one skip one blank and take nothing for a stray
// character (the 8-bit one knows only the double quote).
TEST(TagScanTest, TokenScanners) {
  struct Row {
    const char* why;
    std::u16string text;
    bool ok;
    // Blanks skipped before the token count, and so does one blank after it: "  name rest" gives 2
    // + 4 + 1 = 7, and "= x" gives 2.
    std::size_t consumed;
    int kind;
    std::string token;  // UTF-8
  };
  const Row tagRows[] = {
      {"a name and the blank after it", u"  name rest", true, 7, kTokName, "name"},
      {"a tab before it", u"\tname", true, 5, kTokName, "name"},
      {"double quotes", u"\"a b\" x", true, 6, kTokQuoted, "a b"},
      {"single quotes", u"'a'", true, 3, kTokQuoted, "a"},
      {"a quote that does not close", u"\"open", true, 5, kTokQuoted, "open"},
      {"a slash", u"/>", true, 1, kTokSlash, "/"},
      {"an equals sign and its blank", u"= x", true, 2, kTokEquals, "="},
      {"a stray character alone", u"#x", true, 1, kTokName, "#"},
      {"a name beyond ASCII", u"sz\u00f3=", true, 3, kTokName, "sz\xc3\xb3"},
      {"white space only", u" \t ", false, 0, 0, ""},
  };
  // A true result with consumed 0 and an empty name means that nothing was taken. A loop that
  // advances by consumed alone would stand still there, so callers have to deal with that case
  // themselves.
  const Row valueRows[] = {
      {"a quoted value after one blank", u" \"a b\"", true, 6, kTokQuoted, "a b"},
      {"single quotes", u"'v'", true, 3, kTokQuoted, "v"},
      {"a second blank is no token", u"  x", true, 2, kTokName, ""},
      {"a tab is not skipped", u"\tx", true, 0, kTokName, ""},
      {"a stray character is not taken", u"#", true, 0, kTokName, ""},
      {"a name beyond ASCII", u"\u00e9t\u00e9 ", true, 4, kTokName, "\xc3\xa9t\xc3\xa9"},
      {"nothing", u"", false, 0, 0, ""},
  };
  const Row narrowRows[] = {
      {"double quotes", u"\"NN\" x", true, 5, kTokQuoted, "NN"},
      {"single quotes are a stray character", u"'NN'", true, 0, kTokName, ""},
      {"one blank, a name", u" NN", true, 3, kTokName, "NN"},
      {"a slash", u"/", true, 1, kTokSlash, "/"},
      {"a stray character is not taken", u"#", true, 0, kTokName, ""},
      {"a blank only", u" ", false, 0, 0, ""},
  };
  // Each scanner's token as UTF-8, whatever it gives.
  using Scan = bool (*)(std::u16string_view, std::size_t&, int&, std::string&);
  // The rows come as a reference to the array, which keeps its length for the range loop although
  // the three tables differ in size. The lambdas passed as scan must capture nothing, or they
  // would not convert to the function pointer.
  const auto check = [](const char* scanner, const auto& rows, Scan scan) {
    for (const Row& r : rows) {
      // Start values that no row expects. "old" matters most for the rows with an empty token: the
      // scanner has to clear the string, not just leave it alone.
      std::size_t consumed = 99;
      int kind = -1;
      std::string token = "old";
      EXPECT_EQ(scan(r.text, consumed, kind, token), r.ok) << scanner << ": " << r.why;
      if (!r.ok) continue;
      EXPECT_EQ(consumed, r.consumed) << scanner << ": " << r.why;
      EXPECT_EQ(kind, r.kind) << scanner << ": " << r.why;
      EXPECT_EQ(token, r.token) << scanner << ": " << r.why;
    }
  };
  check("tag", tagRows, [](std::u16string_view text, std::size_t& consumed, int& kind, std::string& token) {
    return NextTagTokenW(text, consumed, kind, token);
  });
  check("value", valueRows, [](std::u16string_view text, std::size_t& consumed, int& kind, std::string& token) {
    // Seeded again because this scanner writes a UTF-16 string. If it started empty, a scanner
    // that never touched it would pass the rows that expect an empty token.
    std::u16string wide = u"old";
    const bool ok = NextValueTokenW(text, consumed, kind, wide);
    token = U8(wide);
    return ok;
  });
  // The text is converted first, so consumed counts bytes here. The rows are plain ASCII, where
  // bytes and 16-bit units give the same numbers.
  check("8-bit", narrowRows, [](std::u16string_view text, std::size_t& consumed, int& kind, std::string& token) {
    return NextTagTokenA(U8(text), consumed, kind, token);
  });
}

// The extra entries go after the four standard ones. The order matters, since DecodeEntity
// searches from the last entry and an extra name therefore wins over a standard one.
std::vector<shell::chardesc> Entities(std::initializer_list<std::pair<const char*, int>> extra) {
  std::vector<shell::chardesc> list = {{"amp", 0x26}, {"lt", 0x3C}, {"gt", 0x3E}, {"quot", 0x22}};
  for (const auto& [n, c] : extra) list.push_back({n, c});
  return list;
}

TEST(TagScanTest, DecodeEntity) {
  // The code -1 stands for a name that is declared without a character. Such a reference is
  // consumed whole and gives U+FFFD, whereas an undeclared name gives length 0 and stays text.
  const auto standard = Entities({{"eacute", 0xE9}, {"none", -1}});
  // Here "a" comes after "amp" in the list. A name needs to match only the start of what follows
  // the &, so "&amp;" is read as "&a" with length 2, and "mp;" is left over.
  const auto aFirst = Entities({{"a", 0x61}});
  struct Row {
    const char* why;
    std::u16string text;
    const std::vector<shell::chardesc>* list;
    bool xa;
    // Units used up from the & onwards, with 0 for no reference. "&#6a;" gives 3: the digits end
    // at the a, the value is 6, and "a;" remains in the text.
    std::size_t length;
    char32_t c;
  } rows[] = {
      {"decimal with ;", u"&#233;x", &standard, false, 6, 0xE9},
      {"lower-case x is hex", u"&#xE9;", &standard, false, 6, 0xE9},
      {"capital X is not hex: no digits", u"&#XE9;", &standard, false, 2, 0},
      {"a missing ; ends at the digits", u"&#65 b", &standard, false, 4, 'A'},
      {"decimal stops at a letter", u"&#6a;", &standard, false, 3, 6},
      {"a supplementary reference decodes whole", u"&#x1F600;", &standard, false, 9, 0x1F600},
      {"above U+10FFFF", u"&#x110000;", &standard, false, 10, 0xFFFD},
      {"a surrogate", u"&#xD800;", &standard, false, 8, 0xFFFD},
      {"a huge number does not wrap", u"&#99999999999999999999;", &standard, false, 23, 0xFFFD},
      {"named, from the list", u"&eacute;", &standard, false, 8, 0xE9},
      {"named without ;", u"&eacute b", &standard, false, 7, 0xE9},
      {"a name without a code", u"&none;", &standard, false, 6, 0xFFFD},
      {"unknown name", u"&zzz;", &standard, false, 0, 0},
      {"the XA set skips amp", u"&amp;", &standard, true, 0, 0},
      {"a declared after amp: a wins (searched from the last), the rest stays text", u"&amp;", &aFirst, false, 2,
       0x61},
      {"no &", u"x", &standard, false, 0, 0},
  };
  for (const Row& r : rows) {
    char32_t c = 0;
    EXPECT_EQ(DecodeEntity(r.text, 0, *r.list, r.xa, c), r.length) << r.why;
    // With length 0 nothing was decoded, so c is not compared.
    if (r.length > 0) EXPECT_EQ(c, r.c) << r.why;
  }
  // With "amp" declared after "a", amp wins.
  auto ampLast = std::vector<shell::chardesc>{{"a", 0x61}, {"amp", 0x26}};
  char32_t c = 0;
  // The search meets "amp" before "a" and takes all five units, against two for the opposite order
  // in the table.
  EXPECT_EQ(DecodeEntity(u"&amp;", 0, ampLast, false, c), 5u);
  EXPECT_EQ(c, U'&');
}

TEST(TagScanTest, EntityCharacterAndDigits) {
  const auto list = Entities({{"eacute", 0xE9}});
  // EntityCharacter takes the inside of a reference, without & and ;, and always has a character
  // to give: an unknown name becomes '?', where DecodeEntity reports length 0.
  EXPECT_EQ(EntityCharacter(u"#65", list), U'A');
  EXPECT_EQ(EntityCharacter(u"#x41", list), U'A');
  // DecodeEntity differs here: it stops at the letter in "&#6a;", while this reading goes on and
  // gives 20.
  EXPECT_EQ(EntityCharacter(u"#1a", list), static_cast<char32_t>(1 * 10 + 10)) << "letters count 10-15 in radix 10";
  EXPECT_EQ(EntityCharacter(u"#x1F600", list), U'\U0001F600');
  EXPECT_EQ(EntityCharacter(u"#x110000", list), U'\uFFFD');
  // The list has no "apos", so this name is known without being declared.
  EXPECT_EQ(EntityCharacter(u"apos", list), U'\'');
  EXPECT_EQ(EntityCharacter(u"AMP", list), U'?') << "case-sensitive";
  EXPECT_EQ(EntityCharacter(u"eacute", list), U'\u00E9');
  EXPECT_EQ(EntityCharacter(u"nothing", list), U'?');
  EXPECT_EQ(ParseEntityDigits(u"zz", 10), U'\0');
}

TEST(TagScanTest, TranslateEntities) {
  const auto list = Entities({});
  struct Row {
    const char* why;
    std::u16string text;
    // Positions in the text before translation. They are passed by reference and come back as
    // positions in the result: "&lt;" shrinks from 4 units to 1, so 5 becomes 2 and 6 becomes 3.
    int start, end;
    // Each row sets exactly one of the two. Escaping makes the text longer, so the end moves
    // forward: 6 units become 1 + 5 + 1 + 4 + 6 + 1 = 18.
    bool decode, escape;
    std::u16string out;
    int newStart, newEnd;
  } rows[] = {
      {"decoded, positions after the reference move back", u"a&lt;b", 5, 6, true, false, u"a<b", 2, 3},
      {"a position inside a reference moves past it", u"a&lt;b", 2, 6, true, false, u"a<b", 2, 3},
      {"escaped", u"a&b<\"c", 0, 6, false, true, u"a&amp;b&lt;&dquo;c", 0, 18},
      {"a position beyond the text stays", u"ab", 1, 9, true, false, u"ab", 1, 9},
      {"a far ; swallows all before it", u"a & b c; d", 0, 10, true, false, u"a ? d", 0, 5},
      {"without ; the & is a character", u"a & b", 0, 5, true, false, u"a & b", 0, 5},
      {"a supplementary reference is a pair", u"&#x1F600;x", 9, 10, true, false, u"\U0001F600x", 2, 3},
      {"negative positions become 0", u"ab", -4, -1, true, false, u"ab", 0, 0},
  };
  for (const Row& r : rows) {
    // Copies, because the call rewrites both positions and the row is const.
    int s = r.start, e = r.end;
    EXPECT_EQ(TranslateEntities(r.text, s, e, r.decode, r.escape, list), r.out) << r.why;
    EXPECT_EQ(s, r.newStart) << r.why;
    EXPECT_EQ(e, r.newEnd) << r.why;
  }
}

}  // namespace
}  // namespace display
