// corpus_model/tests/tarv_header_test.cpp
//
// The editable header: the skeleton, the change log, saving, bib.xsl and
// the editor operations driven through the host's dialogs.
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "corpus_model/tests/editable_header_fixture.h"
#include "platform/file.h"
#include "platform/format.h"

namespace corpus_model {
namespace {

using testing::EditableHeaderTest;
using testing::ReadEverySection;
using H = CTarvHeaderReader;

// Local calendar date, zero padded, in the form the date attribute of a change entry takes.
// tm_year counts from 1900 and tm_mon from 0, so both are shifted: tm_year 124, tm_mon 0 and
// tm_mday 5 give 2024-01-05.
std::u16string Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return platform::format(u"%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// Texts of the change entries below revisionDesc in the order ElementsBelow yields them. The tests
// rely on that being document order, so index 0 is the newest entry.
std::vector<std::u16string> ChangeTexts(const CTarvHeader& h) {
  std::vector<std::u16string> out;
  for (xercesc::DOMElement* c : H::ElementsBelow(h.FindUniqueElement(u"revisionDesc"), u"change"))
    out.push_back(H::GetText(c));
  return out;
}

TEST(SkeletonTest, NineteenLinesEachEndedByALineFeed) {
  const std::string text = CTarvHeader::SkeletonText();
  // Together with the last check, which finds a line feed at the very end, 19 feeds mean 19
  // complete lines and no unfinished twentieth.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 19);
  // The lengths count the line feed: two blanks, the 11 characters of the start tag and the feed
  // make 14. The end tag is one character longer, hence the 15 below.
  EXPECT_EQ(text.substr(0, 14), "  <teiHeader>\n");
  // The blank between the end tag and the line feed belongs to the expected text, as it does after
  // sourceDesc below. An editor that strips trailing blanks would break both checks.
  EXPECT_NE(text.find("\n  <titleStmt><title></title></titleStmt> \n"), std::string::npos);
  EXPECT_NE(text.find("\n     <nuvraList type=\"elementSpec\"/>\n"), std::string::npos);
  EXPECT_NE(text.find("individual texts </p>\n  </sourceDesc> \n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 15), "  </teiHeader>\n");
}

class HeaderTest : public EditableHeaderTest {};

TEST_F(HeaderTest, MakeHeaderTitlesAndLogsTheNewHeader) {
  AddText("a.xml", "<text><p>one</p></text>");
  header_.MakeHeader(u"Fen letters");
  ASSERT_TRUE(header_.loaded());
  EXPECT_EQ(H::GetText(header_.FindUniqueElement(u"title")), u"Fen letters");
  xercesc::DOMElement* change =
      H::FirstChildElement(header_.FindUniqueElement(u"revisionDesc"), u"change");
  // Fatal on purpose, because the attribute checks below need the element.
  ASSERT_NE(change, nullptr);
  EXPECT_EQ(H::Attribute(change, u"who"), u"nuvra-tools");
  EXPECT_EQ(H::Attribute(change, u"date"), Today());
  // The newest entry first; the language list built on the way has its own.
  EXPECT_EQ(ChangeTexts(header_),
            (std::vector<std::u16string>{u"Corpus header made", u"Language list built"}));
  EXPECT_TRUE(header_.modified);
  EXPECT_EQ(host_.messagesIn(u"buildheader"),
            std::vector<std::u16string>{u"Header built OK: remember to save!"});

  // Without a title the corpus name is the title; without either it stays empty.
  header_.MakeHeader(u"");
  EXPECT_EQ(H::GetText(header_.FindUniqueElement(u"title")), u"Test corpus");
  // With the corpus name emptied, neither source of a title is left for the next call.
  params_.SetDefaults(u"", Root());
  header_.MakeHeader(u"");
  // An empty title has no text node at all, so the element has no first child.
  EXPECT_EQ(header_.FindUniqueElement(u"title")->getFirstChild(), nullptr);
}

TEST_F(HeaderTest, ChangeEntriesComeNewestFirst) {
  header_.LoadSkeleton();
  header_.AddChange(u"edit", u"first");
  header_.AddChange(u"edit", u"second");
  EXPECT_EQ(ChangeTexts(header_), (std::vector<std::u16string>{u"second", u"first"}));

  // A header without revisionDesc gets one, as the last child of teiHeader.
  Put("corpushdr.xml", "<teiHeader><fileDesc/><profileDesc/></teiHeader>");
  ASSERT_EQ(header_.Load(files_.GetPath(0)), H::kLoadOk);
  // The entries added above had set the flag. Loading a file must clear it, since the document
  // then equals what is on disk.
  EXPECT_FALSE(header_.modified);
  header_.AddChange(u"edit", u"made");
  xercesc::DOMElement* last = header_.document()->getDocumentElement()->getLastElementChild();
  EXPECT_EQ(platform::xview(last->getTagName()), u"revisionDesc");
  EXPECT_EQ(ChangeTexts(header_), std::vector<std::u16string>{u"made"});
  EXPECT_TRUE(header_.modified);
}

TEST_F(HeaderTest, SaveWritesOnlyAModifiedHeaderAndKeepsTheOldFileOnFailure) {
  header_.LoadSkeleton();
  // True means that nothing went wrong, not that a file was written. The next line tells the two
  // apart.
  EXPECT_TRUE(header_.Save());
  EXPECT_FALSE(platform::fileExists(At("corpushdr.xml"))) << "not modified: nothing written";

  header_.AddChange(u"edit", u"one");
  ASSERT_TRUE(header_.Save());
  EXPECT_FALSE(header_.modified);
  EXPECT_EQ(host_.messagesIn(u"save"), std::vector<std::u16string>{u"Wrote " + files_.GetPath(0)});
  const std::string saved = Get("corpushdr.xml");

  header_.AddChange(u"edit", u"two");
  {
    // The predicate accepts any path, so every write it is asked about fails while the object
    // lives. The inner block ends the fault before the save is tried again below.
    platform::fault::ScopedWriteFault fault([](const std::filesystem::path&) { return true; });
    EXPECT_FALSE(header_.Save());
  }
  EXPECT_TRUE(header_.modified) << "a failed save leaves the header modified";
  EXPECT_EQ(Get("corpushdr.xml"), saved) << "and the old file whole";
  EXPECT_EQ(host_.messages.size(), 1u);
  // This works only because the failed save left the flag set; with it cleared, Save would return
  // true and the entry "two" would never reach the file.
  ASSERT_TRUE(header_.Save());
  CTarvHeaderReader again;
  ASSERT_EQ(again.Load(files_.GetPath(0)), H::kLoadOk);
}

TEST_F(HeaderTest, AHeaderMadeInMemoryReadsAsTheSavedOneDoes) {
  // Class codes are xml:id attributes: a document parsed without namespaces
  // would not find them until it was saved and loaded again.
  AddText("a.xml", "<text><catRef target=\"fiction\"/><p xml:lang=\"de\">eins</p></text>");
  header_.MakeHeader(u"t");
  ASSERT_TRUE(ReadEverySection(header_));
  // The single catRef target in the text, fiction, yields one taxonomy. Without this check the
  // comparison below could pass on two empty lists.
  ASSERT_EQ(header_.taxonomies.size(), 1u);
  ASSERT_TRUE(header_.Save());
  CTarvHeaderReader saved;
  ASSERT_EQ(saved.Load(files_.GetPath(0)), H::kLoadOk);
  ASSERT_TRUE(ReadEverySection(saved));
  testing::ExpectSameSpecification(header_, saved, "made vs saved");
}

TEST_F(HeaderTest, BibXslWrapsARulesFragment) {
  header_.LoadSkeleton();
  const std::u16string prologue =
      u"<?xml version=\"1.0\"?>\n"
      u"<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
      u"xmlns:nuvra=\"http://www.marrowfen.org/ns/1.0/bibliography\">\n"
      u"<xsl:output method=\"xml\" encoding=\"UTF-16\" omit-xml-declaration=\"yes\"/>\n";
  // rules is the value set before writing, text what the file must then hold, apart from its byte
  // order mark.
  struct Case {
    const char* why;
    std::u16string rules, text;
  };
  const Case cases[] = {
      {"a template", u"<xsl:template match=\"/\"/>",
       prologue + u"<xsl:template match=\"/\"/></xsl:stylesheet>\n"},
      {"a whole document is kept as it is", u"<?xml version=\"1.0\"?><x/>",
       u"<?xml version=\"1.0\"?><x/>"},
      {"no rules", u"", prologue + u"</xsl:stylesheet>\n"},
  };
  for (const Case& c : cases) {
    header_.bibliographyRules = c.rules;
    ASSERT_TRUE(header_.WriteBibXsl()) << c.why;
    // FF FE is the byte order mark of UTF-16LE. The expected text goes through UTF-8 first because
    // the Utf16le helper is given a narrow string.
    EXPECT_EQ(Get("etc/bib.xsl"), "\xFF\xFE" + testing::Utf16le(platform::utf16ToUtf8(c.text)))
        << c.why;
    // Replaced by another value, so the comparison after reading can succeed only if the text
    // really came from the file.
    header_.bibliographyRules = u"changed";
    header_.ReadBibliographyRules();
    EXPECT_EQ(header_.bibliographyRules, c.text) << c.why << ": read back from the file";
  }
}

TEST_F(HeaderTest, BibXslWithoutAByteOrderMarkIsReported) {
  header_.LoadSkeleton();
  Put("etc/bib.xsl", "<xsl:stylesheet/>");
  header_.bibliographyRules = u"kept";
  header_.ReadBibliographyRules();
  // A file that cannot be accepted empties the rules instead of leaving the earlier value in
  // place.
  EXPECT_EQ(header_.bibliographyRules, u"");
  EXPECT_EQ(host_.messagesIn(u"header"),
            std::vector<std::u16string>{u"The bib.xsl file must have encoding UTF-16LE"});

  header_.bibliographyRules = u"<xsl:template/>";
  // Stays in force to the end of the test. The final check shows that the failed write left the
  // earlier file contents alone.
  platform::fault::ScopedWriteFault fault([](const std::filesystem::path&) { return true; });
  EXPECT_FALSE(header_.WriteBibXsl());
  // This list does not contain the encoding report checked above, only the message about the
  // failed write.
  EXPECT_EQ(host_.messages, std::vector<std::u16string>{u"Cannot create stylesheet"});
  EXPECT_EQ(Get("etc/bib.xsl"), "<xsl:stylesheet/>");
}

// A host whose dialogs make one edit each.
class EditingHost : public RecordingHostServices {
 public:
  bool addKeysOk = true;
  // Returning false stands for Cancel and leaves v untouched; otherwise one key is appended and
  // v.changed tells the caller that there is something to write.
  bool editAddKeys(AddKeyDialogValues& v) override {
    if (!addKeysOk) return false;
    _addkey k;
    k.ident = u"pos";
    k.nameSource = true;
    v.keys.push_back(k);
    v.changed = true;
    return true;
  }
  bool editTaxonomies(CTarvHeader& h, bool& changed) override {
    _taxonomy t;
    t.identifier = u"genre";
    t.gloss = u"Genre";
    // Deliberately out of order, verse before prose, so that the test can see the writer sort the
    // classes.
    t.classes = {{u"verse", u"Verse", {}}, {u"prose", u"Prose", {}}};
    h.taxonomies.push_back(t);
    changed = true;
    return true;
  }
  bool chooseLocale(std::u16string& language) override {
    language = u"el";
    return true;
  }
  // Replaces the whole list. Unlike the taxonomy dialog it has no changed flag, so the return
  // value is its only signal.
  bool editCodeRanges(CTarvHeader& h) override {
    h.codeRanges = {u"Greek and Coptic"};
    return true;
  }
};

TEST_F(HeaderTest, EditorOperationsWriteTheirSectionAndRecordTheChange) {
  EditingHost host;
  // A header of its own, wired to the editing host.
  CTarvHeader header(params_, files_, host);
  header.LoadSkeleton();

  header.EditAddKeys();
  ASSERT_TRUE(ReadEverySection(header));
  ASSERT_EQ(header.keys.size(), 2u);
  // The dialog's key comes after the entry already at index 0.
  EXPECT_EQ(header.keys[1].ident, u"pos");
  EXPECT_EQ(ChangeTexts(header), std::vector<std::u16string>{u"Additional keys edited"});

  host.addKeysOk = false;  // Cancel: nothing written, no entry
  header.EditAddKeys();
  EXPECT_EQ(ChangeTexts(header).size(), 1u);

  header.EditTaxonomies();
  // Reading again replaces the records set by the dialog with those in the document, so the checks
  // below see what was written.
  header.ReadTaxonomies();
  ASSERT_EQ(header.taxonomies.size(), 1u);
  ASSERT_EQ(header.taxonomies[0].classes.size(), 2u);
  EXPECT_EQ(header.taxonomies[0].classes[0].code, u"prose") << "written in ascending code order";

  header.EditCodeRanges();
  header.ReadCodeRanges();
  EXPECT_EQ(header.codeRanges, std::vector<std::u16string>{u"Greek and Coptic"})
      << "the edited code ranges are kept in the header";
  EXPECT_EQ(ChangeTexts(header),
            (std::vector<std::u16string>{u"Code ranges edited", u"Taxonomy edited",
                                         u"Additional keys edited"}));

  // Cleared first, since the edits above had set it. The choice of a default language is kept in
  // the object and does not count as a change to the header.
  header.modified = false;
  header.EditDefaultLanguage();
  EXPECT_EQ(header.defaultLanguageChoice, u"el");
  EXPECT_FALSE(header.modified);
}

TEST_F(HeaderTest, DialogsAreCancelledWithoutAUserInterface) {
  header_.LoadSkeleton();
  header_.EditTagUsage();
  header_.EditLanguages();
  header_.EditWordBreaks();
  header_.EditLemmaSchemes();
  header_.EditRegions();
  header_.EditLabels();
  header_.EditBibliographicData();
  EXPECT_FALSE(header_.EditBibliographyRules());
  // A cancelled dialog must leave no trace: neither the modified flag nor a change entry.
  EXPECT_FALSE(header_.modified);
  EXPECT_TRUE(ChangeTexts(header_).empty());
}

TEST_F(HeaderTest, QueriesForTheDialogs) {
  _eltspec note;
  note.name = u"note";
  note.namespaceUri = u"http://example.org/n";
  note.attributes.push_back(testing::Att(u"n", u"", kPolicyJoinTo));
  _eltspec p;
  p.name = u"p";
  _eltspec div;
  div.name = u"div";
  div.attributes.push_back(testing::Att(u"type"));
  // The three differ in what the queries look at: note has a join target attribute and a
  // namespace, p has no attributes, div has an ordinary attribute.
  header_.elements = {note, p, div};
  header_.globalAttributes = {testing::Att(u"id", u"http://www.w3.org/XML/1998/namespace")};
  EXPECT_EQ(header_.GetJoinTargetElements(), std::vector<std::u16string>{u"note"});
  // The namespace of the global attribute comes first, then those of the elements in order. The
  // empty namespace shared by p and div is listed once.
  EXPECT_EQ(header_.ListNamespaces(),
            (std::vector<std::u16string>{u"http://www.w3.org/XML/1998/namespace",
                                         u"http://example.org/n", u""}));
  header_.globalAttributes[0].policy = kPolicyJoinTo;
  // p stays out because it has no attribute to join on.
  EXPECT_EQ(header_.GetJoinTargetElements(), (std::vector<std::u16string>{u"note", u"div"}))
      << "a global join target: every element with an attribute";

  header_.LoadSkeleton();
  BibliographicDialogValues v;
  header_.FindBibliographicStatements(v);
  EXPECT_NE(v.titleStmt, nullptr);
  EXPECT_NE(v.publicationStmt, nullptr);
  EXPECT_NE(v.sourceDesc, nullptr);
  // A statement the header lacks is reported as null; the query does not create it.
  EXPECT_EQ(v.editionStmt, nullptr);
}

}  // namespace
}  // namespace corpus_model
