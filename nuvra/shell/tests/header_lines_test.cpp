// Header lines into the corpus description: one or two lines per
// keyword, their order rules, missing words, and long and hostile lines.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "nuvra/connections/description_text.h"
#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/tests/support/shell_fixture.h"
#include "platform/file.h"

namespace shell {
namespace {

using testing::DescFixture;

// One row of the table: its lines go into a DescFixture, Make() builds a CCorpusDesc from them,
// and check inspects the result. The loop at the end of the test makes a new fixture for each row,
// so rows can be added or moved freely. The tests after the table set up their own fixtures
// because they also look at the server's lemma schemes or at files in the scratch directory.
struct Case {
  const char* why;
  // The order of these lines is part of the input: an att, item, rval or key line attaches to
  // whatever an earlier line opened.
  CStringList lines;
  // Returns void because the ASSERT_ macros need it. A failed ASSERT_ leaves this function only,
  // so the loop still runs the rows that follow.
  std::function<void(const CCorpusDesc&)> check;
};

TEST(HeaderLinesTest, KeywordTable) {
  // The last row's check captures this by reference, so it has to live as long as the table.
  const std::string longText(10000, 'x');
  const Case cases[] = {
      {"an element line in lower and in upper case gives the same element",
       {"elt p / b Paragraph text", "ELT P / b Paragraph text"},
       [](const CCorpusDesc& d) {
         // The repeated declaration is not merged here: the list holds two entries, while the
         // description map below is keyed by name. The size is asserted first because the indexing
         // that follows relies on it.
         ASSERT_EQ(d.m_pElements.size(), 2u);
         EXPECT_EQ(d.m_pElements[0], "p");
         // The word / in the namespace place is stored as an empty string, not as text.
         EXPECT_EQ(d.m_pElementNs[0], "");
         EXPECT_EQ(d.m_pElementKinds[0], 2);
         EXPECT_FALSE(d.IsHiddenElement("p"));
         EXPECT_EQ(d.m_eltDescriptions.at("p"), "Paragraph text");
         EXPECT_EQ(d.GetElementKind("p"), 2);
         // A name that was never declared gets the answer 1, not an error.
         EXPECT_EQ(d.GetElementKind("nothing"), 1);
       }},
      {"the flag h hides an element; namespace e is none",
       {"elt fw e hb Running head", "elt bibfile http://x/ns b"},
       [](const CCorpusDesc& d) {
         // The flag word is hb, so h takes effect although another letter stands beside it.
         EXPECT_TRUE(d.IsHiddenElement("fw"));
         EXPECT_EQ(d.m_hiddenElements.at("fw"), "Running head");
         EXPECT_EQ(d.m_pElementNs[0], "");
         EXPECT_EQ(d.m_pElementNs[1], "http://x/ns");
         // at() throws on a missing key, so this also shows that an element without text still
         // gets an entry.
         EXPECT_EQ(d.m_eltDescriptions.at("bibfile"), "");
       }},
      {"an attribute before any element is global; without a rest its description is its name",
       {"att id / CDATA 0", "elt s / b Sentence", "att who / IDREF person Speaker of it"},
       [](const CCorpusDesc& d) {
         ASSERT_EQ(d.m_pAttributes.size(), 2u);
         const attdesc& id = *d.m_pAttributes[0];
         // "0" stands in the element field of an attribute read before any elt line; who, read
         // after elt s, gets "s".
         EXPECT_EQ(id.element, "0");
         EXPECT_EQ(id.ns, "");
         EXPECT_EQ(id.Type(), kAttCdata);
         // Unlike an element, whose missing description stays empty, an attribute falls back to
         // its own name.
         EXPECT_EQ(id.description, "id");
         const attdesc& who = *d.m_pAttributes[1];
         EXPECT_EQ(who.element, "s");
         EXPECT_EQ(who.Type(), kAttIdref);
         EXPECT_EQ(who.target, "person");
         EXPECT_EQ(who.description, "Speaker of it");
       }},
      {"type words are matched exactly; others store 10",
       {"att a / MULTIDREFS genre", "att b / cdata 0", "att c / CATT 0"},
       [](const CCorpusDesc& d) {
         EXPECT_EQ(d.m_pAttributes[0]->Type(), kAttMultidrefs);
         // Keywords such as elt may be in either case, but a type word may not: cdata is not
         // CDATA.
         EXPECT_EQ(d.m_pAttributes[1]->Type(), kAttUnknown);
         EXPECT_EQ(d.m_pAttributes[2]->Type(), kAttCatt);
       }},
      {"a menu belongs to the last attribute; its title defaults to the name; items take the rest",
       {"elt div / b", "att type / CDATA 0", "menu 0", "item poem A poem", "item essay", "menu 0 Kinds"},
       [](const CCorpusDesc& d) {
         const attdesc& a = *d.m_pAttributes[0];
         ASSERT_TRUE(a.menu);
         EXPECT_EQ(a.menu->title, "Kinds") << "a second menu replaces the first";
         // poem and essay went into the first menu and disappear with it; no item follows the
         // second.
         EXPECT_TRUE(a.menu->items.empty());
       }},
      {"menu items with and without text",
       {"elt div / b", "att type / CDATA 0", "menu 0", "item poem A poem", "item essay", "item"},
       [](const CCorpusDesc& d) {
         const param_menu& m = *d.m_pAttributes[0]->menu;
         // The line "menu 0" carries no title, so the attribute's name is used.
         EXPECT_EQ(m.title, "type");
         ASSERT_EQ(m.items.size(), 3u);
         EXPECT_EQ(m.items[0].value, "poem");
         EXPECT_EQ(m.items[0].text, "A poem");
         EXPECT_EQ(m.items[1].text, "");
         // A bare item line still adds an entry, with an empty value; that is why three items are
         // counted.
         EXPECT_EQ(m.items[2].value, "");
       }},
      {"a menu and items with nothing to belong to change nothing",
       {"menu 0 Orphan", "item a b", "elt p / b"},
       [](const CCorpusDesc& d) {
         EXPECT_TRUE(d.m_pAttributes.empty());
         EXPECT_TRUE(d.m_typeLists.empty());
       }},
      {"TYPE n opens list n - 2; a menu may use it by number",
       {"type 3", "item x Ex", "att k / CAT 0", "menu 3 Keys"},
       [](const CCorpusDesc& d) {
         // Number 3 means index 3 - 2 = 1, so the vector grows to two slots and slot 0 stays null.
         // Code that walks the lists must expect null entries.
         ASSERT_EQ(d.m_typeLists.size(), 2u);
         EXPECT_FALSE(d.m_typeLists[0]);
         ASSERT_TRUE(d.m_typeLists[1]);
         EXPECT_EQ(d.m_typeLists[1]->at(0).text, "Ex");
         const attdesc& k = *d.m_pAttributes[0];
         ASSERT_TRUE(k.menu);
         // The items of a numbered menu are reached through MenuItems(), which finds the one item
         // of list 1 here.
         EXPECT_EQ(d.MenuItems(*k.menu).size(), 1u);
       }},
      {"TYPE below 2, huge or missing is ignored and its items go nowhere",
       {"att k / CDATA 0", "menu 0 Keys", "item a A", "type 1", "item b B", "type 99999999", "item c C",
        "type", "item d D", "type -5", "item e E"},
       [](const CCorpusDesc& d) {
         // A refused number must not size the vector: 1, 99999999, a missing number and -5 all
         // leave it empty.
         EXPECT_TRUE(d.m_typeLists.empty());
         // A refused type line still closes the open menu. If it did not, items b to e would
         // follow a and the size would be 5.
         ASSERT_EQ(d.m_pAttributes[0]->menu->items.size(), 1u) << "items of refused lists do not join the menu";
       }},
      {"a MENU number that names no possible list is refused",
       {"att k / CDATA 0", "menu 1 Bad", "item a A", "menu x"},
       [](const CCorpusDesc& d) { EXPECT_FALSE(d.m_pAttributes[0]->menu); }},
      {"RADIX 16 reads CHAR values in hexadecimal; a name alone is -1; 0x is accepted",
       {"char eacute 233", "radix 16", "char e 00e9", "char none", "char A 0x41", "char big FFFFFFFFFF"},
       [](const CCorpusDesc& d) {
         // Only a lower bound, since the predefined entities come after the five CHAR lines.
         ASSERT_GE(d.m_charEntities.size(), 5u);
         EXPECT_EQ(d.m_charEntities[0].code, 233) << "base 10 before the RADIX line";
         // 00e9 in base 16 is 14 * 16 + 9 = 233. The RADIX line affects the lines after it, so
         // eacute above kept its decimal reading.
         EXPECT_EQ(d.m_charEntities[1].code, 233);
         EXPECT_EQ(d.m_charEntities[2].code, -1);
         // 0x41 is 4 * 16 + 1 = 65.
         EXPECT_EQ(d.m_charEntities[3].code, 65);
         EXPECT_EQ(d.m_charEntities[4].code, -1) << "a value beyond an int is no value";
       }},
      {"the predefined entities follow the CHAR lines, so the header's own amp is found first",
       {"char amp 99"},
       [](const CCorpusDesc& d) {
         // One CHAR line and four predefined entities. The second amp is not dropped as a
         // duplicate, so both 99 and 38 are in the list and the order decides which a search from
         // the front finds.
         ASSERT_EQ(d.m_charEntities.size(), 5u);
         EXPECT_EQ(d.m_charEntities[0].name, "amp");
         EXPECT_EQ(d.m_charEntities[0].code, 99);
         EXPECT_EQ(d.m_charEntities[1].code, 38);
         EXPECT_EQ(d.m_charEntities[2].code, 60);
         EXPECT_EQ(d.m_charEntities[3].code, 62);
         EXPECT_EQ(d.m_charEntities[4].code, 34);
       }},
      {"two taxonomies and a region: a text's numbers are codes then region values, missing ones 0",
       {"tax genre Kind", "taxcode prose Prose", "taxcode verse Verse", "tax period Century",
        "region r1 key1 First region", "rval a", "rval b", "text t1 10 3 0 7", "text t2 5 2", "text t3 4 1 x 9"},
       [](const CCorpusDesc& d) {
         ASSERT_EQ(d.m_pTexts.size(), 3u);
         // In "text t1 10 3 0 7", 10 is the word count, 3 and 0 are the codes for genre and
         // period, and 7 is the value for region r1. The 3 is stored as read, although genre
         // declares two classes.
         EXPECT_EQ(d.m_pTexts[0].classCodes, (std::vector<int>{3, 0}));
         EXPECT_EQ(d.m_pTexts[0].regionValues, (std::vector<int>{7}));
         EXPECT_EQ(d.m_pTexts[0].words, 10);
         // "text t2 5 2" gives 5 words and a genre code of 2; the period code and the region value
         // are filled with 0.
         EXPECT_EQ(d.m_pTexts[1].classCodes, (std::vector<int>{2, 0}));
         EXPECT_EQ(d.m_pTexts[1].regionValues, (std::vector<int>{0}));
         EXPECT_EQ(d.m_pTexts[2].classCodes, (std::vector<int>{1, 0})) << "reading stops at a word that is no number";
         // The 9 after x is not moved up into a free place: both remaining numbers stay 0.
         EXPECT_EQ(d.m_pTexts[2].regionValues, (std::vector<int>{0}));
         const regiondesc& r = *d.m_regions.at("r1");
         EXPECT_EQ(r.addKey, "key1");
         EXPECT_EQ(r.description, "First region");
         EXPECT_EQ(r.values, (std::vector<std::string>{"a", "b"}));
         EXPECT_EQ(r.index, 0);
         EXPECT_EQ(d.m_taxonomies[0]->classes[1].code, "verse");
       }},
      {"a text line before any taxonomy has empty arrays; a text line's words may be missing",
       {"text early 3", "tax genre Kind", "text", "text late"},
       [](const CCorpusDesc& d) {
         ASSERT_EQ(d.m_pTexts.size(), 3u) << "every text line keeps its text number";
         // The array is sized by the taxonomies known when the text line is read and is not
         // enlarged by the later tax line, so its size must be checked before it is indexed by
         // taxonomy.
         EXPECT_TRUE(d.m_pTexts[0].classCodes.empty());
         EXPECT_EQ(d.m_pTexts[1].id, "");
         EXPECT_EQ(d.m_pTexts[2].id, "late");
         EXPECT_EQ(d.m_pTexts[2].words, 0);
         EXPECT_EQ(d.m_pTexts[2].classCodes, (std::vector<int>{0}));
       }},
      {"a fourth scope and a sixth label are dropped",
       {"scope s", "scope p", "scope div", "scope l", "label a b", "label c d", "label e f", "label g h",
        "label i j", "label k l"},
       [](const CCorpusDesc& d) {
         EXPECT_EQ(d.m_nScopes, 3);
         // The first scope line sets the default.
         EXPECT_EQ(d.GetDefaultScope(), "s");
         EXPECT_EQ(d.GetScopes(), (CStringList{"s", "p", "div"}));
         EXPECT_EQ(d.m_nLabels, 5);
         // The sixth label is left out and does not overwrite the last slot, which still holds
         // "label i j".
         EXPECT_EQ(d.m_labels[4].element, "i");
       }},
      {"OPTION words in any case; crisspace stays set",
       {"option NOPOSINDEX", "option crisspace", "option other"},
       [](const CCorpusDesc& d) {
         EXPECT_TRUE(d.m_bNoPosIndex);
         // This flag is set by default, as the next row shows, so the crisspace line only confirms
         // it.
         EXPECT_TRUE(d.m_bCrisSpace);
       }},
      {"no option line leaves the defaults", {}, [](const CCorpusDesc& d) {
         EXPECT_FALSE(d.m_bNoPosIndex);
         EXPECT_TRUE(d.m_bCrisSpace);
         EXPECT_EQ(d.m_nRadix, 10);
         // Without a lemmdef line the default scheme is the name "null", not an empty string,
         // whereas the default scope is empty.
         EXPECT_EQ(d.GetDefaultLemmaScheme(), "null");
         EXPECT_EQ(d.GetDefaultScope(), "");
       }},
      {"a rest of line keeps a CR at its end; words do not",
       {"tax genre Kind of writing\r", "taxcode prose\r", "elt p / b\r"},
       [](const CCorpusDesc& d) {
         // The rest of a line is taken as it stands, but a CR ends a word. If it did not, the code
         // below would be "prose\r" and a search for "prose" would miss it.
         EXPECT_EQ(d.m_taxonomies[0]->description, "Kind of writing\r");
         EXPECT_EQ(d.m_taxonomies[0]->classes[0].code, "prose");
         EXPECT_EQ(d.m_pElements[0], "p");
       }},
      {"POS needs its CATT line; codes take number and description",
       {"pos pos NOUN 3 Noun", "catt pos 4 pos", "pos pos VERB 10 Verb form", "pos pos X", "catt other 5"},
       [](const CCorpusDesc& d) {
         const _catt* c = d.FindCatt("pos");
         ASSERT_NE(c, nullptr);
         EXPECT_EQ(c->number, 4);
         EXPECT_EQ(c->attribute, "pos");
         // The NOUN line came before its catt line and is dropped, which leaves VERB and X.
         ASSERT_EQ(c->codes.size(), 2u);
         EXPECT_EQ(c->codes[0].code, "VERB");
         EXPECT_EQ(c->codes[0].description, "Verb form");
         // "pos pos X" has no number and no text; it is kept with 0 and an empty description.
         EXPECT_EQ(c->codes[1].number, 0);
         EXPECT_EQ(c->codes[1].description, "");
         EXPECT_EQ(d.FindCattByCode(5)->attribute, "");
         EXPECT_EQ(d.FindCattByCode(77), nullptr);
       }},
      {"a classification attribute declared on two word tags gives both declarations its menu",
       {"wtag w", "wtag c", "catt pos 0 pos", "pos pos N 1 Noun", "pos pos V 2 Verb", "elt w / b", "att pos / CDATA 0",
        "elt c / b", "att pos / CDATA 0", "elt x / b", "att pos / CDATA 0"},
       [](const CCorpusDesc& d) {
         // The three att pos lines give indexes 0, 1 and 2 for the elements w, c and x. Only w and
         // c are named by wtag lines.
         for (int i : {0, 1}) {
           ASSERT_TRUE(d.m_pAttributes[static_cast<std::size_t>(i)]->menu) << i;
           const auto& items = d.m_pAttributes[static_cast<std::size_t>(i)]->menu->items;
           ASSERT_EQ(items.size(), 2u);
           // The menu is made from the classification's codes: the code becomes the item's value
           // and its description the text.
           EXPECT_EQ(items[1].value, "V");
           EXPECT_EQ(items[1].text, "Verb");
         }
         EXPECT_FALSE(d.m_pAttributes[2]->menu) << "not a word tag";
         EXPECT_TRUE(d.IsWordTag("c"));
       }},
      {"KEY, RVAL and TAXCODE without their opener change nothing; a later LS of a name replaces it",
       {"key k0", "rval v0", "taxcode c0", "ls lemma First", "key a", "ls lemma Second", "key b", "lemmdef lemma"},
       [](const CCorpusDesc& d) {
         EXPECT_TRUE(d.m_taxonomies.empty());
         EXPECT_TRUE(d.m_regions.empty());
         ASSERT_EQ(d.m_lemmaSchemes.size(), 1u);
         EXPECT_EQ(d.m_lemmaSchemes.at("lemma")->description, "Second");
         // Replacing a scheme drops its keys as well: a belonged to the first lemma scheme, and k0
         // came before any scheme was open.
         EXPECT_EQ(d.m_lemmaSchemes.at("lemma")->keys, (std::vector<std::string>{"b"}));
         EXPECT_EQ(d.m_pCurScheme, nullptr) << "cleared when construction ends";
         EXPECT_EQ(d.GetDefaultLemmaScheme(), "lemma");
       }},
      {"an opener without its name ends the record the next lines would extend",
       {"tax genre Kind", "tax", "taxcode lost Lost", "region r k", "region only", "rval lost", "ls", "key lost"},
       [](const CCorpusDesc& d) {
         // The bare tax line adds no taxonomy but closes genre, so the class lost is not filed
         // under the wrong one.
         EXPECT_TRUE(d.m_taxonomies[0]->classes.empty());
         // "region only" lacks its second word, yet it too ends r, so the rval line does not reach
         // r.
         EXPECT_TRUE(d.m_regions.at("r")->values.empty());
         EXPECT_TRUE(d.m_lemmaSchemes.empty());
       }},
      {"bibliography elements and attributes",
       {"attb early", "eltb author", "attb id", "eltb date", "attb when"},
       [](const CCorpusDesc& d) {
         EXPECT_EQ(d.m_pBibElements, (std::vector<std::string>{"author", "date"}));
         ASSERT_EQ(d.m_pBibAttributes.size(), 3u);
         // The same "0" as for an att line before any elt; here it depends on eltb lines.
         EXPECT_EQ(d.m_pBibAttributes[0]->element, "0");
         EXPECT_EQ(d.m_pBibAttributes[2]->element, "date");
       }},
      {"texts of the rest: list source, charsets, tag-set help",
       {"listsource  The  sample corpus ", "listsource", "charset Basic Latin", "tagsethelp tei more", "wtag w x"},
       [](const CCorpusDesc& d) {
         // The bare second line replaces the earlier text with an empty one.
         EXPECT_EQ(d.GetListSource(), "");
         EXPECT_EQ(d.m_charsets, (std::vector<std::string>{"Basic Latin"}));
         // Only the first word is taken here and for wtag, whereas a charset takes the whole rest
         // of its line.
         EXPECT_EQ(d.GetTagsetHelp(), "tei");
         EXPECT_EQ(d.m_wordTags, (std::vector<std::string>{"w"}));
       }},
      {"columns: a content column, a numeric one, and one whose fields hold a comma (refused)",
       {"col Title 120 title - - -", "col Year 40 date when y: N", "col A,B 10 e a", "col Short"},
       [](const CCorpusDesc& d) {
         // Two of the four lines are kept: the comma refuses "A,B", and "col Short" lacks its
         // other fields.
         ASSERT_EQ(d.m_columns.size(), 2u);
         EXPECT_EQ(d.m_columns[0].source, "<content>");
         // A "-" is kept as it stands in the attribute field but becomes an empty string in the
         // prefix field.
         EXPECT_EQ(d.m_columns[0].attribute, "-");
         EXPECT_EQ(d.m_columns[0].prefix, "");
         EXPECT_EQ(d.m_columns[0].width, 120);
         EXPECT_EQ(d.m_columns[1].source, "Year");
         EXPECT_EQ(d.m_columns[1].prefix, "y:");
         EXPECT_EQ(d.m_columns[1].flags, 1);
       }},
      {"comments, the version line and unknown keywords change nothing; a keyword is its whole word",
       {"# elt hidden / b", "ver 100", "nonsense a b c", "listsourcexyz text", "  elt spaced / b"},
       [](const CCorpusDesc& d) {
         // Leading spaces before the keyword are skipped, while the elt inside the # line is not
         // read.
         EXPECT_EQ(d.m_pElements, (std::vector<std::string>{"spaced"}));
         EXPECT_EQ(d.GetListSource(), "");
       }},
      {"long lines and words are kept whole",
       {"elt p / b " + longText, "att " + std::string(3000, 'n') + " / CDATA 0", "text t " + std::string(20, '9')},
       [&](const CCorpusDesc& d) {
         EXPECT_EQ(d.m_eltDescriptions.at("p"), longText);
         EXPECT_EQ(d.m_pAttributes[0]->name.size(), 3000u);
         // Twenty nines do not fit an int, so the count is 0, the same as when the number is
         // missing.
         EXPECT_EQ(d.m_pTexts[0].words, 0) << "a number beyond an int is no number";
       }},
  };
  for (const Case& c : cases) {
    // Adds the row's sentence to each failure message, since the line numbers inside a check do
    // not name the row.
    SCOPED_TRACE(c.why);
    DescFixture f(c.lines);
    // Declared after the fixture and so destroyed before it.
    const auto desc = f.Make();
    c.check(*desc);
  }
}

// Looks at the server, not the description: each named lemmata line must arrive there as a scheme
// name and a description at the same index.
TEST(HeaderLinesTest, LemmaSchemesGoToTheServer) {
  DescFixture f({"lemmata lemma Headword and part of speech", "lemmata bare", "lemmata"});
  f.server.ResetLemmaSchemes();  // as a connection leaves them
  const auto desc = f.Make();
  // The schemes are added after "null", and the lemmata line without a name adds nothing.
  EXPECT_EQ(f.server.GetLemmaSchemeNames(), (CStringList{"null", "lemma", "bare"}));
  EXPECT_EQ(f.server.GetLemmaSchemeDescriptions().back(), "");
  EXPECT_EQ(f.server.GetLemmaSchemeDescriptions()[1], "Headword and part of speech");
}

// The base operation: a local copy loses its first line (the version);
// a copy fetched now keeps it.
TEST(HeaderLinesTest, LocalCopyAndFetchedCopy) {
  DescFixture f;
  f.server.useBaseHeaderLines = true;
  const std::filesystem::path local = f.scratch / "Demo.dsc";
  // The first line is an ordinary elt line on purpose: it is dropped for its position, not for
  // what it says. The CRLF ends and trailing spaces must not spoil the second line.
  ASSERT_TRUE(platform::replaceFileContents(local, "elt first / b\r\nelt second / b   \r\n"));
  {
    const auto desc = f.Make();
    EXPECT_EQ(desc->m_pElements, (std::vector<std::string>{"second"}));
  }
  // With the file gone the header has to be fetched. If the file were still there, it would be
  // read again and "first" would be lost.
  ASSERT_TRUE(platform::removeFile(local));
  std::vector<std::string> served = {"OK elt first / b", "OK ver 100", "OK elt second / b"};
  std::size_t next = 0;
  // Plays the server's side of a download: OK to the opening command, one line for each LINE, then
  // NO MORE. It holds served and next by reference, so both must outlive its use.
  f.server.answer = [&](const std::string& c) -> std::string {
    if (c == "DOWNLOAD header") return "OK";
    if (c == "LINE") return next < served.size() ? served[next++] + "\n" : "NO MORE";
    return "NO COMMAND";
  };
  CCorpusDesc fetched((f.scratch / "Demo").string(), f.server, f.persist, f.scratch.path(), f.ui);
  // "first" survives because nothing is cut from a fetched header; the OK before each line is not
  // part of it, and the ver line adds no element.
  EXPECT_EQ(fetched.m_pElements, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(platform::fileExists(local)) << "the copy stays for the next opening";
}

}  // namespace
}  // namespace shell

namespace shell {
namespace {

// The object API's description text cut into header lines.
TEST(HeaderLinesTest, DescriptionTextLines) {
  // A newline ends a line and takes a CR just before it along; a CR with no newline after it
  // stays. A final newline opens no further line, so "\n\n" is two empty lines, not three, and an
  // empty text gives none.
  struct Row {
    std::string text;
    CStringList lines;
  } rows[] = {
      {"ver 100\r\nelt p / b\n\ntext t 3", {"ver 100", "elt p / b", "", "text t 3"}},
      {"a\n", {"a"}},
      {"", {}},
      {"\n\n", {"", ""}},
      {"x\r", {"x\r"}},
  };
  for (const Row& r : rows) EXPECT_EQ(connections::SplitDescriptionText(r.text), r.lines) << r.text;
}

}  // namespace
}  // namespace shell
