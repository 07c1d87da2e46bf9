// corpus_model/tests/tarv_header_legacy_test.cpp
//
// Headers in the legacy layout: the legacy readers' rules, and the
// conversion of a small legacy header to the current layout (backup first,
// refused without one).
#include <string>

#include <gtest/gtest.h>

#include "corpus_model/tests/editable_header_fixture.h"
#include "platform/file.h"

namespace corpus_model {
namespace {

using testing::EditableHeaderTest;
using testing::ReadEverySection;
using H = CTarvHeaderReader;

// Returns the fixture's raw bytes, so a test can both write them to the project and compare files
// against them byte for byte. The check is EXPECT because gtest's ASSERT macros need a function
// returning void; after a failed read the caller goes on with whatever bytes holds.
std::string LegacyFixture() {
  std::string bytes;
  platform::Status s = platform::readWholeFile(
      std::filesystem::path(MF_SOURCE_DIR) / "corpus_model/tests/data/legacy_header.xml", bytes);
  EXPECT_TRUE(s.isOk()) << s.message();
  return bytes;
}

TEST(LegacyReferenceTest, ParsesReferenceValues) {
  struct Case {
    const char* why;
    std::u16string kind, value;
    bool scope, changeOnStart, countSource, pseudoSource, noElements;
    int pseudoKind;
    std::vector<std::u16string> elements;
    std::u16string attribute;
  };
  // For att the value splits at /@ into elements and attribute, after the leading marks are taken
  // off. In *+div/@n the * makes the function return true, the + sets changeOnStart, div goes to
  // elements and n to attribute. A value with no such separator, like nosep, becomes the line
  // number pseudo source.
  const Case cases[] = {
      {"scope and milestone marks, elements, attribute", u"att", u"*+div/@n", true, true, false,
       false, false, 0, {u"div"}, u"n"},
      {"#global names no element", u"att", u"#global/@id", false, false, false, false, true, 0, {},
       u"id"},
      {"a comma list is split untrimmed", u"att", u"div, lg/@n", false, false, false, false, false,
       0, {u"div", u" lg"}, u"n"},
      {"a counted sequence", u"gi-seq", u"p,lg", false, false, true, false, false, 0,
       {u"p", u"lg"}, u""},
      {"the system identifier", u"kw", u"#sysid", false, false, false, true, true, kPseudoSysId, {},
       u""},
      {"anything else is the line number", u"att", u"nosep", false, false, false, true, true,
       kPseudoLineNo, {}, u""},
  };
  for (const Case& c : cases) {
    _lab lab;
    EXPECT_EQ(H::ParseLegacyRefItem(c.kind, c.value, lab), c.scope) << c.why;
    EXPECT_EQ(lab.changeOnStart, c.changeOnStart) << c.why;
    EXPECT_EQ(lab.countSource, c.countSource) << c.why;
    EXPECT_EQ(lab.pseudoSource, c.pseudoSource) << c.why;
    EXPECT_EQ(lab.noElements, c.noElements) << c.why;
    // pseudoKind has a meaning only for a pseudo source; the 0 in the other rows is a filler and
    // is not compared.
    if (c.pseudoSource) {
      EXPECT_EQ(lab.pseudoKind, c.pseudoKind) << c.why;
    }
    EXPECT_EQ(lab.elements, c.elements) << c.why;
    EXPECT_EQ(lab.attribute, c.attribute) << c.why;
  }
}

TEST(LegacyIndexTest, SwitchCodes) {
  EXPECT_EQ(H::ParseSwitchCode(u"+-?"), 33);
  EXPECT_EQ(H::ParseSwitchCode(u"+++"), 21);
  EXPECT_EQ(H::ParseSwitchCode(u"---"), 0);
  // A code needs three marks. A shorter one gives kNoElementPolicy, which must stay distinct from
  // the 0 of ---, a policy that was stated.
  EXPECT_EQ(H::ParseSwitchCode(u"+-"), kNoElementPolicy);
  EXPECT_EQ(H::ParseSwitchCode(u""), kNoElementPolicy);
  // Empty pieces are kept and an empty string gives one empty piece, so the result has one more
  // entry than the value has commas.
  EXPECT_EQ(H::SplitAtCommas(u"a,,b"), (std::vector<std::u16string>{u"a", u"", u"b"}));
  EXPECT_EQ(H::SplitAtCommas(u""), std::vector<std::u16string>{u""});
}

class LegacyHeaderTest : public EditableHeaderTest {
 protected:
  // Must run before the header is loaded: it puts the legacy text at corpushdr.xml, the file that
  // files_.GetPath(0) names.
  void PutLegacyHeader() { Put("corpushdr.xml", LegacyFixture()); }
};

TEST_F(LegacyHeaderTest, LegacyReadersFillTheRecords) {
  PutLegacyHeader();
  ASSERT_EQ(header_.Load(files_.GetPath(0)), H::kLoadOk);
  ASSERT_TRUE(header_.IsLegacyHeader());
  // This test bypasses OpenProjectHeader, which would convert the header, and so turns on
  // legacyMode by hand before the section readers run.
  header_.legacyMode = true;
  ASSERT_TRUE(ReadEverySection(header_));

  ASSERT_EQ(header_.elements.size(), 6u);
  EXPECT_EQ(header_.elements[0].name, u"text");
  EXPECT_EQ(header_.elements[0].gloss, u"One text");
  EXPECT_EQ(header_.elements[0].occurs, 3);
  EXPECT_EQ(header_.FindElement(u"p")->occurs, 0) << "an occurs that is no number";
  ASSERT_EQ(header_.globalAttributes.size(), 1u);
  EXPECT_EQ(header_.globalAttributes[0].namespaceUri, u"http://www.w3.org/XML/1998/namespace");

  // 21 and 33 are what ParseSwitchCode gives for +++ and +-?. The 33 survives here but not the
  // conversion, which is tested below.
  EXPECT_EQ(header_.FindElement(u"text")->switches, 21);
  EXPECT_EQ(header_.FindElement(u"note")->switches, 33);
  EXPECT_TRUE(header_.FindElement(u"note")->disallowWithinWords);
  EXPECT_EQ(header_.FindElement(u"p")->switches, kNoElementPolicy);
  EXPECT_EQ(header_.FindAttribute(u"text", u"class")->policy, kPolicyTaxonomy);
  EXPECT_EQ(header_.FindAttribute(u"ref", u"target")->policy, kPolicyJoinFrom);
  EXPECT_EQ(header_.FindAttribute(u"ref", u"target")->joinTarget, u"note");
  EXPECT_EQ(header_.FindAttribute(u"note", u"n")->policy, kPolicyJoinTo);
  EXPECT_EQ(header_.FindAttribute(u"w", u"pos")->policy, kPolicyContent) << "unknown keyword";
  const _attspec* type = header_.FindAttribute(u"div", u"type");
  ASSERT_TRUE(type->hasCodeBook);
  EXPECT_EQ(type->codes, (std::vector<CodePair>{{u"chapter", u"Chapter"}, {u"letter", u"Letter"}}));

  EXPECT_EQ(header_.wordElements, std::vector<std::u16string>{u"w"});
  ASSERT_EQ(header_.keys.size(), 3u);
  // Record 0 is reserved for the form key, so the three records are that one and the two keys the
  // header lists.
  EXPECT_EQ(header_.keys[0].ident, u"form") << "no lemma0: the built-in form key";
  EXPECT_EQ(header_.keys[1].ident, u"pos");
  EXPECT_TRUE(header_.keys[1].caseKept);
  EXPECT_EQ(header_.keys[1].defaultFromForm, 0);
  EXPECT_EQ(header_.keys[1].defaultValue, u"X");
  EXPECT_EQ(header_.keys[2].ident, u"lemma");
  EXPECT_TRUE(header_.keys[2].lemmaKey);
  EXPECT_FALSE(header_.keys[2].caseKept);
  EXPECT_EQ(header_.keys[2].elements, std::vector<std::u16string>{u"w"});
  ASSERT_EQ(header_.lemmaSchemes.size(), 1u);
  EXPECT_EQ(header_.lemmaSchemes[0].keyNames, (std::vector<std::u16string>{u"lemma", u"pos"}));

  ASSERT_EQ(header_.references.size(), 3u);
  EXPECT_TRUE(header_.references[0].pseudoSource);
  EXPECT_EQ(header_.references[0].pseudoKind, kPseudoSysId);
  EXPECT_TRUE(header_.references[1].changeOnStart);
  EXPECT_EQ(header_.references[1].attribute, u"n");
  EXPECT_EQ(header_.references[1].labelFormat, u"%1");
  EXPECT_FALSE(header_.references[1].scope);
  EXPECT_TRUE(header_.references[2].countSource);
  EXPECT_TRUE(header_.references[2].scope);
  EXPECT_EQ(header_.nullLabel, u"none");
}

TEST_F(LegacyHeaderTest, ALemma0KeyReplacesTheFormKeyWhereverItStands) {
  // The lemma0 item stands last, yet it becomes record 0 with defined set to 1, and a and b move
  // after it in their listed order. The three items also show the ident being taken from a label,
  // a name or a note child.
  Put("corpushdr.xml",
      "<teiHeader><encodingDesc><list type=\"dulp:keyspec\">"
      "<item n=\"addkey\"><label>a</label></item><item n=\"addkey\"><name>b</name></item>"
      "<item n=\"lemma0\"><note>head</note></item></list></encodingDesc></teiHeader>");
  ASSERT_EQ(header_.Load(files_.GetPath(0)), H::kLoadOk);
  header_.legacyMode = true;
  header_.ReadKeySpec();
  ASSERT_EQ(header_.keys.size(), 3u);
  EXPECT_EQ(header_.keys[0].ident, u"head");
  EXPECT_EQ(header_.keys[0].defined, 1);
  EXPECT_TRUE(header_.keys[0].lemmaKey);
  EXPECT_EQ(header_.keys[1].ident, u"a");
  EXPECT_EQ(header_.keys[2].ident, u"b");
}

TEST_F(LegacyHeaderTest, ConvertsToTheCurrentLayoutAfterABackup) {
  const std::string original = LegacyFixture();
  PutLegacyHeader();
  ASSERT_EQ(header_.OpenProjectHeader(), H::kLoadOk);

  EXPECT_EQ(Get("corpushdr.xml.old"), original) << "the backup holds the old header";
  EXPECT_FALSE(header_.IsLegacyHeader());
  EXPECT_FALSE(header_.legacyMode);
  EXPECT_TRUE(header_.modified);
  EXPECT_EQ(host_.messages,
            std::vector<std::u16string>{u"Header converted to new format. Press save to save in new form"});
  // The old lists must be gone from the document: FindSection prefers a legacy key list to a
  // keySpec section, so one left behind would be read in place of the converted one.
  for (const char16_t* legacy : {u"dulp:keyspec", u"dulp:refspec", u"dulp:indexspec", u"dulp:codebook"})
    EXPECT_EQ(H::FindTypedList(header_.document(), legacy), nullptr) << platform::utf16ToUtf8(legacy);
  EXPECT_EQ(header_.FindSection(H::kBibRulesSection), nullptr);
  xercesc::DOMElement* change =
      H::FirstChildElement(header_.FindUniqueElement(u"revisionDesc"), u"change");
  EXPECT_EQ(H::GetText(change), u"Changed to new format");

  // The rules fragment went into bib.xsl, inside the prologue.
  const std::string xsl = Get("etc/bib.xsl");
  // FF FE is the byte order mark of little-endian UTF-16. The raw bytes are used for this check
  // alone; the search below goes through BibXslText, which gives decoded text.
  ASSERT_GE(xsl.size(), 2u);
  EXPECT_EQ(xsl.substr(0, 2), "\xFF\xFE");
  const std::u16string text = header_.BibXslText();
  EXPECT_NE(text.find(u"omit-xml-declaration=\"yes\"/>\n<xsl:template match=\"/\">"),
            std::u16string::npos);

  // Saved and read again, the current layout gives what the legacy one said.
  ASSERT_TRUE(header_.Save());
  // A second reader makes sure the values come from the saved file and not from records still held
  // by header_. legacyMode is not set on it, so it reads the sections as current ones.
  CTarvHeaderReader again;
  ASSERT_EQ(again.Load(files_.GetPath(0)), H::kLoadOk);
  ASSERT_FALSE(again.IsLegacyHeader());
  ASSERT_TRUE(ReadEverySection(again));
  EXPECT_EQ(again.elements.size(), 6u);
  EXPECT_EQ(again.FindElement(u"text")->switches, 21);
  EXPECT_EQ(again.FindElement(u"note")->switches, 21) << "33 is written as all";
  EXPECT_EQ(again.FindAttribute(u"text", u"class")->policy, kPolicyTaxonomy);
  EXPECT_EQ(again.FindAttribute(u"ref", u"target")->joinTarget, u"note");
  EXPECT_EQ(again.FindAttribute(u"div", u"type")->codes.size(), 2u);
  EXPECT_EQ(again.wordElements, std::vector<std::u16string>{u"w"});
  ASSERT_EQ(again.keys.size(), 3u);
  EXPECT_EQ(again.keys[1].defaultValue, u"X");
  EXPECT_TRUE(again.keys[2].lemmaKey) << "head of the lemma scheme";
  ASSERT_EQ(again.references.size(), 3u);
  EXPECT_TRUE(again.references[1].changeOnStart);
  EXPECT_TRUE(again.references[2].scope);
  EXPECT_EQ(again.references[2].elements, std::vector<std::u16string>{u"p"});
  EXPECT_EQ(again.errorCount(), 0);
}

TEST_F(LegacyHeaderTest, RefusesToConvertWithoutABackup) {
  const std::string original = LegacyFixture();
  PutLegacyHeader();
  // The fault hits only paths containing corpushdr.xml.old. Writes to corpushdr.xml itself still
  // work, so the unchanged file at the end is due to Save and not to the fault.
  platform::fault::ScopedWriteFault fault([](const std::filesystem::path& p) {
    return p.string().find("corpushdr.xml.old") != std::string::npos;
  });
  EXPECT_EQ(header_.OpenProjectHeader(), H::kLoadReported);
  EXPECT_TRUE(header_.IsLegacyHeader()) << "nothing converted";
  EXPECT_FALSE(header_.modified);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_NE(host_.messages[0].find(u"Cannot make the backup"), std::u16string::npos);
  EXPECT_FALSE(platform::fileExists(At("corpushdr.xml.old")));
  // Save answers true here without changing the file, so its result does not tell that anything
  // was written.
  EXPECT_TRUE(header_.Save());
  EXPECT_EQ(Get("corpushdr.xml"), original) << "a save writes nothing over the only copy";
}

TEST_F(LegacyHeaderTest, ACurrentHeaderIsNotConverted) {
  header_.LoadSkeleton();
  // True means that there is a usable header, not that one was converted; the missing backup, the
  // clear modified flag and the empty message list show that nothing was done.
  ASSERT_TRUE(header_.ConvertOldHeader(files_.GetPath(0)));
  EXPECT_FALSE(platform::fileExists(At("corpushdr.xml.old")));
  EXPECT_FALSE(header_.modified);
  EXPECT_TRUE(host_.messages.empty());
}

}  // namespace
}  // namespace corpus_model
