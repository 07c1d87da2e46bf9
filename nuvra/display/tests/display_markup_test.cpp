// The display markup interpreter: runs and paragraphs of markup in line and
// page mode, white space, entities, what splits runs for each purpose, the
// XML display, unbalanced markup, colours by name, number and colour book,
// the hit wrapped for layout, and script runs (Common and Inherited
// characters joining a neighbour, brackets taking their opening's script).
#include "nuvra/display/display_markup.h"

#include <gtest/gtest.h>
#include <unicode/uscript.h>

#include "nuvra/display/style_sheet.h"
#include "platform/utf_convert.h"

namespace display {
namespace {

// The interpreter works on UTF-16, while the expected values are written as UTF-8; these two
// helpers convert between them.
std::string U8(std::u16string_view s) { return platform::utf16ToUtf8(s); }
std::u16string U16(std::string_view s) { return platform::utf8ToUtf16(s); }

// One run as "text" plus what differs from a plain run.
std::string Describe(const DisplayParagraph& p, const DisplayRun& r) {
  // start and length count UTF-16 units of the paragraph's text, so the piece is cut out before it
  // is converted. Fields at their plain value are left out of the description, so an expected
  // string also states that whatever it does not name is unset. The script is not described and
  // has to be compared separately.
  std::string s = "'" + U8(std::u16string_view(p.text).substr(r.start, r.length)) + "'";
  if (r.colour != 0) s += " col=" + std::to_string(r.colour);
  if (r.flags != 0) s += " flags=" + std::to_string(r.flags);
  if (!r.face.empty()) s += " face=" + r.face;
  if (!r.popup.empty()) s += " popup=" + U8(r.popup);
  if (!r.key.empty()) s += " key=" + U8(r.key);
  if (!r.target.empty()) s += " target=" + r.target;
  if (r.suppress != 0) s += " suppress";
  if (r.hit != 0) s += " hit";
  return s;
}

std::vector<std::string> Runs(const DisplayParagraph& p) {
  std::vector<std::string> out;
  for (const DisplayRun& r : p.runs) out.push_back(Describe(p, r));
  return out;
}

std::vector<std::string> Texts(const std::vector<DisplayParagraph>& ps) {
  std::vector<std::string> out;
  for (const DisplayParagraph& p : ps) out.push_back(U8(p.text));
  return out;
}

// A corpus that knows a single colour: element w, attribute pos, value NN gives 4242, and any
// other combination gives 0. The markup names the same triple as scheme "w/@pos" with key "NN", so
// the case passes only if the scheme is split at "/@".
class ColourBook : public StyleCorpus {
 public:
  bool IsWordTag(const std::string&) const override { return false; }
  int CattNumber(const std::string&) const override { return -1; }
  int AttValueColour(const std::string& e, const std::string& a, const std::string& v) const override {
    return e == "w" && a == "pos" && v == "NN" ? 4242 : 0;
  }
  // Returned by reference, so the empty list has to be a member that lives as long as the book.
  const std::vector<shell::chardesc>& CharEntities() const override { return none_; }

 private:
  std::vector<shell::chardesc> none_;
};

TEST(DisplayMarkupTest, OneLineOfMarkupGivesItsTextAndRuns) {
  struct Case {
    const char* why;
    const char* markup;
    std::string text;
    std::vector<std::string> runs;
  };
  // Colours hold red in the lowest byte: red is 255 and 16711680 is 0xFF0000, blue. Among the
  // flags italic counts 1 and bold 2, so both together give 3. Neighbouring text of equal style
  // becomes one run even across tags, as with 'ab' around the end of zz. In the white space case
  // the blank belongs to the uncoloured x before it, and the one inside col is swallowed, so no
  // red run appears.
  const Case cases[] = {
      {"a colour in the middle: three runs", "a<col name=\"red\">b</col>c", "abc",
       {"'a'", "'b' col=255", "'c'"}},
      {"white space collapses to one blank, across tokens and tags", "x  \t <col name=\"red\"> </col>\n y", "x y",
       {"'x '", "'y'"}},
      {"preserved white space stays as written", "<ws mode=\"pre\">x  \t y</ws>", "x  \t y", {"'x  \t y'"}},
      {"no-wrap white space stays as written", "<ws mode=\"nowrap\">x  y</ws>", "x  y", {"'x  y'"}},
      {"lt and amp decode, gt gives nothing", "&lt;b&gt;", "<b", {"'<b'"}},
      {"an ampersand without a semicolon stays", "a & b", "a & b", {"'a & b'"}},
      {"a double quote entity", "&dquo;q&dquo;", "\"q\"", {"'\"q\"'"}},
      {"the hit flag, nothing pushed", "a<hit>b</hit>c", "abc", {"'a'", "'b' hit", "'c'"}},
      {"font flags and face, reset by the end tag", "<font italic=\"on\" bold=\"on\" face=\"Odd\">a</font>b", "ab",
       {"'a' flags=3 face=Odd", "'b'"}},
      {"off clears a flag inside", "<font bold=\"on\">a<font bold=\"off\">b</font>c</font>", "abc",
       {"'a' flags=2", "'b'", "'c' flags=2"}},
      {"a colour by number", "<col rgb=\"16711680\">a</col>", "a", {"'a' col=16711680"}},
      {"an unknown colour name keeps the colour", "<col name=\"red\"><col name=\"Red\">a</col></col>", "a",
       {"'a' col=255"}},
      {"a col without attributes is black", "<col name=\"red\">a<col>b</col></col>", "ab", {"'a' col=255", "'b'"}},
      {"a colour book", "<col scheme=\"w/@pos\" key=\"NN\">a</col>", "a", {"'a' col=4242"}},
      {"link target and suppression", "<hot target=\"t.xml\">a</hot><suppress>b</suppress>", "ab",
       {"'a' target=t.xml", "'b' suppress"}},
      {"an end tag with nothing open changes nothing", "</col>a<col name=\"red\">b", "ab", {"'a'", "'b' col=255"}},
      {"an unknown element only saves and restores", "<col name=\"red\"><zz>a</zz>b</col>c", "abc",
       {"'ab' col=255", "'c'"}},
      {"a paragraph tag is ignored in line mode", "<p>one</p><p>two</p>", "onetwo", {"'onetwo'"}},
  };
  ColourBook book;
  for (const Case& c : cases) {
    // The two flags select interpreted markup (false would be the XML display) and line mode (true
    // would be page mode).
    const auto ps = InterpretDisplayText(U16(c.markup), kPurposeDraw, true, false, &book);
    // Line mode yields exactly one paragraph. This has to be an ASSERT because ps[0] is read next;
    // a failure ends the test without running the remaining cases.
    ASSERT_EQ(ps.size(), 1u) << c.why;
    EXPECT_EQ(U8(ps[0].text), c.text) << c.why;
    EXPECT_EQ(Runs(ps[0]), c.runs) << c.why;
  }
}

TEST(DisplayMarkupTest, PageModeEndsParagraphsAtParagraphTags) {
  // The second end tag closes "two" and leaves an empty paragraph at the end of the text, which is
  // kept although empty paragraphs earlier on are dropped.
  const auto page = InterpretDisplayText(u"<p>one</p><p>two</p>", kPurposeDraw, true, true);
  EXPECT_EQ(Texts(page), (std::vector<std::string>{"one", "two", ""})) << "the empty last paragraph is kept";
  EXPECT_EQ(Runs(page[1]), std::vector<std::string>{"'two'"}) << "runs count from the paragraph's start";
  EXPECT_TRUE(page[2].runs.empty());

  const auto empty = InterpretDisplayText(u"<p></p>a", kPurposeDraw, true, true);
  EXPECT_EQ(Texts(empty), std::vector<std::string>{"a"}) << "an empty paragraph before the end is dropped";
  // Empty input still gives one empty paragraph, so the result has a last paragraph even then.
  EXPECT_EQ(Texts(InterpretDisplayText(u"", kPurposeDraw, true, true)), std::vector<std::string>{""});
}

TEST(DisplayMarkupTest, ThePurposeDecidesWhatSplitsRuns) {
  const std::u16string popups = u"<popup text=\"A\">x</popup><popup text=\"B\">y</popup>";
  const std::u16string keys = u"<wb key=\"k1\"/>x<wb key=\"k2\"/>y";
  struct Case {
    const char* why;
    // A reference to one of the two strings above, which must outlive the table.
    const std::u16string& markup;
    int purpose;
    std::vector<std::string> runs;
  };
  // Where a difference does not split, the merged run keeps the value of its first piece: 'xy'
  // carries popup A and B is lost. Code that needs the pop-up or key at a given place must
  // therefore ask with the purpose that splits on it.
  const Case cases[] = {
      {"pop-ups do not split drawn runs", popups, kPurposeDraw, {"'xy' popup=A"}},
      {"pop-ups split runs under the pointer", popups, kPurposePointer, {"'x' popup=A", "'y' popup=B"}},
      {"pop-ups do not split key runs", popups, kPurposeKeys, {"'xy' popup=A"}},
      {"keys split key runs", keys, kPurposeKeys, {"'x' key=k1", "'y' key=k2"}},
      {"keys do not split drawn runs", keys, kPurposeDraw, {"'xy' key=k1"}},
  };
  for (const Case& c : cases) {
    const auto ps = InterpretDisplayText(c.markup, c.purpose, true, false);
    EXPECT_EQ(Runs(ps.at(0)), c.runs) << c.why;
  }
  // A plain quote would end the attribute, so the markup writes it as &dquo;. The value is decoded
  // only after the tag has been taken apart.
  const auto quoted = InterpretDisplayText(u"<popup text=\"say &dquo;hi&dquo;\">x</popup>", kPurposePointer, true, false);
  EXPECT_EQ(U8(quoted.at(0).runs.at(0).popup), "say \"hi\"") << "the bubble shows the quote, not its escape";
}

TEST(DisplayMarkupTest, TheXmlDisplayShowsTheXmlInTwoFonts) {
  struct Case {
    const char* why;
    const char* text;
    std::string shown;
    std::vector<std::string> runs;
  };
  // Only the hit mark is interpreted here; other tags and references are shown as written. A
  // newline is added after the text and never belongs to the hit, so a hit at the end is followed
  // by a run holding just '\n'. A hit at the start has no empty run before it.
  const Case cases[] = {
      {"a hit at the start: the hit's run first", "<hit>w</hit> <b>x</b>", "w <b>x</b>\n", {"'w' hit", "' <b>x</b>\n'"}},
      {"a hit inside", "a &lt; <hit>b</hit>c", "a &lt; bc\n", {"'a &lt; '", "'b' hit", "'c\n'"}},
      {"a hit at the end", "a<hit>b</hit>", "ab\n", {"'a'", "'b' hit", "'\n'"}},
      {"no hit mark", "plain", "plain\n", {"'plain\n'"}},
      {"an unclosed hit runs to the end", "a<hit>bc", "abc\n", {"'a'", "'bc' hit", "'\n'"}},
  };
  for (const Case& c : cases) {
    const auto ps = InterpretDisplayText(U16(c.text), kPurposeDraw, false, true);
    ASSERT_EQ(ps.size(), 1u) << c.why;
    EXPECT_EQ(U8(ps[0].text), c.shown) << c.why;
    EXPECT_EQ(Runs(ps[0]), c.runs) << c.why;
  }
}

TEST(DisplayMarkupTest, RunsWithoutAFaceSplitWhereTheScriptChanges) {
  // Greek, then Common punctuation coloured apart, then Latin.
  const auto ps = InterpretDisplayText(U16("αβ<col name=\"red\">, </col>abc<font face=\"F\">γd</font>"),
                                       kPurposeDraw, true, false);
  ASSERT_EQ(ps.size(), 1u);
  struct Want {
    std::string run;
    int script;
  };
  // The comma and blank form a run of their own because of the colour, yet they get Greek from the
  // text before them: scripts are settled across run borders. 'γd' mixes Greek and Latin but stays
  // whole, with script -1, because it names a face.
  const Want want[] = {{"'αβ'", USCRIPT_GREEK},
                       {"', ' col=255", USCRIPT_GREEK},  // Common joins the run before it
                       {"'abc'", USCRIPT_LATIN},
                       {"'γd' face=F", -1}};  // a face of its own is never split
  // The loop below indexes both lists by i, so unequal lengths must stop the test here.
  ASSERT_EQ(ps[0].runs.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(Describe(ps[0], ps[0].runs[i]), want[i].run);
    EXPECT_EQ(ps[0].runs[i].script, want[i].script) << want[i].run;
  }
}

TEST(DisplayMarkupTest, ScriptRunsFollowIcu) {
  struct Case {
    const char* why;
    const char* text;
    std::vector<std::pair<std::string, int>> runs;
  };
  // In "abc (αβ) d" the opening bracket joins the Latin before it, and the closing one returns to
  // Latin with it; by the neighbour rule alone it would have joined the Greek. Positions count
  // UTF-16 units, so the Gothic letter, a surrogate pair, covers units 1 to 3 of its text and must
  // not be cut in the middle.
  const Case cases[] = {
      {"leading Common takes the first script after it", "12 abc", {{"12 abc", USCRIPT_LATIN}}},
      {"Common between two scripts joins the one before", "αβ, abc", {{"αβ, ", USCRIPT_GREEK}, {"abc", USCRIPT_LATIN}}},
      {"an Inherited mark stays with its base", "\u00e9\u0301ab", {{"\u00e9\u0301ab", USCRIPT_LATIN}}},
      {"a closing bracket takes its opening's script",
       "abc (αβ) d",
       {{"abc (", USCRIPT_LATIN}, {"αβ", USCRIPT_GREEK}, {") d", USCRIPT_LATIN}}},
      {"Devanagari and Greek", "नमस्ते κόσμε", {{"नमस्ते ", USCRIPT_DEVANAGARI}, {"κόσμε", USCRIPT_GREEK}}},
      {"only Common", "12, 3", {{"12, 3", USCRIPT_COMMON}}},
      {"a letter above U+FFFF is one character", "a\U00010330b",
       {{"a", USCRIPT_LATIN}, {"\U00010330", USCRIPT_GOTHIC}, {"b", USCRIPT_LATIN}}},
  };
  for (const Case& c : cases) {
    const std::u16string text = U16(c.text);
    std::vector<std::pair<std::string, int>> got;
    int expectStart = 0;
    for (const ScriptRun& r : ScriptRuns(text)) {
      // Runs must follow one another without gap or overlap, since each limit is the next start.
      EXPECT_EQ(r.start, expectStart) << c.why;
      expectStart = r.limit;
      got.emplace_back(U8(std::u16string_view(text).substr(r.start, r.limit - r.start)), r.script);
    }
    EXPECT_EQ(got, c.runs) << c.why;
  }
  // Unlike the paragraphs, empty text gives no run at all.
  EXPECT_TRUE(ScriptRuns(u"").empty());
}

TEST(DisplayMarkupTest, TheHitIsMarkedInsideTheText) {
  struct Case {
    const char* why;
    int start, length;
    std::u16string marked;
  };
  // Start is clamped first, then the length to what is left: start 4, length 10 in six characters
  // becomes length 2, and start 10 becomes 6 with length 0. A negative start moves to 0 without
  // shortening the length, so -3 with 2 marks "ab". A length that ends up 0 inserts a '|', which
  // makes the text one character longer than the input.
  const Case cases[] = {
      {"a hit inside", 2, 2, u"ab<hit>cd</hit>ef"},
      {"a hit of length 0 shows as a bar", 3, 0, u"abc<hit>|</hit>def"},
      {"a hit past the end is clamped", 4, 10, u"abcd<hit>ef</hit>"},
      {"a start past the end is clamped", 10, 2, u"abcdef<hit>|</hit>"},
      {"a negative start is clamped", -3, 2, u"<hit>ab</hit>cdef"},
      {"a negative length is 0", 1, -5, u"a<hit>|</hit>bcdef"},
  };
  for (const Case& c : cases) EXPECT_EQ(MarkHit(u"abcdef", c.start, c.length), c.marked) << c.why;
}

TEST(DisplayMarkupTest, EntitiesAndColourNames) {
  // An unknown reference vanishes together with its name, whereas an ampersand with no semicolon
  // after it is ordinary text and stays.
  EXPECT_EQ(DecodeDisplayEntities(u"&amp;&dquo;&zz;x&"), u"&\"x&");
  EXPECT_EQ(DecodeDisplayEntities(u"a&b;c&lt;"), u"ac<");
  // A start value that is none of the expected colours, so a call that returned true without
  // storing would be noticed.
  std::uint32_t c = 7;
  EXPECT_TRUE(ColourByName("cyan", c));
  EXPECT_EQ(c, 0xFFFF00u);
  EXPECT_TRUE(ColourByName("blue", c));
  EXPECT_EQ(c, 0xFF0000u);
  EXPECT_FALSE(ColourByName("Blue", c)) << "case matters";
  // A failed lookup leaves the colour untouched, here still blue from the call before. This
  // matches the markup rule that an unknown colour name keeps the current colour.
  EXPECT_EQ(c, 0xFF0000u);
}

TEST(DisplayMarkupTest, TokensReadOneTagAndTheTextAfterIt) {
  // The view is moved past whatever a call takes, and style carries over from call to call, so the
  // calls below depend on their order.
  std::u16string_view text = u"a<col name=\"red\">b<p>c</p>";
  std::u16string token;
  CSS style;
  EXPECT_EQ(NextDisplayToken(text, token, style, true), kTokenText);
  EXPECT_EQ(token, u"a");
  // One call took the col tag and the text behind it: the tag changed style before "b" was
  // returned.
  EXPECT_EQ(NextDisplayToken(text, token, style, true), kTokenText);
  EXPECT_EQ(token, u"b");
  EXPECT_EQ(style.colour, 0x0000FFu);
  // An opening p stops the call at once with "\r" and takes none of the text after it, unlike col.
  EXPECT_EQ(NextDisplayToken(text, token, style, true), kTokenNone);
  EXPECT_EQ(token, u"\r");
  EXPECT_EQ(text, u"c</p>");
  EXPECT_EQ(NextDisplayToken(text, token, style, true), kTokenText);
  EXPECT_EQ(NextDisplayToken(text, token, style, true), kTokenParagraphEnd);
  EXPECT_EQ(token, u"\n");
  EXPECT_TRUE(text.empty());
  // The col element was never closed, so red is still in force at the end of the text.
  EXPECT_EQ(style.colour, 0x0000FFu) << "the paragraph tags push and pop nothing";
}

}  // namespace
}  // namespace display
