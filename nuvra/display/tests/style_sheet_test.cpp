// Style sheets: property getters and setters, path selectors and matching,
// the cascade, and the ".tvy" file (byte layout, round trips, schema-1
// rules, damaged files).
#include "nuvra/display/style_sheet.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "nuvra/shell/archive.h"
#include "platform/file.h"

namespace display {
namespace {

// Walks the list from the innermost step outwards. The number on a step tells how it stands to the
// step before it in the list: 1 parent, 2 ancestor, 3 the sibling just before, and 0 on a first
// step without a relation. "s > w" gives "w(0)s(1)"; a null list gives an empty text.
std::string PathText(const _pathstep* s) {
  std::string out;
  for (; s != nullptr; s = s->next.get()) out += s->name + "(" + std::to_string(s->combinator) + ")";
  return out;
}

TEST(StyleSheetTest, ParsePath) {
  struct Row {
    const char* text;
    bool ok;
    // Steps are listed from right to left, since matching starts at the innermost element. A path
    // that ends in a combinator, such as "s >", has no step for the element itself, so its first
    // step already carries a relation. Blanks alone parse successfully into no steps, and a
    // refused path must leave no steps either.
    std::string steps;
  } rows[] = {
      {"s w", true, "w(0)s(2)"},
      {"s>w", true, "w(0)s(1)"},
      {"s > w", true, "w(0)s(1)"},
      {"a + b + c", true, "c(0)b(3)a(3)"},
      {"s >", true, "s(1)"},
      {"s +", true, "s(3)"},
      {">w", true, "w(0)"},
      {"text  s   w", true, "w(0)s(2)text(2)"},
      {"szöveg > szó", true, "szó(0)szöveg(1)"},
      {"   ", true, ""},
      {"", true, ""},
      {"> w", false, ""},
      {"p *", false, ""},
      {"tei:w", false, ""},
      {"s > > w", false, ""},
  };
  for (const Row& r : rows) {
    // A new pointer for each row, so an empty result cannot come from, or be hidden by, the row
    // before.
    std::unique_ptr<_pathstep> steps;
    EXPECT_EQ(CStyleRule::ParsePath(r.text, 0, steps), r.ok) << r.text;
    EXPECT_EQ(PathText(steps.get()), r.steps) << r.text;
  }
}

// A stack of elements with their sibling lists, innermost last.
struct Tree {
  // Each list has its own allocation because the stack entries keep plain pointers to the lists.
  // Held by value, the lists would move when the outer vector grows and the pointers would dangle.
  std::vector<std::unique_ptr<std::vector<std::string>>> lists;
  ElementStack stack;
  // The argument names the siblings before the element; its own name is appended, so the list ends
  // with the element itself. Push("w", {"q"}) gives q, w. Returning the tree allows chains of
  // calls.
  Tree& Push(const std::string& name, std::vector<std::string> siblings = {}, bool pageMode = false) {
    siblings.push_back(name);
    lists.push_back(std::make_unique<std::vector<std::string>>(std::move(siblings)));
    ctext& e = stack.emplace_back();
    e.name = name;
    e.siblings = lists.back().get();
    e.pageMode = pageMode;
    return *this;
  }
  // Sets an attribute on the element pushed last, so at least one Push must come before it.
  Tree& Attr(const std::string& name, const std::u16string& value) {
    stack.back().attributes.Set(name, value);
    return *this;
  }
};

// The text has to be set before CompilePath, which makes the steps that matching uses.
std::unique_ptr<CStyleRule> PathRule(const std::string& path) {
  auto r = std::make_unique<CStyleRule>();
  r->kind = CStyleRule::kPath;
  r->pathText = path;
  r->CompilePath();
  return r;
}

TEST(StyleSheetTest, Matching) {
  Tree deep;  // text > s > q, w  (w after q)
  // The stack is text, s, p, w, and the sibling list of w is q, w. "s > w" fails because p stands
  // between them. "p > q + w" holds because q comes just before w and both are in p; "s > q + w"
  // fails on that same parent. "p >" asks only for the parent, and "s" fails because the last step
  // must be the innermost element.
  deep.Push("text").Push("s").Push("p").Push("w", {"q"});
  struct Row {
    const char* path;
    bool match;
  } rows[] = {
      {"s w", true},    {"text w", true},   {"s > w", false}, {"p > w", true},  {"q + w", true},
      {"x + w", false}, {"s > p > w", true}, {"p >", true},   {"w", true},      {"s", false},
      {"text > s p w", true}, {"s > q + w", false}, {"p > q + w", true},
  };
  for (const Row& r : rows) EXPECT_EQ(PathRule(r.path)->Matches(deep.stack), r.match) << r.path;

  auto rule = std::make_unique<CStyleRule>();
  rule->kind = CStyleRule::kNames;
  rule->names = {"w"};
  Tree t;
  // The list of siblings is w, w, so the element is a second child. Its attribute n is present but
  // empty.
  t.Push("s").Push("w", {"w"}).Attr("n", u"");
  EXPECT_TRUE(rule->Matches(t.stack));
  rule->firstChild = 1;
  EXPECT_FALSE(rule->Matches(t.stack)) << "the second w is no first child";
  rule->firstChild = 0;
  // The middle number tells whether the value counts: with 0 the attribute only has to be there.
  rule->conditions.push_back({"n", 0, ""});
  EXPECT_TRUE(rule->Matches(t.stack)) << "a condition without value takes the empty value";
  rule->conditions[0] = {"n", 1, "1"};
  // Values are compared as text, not as numbers.
  t.stack.back().attributes.Set("n", u"01");
  EXPECT_FALSE(rule->Matches(t.stack)) << "1 is not 01";
  t.stack.back().attributes.Set("n", u"1");
  EXPECT_TRUE(rule->Matches(t.stack));
  rule->pageOnly = 1;
  EXPECT_FALSE(rule->Matches(t.stack)) << "page-mode only, in a line";
  // The mode is read from the stack entry, not from the sheet, so the same rule and stack change
  // their result with this flag.
  t.stack.back().pageMode = true;
  EXPECT_TRUE(rule->Matches(t.stack));
  rule->pageOnly = 0;
  rule->lineOnly = 1;
  EXPECT_FALSE(rule->Matches(t.stack)) << "line-mode only, in a page";

  // Blanks compile without an error into a path without steps. Such a rule must not act like one
  // of the kind that matches every element.
  auto blanks = PathRule("  ");
  EXPECT_FALSE(blanks->Matches(t.stack)) << "a path of blanks matches nothing";
  EXPECT_EQ(blanks->GetSpecificity(), 0);
}

std::unique_ptr<CStyleRule> ColourRule(std::vector<std::string> names, std::uint32_t colour) {
  auto r = std::make_unique<CStyleRule>();
  // An empty list of names makes the rule for every element. The list is tested here, before the
  // next line moves it away.
  r->kind = names.empty() ? CStyleRule::kEvery : CStyleRule::kNames;
  r->names = std::move(names);
  r->Prop(kColor).SetColour(0, colour, "");
  return r;
}

std::uint32_t ColourOf(const CStyleSheet& sheet, const ElementStack& stack) {
  ComputedStyle style;
  sheet.ComputeStyle(stack, style);
  std::uint32_t c = 0;
  std::string ref;
  // Colour returns 0 when it delivers a plain colour. Any other answer becomes 0xFFFFFFFF, a value
  // none of the rules here uses, so a missing colour cannot pass for a real one.
  return style.Colour(kColor, c, ref) == 0 ? c : 0xFFFFFFFF;
}

TEST(StyleSheetTest, Cascade) {
  Tree t;
  t.Push("s").Push("w").Attr("type", u"x");
  CStyleSheet sheet;
  sheet.AddRule(ColourRule({"w"}, 1));
  sheet.AddRule(ColourRule({"w"}, 2));
  EXPECT_EQ(ColourOf(sheet, t.stack), 2u) << "equal weights: the later rule";
  auto conditioned = ColourRule({"w"}, 3);
  conditioned->conditions.push_back({"type", 1, "x"});
  // One for the name and 100 for the condition.
  EXPECT_EQ(conditioned->GetSpecificity(), 101);
  // Placed at the front on purpose: if order alone decided, the later rules would win over it.
  sheet.EditRules().insert(sheet.EditRules().begin(), std::move(conditioned));
  EXPECT_EQ(ColourOf(sheet, t.stack), 3u) << "+100 for a condition, wherever it stands";
  sheet.AddRule(ColourRule({}, 4));
  EXPECT_EQ(ColourOf(sheet, t.stack), 3u) << "* weighs 0";

  // A rule giving colour and "inherit" for font-style keeps a lower rule's
  // italic out.
  CStyleSheet inherit;
  auto italic = ColourRule({}, 5);
  // This rule matches every element with weight 0, so the named rule below outranks it.
  italic->Prop(kFontStyle).SetInt(1, 2);
  inherit.AddRule(std::move(italic));
  auto upper = ColourRule({"w"}, 6);
  // "Inherit" counts as a given value. It must win with the 2 it holds and not let the search go
  // on to the lower rule's 1.
  upper->Prop(kFontStyle).SetInt(2, 2);
  inherit.AddRule(std::move(upper));
  ComputedStyle style;
  inherit.ComputeStyle(t.stack, style);
  EXPECT_EQ(style.Int(kFontStyle, 2), 2) << "inherit";
  EXPECT_EQ(ColourOf(inherit, t.stack), 6u);
  // A property no rule gives reads as one more than its inherit value, here 3.
  EXPECT_EQ(style.Int(kFontWeight, 2), 3) << "not given";

  // The cascade order follows an edit of a rule in place.
  inherit.EditRules()[0]->conditions.push_back({"type", 0, ""});
  EXPECT_EQ(ColourOf(inherit, t.stack), 5u);
}

TEST(StyleSheetTest, PropertyGettersAndTexts) {
  // A copy of the property, since the rule it comes from is a temporary that is gone after this
  // line.
  _styleprop p = CStyleRule().Prop(kFontStyle);
  EXPECT_EQ(p.GetInt(2), 3) << "not set";
  p.SetInt(2, 2);
  EXPECT_EQ(p.GetInt(2), 2) << "inherit";
  p.SetInt(1, 2);
  EXPECT_EQ(p.GetInt(2), 1) << "italic";
  // A value above the inherit value clears the property instead of being stored.
  p.SetInt(3, 2);
  EXPECT_FALSE(p.set);

  CStyleRule r;
  EXPECT_EQ(r.GetSampleText(), "AaBbCc");
  // The reference turns the sample text round. The round-trip test below uses this to see that the
  // reference was read back.
  r.Prop(kColor).SetColour(0, 0, "w/@pos");
  EXPECT_EQ(r.GetSampleText(), "CcBbAa");
  r.kind = CStyleRule::kNames;
  r.names = {"s", "p"};
  r.conditions = {{"n", 1, "1"}, {"type", 0, ""}};
  r.firstChild = 1;
  // Names come first, then the conditions in their order, then the first-child mark. A condition
  // that only asks for presence has no value here, while its own GetText says "defined".
  EXPECT_EQ(r.GetSelectorText(), "s, p[n=\"1\"][type]:first-child");
  EXPECT_EQ(r.conditions[1].GetText(), "type defined");
  EXPECT_EQ((_contelt{1, "", "lemma"}).GetText(), "attr(lemma)");
  EXPECT_EQ((_contelt{0, "Lemma: ", ""}).GetText(), "\"Lemma: \"");

  // A copy carries the content and the compiled path.
  CStyleRule src;
  src.kind = CStyleRule::kPath;
  src.pathText = "s > w";
  src.CompilePath();
  src.Prop(kBefore).value.content = {{0, "[", ""}, {1, "", "n"}};
  src.Prop(kBefore).SetContentState();
  src.Prop(kHot).value.content = {{1, "", "href"}};
  src.Prop(kHot).SetContentState();
  CStyleRule copy(src);
  EXPECT_TRUE(copy.SameAs(src));
  EXPECT_EQ(PathText(copy.path.get()), "w(0)s(1)");
  // The steps are owned through unique_ptr, so a copy needs a list of its own. Equal texts with
  // different addresses show that it was cloned.
  EXPECT_NE(copy.path.get(), src.path.get());
}

// A sheet with one rule of every kind of property.
std::unique_ptr<CStyleSheet> FullSheet() {
  // Several tests below depend on the exact content: the byte offsets in the layout and damage
  // tests assume the name "Minta" and a first rule of the names kind with an empty path and
  // first-child set.
  auto sheet = std::make_unique<CStyleSheet>();
  sheet->name = "Minta";
  auto a = std::make_unique<CStyleRule>();
  a->kind = CStyleRule::kNames;
  a->names = {"w", "szó"};
  a->conditions = {{"pos", 1, "NN"}, {"n", 0, ""}};
  a->firstChild = 1;
  a->pageOnly = 1;
  a->Prop(kFontFamily).SetString(0, "DejaVu Serif");
  a->Prop(kFontStyle).SetInt(1, 2);
  a->Prop(kFontWeight).SetInt(2, 2);
  a->Prop(kColor).SetColour(0, 255, "w/@pos");
  a->Prop(kDisplay).SetInt(0, 3);
  a->Prop(kWs).SetInt(2, 3);
  a->Prop(kFlyby).value.content = {{0, "Lemma: ", ""}, {1, "", "lemma"}};
  a->Prop(kFlyby).SetContentState();
  a->Prop(kHot).value.content = {{1, "", "href"}};
  a->Prop(kHot).SetContentState();
  sheet->AddRule(std::move(a));
  auto b = std::make_unique<CStyleRule>();
  b->kind = CStyleRule::kPath;
  // Only the text of the path is set here; the round trip checks that reading compiles it.
  b->pathText = "s > w";
  b->lineOnly = 1;
  b->Prop(kAfter).value.content = {{0, "»", ""}};
  b->Prop(kAfter).SetContentState();
  sheet->AddRule(std::move(b));
  auto c = std::make_unique<CStyleRule>();
  // A rule without properties, so the unset form of each is written and read as well.
  c->kind = CStyleRule::kEvery;
  sheet->AddRule(std::move(c));
  return sheet;
}

// Builds the bytes from a list because a C string literal given to std::string would end at the
// first zero.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST(StyleSheetTest, FileLayout) {
  CStyleSheet empty;
  empty.name = "e";
  // The class tag is FF FF, the schema and the length of the class name in two bytes each, low
  // byte first, then the name. After it come the sheet's name with a one-byte length and the rule
  // count in four bytes.
  EXPECT_EQ(empty.Serialize(), Bytes({0xFF, 0xFF, 0, 0, 11, 0}) + "CStyleSheet" + Bytes({1, 'e', 0, 0, 0, 0}));
  const std::string bytes = FullSheet()->Serialize();
  // The first rule brings a class tag of its own, with schema 2, right after the count of 3.
  const std::string head = Bytes({0xFF, 0xFF, 0, 0, 11, 0}) + "CStyleSheet" + Bytes({5}) + "Minta" +
                           Bytes({3, 0, 0, 0}) + Bytes({0xFF, 0xFF, 2, 0, 10, 0}) + "CStyleRule";
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  // Later rules refer to class 3.
  std::size_t refs = 0;
  // Counts the pair 03 80, the class reference 0x8003 with its low byte first. Three rules make
  // one full tag and two references. The search goes over raw bytes, so a change to FullSheet that
  // happens to write this pair elsewhere would change the count.
  for (std::size_t i = head.size(); i + 1 < bytes.size(); ++i)
    if (static_cast<unsigned char>(bytes[i]) == 0x03 && static_cast<unsigned char>(bytes[i + 1]) == 0x80) ++refs;
  EXPECT_EQ(refs, 2u);
}

TEST(StyleSheetTest, RoundTrip) {
  const auto sheet = FullSheet();
  const auto back = CStyleSheet::Deserialize(sheet->Serialize());
  // Reading reports failure by a null pointer, so the test must stop here before it looks inside.
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->name, "Minta");
  ASSERT_EQ(back->Rules().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(back->Rules()[i]->SameAs(*sheet->Rules()[i])) << i;
  // The steps are not in the file; they come from the path text.
  EXPECT_EQ(PathText(back->Rules()[1]->path.get()), "w(0)s(1)") << "the path is compiled on reading";
  EXPECT_EQ(back->Rules()[0]->GetSampleText(), "CcBbAa") << "the colour book reference survives";

  CStyleSheet none;
  const auto emptyBack = CStyleSheet::Deserialize(none.Serialize());
  ASSERT_NE(emptyBack, nullptr);
  EXPECT_TRUE(emptyBack->Rules().empty());

  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "style_sheet_test";
  std::filesystem::create_directories(dir);
  // A successful save also records the path in the sheet, which the failed save further down must
  // leave alone.
  ASSERT_TRUE(sheet->SaveFile(dir / "minta.tvy").isOk());
  const auto loaded = CStyleSheet::LoadFile(dir / "minta.tvy");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->path, dir / "minta.tvy");
  // Comparing the bytes also covers whatever the sheet writes around its rules, such as its name.
  EXPECT_EQ(loaded->Serialize(), sheet->Serialize());
  // The directory "missing" is not created, so the file cannot be opened for writing.
  EXPECT_FALSE(sheet->SaveFile(dir / "missing" / "x.tvy").isOk());
  EXPECT_EQ(sheet->path, dir / "minta.tvy") << "a failed save keeps the old path";
  EXPECT_EQ(CStyleSheet::LoadFile(dir / "nothing.tvy"), nullptr);
}

// A schema-1 rule, as older clients wrote it: no mode flags, no "hot".
TEST(StyleSheetTest, SchemaOneRule) {
  shell::ArchiveWriter w;
  // Written by hand because the sheet's own writer produces schema 2. The sheet itself has schema
  // 0 in both cases; only the rule's tag differs.
  w.WriteObjectTag("CStyleSheet", 0);
  w.WriteString("old");
  w.WriteInt32(1);
  w.WriteObjectTag("CStyleRule", 1);
  w.WriteInt32(1);     // names
  w.WriteString("");   // path
  w.WriteInt32(0);     // first-child
  w.WriteInt32(1);     // one name
  w.WriteString("hi");
  w.WriteInt32(0);     // no conditions
  // Writes the common head of a property that is not set: two flag bytes and the type. The payload
  // differs by type, so the caller adds it. Properties carry no name in the file, so their order
  // here has to be the reader's.
  const auto unset = [&w](int type) {
    w.WriteU8(0);
    w.WriteU8(0);
    w.WriteInt32(type);
  };
  // The one property that is set: its first flag is 1 and its payload the value 2.
  w.WriteU8(1);  // display: none
  w.WriteU8(0);
  w.WriteInt32(kTypeBool);
  w.WriteInt32(2);
  unset(kTypeNone);   // ws, written without payload
  unset(kTypeText);
  w.WriteString("");  // font-family
  unset(kTypeBool);
  w.WriteInt32(0);
  unset(kTypeBool);
  w.WriteInt32(0);
  unset(kTypeColour);
  w.WriteInt32(0);
  w.WriteString("");
  // The bytes end after these three. A reader that went on to look for a "hot" property would run
  // out of data.
  for (int i = 0; i < 3; ++i) {  // before, after, flyby
    unset(kTypeContent);
    w.WriteInt32(0);
  }
  const auto sheet = CStyleSheet::Deserialize(w.Bytes());
  ASSERT_NE(sheet, nullptr);
  const CStyleRule& r = *sheet->Rules()[0];
  EXPECT_EQ(r.names, std::vector<std::string>{"hi"});
  EXPECT_EQ(r.Prop(kDisplay).GetInt(3), 2);
  // Fields the older schema does not have must come out at their defaults.
  EXPECT_EQ(r.pageOnly, 0);
  EXPECT_EQ(r.lineOnly, 0);
  EXPECT_FALSE(r.Prop(kHot).set);
  EXPECT_TRUE(r.Prop(kHot).value.content.empty());
}

TEST(StyleSheetTest, DamagedFiles) {
  const std::string good = FullSheet()->Serialize();
  // Every cut of the file loads as none.
  for (std::size_t n = 0; n < good.size(); ++n)
    EXPECT_EQ(CStyleSheet::Deserialize(good.substr(0, n)), nullptr) << "cut at " << n;
  struct Row {
    const char* why;
    // Offsets into the good file: 2 is the schema of the sheet's tag, 6 the start of its class
    // name. The rule count is at 23, after 6 bytes of tag, 11 of class name and 6 for the length
    // and letters of "Minta".
    std::size_t at;
    std::string bytes;
  } rows[] = {
      {"sheet schema 1", 2, Bytes({1, 0})},
      {"a rule count beyond the bytes", 6 + 11 + 6, Bytes({0xFF, 0xFF, 0xFF, 0x7F})},
      {"a negative rule count", 6 + 11 + 6, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"another class", 6, "CStyleShoot"},
  };
  for (const Row& r : rows) {
    // Each row damages a new copy. The replacement is as long as what it replaces, so the rest of
    // the file keeps its place and the failure comes from these bytes.
    std::string bad = good;
    bad.replace(r.at, r.bytes.size(), r.bytes);
    EXPECT_EQ(CStyleSheet::Deserialize(bad), nullptr) << r.why;
  }
  // A huge name count inside a rule.
  shell::ArchiveWriter w;
  w.WriteObjectTag("CStyleSheet", 0);
  w.WriteString("x");
  w.WriteInt32(1);
  w.WriteObjectTag("CStyleRule", 2);
  w.WriteInt32(1);
  w.WriteString("");
  // First-child and the two mode flags, all 0, which bring the writer to the count of names.
  for (int i = 0; i < 3; ++i) w.WriteInt32(0);
  // The bytes end with this count, so it has to be refused against what is left to read.
  w.WriteInt32(0x7FFFFFFF);
  EXPECT_EQ(CStyleSheet::Deserialize(w.Bytes()), nullptr) << "a name count beyond the bytes";
  // A flag other than 0 or 1.
  std::string flag = good;
  // The offset is 48: 23 up to the rule count, 4 for the count, 16 for the rule's tag, 4 for its
  // kind and 1 for the empty path.
  const std::size_t firstChild = 6 + 11 + 6 + 4 + 6 + 10 + 4 + 1;
  // Makes sure the offset still points at the flag. After a change of the layout the test stops
  // here instead of damaging some other field and passing for the wrong reason.
  ASSERT_EQ(flag.substr(firstChild, 4), Bytes({1, 0, 0, 0}));
  flag[firstChild] = 7;
  EXPECT_EQ(CStyleSheet::Deserialize(flag), nullptr) << "first-child 7";

  // An oversized file is not read.
  const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "huge.tvy";
  {
    // The inner block closes the stream, so the file is complete before it is loaded.
    std::ofstream out(file, std::ios::binary);
    out << good;
    // Seeking to one byte before 17 MiB and writing a single byte gives the file that exact size
    // without filling it. It still begins with a good sheet.
    out.seekp((17u << 20) - 1);
    out.put('\0');
  }
  EXPECT_EQ(CStyleSheet::LoadFile(file), nullptr);
}

// The sample corpus's sheet (samples/demo/Usr/minta.tvy) is this writer's
// output for the sheet below; MF_WRITE_SAMPLE_SHEET=1 writes it anew.
TEST(StyleSheetTest, TheSampleCorpusSheetIsTheWritersOwn) {
  CStyleSheet sheet;
  sheet.name = "Minta";
  auto noun = std::make_unique<CStyleRule>();
  noun->kind = CStyleRule::kNames;
  noun->names = {"w"};
  noun->conditions = {{"pos", 1, "NOUN"}};
  noun->Prop(kFontWeight).SetInt(1, 2);
  noun->Prop(kColor).SetColour(0, 0x0000C0, "");
  sheet.AddRule(std::move(noun));
  auto verb = std::make_unique<CStyleRule>();
  verb->kind = CStyleRule::kNames;
  verb->names = {"w"};
  verb->conditions = {{"pos", 1, "VERB"}};
  verb->Prop(kFontStyle).SetInt(1, 2);
  verb->Prop(kColor).SetColour(0, 0x008000, "");
  sheet.AddRule(std::move(verb));
  // This rule has no condition and so ranks below the noun and verb rules, but it gives a
  // different property. A noun gets the bold, the colour and the popup together.
  auto lemma = std::make_unique<CStyleRule>();
  lemma->kind = CStyleRule::kNames;
  lemma->names = {"w"};
  lemma->Prop(kFlyby).value.content = {{0, "Lemma: ", ""}, {1, "", "lemma"}};
  lemma->Prop(kFlyby).SetContentState();
  sheet.AddRule(std::move(lemma));
  auto head = std::make_unique<CStyleRule>();
  head->kind = CStyleRule::kNames;
  head->names = {"head"};
  head->Prop(kDisplay).SetInt(0, 3);
  head->Prop(kFontWeight).SetInt(1, 2);
  sheet.AddRule(std::move(head));
  auto quote = std::make_unique<CStyleRule>();
  quote->kind = CStyleRule::kNames;
  quote->names = {"q"};
  quote->Prop(kFontStyle).SetInt(1, 2);
  // The escapes stand for curly quotes in a narrow literal, so the stored bytes match the file
  // only when the compiler encodes such literals as UTF-8.
  quote->Prop(kBefore).value.content = {{0, "\u201c", ""}};
  quote->Prop(kBefore).SetContentState();
  quote->Prop(kAfter).value.content = {{0, "\u201d", ""}};
  quote->Prop(kAfter).SetContentState();
  sheet.AddRule(std::move(quote));
  const std::filesystem::path file = std::filesystem::path(MF_SOURCE_DIR) / "samples/demo/Usr/minta.tvy";
  // The variable only has to exist; its value is not looked at. The save goes into the source tree
  // and comes before the comparison, which then reads the new file.
  if (std::getenv("MF_WRITE_SAMPLE_SHEET") != nullptr) ASSERT_TRUE(sheet.SaveFile(file).isOk());
  std::string bytes;
  ASSERT_TRUE(platform::readWholeFile(file, bytes).isOk());
  // The comparison is by bytes, so the order of the rules and any change to the format count, even
  // where the sheet would look the same.
  EXPECT_EQ(bytes, sheet.Serialize());
}

// The set-up tool's bibliography sheet (setup_tool/res/bibtei.tvy), which
// its new-corpus wizard copies into a corpus as Usr/bib.tvy, is this
// writer's output for the sheet below: one entry a block, the title bold,
// the author in italics after "by", the date in brackets.
// MF_WRITE_SAMPLE_SHEET=1 writes it anew.
TEST(StyleSheetTest, TheSetupToolsBibliographySheetIsTheWritersOwn) {
  CStyleSheet sheet;
  sheet.name = "bib";
  auto entry = std::make_unique<CStyleRule>();
  entry->kind = CStyleRule::kNames;
  // One rule for three elements: a match on one of the names is enough.
  entry->names = {"titleStmt", "bibl", "biblStruct"};
  entry->Prop(kDisplay).SetInt(0, 3);
  sheet.AddRule(std::move(entry));
  auto title = std::make_unique<CStyleRule>();
  title->kind = CStyleRule::kNames;
  title->names = {"title"};
  title->Prop(kFontWeight).SetInt(1, 2);
  sheet.AddRule(std::move(title));
  auto author = std::make_unique<CStyleRule>();
  author->kind = CStyleRule::kNames;
  author->names = {"author", "editor"};
  author->Prop(kFontStyle).SetInt(1, 2);
  // The blanks belong to the text: they set "by" off from the title before it and the name after
  // it.
  author->Prop(kBefore).value.content = {{0, " by ", ""}};
  author->Prop(kBefore).SetContentState();
  sheet.AddRule(std::move(author));
  auto date = std::make_unique<CStyleRule>();
  date->kind = CStyleRule::kNames;
  date->names = {"date"};
  date->Prop(kBefore).value.content = {{0, " (", ""}};
  date->Prop(kBefore).SetContentState();
  date->Prop(kAfter).value.content = {{0, ")", ""}};
  date->Prop(kAfter).SetContentState();
  sheet.AddRule(std::move(date));
  const std::filesystem::path file = std::filesystem::path(MF_SOURCE_DIR) / "setup_tool/res/bibtei.tvy";
  if (std::getenv("MF_WRITE_SAMPLE_SHEET") != nullptr) {
    ASSERT_TRUE(sheet.SaveFile(file).isOk());
  }
  std::string bytes;
  ASSERT_TRUE(platform::readWholeFile(file, bytes).isOk());
  EXPECT_EQ(bytes, sheet.Serialize());
  // Beyond the equal bytes, the file must also load as a sheet with its name.
  const auto loaded = CStyleSheet::LoadFile(file);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->name, "bib");
}

}  // namespace
}  // namespace display
