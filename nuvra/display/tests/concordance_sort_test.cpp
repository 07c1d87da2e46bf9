// The concordance sort's keys from word marks (left words backwards, the
// hit, the right, zigzag, classification values, the XML display's whole
// sides) and the order: collation strength, descending levels, equal keys
// later hit first, stopping, and the current hit's line after unsorting.
#include "nuvra/display/concordance_sort.h"

#include <gtest/gtest.h>

namespace display {
namespace {

// A mark and its word; extra: further attributes of the mark.
std::u16string W(const std::u16string& word, const std::u16string& extra = u"") {
  // The word stands twice, as the mark's key value and as the text after it, so a one-letter word
  // takes 15 units. extra is pasted straight after the closing quote and must bring its own
  // leading blank.
  return u"<wb key=\"" + word + u"\"" + extra + u"/>" + word + u" ";
}

// A formatted line with the hit between left and right.
std::u16string Line(const std::u16string& left, const std::u16string& hit, const std::u16string& right, int text = 0) {
  // The header's third and fourth numbers are the lengths of left and hit in UTF-16 units, marks
  // included. For abcde below, left is two marks of 15 units and the hit one, so the line begins
  // "0 1 30 15 HDR ".
  std::u16string line;
  // Widening char by char is enough because the header holds only ASCII.
  for (char c : std::to_string(text) + " 1 " + std::to_string(left.size()) + " " + std::to_string(hit.size()) + " HDR ")
    line += static_cast<char16_t>(c);
  return line + left + hit + right;
}

TEST(SortKeyTest, KeysOfEachKind) {
  const std::u16string abcde = Line(W(u"a") + W(u"b"), W(u"c"), W(u"d") + W(u"e"));
  // Only x and z carry key1, and only z carries key12. With key number 12 and range 3, x and y
  // both borrow z's value and z gives its own, hence Q three times: borrowing does not use up the
  // later mark.
  const std::u16string classes =
      Line(u"", W(u"h"), W(u"x", u" key1=\"N\"") + W(u"y") + W(u"z", u" key1=\"V\" key12=\"Q\""));
  struct Case {
    const char* why;
    std::u16string line;
    int kind, range, keyNumber;
    bool xml;
    std::u16string key;
  };
  // A tab ends each word in keys built from marks; the XML display's keys have none. Zigzag's
  // range counts turns, not words: with range 4 and one word on the left, the turns give a, d,
  // nothing, e.
  const Case cases[] = {
      {"left words are read backwards", abcde, kSortLeft, 2, -1, false, u"b\ta\t"},
      {"the hit's words forwards", abcde, kSortHit, 1, -1, false, u"c\t"},
      {"a range beyond the words takes what there is", abcde, kSortRight, 3, -1, false, u"d\te\t"},
      {"zigzag with range 3: left, right, left", abcde, kSortZigzag, 3, -1, false, u"b\td\ta\t"},
      {"zigzag: a side that ran out gives nothing for its turn",
       Line(W(u"a"), W(u"c"), W(u"d") + W(u"e")), kSortZigzag, 4, -1, false, u"a\td\te\t"},
      {"a classification value", classes, kSortRight, 1, 1, false, u"N\t"},
      {"a mark without the value takes the next mark's", Line(W(u"x", u" key1=\"N\""), W(u"h"), W(u"y") + W(u"z", u" key1=\"V\"")),
       kSortRight, 1, 1, false, u"V\t"},
      {"key12 is not key1 nor key1 key12", classes, kSortRight, 3, 12, false, u"Q\tQ\tQ\t"},
      {"an empty value counts as missing", Line(u"", W(u"h"), u"<wb key=\"\" key1=\"\"/>q " + W(u"r", u" key1=\"R\"")),
       kSortRight, 1, 1, false, u"R\t"},
      {"a value of blanks is no word but reading goes on", Line(u"", W(u"h"), u"<wb key=\"  \"/>  " + W(u" s ")),
       kSortRight, 1, -1, false, u"s\t"},
      {"no marks: an empty key", Line(u"plain ", u"text", u" here"), kSortHit, 1, -1, false, u""},
      {"the XML display's left context is reversed whole", Line(u"<w>ab</w>", u"<w>c</w>", u"<w>d</w>"), kSortLeft, 2,
       -1, true, u">w/<ba>w<"},
      {"the XML display's right context is taken whole", Line(u"<w>ab</w>", u"<w>c</w>", u"<w>d</w>"), kSortRight, 1,
       -1, true, u"<w>d</w>"},
      {"the XML display's zigzag: the two sides", Line(u"ab", u"c", u"de"), kSortZigzag, 3, -1, true, u"bade"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SortKey(c.line, c.kind, c.range, c.keyNumber, c.xml), c.key) << c.why;
}

// Strength 0, 1 and 2 stand for primary, secondary and tertiary collation. Only the first level is
// set here; the others keep the defaults of SortSettings.
SortSettings OnHit(int strength) {
  SortSettings s;
  s.strength = strength;
  s.levels[0].kind = kSortHit;
  return s;
}

TEST(HitSorterTest, Orders) {
  struct Case {
    const char* why;
    std::vector<std::u16string> lines;
    SortSettings settings;
    // Element i is the hit shown on line i, so {2, 0, 1} puts hit 2 at the top.
    std::vector<int> order;
  };
  // Only the hit level descends. Both b lines come before a, and between them the right side still
  // ascends: w (hit 2) before x (hit 0), giving {2, 0, 1}. Were both levels reversed, the order
  // would be {0, 2, 1}.
  SortSettings descending = OnHit(0);
  descending.levels[0].direction = 1;
  descending.levels[1].kind = kSortRight;
  const std::u16string same = Line(W(u"x"), W(u"same"), W(u"y"));
  const Case cases[] = {
      {"equal keys come in reverse solution order", {same, same, same}, OnHit(0), {2, 1, 0}},
      {"primary strength merges case (then the later hit first)",
       {Line(u"", W(u"apple"), u""), Line(u"", W(u"banana"), u""), Line(u"", W(u"Apple"), u"")}, OnHit(0), {2, 0, 1}},
      {"tertiary strength tells case apart",
       {Line(u"", W(u"apple"), u""), Line(u"", W(u"banana"), u""), Line(u"", W(u"Apple"), u"")}, OnHit(2), {0, 2, 1}},
      {"primary strength merges accents", {Line(u"", W(u"et"), u""), Line(u"", W(u"\u00e9t"), u"")}, OnHit(0), {1, 0}},
      {"secondary strength tells accents apart, not case",
       {Line(u"", W(u"\u00e9t"), u""), Line(u"", W(u"et"), u""), Line(u"", W(u"Et"), u"")}, OnHit(1), {2, 1, 0}},
      {"secondary strength: the accent after the plain letter",
       {Line(u"", W(u"et"), u""), Line(u"", W(u"\u00e9t"), u"")}, OnHit(1), {0, 1}},
      {"a descending level reverses only itself",
       {Line(u"", W(u"b"), W(u"x")), Line(u"", W(u"a"), W(u"y")), Line(u"", W(u"b"), W(u"w"))}, descending, {2, 0, 1}},
  };
  // One sorter serves all the cases, so a strength or key kept from an earlier sort would show up
  // as a wrong order in a later one.
  HitSorter sorter;
  for (const Case& c : cases) {
    const auto order = sorter.Sort(static_cast<int>(c.lines.size()), [&](int i) { return c.lines[i]; }, c.settings, false);
    EXPECT_EQ(order, c.order) << c.why;
  }
}

TEST(HitSorterTest, StopsWhenAsked) {
  const std::u16string line = Line(u"", W(u"a"), u"");
  HitSorter sorter;
  int asked = 0;
  // The last argument is asked with the number done so far, and false stops the sort. A stopped
  // sort returns an empty order, not a partly sorted one.
  const auto order = sorter.Sort(5, [&](int) { return line; }, OnHit(0), false, [&](int done) {
    asked = done;
    return done < 2;
  });
  EXPECT_TRUE(order.empty());
  // The refusal comes at 2 of 5 lines; a further call with a higher count would have overwritten
  // this value.
  EXPECT_EQ(asked, 2);
}

TEST(HitSorterTest, UnsortingKeepsTheCurrentHit) {
  const std::vector<int> order = {2, 0, 1};
  const int currentLine = 0;
  const int hit = order[currentLine];
  // An empty order means solution order, where line and hit number are equal. Otherwise the hit is
  // searched for in the order: hit 1 stands at index 2, and a hit that is not in it gives -1.
  EXPECT_EQ(DisplayLineOf({}, hit), 2) << "in solution order the hit is its own line";
  EXPECT_EQ(DisplayLineOf(order, 1), 2);
  EXPECT_EQ(DisplayLineOf(order, 7), -1);
}

}  // namespace
}  // namespace display
