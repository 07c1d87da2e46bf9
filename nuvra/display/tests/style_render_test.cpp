// The renderer: the worked example with its hit offset, text mode,
// suppressed elements, CDATA, word elements and their marks, colour books,
// quotes in attribute values, and lines that no longer depend on the line
// rendered before them.
#include <gtest/gtest.h>

#include "nuvra/display/style_sheet.h"
#include "platform/utf_convert.h"

namespace display {
namespace {

std::string U8(std::u16string_view s) { return platform::utf16ToUtf8(s); }
std::u16string U16(std::string_view s) { return platform::utf8ToUtf16(s); }

// w is the word tag; pos is classification attribute 1; colour book w/@pos
// gives NN the colour 4242.
class FakeCorpus : public StyleCorpus {
 public:
  bool IsWordTag(const std::string& e) const override { return e == "w"; }
  // Only "pos" has a number, so an attribute such as "lemma" gets -1 and stays out of the word
  // marks.
  int CattNumber(const std::string& a) const override { return a == "pos" ? 1 : -1; }
  // 0 is the answer when the book has no entry. It is also what the renderer writes as the colour
  // in the tests where a book reference leads nowhere.
  int AttValueColour(const std::string& e, const std::string& a, const std::string& v) const override {
    return e == "w" && a == "pos" && v == "NN" ? 4242 : 0;
  }
  // Returns a reference to the member, so the corpus must live as long as the list is in use.
  const std::vector<shell::chardesc>& CharEntities() const override { return entities_; }

 private:
  std::vector<shell::chardesc> entities_ = {{"amp", 0x26}, {"lt", 0x3C}, {"gt", 0x3E}, {"quot", 0x22}, {"eacute", 0xE9}};
};

// The rule comes back without properties or conditions; the caller sets them before handing it to
// a sheet.
std::unique_ptr<CStyleRule> NamesRule(std::vector<std::string> names) {
  auto r = std::make_unique<CStyleRule>();
  r->kind = CStyleRule::kNames;
  r->names = std::move(names);
  return r;
}

// In a content element the first number tells the kind: {0, "[", ""} is the literal text "[", {1,
// "", "n"} the value of the attribute n. The value is assigned directly, without a setter, so
// SetContentState has to follow.
void SetContent(CStyleRule& r, PropId id, std::vector<_contelt> content) {
  r.Prop(id).value.content = std::move(content);
  r.Prop(id).SetContentState();
}

std::string Render(const CStyleSheet& sheet, std::string_view fragment, int* start = nullptr, int* length = nullptr,
                   bool pageMode = false) {
  // One constant corpus serves all the calls, so no difference between two results can come from
  // it.
  static const FakeCorpus corpus;
  // The sheet takes the hit by reference and moves it, hence the local copies. A test that does
  // not care about the hit passes no pointers and gets an empty hit at 0.
  int s = start != nullptr ? *start : 0;
  int l = length != nullptr ? *length : 0;
  const std::string out = U8(sheet.Render(U16(fragment), s, l, pageMode, &corpus));
  if (start != nullptr) *start = s;
  if (length != nullptr) *length = l;
  return out;
}

TEST(StyleRenderTest, WorkedExample) {
  CStyleSheet sheet;
  auto rule = NamesRule({"w"});
  // The second number is the value that means "inherit" for this property: with 2, the 1 given
  // here switches bold on.
  rule->Prop(kFontWeight).SetInt(1, 2);
  rule->Prop(kColor).SetColour(0, 255, "");
  SetContent(*rule, kFlyby, {{1, "", "pos"}});
  sheet.AddRule(std::move(rule));
  const std::string fragment = "<s><w pos=\"NN\">dog</w> barks</s>";
  // "<s>" fills 0 to 2. The hit covers the whole element: 12 characters of start tag, "dog", and 4
  // of end tag make 19.
  int start = 3;  // the <w tag
  int length = 19;
  const std::string out = Render(sheet, fragment, &start, &length);
  // The wrappers nest in a fixed order, font outside, then colour, then popup, and close in
  // reverse. The word's mark stands innermost, directly before its text.
  const std::string word = "<font bold=\"on\"><col rgb=\"255\"><popup text=\"NN\"><wb key=\"dog\" key1=\"NN\"/>dog"
                           "</popup></col></font>";
  EXPECT_EQ(out, word + " <wb key=\"barks\"/>barks");
  EXPECT_EQ(start, 0) << "the hit starts at the <font tag";
  // The hit covered the end tag, so its output counts the closing tags as well.
  EXPECT_EQ(length, static_cast<int>(word.size()));

  // The hit on "barks" alone.
  start = static_cast<int>(fragment.find("barks"));
  length = 5;
  const std::string again = Render(sheet, fragment, &start, &length);
  // The hit starts after the mark of "barks", not before it.
  EXPECT_EQ(again.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length)), "barks");
}

TEST(StyleRenderTest, TextRunsAndModes) {
  CStyleSheet empty;
  int start = 0, length = 3;
  // The key of the escaped word is the decoded "&", while the text keeps "&amp;".
  EXPECT_EQ(Render(empty, "the sea &amp; sky", &start, &length),
            "<wb key=\"the\"/>the <wb key=\"sea\"/>sea <wb key=\"&\"/>&amp; <wb key=\"sky\"/>sky");
  EXPECT_EQ(start, 0) << "a hit at 0 stays before the first mark";
  // The mark is 15 characters long, so the hit of 3 letters grows to 18.
  EXPECT_EQ(length, static_cast<int>(std::string("<wb key=\"the\"/>the").size()));

  // Away from 0 the hit starts behind the mark and keeps its length, unlike the hit at 0 above.
  start = 4;  // "sea"
  length = 3;
  const std::string out = Render(empty, "the sea", &start, &length);
  EXPECT_EQ(out.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length)), "sea");

  CStyleSheet text;
  text.markupMode = false;
  // Text mode decodes entities and writes neither marks nor escapes; the CDATA content passes
  // through as it is.
  EXPECT_EQ(Render(text, "<s>caf&eacute; &lt;b&gt; <![CDATA[x<y&z]]></s>"), "café <b> x<y&z");
  // CDATA content gets no word marks. A quote in it is written as "&dquo;" even in the text,
  // whereas in an ordinary run, as below, only the key has it so.
  EXPECT_EQ(Render(empty, "<![CDATA[x<y&\"z]]>"), "x&lt;y&amp;&dquo;z") << "CDATA escaped in markup";
  EXPECT_EQ(Render(empty, "<![CDATA[open"), "open") << "CDATA without its end runs to the end";
  EXPECT_EQ(Render(empty, "a &lt; b"), "<wb key=\"a\"/>a <wb key=\"<\"/>&lt; <wb key=\"b\"/>b");
  EXPECT_EQ(Render(empty, "\"x\""), "<wb key=\"&dquo;\"/>\"<wb key=\"x\"/>x<wb key=\"&dquo;\"/>\"")
      << "a quote in a word key cannot end the attribute";
  // Comments and processing instructions both vanish here; the tag stripper among the solution
  // filters keeps the latter as text.
  EXPECT_EQ(Render(empty, "<!-- note --><?pi x?>a"), "<wb key=\"a\"/>a");
}

TEST(StyleRenderTest, ElementsAndWordElements) {
  CStyleSheet sheet;
  auto hidden = NamesRule({"note"});
  // The value 2 wraps the element in "suppress". Its content is still rendered and marked inside.
  hidden->Prop(kDisplay).SetInt(2, 3);
  sheet.AddRule(std::move(hidden));
  auto block = NamesRule({"p"});
  block->Prop(kDisplay).SetInt(0, 3);
  block->Prop(kWs).SetInt(2, 3);
  block->Prop(kFontFamily).SetString(0, "DejaVu Serif");
  block->Prop(kFontStyle).SetInt(1, 2);
  // Literal pieces are escaped like text, but the quote stays since this is no attribute. The
  // pieces get no word marks and stand inside the innermost font tag.
  SetContent(*block, kBefore, {{0, "[", ""}, {1, "", "n"}, {0, "&<\"", ""}});
  SetContent(*block, kAfter, {{0, "]", ""}});
  sheet.AddRule(std::move(block));
  auto inherit = NamesRule({"hi"});
  inherit->Prop(kFontStyle).SetInt(2, 2);
  sheet.AddRule(std::move(inherit));

  EXPECT_EQ(Render(sheet, "<note>x</note>"), "<suppress><wb key=\"x\"/>x</suppress>");
  EXPECT_EQ(Render(sheet, "<p n=\"3\">a</p>"),
            "<p><ws mode=\"pre\"><font face=\"DejaVu Serif\"><font italic=\"on\">[3&amp;&lt;\"<wb key=\"a\"/>a]"
            "</font></font></ws></p>");
  EXPECT_EQ(Render(sheet, "<hi>a</hi>"), "<wb key=\"a\"/>a") << "inherit writes no tag";

  CStyleSheet none;
  // "lemma" has no classification number in the fake corpus, so it adds no key.
  EXPECT_EQ(Render(none, "<w pos=\"NN\" lemma=\"x\">dog</w>"), "<wb key=\"dog\" key1=\"NN\"/>dog");
  // The mark left in the output comes from the text run, which knows no attributes, so key1 is
  // missing.
  EXPECT_EQ(Render(none, "<w pos=\"NN\"><hi>dog</hi></w>"), "<wb key=\"dog\"/>dog")
      << "a tag right after the word's start tag drops its mark";
  // The "dog" after the empty element gets no mark of its own.
  EXPECT_EQ(Render(none, "<w pos=\"NN\"/>dog"), "<wb key=\"\" key1=\"NN\"/>dog") << "an empty word element";
  EXPECT_EQ(Render(none, "<w pos='a\"b'>x\"y</w>"), "<wb key=\"x&dquo;y\" key1=\"a&dquo;b\"/>x\"y");
  EXPECT_EQ(Render(none, "<w>a&lt;b</w>"), "<wb key=\"a&lt;b\"/>a&lt;b") << "the key as written, the text escaped";
  // The key is the text up to the end tag, so without one it stays empty.
  EXPECT_EQ(Render(none, "<w>x"), "<wb key=\"\"/>x") << "no end tag: the tail is not the word's";
  EXPECT_EQ(Render(none, "<w>do<hi a=\">\">g</hi></ w> x"), "<wb key=\"dog\"/>do<wb key=\"g\"/>g <wb key=\"x\"/>x")
      << "the word's text runs over nested tags (a quoted > inside one) to its own end tag";
}

TEST(StyleRenderTest, ColoursAndPopups) {
  CStyleSheet sheet;
  auto book = NamesRule({"w"});
  // With a book reference the plain 255 is not used: a missing attribute or a malformed reference
  // gives 0 below, not 255.
  book->Prop(kColor).SetColour(0, 255, "w/@pos");
  SetContent(*book, kFlyby, {{0, "say \"", ""}, {1, "", "pos"}, {0, "\"", ""}});
  SetContent(*book, kHot, {{0, "a\"b", ""}});
  sheet.AddRule(std::move(book));
  EXPECT_EQ(Render(sheet, "<w pos=\"NN\">x</w>"),
            "<col rgb=\"4242\"><popup text=\"say &dquo;NN&dquo;\"><hot target=\"a&dquo;b\">"
            "<wb key=\"x\" key1=\"NN\"/>x</hot></popup></col>");
  // An attribute the element lacks adds an empty piece to the popup, and the literals around it
  // stay.
  EXPECT_EQ(Render(sheet, "<w>x</w>"),
            "<col rgb=\"0\"><popup text=\"say &dquo;&dquo;\"><hot target=\"a&dquo;b\"><wb key=\"x\"/>x</hot></popup></col>")
      << "an element without the attribute";
  // The rule is changed inside the sheet, and the next Render has to see it.
  sheet.EditRules()[0]->Prop(kColor).SetColour(0, 255, "wpos");
  EXPECT_EQ(Render(sheet, "<w pos=\"NN\">x</w>").substr(0, 13), "<col rgb=\"0\">") << "a reference without /@";
}

TEST(StyleRenderTest, LinesDoNotDependOnEachOther) {
  CStyleSheet sheet;
  auto italic = NamesRule({"s"});
  italic->Prop(kFontStyle).SetInt(1, 2);
  sheet.AddRule(std::move(italic));
  auto child = std::make_unique<CStyleRule>();
  child->kind = CStyleRule::kPath;
  child->pathText = "s w";
  // The path text alone matches nothing until it is compiled, so this call has to come after the
  // text is set.
  child->CompilePath();
  child->Prop(kFontWeight).SetInt(1, 2);
  sheet.AddRule(std::move(child));
  // The first line leaves s and w open, the second begins by closing them. An element stack kept
  // between calls would put the later w inside s and make it bold.
  const std::string a = "<s><w>left";
  const std::string b = "right</w></s> <w>x</w>";
  const std::string a1 = Render(sheet, a);
  const std::string b1 = Render(sheet, b);
  const std::string b2 = Render(sheet, b);
  // The order a, b, b, a gives both lines a different predecessor the second time, so a leftover
  // from either would show.
  const std::string a2 = Render(sheet, a);
  EXPECT_EQ(a1, a2);
  EXPECT_EQ(b1, b2);
  EXPECT_EQ(b1, "<wb key=\"right\"/>right <wb key=\"x\"/>x")
      << "end tags close nothing an earlier line opened; the later w is in no s";
  // The font tags stay open at the end: the renderer closes nothing the line itself does not
  // close.
  EXPECT_EQ(a1, "<font italic=\"on\"><font bold=\"on\"><wb key=\"\"/>left") << "a word without its end tag";
}

TEST(StyleRenderTest, SiblingsAndPageMode) {
  CStyleSheet sheet;
  auto first = NamesRule({"w"});
  // The second w has an earlier sibling in s, so the bold stops after the first.
  first->firstChild = 1;
  first->Prop(kFontWeight).SetInt(1, 2);
  sheet.AddRule(std::move(first));
  auto page = NamesRule({"q"});
  page->pageOnly = 1;
  page->Prop(kFontStyle).SetInt(1, 2);
  sheet.AddRule(std::move(page));
  EXPECT_EQ(Render(sheet, "<s><w>a</w><w>b</w></s>"),
            "<font bold=\"on\"><wb key=\"a\"/>a</font><wb key=\"b\"/>b");
  EXPECT_EQ(Render(sheet, "<q>a</q>"), "<wb key=\"a\"/>a");
  // The hit is passed only because the page mode comes after it in the parameter list.
  int s = 0, l = 0;
  EXPECT_EQ(Render(sheet, "<q>a</q>", &s, &l, true), "<font italic=\"on\"><wb key=\"a\"/>a</font>");
}

}  // namespace
}  // namespace display
