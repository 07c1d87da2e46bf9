// The solution filters one by one on a table of texts and hits, the chains
// a view builds per style kind and mode, and whole hit lines formatted.
#include "nuvra/display/solution_filter.h"

#include <gtest/gtest.h>

#include "nuvra/display/hit_line.h"
#include "nuvra/shell/tests/support/shell_fixture.h"
#include "platform/utf_convert.h"

namespace display {
namespace {

// The tables hold UTF-8 text while the filters work on UTF-16, so hit positions count UTF-16
// units, not bytes. In "café bar" the word "bar" starts at 5, though the é takes two bytes in the
// source.
std::string U8(std::u16string_view s) { return platform::utf16ToUtf8(s); }
std::u16string U16(std::string_view s) { return platform::utf8ToUtf16(s); }

// Corpora of three kinds: lines joined (no "crisspace"), line breaks as
// blanks, and one without a part-of-speech index; the first declares the
// entities "eacute" (233), "nocode" (no value) and "nul" (0).
class Corpora {
  // Before the descriptions: they refer to it.
  shell::testing::DescFixture joined_, spaced_, noPos_;

 public:
  // The fixtures are built in the initialiser list and the descriptions in the body, so a
  // description finds its fixture ready. Destruction runs the other way round: the descriptions,
  // declared last, go first.
  Corpora()
      : joined_({"CHAR eacute 233", "CHAR nocode", "CHAR nul 0"}),
        spaced_({"OPTION crisspace"}),
        noPos_({"OPTION noposindex"}) {
    joinedDesc = joined_.Make();
    // Set by hand after Make, so the joining cases do not rest on the value the flag was left
    // with.
    joinedDesc->m_bCrisSpace = false;
    spacedDesc = spaced_.Make();
    noPosDesc = noPos_.Make();
  }
  // The tests take plain pointers out of these, so the Corpora object has to outlive the filters
  // made from them.
  std::unique_ptr<shell::CCorpusDesc> joinedDesc, spacedDesc, noPosDesc;
};

TEST(SolutionFilterTest, EachFilterMovesTheHitWithTheText) {
  Corpora corpora;
  const shell::CCorpusDesc* joined = corpora.joinedDesc.get();
  const shell::CCorpusDesc* spaced = corpora.spacedDesc.get();
  struct Case {
    const char* why;
    int code;
    const shell::CCorpusDesc* desc;
    std::string in;
    // Start and length refer to the text before the filter, outStart and outLength to the text
    // after it.
    int start, length;
    std::string out;
    int outStart, outLength;
  };
  // In the first row the hit starts at 8, behind "<s>", "a ", and "<w>"; the six tag characters go
  // and 8 becomes 2. In the row for "ab<i>cd</i>" the hit covers "i>c", of which only "c" is left,
  // so 3,3 becomes 2,1. In the escaping row '<' grows by three and '&' by four, which moves "d"
  // from 6 to 13. In the first word-to-code row the start stays 6 because "<w>" loses three
  // characters and "&0;" adds three; the code goes in before the blank.
  const Case cases[] = {
      {"tags go, the hit stays on its word", kFilterNoSgmlX, joined, "<s>a <w>big</w> cat</s>", 8, 3, "a big cat", 2,
       3},
      {"a hit starting inside a tag starts after it", kFilterNoSgmlX, joined, "ab<i>cd</i>", 3, 3, "abcd", 2, 1},
      {"a line of one empty element goes with its line break", kFilterNoSgmlX, joined, "one\n<pb/>\r\ntwo", 11, 3,
       "one\ntwo", 4, 3},
      {"a tag and a blank keep their line break", kFilterNoSgmlX, joined, "one\n<pb/> \ntwo", 11, 3, "one\n \ntwo", 6,
       3},
      {"a processing instruction and '<' with a blank are text", kFilterNoSgmlX, joined, "<?pi x?> 1 < 2", 0, 0,
       "<?pi x?> 1 < 2", 0, 0},
      {"a comment runs to its end", kFilterNoSgmlX, joined, "a<!-- <b> -->b", 13, 1, "ab", 1, 1},
      {"an unended comment runs to the end", kFilterNoSgmlX, joined, "a<!-- b", 0, 1, "a", 0, 1},
      {"an unended tag runs to the end", kFilterNoSgmlX, joined, "a<b c", 4, 1, "a", 1, 0},
      {"a start of 0 stays 0", kFilterNoSgmlX, joined, "<s>x</s>", 0, 8, "x", 0, 1},
      {"code 1 changes nothing", kFilterNoPosX, joined, "<s> x", 1, 2, "<s> x", 1, 2},

      {"a CR LF between letters goes: they join", kFilterNormSpace, joined, "ab\r\ncd", 4, 2, "abcd", 2, 2},
      {"blanks around a break are one blank", kFilterNormSpace, joined, "ab \n  cd", 6, 2, "ab cd", 3, 2},
      {"leading blanks go, one trailing stays", kFilterNormSpace, joined, "  \tab  ", 3, 2, "ab ", 0, 2},
      {"a lone CR is white space", kFilterNormSpace, joined, "a\rb", 2, 1, "a b", 2, 1},
      {"with crisspace a break is a blank", kFilterNormSpace, spaced, "ab\r\ncd", 4, 2, "ab cd", 3, 2},
      {"a hit on collapsed blanks", kFilterNormSpace, joined, "a   b", 2, 3, "a b", 2, 1},
      {"a hit beyond the text is clamped to its end", kFilterNormSpace, joined, "ab", 5, 4, "ab", 2, 0},
      {"pages drop carriage returns only", kFilterNormSpacePage, joined, "a\r\n  b\r", 5, 1, "a\n  b", 4, 1},

      {"decimal reference without ';'", kFilterCharMap, joined, "x&#65y", 1, 4, "xAy", 1, 1},
      {"lower-case hexadecimal reference", kFilterCharMap, joined, "&#x41;b", 6, 1, "Ab", 1, 1},
      {"capital X is no hexadecimal", kFilterCharMap, joined, "&#X41;", 0, 6, "X41;", 0, 4},
      {"corpus entity, then the hit after it", kFilterCharMap, joined, "caf&eacute; bar", 12, 3, "café bar", 5, 3},
      {"an entity declared without a code is removed", kFilterCharMap, joined, "a&nocode;b", 9, 1, "ab", 1, 1},
      {"an entity of code 0 is removed", kFilterCharMap, joined, "a&nul;b", 0, 7, "ab", 0, 2},
      {"unknown names stay", kFilterCharMap, joined, "&nbsp;", 0, 6, "&nbsp;", 0, 6},
      {"XA keeps &amp; and decodes &gt;", kFilterCharMapXa, joined, "&amp;&gt;&lt;", 5, 4, "&amp;>&lt;", 5, 1},

      {"one '<' and one '&' lengthen by seven", kFilterXmlEnt, joined, "a<b&c d", 6, 1, "a&lt;b&amp;c d", 13, 1},

      {"a hit before an entity takes it", kFilterAdjPos, joined, "word&NN; x", 0, 4, "word&NN; x", 0, 8},
      {"an entity without ';' runs to the end", kFilterAdjPos, joined, "ab&cd", 0, 2, "ab&cd", 0, 5},
      {"a hit before any other character is unchanged", kFilterAdjPos, joined, "ab cd", 0, 2, "ab cd", 0, 2},

      {"the initial code at the first tag", kFilterWtoPos, joined, "ab <w>cd</w>", 6, 2, "ab&0; cd", 6, 2},
      {"a context begun inside a tag drops that part", kFilterWtoPos, joined, "x\">ab", 3, 2, "ab&0;", 0, 2},
      {"an unreadable tag ends the text", kFilterWtoPos, joined, "ab < c", 0, 2, "ab&0; ", 0, 2},
  };
  for (const Case& c : cases) {
    // A new filter for each row keeps anything one row leaves behind out of the next.
    std::unique_ptr<CSolutionFilter> filter = CSolutionFilter::Create(c.code, c.desc);
    // ASSERT, not EXPECT: Create can return null, and the filter is dereferenced below.
    ASSERT_NE(filter, nullptr) << c.why;
    std::u16string text = U16(c.in);
    // Apply changes the text, the start and the length in place, so it gets copies and the row
    // keeps its values for the checks.
    int start = c.start, length = c.length;
    filter->Apply(text, start, length);
    EXPECT_EQ(U8(text), c.out) << c.why;
    EXPECT_EQ(start, c.outStart) << c.why;
    EXPECT_EQ(length, c.outLength) << c.why;
  }
}

TEST(SolutionFilterTest, TheWordToCodeFilterHasNoFixedBuffer) {
  // Regression: the output was written into 100,000 characters.
  std::u16string text;
  // Five characters 30,000 times make 150,000, and the last "word" starts at 149,995.
  for (int i = 0; i < 30000; ++i) text += u"word ";
  text += u"<w>x</w>";
  // The hit is the last but one "word", 29,998 times 5. It lies before the place where the code
  // goes in, so it must not move.
  int start = 149990, length = 4;
  CWtoPOSFilter().Apply(text, start, length);
  // The tags take seven characters away and "&0;" adds three, which leaves the run of words plus
  // "&0;" and "x", four more.
  ASSERT_EQ(text.size(), 150000u + 4u);
  EXPECT_EQ(text.substr(149995), u"word&0; x");
  EXPECT_EQ(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length)), u"word");
}

TEST(SolutionFilterTest, TheCustomFilterRendersThroughTheOwnersSheet) {
  // A stub owner without a corpus. The sheet is a borrowed pointer that the loop below switches,
  // so the sheet must outlive the filter's use of it.
  class Owner : public FilterOwner {
   public:
    const CStyleSheet* FilterStyleSheet() const override { return sheet; }
    const StyleCorpus* FilterCorpus() const override { return nullptr; }
    const CStyleSheet* sheet = nullptr;
  } owner;
  CStyleSheet plain;
  plain.markupMode = false;
  // The null sheet makes the filter fall back on an empty one, which writes markup; the second
  // sheet switches markup off.
  for (const CStyleSheet* sheet : std::vector<const CStyleSheet*>{nullptr, &plain}) {
    owner.sheet = sheet;
    CCustomFilter filter;
    filter.owner = &owner;
    std::u16string text = u"<s>the <b>sea</b></s>";
    // "sea" starts at 10, after "<s>", "the " and "<b>".
    int start = 10, length = 3;
    filter.Apply(text, start, length);
    // The check asks for "sea" inside the hit and not for equality, because one check serves both
    // the markup and the plain output. A start beyond the text would make substr throw.
    EXPECT_EQ(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length)).find(u"sea") !=
                  std::u16string::npos,
              true)
        << U8(text);
    if (sheet == nullptr) EXPECT_NE(text.find(u"<wb key=\"sea\"/>"), std::u16string::npos) << "an empty sheet marks words";
    else EXPECT_EQ(text, u"the sea") << "the sheet's own plain-text mode";
  }
  // Here the filter has no owner at all, which must end in the same fallback as an owner that
  // returns a null sheet. The hit is empty and plays no part.
  std::u16string text = u"a&amp;b";
  int start = 0, length = 0;
  CCustomFilter().Apply(text, start, length);
  EXPECT_NE(text.find(u"&amp;"), std::u16string::npos) << "without an owner: the empty sheet keeps escapes";
}

TEST(SolutionFilterTest, NamesCodesAndWhatTheyMake) {
  Corpora corpora;
  EXPECT_EQ(FilterCodeFromName("CMAPXA"), kFilterCharMapXa);
  EXPECT_EQ(FilterCodeFromName("NORMSPACEPAGE"), kFilterNormSpacePage);
  EXPECT_EQ(FilterCodeFromName("custom"), kFilterNoSgmlX) << "names are case-sensitive";
  EXPECT_EQ(FilterCodeFromName("whatever"), kFilterNoSgmlX) << "an unknown name makes the tag stripper";
  // Codes without a filter give null, unlike unknown names, which fall back on the tag stripper. A
  // caller of Create has to check the pointer.
  for (int code : {4, 9, 14, -1}) EXPECT_EQ(CSolutionFilter::Create(code, nullptr), nullptr) << code;
  const shell::CCorpusDesc* withPos = corpora.joinedDesc.get();
  const shell::CCorpusDesc* noPos = corpora.noPosDesc.get();
  // The temporary unique_ptr lives to the end of the full expression, which is long enough for the
  // comparison. A plain pointer kept from it would dangle.
  EXPECT_NE(dynamic_cast<CAdjPosFilter*>(CSolutionFilter::Create(kFilterAdjPos, withPos).get()), nullptr);
  // Without a part-of-speech index the two filters that work on the codes turn into filters of the
  // null class, not into null pointers, so a chain can still hold them.
  EXPECT_NE(dynamic_cast<CNullFilter*>(CSolutionFilter::Create(kFilterAdjPos, noPos).get()), nullptr);
  EXPECT_NE(dynamic_cast<CNullFilter*>(CSolutionFilter::Create(kFilterWtoPos, noPos).get()), nullptr);
  EXPECT_NE(dynamic_cast<CNullFilter*>(CSolutionFilter::Create(kFilterAdjSgml, withPos).get()), nullptr);
  // Kept in a variable because two statements look at the filter. No description is needed to
  // create it.
  auto page = CSolutionFilter::Create(kFilterCustomPage, nullptr);
  ASSERT_NE(dynamic_cast<CCustomFilter*>(page.get()), nullptr);
  EXPECT_TRUE(dynamic_cast<CCustomFilter*>(page.get())->IsPage());
  EXPECT_TRUE(dynamic_cast<CCharMapFilter*>(CSolutionFilter::Create(kFilterCharMapXa, nullptr).get())->IsXa());
}

TEST(SolutionFilterTest, ChainsPerStyleKindAndMode) {
  using Names = std::vector<std::string>;
  struct Case {
    // An adjustment of 1 or 2 puts ADJSGML or ADJPOS in front. In these rows kind 0 and 3 render
    // through the custom filter, kind 1 goes by way of WTOSFL and CMAP, and kind 2 has the white
    // space step alone. Without concordance mode the page variants stand in.
    int adjustment, kind;
    bool concordance;
    Names names;
  };
  const Case cases[] = {
      {0, 0, true, {"CUSTOM", "NORMSPACE"}},
      {0, 0, false, {"CUSTOMPAGE", "NORMSPACEPAGE"}},
      {0, 3, true, {"CUSTOM", "NORMSPACE"}},
      {1, 3, false, {"ADJSGML", "CUSTOMPAGE", "NORMSPACEPAGE"}},
      {2, 0, true, {"ADJPOS", "CUSTOM", "NORMSPACE"}},
      {0, 1, true, {"WTOSFL", "CMAP", "NORMSPACE"}},
      {0, 2, true, {"NORMSPACE"}},
      {0, 2, false, {"NORMSPACEPAGE"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FilterChainNames(c.adjustment, c.kind, c.concordance), c.names)
        << c.adjustment << " " << c.kind << " " << c.concordance;

  // The same chain is built twice: the second Build must replace the filters of the first, or the
  // size would be 3 and not 1.
  FilterChain chain;
  chain.Build(0, 1, true, nullptr, nullptr);
  // The name list for this kind has three entries, so the number of names is not the number of
  // filters. The size is asserted because the next line indexes the vector.
  ASSERT_EQ(chain.Filters().size(), 2u) << "WTOSFL makes no filter";
  EXPECT_NE(dynamic_cast<CCharMapFilter*>(chain.Filters()[0].get()), nullptr);
  chain.Build(0, 2, true, nullptr, nullptr);
  ASSERT_EQ(chain.Filters().size(), 1u) << "the XML kind: only the white space";
  EXPECT_NE(dynamic_cast<CNormSpaceFilter*>(chain.Filters()[0].get()), nullptr);
}

TEST(SolutionFilterTest, FormatsWholeLines) {
  Corpora corpora;
  FilterChain chain;
  // The filters run in the order they are added, each on the hit the one before it left. In the
  // first row "bar" starts at 15; decoding "&eacute;" takes seven characters away and gives 8,
  // then four white-space characters become one blank and give 5.
  chain.AddFilter("CMAP", corpora.joinedDesc.get(), nullptr);
  chain.AddFilter("NORMSPACE", corpora.joinedDesc.get(), nullptr);
  struct Case {
    const char* why;
    std::u16string raw, formatted;
  };
  // The fifth field is replaced by HDR whatever it holds. In the substitute line that field is
  // "0", so "POS" there belongs to the text and stays. Clamping goes by the length of the context:
  // start 50 in "abc" becomes 3, with length 0.
  const Case cases[] = {
      {"fields kept, the hit moved, HDR for POS", u"3 s12 15 3 POS caf&eacute;  \r\nbar", u"3 s12 5 3 HDR café bar"},
      {"a unit longer than any fixed field stays whole", u"0 " + std::u16string(300, u'u') + u" 0 1 POS x",
       u"0 " + std::u16string(300, u'u') + u" 0 1 HDR x"},
      {"a hit past the context is clamped", u"1 u 50 9 POS abc", u"1 u 3 0 HDR abc"},
      {"a negative start or length is clamped", u"1 u -4 -2 POS abc", u"1 u 0 0 HDR abc"},
      {"the server's substitute line", u"-1 NUL 0 0 0 POS Text not available", u"-1 NUL 0 0 HDR POS Text not available"},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(chain.FormatLine(c.raw)), U8(c.formatted)) << c.why;
}

TEST(HitLineTest, ReadsFieldsOfAnyLength) {
  const HitLine line = ParseHitLine(u"12 s-4 2 3 HDR ab<hit>");
  // The text number stays a string as read; TextIndex turns it into a number on request.
  EXPECT_EQ(line.textNumber, "12");
  EXPECT_EQ(line.TextIndex(), 12);
  EXPECT_EQ(line.unit, u"s-4");
  EXPECT_EQ(line.start, 2);
  EXPECT_EQ(line.length, 3);
  EXPECT_EQ(line.marker, u"HDR");
  EXPECT_EQ(line.text, u"ab<hit>");
  // -1 stands both for a number that cannot be read and for a line that says -1, so a caller
  // cannot tell the two apart by TextIndex.
  EXPECT_EQ(ParseHitLine(u"x y").TextIndex(), -1) << "a text number that is no number";
  EXPECT_EQ(ParseHitLine(u"-1 NUL 0 0 0 POS z").TextIndex(), -1);
  // A line that ends early still parses; the fields it lacks stay empty.
  const HitLine cut = ParseHitLine(u"5");
  EXPECT_EQ(cut.textNumber, "5");
  EXPECT_TRUE(cut.text.empty());
}

}  // namespace
}  // namespace display
