// corpus_model/tests/tarv_header_refresh_test.cpp
//
// The refresh scan over a small fixture corpus and the section builders
// that turn its results into header content.
#include <string>

#include <gtest/gtest.h>

#include "corpus_model/tests/editable_header_fixture.h"
#include "platform/file.h"

namespace corpus_model {
namespace {

using testing::EditableHeaderTest;
using testing::ReadEverySection;
using H = CTarvHeaderReader;

// A header that already declares some elements: div/@type with a code book
// whose glosses must survive, an element no text uses, a policy on p that a
// refresh must keep, a key on w/@pos and a taxonomy "period".
const char* const kDeclaredHeader = R"(<?xml version="1.0"?>
<teiHeader><fileDesc><titleStmt><title>t</title></titleStmt></fileDesc><encodingDesc>
<nuvraSpecification version="1.0">
<nuvraList type="elementSpec">
<nuvraItem type="element" ident="div"><desc>Division</desc><attList><attDef ident="type"><valList>
<valItem ident="chapter"><desc>Chapter</desc></valItem><valItem ident="gone"><desc>Gone</desc></valItem>
</valList></attDef></attList></nuvraItem>
<nuvraItem type="element" ident="unused"/>
<nuvraItem type="element" ident="p"/>
<nuvraItem type="element" ident="w"><attList><attDef ident="pos"/></attList></nuvraItem>
</nuvraList>
<nuvraList type="keySpec"><nuvraItem type="form"><valSource type="element" ident="w"/></nuvraItem>
<nuvraItem type="addKey" ident="pos"><valSource type="attribute" ident="pos"><nameList><gi>w</gi></nameList></valSource></nuvraItem>
</nuvraList>
<nuvraList type="indexSpec"><nuvraItem type="indexPol"><elementPolicy ident="p" type="none"/></nuvraItem></nuvraList>
</nuvraSpecification>
<classDecl><taxonomy xml:id="period"><desc>Period</desc><category xml:id="c20"><catDesc>Twentieth</catDesc></category></taxonomy></classDecl>
</encodingDesc><revisionDesc/></teiHeader>
)";

// Fixture for the refresh tests. PutCorpus and PutDeclaredHeader supply the input, and a test then
// runs the scan through Regenerate, RefreshFromTexts or the wizard's entry point. The expected
// numbers below are counted by hand from these strings, so a change to a text or to the declared
// header shifts them in several tests at once.
class RefreshTest : public EditableHeaderTest {
 protected:
  void PutCorpus() {
    // The escaped bytes spell a Greek word in UTF-8: the three-byte sequences lie in Greek
    // Extended, the two-byte ones in Greek and Coptic. The catRef has no scheme, which is what
    // leads to the "#default" taxonomy.
    AddText("a.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<text xml:lang=\"en\"><catRef target=\"novel fiction\"/>"
            "<div type=\"chapter\" n=\"1\"><p>One <hi rend=\"it\">two</hi> \xE1\xBC\x88\xCE\xB8"
            "\xE1\xBF\x86\xCE\xBD\xCE\xB1\xCE\xB9</p><p xml:lang=\"de\">drei <w pos=\"NUM\">vier</w>"
            "</p></div></text>");
    // Here m:p shares its local name with p but not its namespace, so the two must stay separate
    // records. The four-byte sequence is a single character above U+FFFF, which takes two UTF-16
    // units once parsed.
    AddText("sub/b.xml",
            "<text xmlns:m=\"http://example.org/m\"><catRef scheme=\"period\" target=\"c19 c20\"/>"
            "<div type=\"letter\"><p>x \xF0\x90\x8C\xB0</p><m:p>y</m:p><w pos=\"NUM\">1</w>"
            "<w pos=\"NOUN\">z</w></div></text>");
    // Not well formed: the second p is never closed. The start tags ahead of the error still
    // count, giving one text and two p.
    AddText("c.xml", "<text><p>ok</p><p>unclosed</text>");
  }
  void PutDeclaredHeader() {
    Put("corpushdr.xml", kDeclaredHeader);
    // A failed ASSERT in a helper leaves the helper, not the test that called it, so the test body
    // would still run on.
    ASSERT_EQ(header_.OpenProjectHeader(), H::kLoadOk);
  }
};

TEST_F(RefreshTest, RegenerateRebuildsEverySectionFromTheTexts) {
  PutCorpus();
  PutDeclaredHeader();
  header_.Regenerate(true, true, true, true);
  EXPECT_EQ(host_.messagesIn(u"buildheader"),
            std::vector<std::u16string>{u"Header rebuilt OK: remember to save!"});
  EXPECT_EQ(host_.progressCaption, u"Header refresh progress");
  // One progress text for each of the three corpus texts, the broken one included.
  EXPECT_EQ(host_.progressTexts.size(), 3u);
  EXPECT_FALSE(host_.progressOpen);
  ASSERT_EQ(host_.messagesIn(u"parse").size(), 1u) << "the broken text's error";

  ASSERT_TRUE(ReadEverySection(header_));
  std::vector<std::u16string> names;
  for (const _eltspec& e : header_.elements) names.push_back(e.name + u"|" + e.namespaceUri);
  // Seven names from three texts. The p without a namespace sorts ahead of the one with a URI,
  // because the empty string compares lowest.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"catRef|", u"div|", u"hi|", u"p|",
                                                u"p|http://example.org/m", u"text|", u"w|"}))
      << "sorted by name, then namespace; unused is gone";
  EXPECT_EQ(header_.FindElement(u"div")->gloss, u"Division");

  // Attribute records: the declared ones first, then new ones as met.
  const _eltspec* div = header_.FindElement(u"div");
  // The declared attribute is type; n is new from a.xml. In the code book of type, chapter keeps
  // its gloss, letter comes from b.xml without one, and the declared gone drops out because no
  // text has it. The size is asserted first since the lines below index into the list.
  ASSERT_EQ(div->attributes.size(), 2u);
  EXPECT_EQ(div->attributes[0].name, u"type");
  EXPECT_EQ(div->attributes[1].name, u"n");
  // The code book holds the values seen, sorted, with the glosses kept.
  EXPECT_EQ(div->attributes[0].codes,
            (std::vector<CodePair>{{u"chapter", u"Chapter"}, {u"letter", u""}}));
  // Values of an attribute that feeds a key are collected too.
  const _attspec* pos = header_.FindAttribute(u"w", u"pos");
  // The declared pos has no valList; its values are collected because the key section names it as
  // a source. The texts give NUM, NUM and NOUN, which become two sorted codes.
  ASSERT_TRUE(pos->hasCodeBook);
  EXPECT_EQ(pos->codes, (std::vector<CodePair>{{u"NOUN", u""}, {u"NUM", u""}}));
  EXPECT_EQ(header_.FindAttribute(u"catRef", u"target")->policy, kPolicyTaxonomy);

  // xml:lang is one global attribute; its values are the languages.
  ASSERT_EQ(header_.globalAttributes.size(), 1u);
  // The attribute stands on text and on p, yet gives one record. It is stored by local name plus
  // the URI that the xml prefix is bound to, not as "xml:lang".
  EXPECT_EQ(header_.globalAttributes[0].name, u"lang");
  EXPECT_EQ(header_.globalAttributes[0].namespaceUri, u"http://www.w3.org/XML/1998/namespace");
  // Languages stay in the order they are met: sorted, de would come before en.
  EXPECT_EQ(header_.languageList, (std::vector<std::u16string>{u"en", u"de"}));
  ASSERT_EQ(header_.languages.size(), 2u);
  EXPECT_EQ(header_.languages[0].identifier, u"en");
  EXPECT_EQ(header_.languages[0].locale, "eng");
  EXPECT_EQ(header_.languages[0].gloss, u"English");
  EXPECT_EQ(header_.languages[1].locale, "deu");

  // The policy set on p survives the refresh.
  EXPECT_EQ(header_.FindElementNs(u"p", u"")->switches, 0);

  // Class references: new codes under their scheme, in ascending order;
  // one without a scheme comes in under "#default".
  ASSERT_EQ(header_.taxonomies.size(), 2u);
  EXPECT_EQ(header_.taxonomies[0].identifier, u"period");
  ASSERT_EQ(header_.taxonomies[0].classes.size(), 2u);
  // The target "c19 c20" is split at the blank. Only c20 was declared, so it keeps its gloss while
  // c19 gets its own code as gloss, and the new class is placed ahead of the old one.
  EXPECT_EQ(header_.taxonomies[0].classes[0].code, u"c19");
  EXPECT_EQ(header_.taxonomies[0].classes[0].gloss, u"c19");
  EXPECT_EQ(header_.taxonomies[0].classes[1].gloss, u"Twentieth");
  EXPECT_EQ(header_.taxonomies[1].identifier, u"#default");
  ASSERT_EQ(header_.taxonomies[1].classes.size(), 2u);
  // The text has "novel fiction"; ascending order puts fiction first.
  EXPECT_EQ(header_.taxonomies[1].classes[0].code, u"fiction");

  // Blocks beyond Basic Latin; a character above U+FFFF counts in its own
  // block, not as two surrogates.
  header_.ReadCodeRanges();
  // Listed by code point, not by first appearance: the Greek word in a.xml begins with a Greek
  // Extended letter, yet Greek and Coptic leads.
  EXPECT_EQ(header_.codeRanges,
            (std::vector<std::u16string>{u"Greek and Coptic", u"Greek Extended", u"Gothic"}));

  std::vector<xercesc::DOMElement*> changes =
      H::ElementsBelow(header_.FindUniqueElement(u"revisionDesc"), u"change");
  // The declared revisionDesc was empty, so both entries come from this one refresh.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(H::GetText(changes[1]), u"Language list built");
  EXPECT_EQ(H::GetText(changes[0]), u"Corpus header updated");
}

TEST_F(RefreshTest, UsageCounts) {
  PutCorpus();
  PutDeclaredHeader();
  // The declared elements are read in before the scan. This test calls the scan directly and
  // checks the counts on the records themselves, without the rebuilding that Regenerate adds.
  header_.ReadElementSpec();
  ASSERT_TRUE(header_.RefreshFromTexts());
  // Two from a.xml, one from b.xml and two from c.xml; m:p is counted apart.
  EXPECT_EQ(header_.FindElementNs(u"p", u"")->occurs, 5) << "the broken text's counted too";
  EXPECT_EQ(header_.FindElementNs(u"p", u"http://example.org/m")->occurs, 1);
  EXPECT_EQ(header_.FindElement(u"text")->occurs, 3);
  ASSERT_NE(header_.FindElement(u"div")->usage, nullptr);
  EXPECT_EQ(header_.FindElement(u"div")->usage->occurrences, 2);
  EXPECT_EQ(header_.FindElement(u"div")->usage->earlyOccurrences, 2);
  EXPECT_TRUE(header_.elementUsage.empty());
  EXPECT_EQ(header_.scannedCharacterTotal, 0) << "only the wizard's scan counts characters";
}

TEST_F(RefreshTest, AllFlagsClearDoNothing) {
  PutCorpus();
  PutDeclaredHeader();
  // With no section requested, the call must end before any progress is shown and must not mark
  // the header as changed.
  header_.Regenerate(false, false, false, false);
  EXPECT_TRUE(host_.progressTexts.empty());
  EXPECT_FALSE(header_.modified);
  EXPECT_TRUE(host_.messagesIn(u"buildheader").empty());
}

// Esc after the first text.
class InterruptingHost : public RecordingHostServices {
 public:
  int polls = 0;
  // The counter is raised before the comparison, so the first poll already yields 1 < 1, which is
  // false. False is the answer that stops the scan.
  bool pollInterrupt() override { return ++polls < 1; }
};

TEST_F(RefreshTest, AnInterruptedScanChangesNothing) {
  PutCorpus();
  Put("corpushdr.xml", kDeclaredHeader);
  // The fixture's header_ already has its own host, so this test builds a second header. The host
  // is declared first and therefore outlives the header that was given it.
  InterruptingHost host;
  CTarvHeader header(params_, files_, host);
  ASSERT_EQ(header.OpenProjectHeader(), H::kLoadOk);
  const std::string before = testing::Markup(header.document());
  header.Regenerate(true, true, true, true);
  EXPECT_EQ(testing::Markup(header.document()), before);
  EXPECT_FALSE(header.modified);
  EXPECT_TRUE(host.messagesIn(u"buildheader").empty());
  // The four are div, unused, p and w from the declared header. A completed scan would have left
  // seven, without unused.
  EXPECT_EQ(header.elements.size(), 4u) << "the records are those read before";
  // What the scanned text gave is kept for the next scan.
  EXPECT_EQ(header.languageList, (std::vector<std::u16string>{u"en", u"de"}));
  // Collected values are keyed as element name, slash, attribute name.
  ASSERT_EQ(header.codeValueMap.count(u"div/type"), 1u);
}

// Records what the wizard's progress page is told.
class WizardSink : public CTarvHeader::ProgressSink {
 public:
  std::vector<std::tuple<std::u16string, std::int64_t, std::int64_t, int>> calls;
  bool ReportProgress(std::u16string_view text, std::int64_t position, std::int64_t last,
                      int errors) override {
    // The view is copied into a string because the characters behind it need not outlast the call.
    calls.emplace_back(std::u16string(text), position, last, errors);
    return true;
  }
};

TEST_F(RefreshTest, TheWizardScanSamplesTheTextAndWritesAParseLog) {
  // One text of 60000 non-blank characters in paragraphs of 1000.
  std::string text = "<text>";
  for (int i = 0; i < 60; ++i) text += "<p>" + std::string(1000, 'a' + i % 26) + "</p>\n";
  text += "</text>";
  AddText("long.xml", text);
  AddText("bad.xml", "<text><p>x</text>");
  WizardSink sink;
  header_.MakeHeaderWithProgress(&sink, u"Wizard");
  // Line breaks between paragraphs are not counted: 60 times 1000, plus the single x.
  EXPECT_EQ(header_.scannedCharacterTotal, 60001) << "the broken text's x too";
  // Fifty paragraphs and the 49 line breaks between them: the chunk that
  // brings the count to 50000 is the last one sampled.
  EXPECT_EQ(header_.textSample.size(), 50u * 1000u + 49u);
  // The 49 breaks take up room in the sample, as its length shows, but not as newline characters.
  EXPECT_EQ(header_.textSample.find(u'\n'), std::u16string::npos);
  // One call before each of the two texts, then a closing call with an empty name and the position
  // equal to the total. The error in bad.xml therefore first shows in that last call.
  ASSERT_EQ(sink.calls.size(), 3u);
  EXPECT_EQ(sink.calls[0], std::make_tuple(std::u16string(u"long.xml"), std::int64_t{0},
                                           std::int64_t{2}, 0));
  EXPECT_EQ(sink.calls[1], std::make_tuple(std::u16string(u"bad.xml"), std::int64_t{1},
                                           std::int64_t{2}, 0));
  EXPECT_EQ(sink.calls[2], std::make_tuple(std::u16string(), std::int64_t{2}, std::int64_t{2}, 1));
  const std::string log = Get("etc/parselog.txt");
  EXPECT_NE(log.find("(F): "), std::string::npos) << log;
  EXPECT_NE(log.find("bad.xml"), std::string::npos) << log;
  EXPECT_TRUE(host_.messagesIn(u"parse").empty()) << "the wizard's errors go to the parse log";
  EXPECT_TRUE(host_.messagesIn(u"buildheader").empty());
  const _eltspec* p = header_.FindElement(u"p");
  ASSERT_NE(p, nullptr);
  // One less than the scan's total: the x sits in a p that is never closed, and it is not credited
  // to the element.
  EXPECT_EQ(p->usage->charactersInside, 60000);
}

TEST_F(RefreshTest, ContentMatchCounts) {
  // lemma values that begin the word's text: the wizard proposes them as
  // headwords.
  AddText("w.xml",
          "<text><w lemma=\"walk\" pos=\"VERB\">walked</w><w lemma=\"be\" pos=\"VERB\">was</w>"
          "<w lemma=\"Swim\" pos=\"X\">swimming</w></text>");
  WizardSink sink;
  header_.MakeHeaderWithProgress(&sink, u"");
  const _attspec* lemma = header_.FindAttribute(u"w", u"lemma");
  ASSERT_NE(lemma, nullptr);
  // After a wizard scan this field holds the number of matches. The pair be/was does not match,
  // which leaves two of three.
  EXPECT_EQ(lemma->reserved, 2) << "walk/walked and, ignoring case, Swim/swimming";
  EXPECT_EQ(header_.FindAttribute(u"w", u"pos")->reserved, 0);
}

TEST_F(RefreshTest, DefaultLabels) {
  const std::string defaults =
            "<nuvraList type=\"refSpec\"><!--Kettrel maintained list of references-->"
            "<nuvraItem type=\"textRef\"><valSource ident=\"sysid()\" type=\"pseudo\"/></nuvraItem>"
            "<nuvraItem type=\"scopeRef\"><valSource ident=\"lineno()\" type=\"pseudo\"/></nuvraItem>"
            "</nuvraList>";
  // A header without references gets the two defaults.
  header_.LoadSkeleton();
  header_.EnsureDefaultLabels();
  EXPECT_EQ(SectionMarkup(H::kRefSpecSection), defaults);
  // One with a single generator, the text reference, gets the scope too.
  header_.references.assign(1, _lab());
  header_.references[0].pseudoSource = true;
  header_.references[0].pseudoKind = kPseudoSysId;
  header_.WriteRefSpec();
  header_.EnsureDefaultLabels();
  EXPECT_EQ(SectionMarkup(H::kRefSpecSection), defaults);
  // Two or more are kept as they are.
  header_.references[1].labelFormat = u"%1";
  header_.WriteRefSpec();
  header_.EnsureDefaultLabels();
  EXPECT_NE(SectionMarkup(H::kRefSpecSection).find("<labelGen>%1</labelGen>"), std::string::npos);
}

TEST_F(RefreshTest, SharedTaxonomyClassesAreLeavesOfBoth) {
  // In a, y is nested below x; in b the two stand side by side. So y has no children in either
  // taxonomy, while x has one in a.
  _taxonomy a{u"a", u"", u"#unc", {{u"x", u"", {{u"y", u"", {}}}}}, false};
  _taxonomy b{u"b", u"", u"#unc", {{u"y", u"", {}}, {u"x", u"", {}}}, false};
  header_.taxonomies = {a, b};
  std::u16string code;
  ASSERT_TRUE(header_.FindSharedTaxonomyClass(code));
  EXPECT_EQ(code, u"y");
  // Takes y out of b, leaving x as the one code both taxonomies contain.
  header_.taxonomies[1].classes.erase(header_.taxonomies[1].classes.begin());
  EXPECT_FALSE(header_.FindSharedTaxonomyClass(code)) << "x is a leaf of b but inner in a";
}

TEST_F(RefreshTest, LanguageNames) {
  std::u16string code, name;
  // Both results come back through the reference arguments: the two-letter code turns into a
  // three-letter one plus an English name.
  CTarvHeader::LookupLanguageNames(u"el", code, name);
  EXPECT_EQ(code, u"ell");
  EXPECT_EQ(name, u"Greek");
}

TEST_F(RefreshTest, BibliographyTagUsage) {
  Put("bib.xml",
      "<nuvra:bibfile xmlns:nuvra=\"http://www.marrowfen.org/ns/1.0/bibliography\">"
      "<nuvra:bibliography><author role=\"a\" key=\"k\">A</author></nuvra:bibliography>"
      "<nuvra:bibliography><author role=\"b\" key=\"j\">B</author><date/></nuvra:bibliography>"
      "</nuvra:bibfile>");
  Put("corpushdr.xml",
      "<teiHeader><encodingDesc><btagsDecl><tagUsage gi=\"old\"/></btagsDecl></encodingDesc>"
      "</teiHeader>");
  ASSERT_EQ(header_.Load(files_.GetPath(0)), H::kLoadOk);
  header_.GenerateBibliographyTagUsage();
  // The wrapper elements in the nuvra namespace are not listed. The two author elements merge into
  // one record with the attributes role and key, and date follows.
  ASSERT_EQ(header_.bibElements.size(), 2u);
  EXPECT_EQ(header_.bibElements[0].name, u"author");
  EXPECT_EQ(header_.bibElements[0].occurs, 2);
  ASSERT_EQ(header_.bibElements[0].attributes.size(), 2u);
  EXPECT_EQ(header_.bibElements[1].name, u"date");
  // The old declaration with its "old" entry is removed from the document; the new usage is held
  // in bibElements.
  EXPECT_EQ(H::FirstElementBelow(header_.document(), u"btagsDecl"), nullptr);
  EXPECT_TRUE(header_.modified);
}

}  // namespace
}  // namespace corpus_model
