// Element rows of the query language from an element and conditions on
// its attributes (golden rows), the alternatives, and the dialog rows and
// condition texts of the element query dialog.
#include <string>

#include <gtest/gtest.h>

#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/list_sink.h"
#include "nuvra/shell/tests/support/shell_fixture.h"

namespace shell {
namespace {

using testing::DescFixture;

// Attributes are numbered from 0 across the whole list, not per element: who 0, type 1, n 2, id 3,
// sex 4, age 5, mother 6, class 7. The dialog tests use 1, 2 and 7 as such numbers, so inserting
// an attribute in front shifts them.
CStringList Header() {
  return {"elt s / b",
          "att who / IDREF person",
          "att type / CDATA 0",
          "att n / CDATA 0",
          "elt person / b",
          "att id / ID 0",
          "att sex / CDATA 0",
          "att age / CDATA 0",
          "att mother / IDREF person",
          "elt text / b",
          "att class / MULTIDREFS genre genre",
          "menu 0 Kind of writing",
          "item prose Prose",
          "item verse Verse",
          "elt m http://m/ns b",
          "att ref / IDREF q",
          "elt q http://q/ns b",
          "att qid / ID 0"};
}

TEST(ElementQueryTest, GoldenRows) {
  struct Row {
    const char* why;
    std::string element, ns;
    // The two lists run in parallel: conditionNs[i] is the namespace of the attribute in
    // conditions[i], empty for none.
    CStringList conditions, conditionNs;
    int with, anonymous;
    CStringList rows;
  };
  // In the expected rows the elements reached through references come first and the element asked
  // for comes last. A shared variable joins them: in the who.sex example the person's id and the
  // who of s both carry variable 0.
  const Row rows[] = {
      {"no conditions in use and none given: one self-closed row with the end mark",
       "s", "", {}, {}, 0, 0, {"<element name=\"s\" ns=\"\" end=\"yes\"/>"}},
      {"conditions not in use: the open tag with the end mark; the condition is not used",
       "s", "", {"type=x"}, {""}, 0, 0, {"<element name=\"s\" ns=\"\" end=\"yes\">"}},
      {"an empty element name has no namespace attribute",
       "", "", {}, {}, 1, 0, {"<element name=\"\"/>"}},
      {"conditions in use but none given", "s", "", {}, {}, 1, 0, {"<element name=\"s\" ns=\"\"/>"}},
      {"the example: who.sex through a reference",
       "s", "", {"who.sex=m"}, {""}, 1, 0,
       {"<element name=\"person\"><attribute name=\"id\" var=\"yes\">0</attribute>"
        "<attribute name=\"sex\">m</attribute></element>",
        "<element name=\"s\"><attribute name=\"who\" var=\"yes\">0</attribute></element>"}},
      {"two conditions through one reference share _0; the ID attribute is there once",
       "s", "", {"who.sex=m", "who.age=30"}, {"", ""}, 1, 0,
       {"<element name=\"person\"><attribute name=\"id\" var=\"yes\">0</attribute>"
        "<attribute name=\"sex\">m</attribute><attribute name=\"age\">30</attribute></element>",
        "<element name=\"s\"><attribute name=\"who\" var=\"yes\">0</attribute></element>"}},
      {"two quoted alternatives on a plain attribute",
       "s", "", {"type=\"a\"|\"b\""}, {""}, 1, 0,
       {"<element name=\"s\"><attribute name=\"type\">a</attribute><attribute name=\"type\">b</attribute></element>"}},
      {"a variable value keeps no underscore; braces mark a pattern; the attribute's namespace is quoted",
       "s", "", {"n=_3", "type={ab.*}"}, {"", "http://a/ns"}, 1, 0,
       {"<element name=\"s\"><attribute name=\"n\" var=\"yes\">3</attribute>"
        "<attribute name=\"type\" ns=\"http://a/ns\" pattern=\"yes\">ab.*</attribute></element>"}},
      {"a MULTIDREFS value target/value gives the value mark",
       "text", "", {"class=genre/prose"}, {""}, 1, 0,
       {"<element name=\"text\"><attribute name=\"class\" value=\"prose\">genre</attribute></element>"}},
      {"a path of two references: r1.r2 is _0, r1 is _1",
       "s", "", {"who.mother.age=60"}, {""}, 1, 0,
       {"<element name=\"person\"><attribute name=\"id\" var=\"yes\">1</attribute>"
        "<attribute name=\"mother\" var=\"yes\">0</attribute>"
        "<attribute name=\"id\" var=\"yes\">0</attribute><attribute name=\"age\">60</attribute></element>",
        "<element name=\"s\"><attribute name=\"who\" var=\"yes\">1</attribute></element>"}},
      {"a namespaced element's row opens with name and namespace also when it is not the first row",
       "m", "http://m/ns", {"ref.x=1", "ref.y=2"}, {"", ""}, 1, 0,
       {"<element name=\"q\"><attribute name=\"qid\" var=\"yes\">0</attribute>"
        "<attribute name=\"x\">1</attribute><attribute name=\"y\">2</attribute></element>",
        "<element name=\"m\" ns=\"http://m/ns\"><attribute name=\"ref\" var=\"yes\">0</attribute></element>"}},
      {"a reference without a declaration leads to an element with an empty name; its rows are still made",
       "s", "", {"nobody.sex=f"}, {""}, 1, 0,
       {"<element name=\"\"><attribute name=\"\" var=\"yes\">0</attribute>"
        "<attribute name=\"sex\">f</attribute></element>",
        "<element name=\"s\"><attribute name=\"nobody\" var=\"yes\">0</attribute></element>"}},
      {"the anonymous flag opens each set's first row without a name",
       "s", "", {"type=x"}, {""}, 1, 1, {"<element><attribute name=\"type\">x</attribute></element>"}},
      {"names and values are escaped where they are placed",
       "s", "a\"b", {"type=x<y&z", "n={a&\"b}", "class=g/a\"<b"}, {"", "", ""}, 1, 0,
       {"<element name=\"s\" ns=\"a&quot;b\"><attribute name=\"type\">x&lt;y&amp;z</attribute>"
        "<attribute name=\"n\" pattern=\"yes\">a&amp;\"b</attribute>"
        "<attribute name=\"class\" value=\"a&quot;&lt;b\">g</attribute></element>"}},
      {"a condition without a value tests nothing", "s", "", {"type"}, {""}, 1, 0, {"<element name=\"s\" ns=\"\"/>"}},
  };
  // One description serves the whole table, so a query must leave nothing behind in it. Variable
  // numbers, for instance, start at 0 again in each row that follows a reference.
  DescFixture f(Header());
  const auto d = f.Make();
  for (const Row& r : rows) {
    const auto built = d->BuildElementQuery(r.element, r.ns, r.conditions, r.conditionNs, r.with, r.anonymous);
    // ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(built) << r.why;
    EXPECT_EQ(*built, r.rows) << r.why;
  }
}

TEST(ElementQueryTest, JoinAlternatives) {
  // A single alternative is returned bare. The bprod wrapper appears for two or more, and also for
  // an empty list, where it has no content.
  EXPECT_EQ(CCorpusDesc::JoinAlternatives({"<a/>"}), "<a/>");
  EXPECT_EQ(CCorpusDesc::JoinAlternatives({}), "<bprod></bprod>");
  EXPECT_EQ(CCorpusDesc::JoinAlternatives({"<a/>", "<b/>"}), "<bprod><a/><b/></bprod>");
}

TEST(ElementQueryTest, DialogRowsAndConditionTexts) {
  DescFixture f(Header());
  const auto d = f.Make();
  ListCtrlModel list;
  // The 7 is the attribute number of text.class. The number, not the label in front of the equals
  // sign, decides which attribute the row stands for.
  list.AppendItem("Kind of writing=\"Prose\"|\"Verse\"", 7, u"");  // text.class
  // In a path just the last step is replaced by the attribute's name, so "who." stays. "Kind" is
  // not the full menu title and the row still gives class, because the name comes from number 7.
  list.AppendItem("who.Kind=\"Prose\"", 7, u"");
  list.AppendItem("class={pro.*}", 7, u"");
  list.AppendItem("type=abc", 1, u"");
  // Starts with a value that is not empty, so the check below proves that the call writes the
  // namespace even when there is none.
  std::string ns = "-";
  // The menu texts are turned back into codes with the MULTIDREFS target in front: "Prose" becomes
  // genre/prose and "Verse" genre/verse, with the bar between alternatives kept and the quotes
  // dropped.
  EXPECT_EQ(d->FormatAttCondition(0, list, &ns), "class=genre/prose|genre/verse");
  EXPECT_EQ(ns, "");
  EXPECT_EQ(d->FormatAttCondition(1, list, &ns), "who.class=genre/prose");
  EXPECT_EQ(d->FormatAttCondition(2, list, &ns), "class={pro.*}") << "a pattern stays as it is";
  EXPECT_EQ(d->FormatAttCondition(3, list, &ns), "type=abc");

  std::string row;
  int index = -1;
  // The opposite direction to FormatAttCondition: genre/prose becomes the menu text "Prose" and
  // class becomes the title "Kind of writing". The result is the first row above again, with its
  // number 7.
  d->SelectAttCondition("class=genre/prose|genre/verse", &row, &index, "text");
  EXPECT_EQ(row, "Kind of writing=\"Prose\"|\"Verse\"");
  EXPECT_EQ(index, 7);
  // The attribute's target is genre, so a value under period cannot be looked up in the menu and
  // the condition is shown unchanged.
  d->SelectAttCondition("class=period/c19", &row, &index, "text");
  EXPECT_EQ(row, "class=period/c19") << "the value must begin with the MULTIDREFS target";
  d->SelectAttCondition("type=x", &row, &index, "s");
  EXPECT_EQ(row, "type=x");
  EXPECT_EQ(index, 1);
}

// A dialog script: what each chooser answers, and what it was shown.
class ScriptedDialogs : public AttValueDialogs {
 public:
  // Logs the incoming value before overwriting it, so shown tells what the dialog was opened with.
  // The value is replaced even when ok is false, which leaves it to the caller to ignore it after
  // a cancel.
  bool EditValue(const std::string& element, const std::string& label, const std::string& description,
                 std::string& value) override {
    shown.push_back("edit " + element + " " + label + " " + description + " [" + value + "]");
    value = typed;
    return ok;
  }
  bool ChooseMenuValues(const std::string& title, const std::string& description, const std::string& items,
                        const CStringList&, CStringList& chosen) override {
    shown.push_back("menu " + title + " " + description + " " + items);
    chosen = picked;
    return ok;
  }
  bool ChooseCategories(const std::string& label, const std::string& target, const std::string&, const CStringList&,
                        CStringList& chosen) override {
    shown.push_back("cat " + label + " " + target);
    chosen = picked;
    return ok;
  }
  // The log gets " other" when the caller says that the attribute belongs to another element than
  // the one being queried.
  bool ChooseFrequentValues(const std::string& element, const std::string&, const std::string& name,
                            const std::string&, const std::string&, bool otherElement, CStringList& chosen) override {
    shown.push_back("freq " + element + " " + name + (otherElement ? " other" : ""));
    chosen = picked;
    return ok;
  }
  bool ok = true;
  std::string typed = "ab";
  CStringList picked = {"p"};
  std::vector<std::string> shown;
};

TEST(ElementQueryTest, ChooseAttValuesByMode) {
  DescFixture f(Header());
  const auto d = f.Make();
  ScriptedDialogs dialogs;
  std::unique_ptr<CStringList> chosen;
  int index = -1;
  // Mode 1 with the flag set: the typed ab comes back in braces as a pattern, and the dialog is
  // given element "0" in place of "s". The call further down with mode 3 and the flag off returns
  // ab plain and passes "s".
  ASSERT_TRUE(d->ChooseAttValues(1, "s", "Type", {}, chosen, &index, dialogs, true, 1));
  EXPECT_EQ(*chosen, (CStringList{"{ab}"}));
  EXPECT_EQ(index, 1);
  // Attribute 7 has a menu in the description, so its title, target and items are offered for
  // choice instead of a text field.
  ASSERT_TRUE(d->ChooseAttValues(7, "text", "L", {}, chosen, &index, dialogs, false, 2));
  EXPECT_EQ(*chosen, (CStringList{"p"}));
  // Attribute 2 is n, declared for s, while the query is about "x". The frequent values are
  // therefore asked for s, and the call is marked as concerning another element.
  ASSERT_TRUE(d->ChooseAttValues(2, "x", "L", {}, chosen, &index, dialogs, false, 2));
  // The earlier choice "old" is handed to the edit dialog as its starting value, as the log shows
  // in square brackets.
  ASSERT_TRUE(d->ChooseAttValues(1, "s", "L", {"old"}, chosen, &index, dialogs, false, 3));
  EXPECT_EQ(*chosen, (CStringList{"ab"}));
  // Four calls, four dialogs, in call order: the log shows that no call opened a second chooser.
  EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"edit 0 Type type []", "menu Kind of writing genre Prose|Verse",
                                                     "freq s n other", "edit s L type [old]"}));
  dialogs.ok = false;
  EXPECT_FALSE(d->ChooseAttValues(1, "s", "L", {}, chosen, &index, dialogs, false, 1));
  // chosen still held the list of the previous successful call. After a cancel it must be empty,
  // so that a caller cannot mistake the old values for a new choice.
  EXPECT_FALSE(chosen);
}

}  // namespace
}  // namespace shell
