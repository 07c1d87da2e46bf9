// The corpus description's questions: elements, labels, scopes,
// attribute lists and the labelled walk (with reference cycles), menus and
// colours, texts and classes, key values from the server, and the column
// and colour settings with their stored forms.
#include <string>

#include <gtest/gtest.h>

#include "nuvra/shell/archive.h"
#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/list_sink.h"
#include "nuvra/shell/tests/support/shell_fixture.h"
#include "platform/file.h"

namespace shell {
namespace {

using testing::DescFixture;

// Builds corpus descriptions from short lists of header lines and checks the answers they give.
// DescFixture holds the lines, the scripted server, the stored settings and a scratch folder, and
// Make() gives a description parsed from them. List and text models stand in for the controls that
// the description fills. Two kinds of state outlive a description: the column setting, kept in the
// fixture's persistent data, and the colours, kept in a file in its folder. The tests of those two
// therefore open a second description on the same store to see what was saved.
TEST(CorpusDescTest, LabelAttribute) {
  struct Row {
    CStringList lines;
    const char* expected;
  } rows[] = {
      {{}, ""},
      {{"label #FILE #AUTO", "label div n"}, ""},
      {{"label div n", "label p #AUTO"}, "div"},
  };
  // The first label decides: div after #FILE #AUTO still gives the empty string, while div ahead
  // of p gives div.
  for (const Row& r : rows) {
    DescFixture f(r.lines);
    EXPECT_EQ(f.Make()->GetLabelAttribute(), r.expected);
  }
}

TEST(CorpusDescTest, ElementsAndScopes) {
  DescFixture f({"scope div", "elt p / b Paragraph", "elt fw / h Running head", "elt s / b", "elt p / b again"});
  const auto d = f.Make();
  ListBoxModel list;
  // An entry left from earlier use, to show that filling clears the list first.
  list.AddString("stale", 99);
  EXPECT_EQ(d->FillElementList(list, false, false), 3);
  EXPECT_EQ(list.Texts(), (std::vector<std::string>{"p", "s", "p"})) << "hidden left out, duplicates kept";
  // An entry's data is its position among all declared elements, not its row: s is in row 1 but is
  // element 2, because the hidden fw is element 1.
  EXPECT_EQ(list.items[1].data, 2);
  EXPECT_EQ(d->FillElementList(list, true, false), 4);

  TextModel text;
  d->ShowElementDescription("fw", text);
  EXPECT_EQ(text.text, "Running head");
  // Hidden elements show their description in a disabled control.
  EXPECT_FALSE(text.enabled);
  d->ShowElementDescription("p", text);
  // With p declared twice, the later description is the one shown.
  EXPECT_EQ(text.text, "again");
  EXPECT_TRUE(text.enabled);
  d->ShowElementDescription("none", text);
  EXPECT_EQ(text.text, "");

  // The empty string, a number and declared elements, hidden ones too, are kept; an unknown name
  // is replaced by div, the element of the scope line.
  for (const char* kept : {"", "3", "p", "fw"}) EXPECT_EQ(d->CheckScopeElement(kept), kept);
  EXPECT_EQ(d->CheckScopeElement("undeclared"), "div");
  EXPECT_FALSE(d->IsEntityElement("w"));
}

// A small corpus of references: s.who names a person, person.home a
// place; place.near names a place again (a cycle of one).
CStringList ReferenceHeader() {
  // Attributes are numbered in line order across elements, so n is 0, who 1, hidden 3 and near 10.
  // The att line ahead of the first elt belongs to no element and is global; tests count on both
  // facts.
  return {"att n / ID 0 Number",
          "elt s / b",
          "att who / IDREF person Speaker",
          "att kind / CDATA 0 Kind",
          "menu 0 Kind of s",
          "item a Alpha",
          "att hidden / NULL 0",
          "att empty / CDATA 0",
          "menu 0",
          "att genre / MULTIDREFS genre Genre",
          "elt person / b",
          "att id / ID 0",
          "att sex / CDATA 0",
          "att home / IDREF place",
          "elt place / b",
          "att name / CDATA 0",
          "att near / IDREF place"};
}

// A reference lists its target's attributes first and itself after them: who gives id, sex and the
// place attributes under home, then who.home, then who. The walk leaves out the NULL attribute and
// the one whose menu 0 has no items. A menu title replaces the name, hence "Kind of s".
TEST(CorpusDescTest, LabelledWalkFollowsReferencesOnce) {
  DescFixture f(ReferenceHeader());
  const auto d = f.Make();
  ListCtrlModel list;
  const int n = d->FillAttributeListCtrl("s", list, false);
  EXPECT_EQ(list.Texts(), (std::vector<std::string>{"who.id", "who.sex", "who.home.name", "who.home.near", "who.home",
                                                     "who", "Kind of s", "genre.genre"}));
  EXPECT_EQ(n, 8);
  // Row 5 is who itself, and the tip is the description from its att line.
  EXPECT_EQ(list.rows[5].infoTip, u"Speaker");

  // place refers to itself: its own walk lists near once and stops.
  d->FillAttributeListCtrl("place", list, false);
  EXPECT_EQ(list.Texts(), (std::vector<std::string>{"name", "near"}));

  // A global reference with the global-only flag walks the globals again
  // only once.
  DescFixture g({"att link / IDREF x", "att n / CDATA 0"});
  const auto dg = g.Make();
  dg->FillAttributeListCtrl("any", list, true);
  // Under link the globals link and n appear once more, but link.link is not opened again.
  EXPECT_EQ(list.Texts(), (std::vector<std::string>{"link.link", "link.n", "link", "n"}));
}

TEST(CorpusDescTest, AttributeListsAndSelection) {
  DescFixture f(ReferenceHeader());
  const auto d = f.Make();
  ListBoxModel list;
  // Unlike the labelled walk, this list shows plain names, follows no reference and keeps the NULL
  // attribute.
  EXPECT_EQ(d->FillAttributeList("s", list, false), 5);
  EXPECT_EQ(list.Texts(), (std::vector<std::string>{"who", "kind", "hidden", "empty", "genre"}))
      << "an empty menu of number 0 still lists the attribute here";
  // The sum is the global n, three attributes of person and two of place.
  EXPECT_EQ(d->FillAttributeListForElements({"person", "place"}, list), 1 + 3 + 2);
  EXPECT_EQ(list.Texts().front(), "n");

  std::string title, element, name, target;
  list.selected = -1;
  EXPECT_FALSE(d->GetSelectedAttribute(list, &title, &element, &name, &target));
  // The list still holds the attributes of person and place, so it is filled again before a row is
  // picked.
  d->FillAttributeList("s", list, false);
  list.selected = 1;
  ASSERT_TRUE(d->GetSelectedAttribute(list, &title, &element, &name, &target));
  EXPECT_EQ(title, "Kind of s");
  list.selected = 0;
  ASSERT_TRUE(d->GetSelectedAttribute(list, &title, &element, &name, &target));
  // Without a menu the title is the attribute's name, not its description "Speaker".
  EXPECT_EQ(title, "who");
  EXPECT_EQ(target, "person");
  EXPECT_EQ(d->GetAttName(3), "hidden");
  EXPECT_THROW(d->GetAttName(99), std::out_of_range);
}

TEST(CorpusDescTest, MenusAndColours) {
  DescFixture f({"elt text / b", "att class / MULTIDREFS genre genre", "menu 0 Kind", "item prose Prose",
                 "item verse Verse", "att plain / CDATA 0"});
  const auto d = f.Make();
  EXPECT_EQ(d->GetMenuText("text", "class", "GENRE", "PROSE"), "Prose") << "target and value ignore case";
  EXPECT_EQ(d->GetMenuText("text", "class", "genre", "drama"), "");
  EXPECT_EQ(d->GetMenuText("text", "plain", "0", "x"), "");
  // Only class has a menu, so plain is not counted.
  EXPECT_EQ(d->GetColouredAttCount(), 1);
  param_menu* menu = nullptr;
  std::string element, attribute;
  ASSERT_TRUE(d->GetColouredAtt(0, &element, &attribute, &menu));
  EXPECT_EQ(attribute, "class");
  // The pointer leads to the description's own menu, so a colour set through it is seen by the
  // look-up below. Item 1 is verse.
  menu->items[1].colour = 0x00FF00;
  EXPECT_EQ(d->GetAttValueColour("text", "class", "verse"), 0x00FF00);
  EXPECT_EQ(d->GetAttValueColour("text", "class", "Verse"), 0) << "exact match";
  // An index past the last coloured attribute gives false, where GetAttName throws.
  EXPECT_FALSE(d->GetColouredAtt(1, &element, &attribute, &menu));
}

TEST(CorpusDescTest, TextsAndClasses) {
  DescFixture f({"tax genre Kind", "taxcode prose Prose", "taxcode verse Verse", "text header 10 0", "text bib 5 0",
                 "text a 100 1", "text b 50 2", "text c 7 1"});
  const auto d = f.Make();
  // The total takes in the header and bibliography: 10 + 5 + 100 + 50 + 7 = 172.
  EXPECT_EQ(d->GetTotalWords(), 172);
  // Class codes count from 1 in the order of the taxcode lines, so class 1 is prose: text a with
  // 100 words and text c with 7.
  EXPECT_EQ(d->CountClassWords("genre", 1), 107);
  EXPECT_EQ(d->CountClassWords("nothing", 0), 0);
  EXPECT_EQ(d->GetTextClassName("genre", 3), "verse");
  EXPECT_EQ(d->GetTextClassName("genre", 0), "") << "code 0 is no class";
  EXPECT_EQ(d->GetTextClassName("nothing", 2), "");
  int codes[5] = {-1, -1, -1, -1, -1};
  d->GetTextCodes("genre", 5, codes);
  EXPECT_EQ(std::vector<int>(codes, codes + 5), (std::vector<int>{0, 0, 1, 2, 1}));
  d->GetTextCodes("nothing", 3, codes);
  // This entry held 1 after the call before, so 0 shows that an unknown taxonomy overwrites the
  // codes.
  EXPECT_EQ(codes[2], 0);
  // Asking for more codes than the five texts throws, and the array has no room for a sixth.
  EXPECT_THROW(d->GetTextCodes("genre", 6, codes), std::out_of_range);
  EXPECT_THROW(d->GetTextWords(5), std::out_of_range);
  EXPECT_EQ(d->GetTextId(2), "a");
  EXPECT_EQ(d->GetTextValue(2, 0), 0) << "no region";
}

TEST(CorpusDescTest, KeyValuesFromTheServer) {
  DescFixture f;
  // The number after OK says how many entries to fetch with ADICT: 2 for w means entries 0 and 1.
  // The failed look-up for x adds nothing and does not stop the rest.
  f.server.replies = {{"LOOKUPA 0 pos", "OK 1"},     {"ADICT 0", "OK {NOUN} 5"}, {"LOOKUPA w pos", "OK 2"},
                      {"LOOKUPA x pos", "NO FAIL"}, {"ADICT 1", "OK {VERB} 3"}};
  const auto d = f.Make();
  // The second look-up answers NOUN again for entry 0: kept once.
  EXPECT_EQ(d->GetKeyValues({"w", "x"}, "pos"), (CStringList{"NOUN", "VERB"}));
}

TEST(CorpusDescTest, ColumnSettingRoundTrip) {
  DescFixture f({"col Title 120 title - - -", "col Year 40 date when y: N"});
  {
    const auto d = f.Make();
    // The fields are heading, source, width, element, attribute, prefix and flags. An attribute of
    // "-" gives the source <content>, otherwise the heading serves, and a final N in the COL line
    // sets flag 1.
    ASSERT_EQ(d->FormatColumns(), "Title,<content>,120,title,-,-,0\nYear,Year,40,date,when,y:,1\n");
    EXPECT_TRUE(d->AddColumn("Author", "who", "author", "-", ""));
    EXPECT_FALSE(d->AddColumn("A,B", "x", "e", "a", "")) << "a comma would split the stored line";
    EXPECT_FALSE(d->AddColumn("", "x", "e", "a", ""));
    EXPECT_FALSE(d->AddColumn("H", "x", "e", "a", "p,q"));
    EXPECT_FALSE(d->RenameColumn(0, "a,b"));
    EXPECT_FALSE(d->RenameColumn(0, ""));
    EXPECT_TRUE(d->RenameColumn(0, "Name"));
    d->RemoveColumn(1);
    // There is no column 7, and the call changes nothing.
    d->RemoveColumn(7);
    // A column added by hand starts with width 100 and no flags.
    EXPECT_EQ(d->m_columns.back().width, 100);
    EXPECT_EQ(d->m_columns.back().flags, 0);
    ListCtrlModel list;
    d->FillColumnList(list);
    ASSERT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.GetItemText(1, 1), "author");
    EXPECT_EQ(list.GetItemText(1, 2), "who");
  }
  // Stored when the description goes, read back at the next opening in
  // place of the COL lines.
  {
    const auto d = f.Make();
    ASSERT_EQ(d->m_columns.size(), 2u);
    EXPECT_EQ(d->m_columns[0].heading, "Name");
    EXPECT_EQ(d->m_columns[1].heading, "Author");
    EXPECT_EQ(d->m_columns[1].prefix, "");
    // With this flag cleared, the setting left behind is empty, so the next opening no longer
    // finds Name and Author.
    d->m_bSaveColumns = 0;
  }
  const auto d = f.Make();
  EXPECT_EQ(d->m_columns.size(), 2u);
  EXPECT_EQ(d->m_columns[1].heading, "Year") << "an empty setting gives the COL lines again";
}

TEST(CorpusDescTest, ParseColumnsLinePieces) {
  DescFixture f;
  const auto d = f.Make();
  // Three columns are given, but only the first two end in a line feed.
  d->ParseColumns("A,s,10,e,a,-,1\nB,t,20,f,b,p,0\nC,u,30,g,c,-,0");
  ASSERT_EQ(d->m_columns.size(), 2u) << "a last line without its line feed is not read";
  EXPECT_EQ(d->m_columns[1].prefix, "p");
  // Regression: the fields went through the formatter, which put U+FFFD
  // in place of a byte that was no UTF-8.
  d->ParseColumns("Titl\xCB" "e,s,10,e,a,-,1\n");
  EXPECT_EQ(d->FormatColumns(), "Titl\xCB" "e,s,10,e,a,-,1\n") << "stored byte for byte";
  // The empty source in the first line stops its reading, so the width of 10 is not taken and the
  // default of 100 stands. In the second, x is no number, so the element f is lost while the
  // source t stays. Each call replaces the earlier columns.
  d->ParseColumns("A,,10,e,a,-,1\nB,t,x,f\n");
  ASSERT_EQ(d->m_columns.size(), 2u);
  EXPECT_EQ(d->m_columns[0].heading, "A");
  EXPECT_EQ(d->m_columns[0].source, "") << "fields after a mismatch stay empty";
  EXPECT_EQ(d->m_columns[0].width, 100);
  EXPECT_EQ(d->m_columns[1].source, "t");
  EXPECT_EQ(d->m_columns[1].element, "");
}

// dulp.cols: count, then element, name, item count and value/colour
// pairs per attribute that has a menu of its own items.
TEST(CorpusDescTest, ColourFileBytes) {
  // 300 characters are too many for a one-byte length, so this value needs the 0xFF form: 300 is
  // 0x012C, stored as 2C 01.
  const std::string longValue(300, 'v');
  DescFixture f({"type 2", "item t T", "elt text / b", "att class / CDATA 0", "menu 0 Kind", "item prose Prose",
                 "item " + longValue + " Long", "att typed / CDATA 0", "menu 2", "att plain / CDATA 0"});
  const auto d = f.Make();
  d->m_pAttributes[0]->menu->items[0].colour = 0x0000FF;
  ASSERT_TRUE(d->SaveColours());
  std::string bytes;
  ASSERT_TRUE(platform::readWholeFile(f.scratch / "dulp.cols", bytes));
  std::string expected;
  // Only class and typed are counted, since plain has no menu. The explicit size keeps the zero
  // bytes, at which a plain literal would end.
  expected += std::string("\x02\x00\x00\x00", 4);
  // The literal is split because the c of class would otherwise be read as another hex digit of
  // \x05.
  expected += "\x04text\x05" "class";
  expected += std::string("\x02\x00\x00\x00", 4);
  expected += "\x05prose" + std::string("\xFF\x00\x00\x00", 4);
  expected += "\xFF" + std::string("\x2C\x01", 2) + longValue + std::string(4, '\0');
  expected += "\x04text\x05typed" + std::string(4, '\0') + "";
  EXPECT_EQ(bytes, expected) << "a menu of a TYPE list stores none of its items";

  // Read back into a header that no longer declares "typed" and declares
  // the class items in another order; a value the menu lacks is dropped.
  ArchiveWriter w;
  w.WriteInt32(3);
  w.WriteString("text");
  // An undeclared attribute's items must still be read through, or the class record behind it
  // would be read from the wrong place.
  w.WriteString("gone");
  w.WriteInt32(1);
  w.WriteString("x");
  w.WriteInt32(7);
  w.WriteString("text");
  w.WriteString("class");
  w.WriteInt32(2);
  w.WriteString("verse");
  w.WriteInt32(0x00FF00);
  w.WriteString("drama");
  w.WriteInt32(5);
  ASSERT_TRUE(platform::replaceFileContents(f.scratch / "dulp.cols", w.Bytes()));
  DescFixture g({"elt text / b", "att class / CDATA 0", "menu 0", "item verse V", "item prose P"});
  // The header lines come from g but the folder is that of f, where the file was just written.
  auto moved = std::make_unique<CCorpusDesc>("x", g.server, g.persist, f.scratch.path(), g.ui);
  moved->LoadColours();
  EXPECT_EQ(moved->GetAttValueColour("text", "class", "verse"), 0x00FF00);
  // The file has no entry for prose, so it keeps colour 0.
  EXPECT_EQ(moved->GetAttValueColour("text", "class", "prose"), 0);

  // Cut short in the middle of a record: what was read stays, no crash.
  ASSERT_TRUE(platform::replaceFileContents(f.scratch / "dulp.cols", w.Bytes().substr(0, w.Bytes().size() - 3)));
  auto cut = std::make_unique<CCorpusDesc>("x", g.server, g.persist, f.scratch.path(), g.ui);
  cut->LoadColours();
  // The cut falls in the last colour, that of drama; verse was read in full before it.
  EXPECT_EQ(cut->GetAttValueColour("text", "class", "verse"), 0x00FF00);
}

TEST(CorpusDescTest, ColourFileThatCannotBeWritten) {
  DescFixture f({"att a / CDATA 0", "menu 0", "item x X"});
  // The parent folder does not exist, so the file cannot be created and saving has to report it.
  auto d = std::make_unique<CCorpusDesc>("x", f.server, f.persist, f.scratch / "missing" / "dir", f.ui);
  EXPECT_FALSE(d->SaveColours());
  EXPECT_EQ(f.ui.MessageTexts(), (std::vector<std::string>{"Cannot create path"}));
  d->LoadColours();  // a missing file: the colours stay as they are
  // An attribute declared ahead of every elt line is looked up under the element name "0".
  EXPECT_EQ(d->GetAttValueColour("0", "a", "x"), 0);
}

}  // namespace
}  // namespace shell
