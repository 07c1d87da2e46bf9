/*
 * Checks how a header file becomes records: loading and parsing, reading the sections, reporting
 * faults, and the small text and file helpers around them. The usual path is Load on a scratch
 * file or on full_header.xml, then ReadAllSections or a single reader method, then a look at the
 * reader's public records. Faults go to a ReportLog through a callback or, when none is set, only
 * to the error count, and both ways are tested. Many tests run a table of cases, with the why text
 * added to a failing check to name the row. Sections must be read after Load, because they work on
 * the document it leaves.
 */
#include "corpus_model/tarv_header_reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corpus_model/tests/header_fixture.h"
#include "platform/text.h"

namespace corpus_model {
namespace {

using testing::ElementSpec;
using testing::FixturePath;
using testing::MakeHeader;
using testing::ReadAllSections;
using testing::ReportLog;
using testing::WithDoctype;
using testing::WriteScratch;

std::string u8(std::u16string_view s) { return platform::utf16ToUtf8(s); }

// A header reader whose reports are recorded.
struct LoggedReader {
  // The callback gets a raw pointer to log, so the object must stay where it was built. The
  // constructor body runs after both members exist, so the address is already valid.
  LoggedReader() { reader.SetErrorCallback(&ReportLog::Callback, &log); }
  CTarvHeaderReader reader;
  ReportLog log;
};

// ------------------------------------------------------------------- Load

TEST(CTarvHeaderReaderTest, LoadResults) {
  const std::string ok = MakeHeader(ElementSpec(""));
  // Holds the entity that the backslash case refers to in its title, so that case needs text from
  // a DTD on the local disk.
  const std::u16string dtd = WriteScratch("local.dtd", "<!ENTITY corpus \"Fenland Letters\">");
  std::string dtdBackslashed = u8(dtd);
  for (char& c : dtdBackslashed)
    if (c == '/') c = '\\';
  // A small file with a huge expansion: a0 is ha, and each later entity names the one before it
  // ten times. a1 is thus 10 copies, a2 100, and a11 10 to the power of 11. The load must end in
  // an error instead of building that text.
  std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE teiHeader [\n<!ENTITY a0 \"ha\">\n";
  for (int i = 1; i < 12; ++i) {
    std::string ref = "&a" + std::to_string(i - 1) + ";";
    std::string value;
    for (int k = 0; k < 10; ++k) value += ref;
    laughs += "<!ENTITY a" + std::to_string(i) + " \"" + value + "\">\n";
  }
  laughs += "]>\n<teiHeader><title>&a11;</title></teiHeader>\n";

  struct Case {
    const char* why;
    std::u16string path;  // empty: write content to a scratch file
    std::string content;
    int result;
    bool loaded;
  };
  const Case cases[] = {
      {"a well-formed teiHeader loads", u"", ok, CTarvHeaderReader::kLoadOk, true},
      {"a missing file cannot be opened", WriteScratch("x", "") + u".missing", "",
       CTarvHeaderReader::kLoadCannotOpen, false},
      {"a drive-letter path is not usable here", u"C:\\corpus\\corpushdr.xml", "",
       CTarvHeaderReader::kLoadCannotOpen, false},
      {"a file that is not well-formed", u"", "<teiHeader><fileDesc></teiHeader>",
       CTarvHeaderReader::kLoadParseErrors, false},
      {"an empty file", u"", "", CTarvHeaderReader::kLoadParseErrors, false},
      {"another root, no callback: reported and counted", u"",
       "<TEI><teiHeader/></TEI>", CTarvHeaderReader::kLoadReported, false},
      {"a remote DTD is not fetched and the header still loads", u"",
       WithDoctype("<!DOCTYPE teiHeader SYSTEM \"http://www.tei-c.org/release/xml/tei/tei.dtd\">",
                   ok),
       CTarvHeaderReader::kLoadOk, true},
      {"an absolute DTD path written with backslashes is read locally", u"",
       "<!DOCTYPE teiHeader SYSTEM \"" + dtdBackslashed + "\">" +
           "<teiHeader><fileDesc><titleStmt><title>&corpus;</title></titleStmt></fileDesc>"
           "</teiHeader>",
       CTarvHeaderReader::kLoadOk, true},
      {"exponential entity expansion ends in a parse error", u"", laughs,
       CTarvHeaderReader::kLoadParseErrors, false},
  };
  for (const Case& c : cases) {
    CTarvHeaderReader reader;
    // The path decides, not the content. The empty file case has both fields empty, so a file of
    // no bytes is written and gives kLoadParseErrors, whereas a file that does not exist gives
    // kLoadCannotOpen.
    std::u16string path = c.path.empty() ? WriteScratch("load.xml", c.content) : c.path;
    EXPECT_EQ(reader.Load(path), c.result) << c.why;
    EXPECT_EQ(reader.loaded(), c.loaded) << c.why;
  }
}

TEST(CTarvHeaderReaderTest, LoadKeepsWhatTheParserSaid) {
  CTarvHeaderReader reader;
  ASSERT_EQ(reader.Load(WriteScratch(
                "remote.xml", WithDoctype("<!DOCTYPE teiHeader SYSTEM \"http://example.org/t.dtd\">",
                                          MakeHeader(ElementSpec(""))))),
            CTarvHeaderReader::kLoadOk);
  // A load that succeeds can still leave a message: the DTD that was not fetched is named here,
  // though the result is kLoadOk.
  ASSERT_EQ(reader.parseMessages().size(), 1u);
  EXPECT_NE(reader.parseMessages()[0].find(u"http://example.org/t.dtd"), std::u16string::npos);

  // Loading again starts a new message list; otherwise entry 0 would still be the DTD message.
  ASSERT_EQ(reader.Load(WriteScratch("broken.xml", "<teiHeader>\n<p></teiHeader>")),
            CTarvHeaderReader::kLoadParseErrors);
  ASSERT_FALSE(reader.parseMessages().empty());
  EXPECT_EQ(reader.parseMessages()[0].rfind(u"L 2 C ", 0), 0u) << u8(reader.parseMessages()[0]);
}

TEST(CTarvHeaderReaderTest, EntityTextIsPartOfTheText) {
  const std::u16string dtd = WriteScratch("gloss.dtd", "<!ENTITY gloss \"Part of speech\">");
  CTarvHeaderReader reader;
  ASSERT_EQ(reader.Load(WriteScratch(
                "entity.xml",
                WithDoctype("<!DOCTYPE teiHeader SYSTEM \"" + u8(dtd) + "\">",
                            MakeHeader(ElementSpec("<nuvraItem type=\"element\" ident=\"w\">"
                                                   "<desc>The &gloss; tag</desc></nuvraItem>"))))),
            0);
  // The element reader alone is enough for glosses. The text of desc comes in parts, with the
  // entity's value between them, and the gloss must join these into one string.
  reader.ReadElementSpec();
  ASSERT_EQ(reader.elements.size(), 1u);
  EXPECT_EQ(reader.elements[0].gloss, u"The Part of speech tag");
}

// With a callback set, a wrong root is reported to it and then thrown, whereas LoadResults gets
// kLoadReported for the same header without one.
TEST(CTarvHeaderReaderTest, WrongRootWithCallbackThrows) {
  LoggedReader r;
  std::u16string path = WriteScratch("root.xml", "<TEI><teiHeader/></TEI>");
  bool thrown = false;
  try {
    r.reader.Load(path);
  } catch (CHeaderError* e) {
    // The error is thrown as a pointer to a heap object, so whoever catches it must delete it.
    delete e;
    thrown = true;
  }
  EXPECT_TRUE(thrown);
  EXPECT_FALSE(r.reader.loaded());
  ASSERT_EQ(r.log.reports.size(), 1u);
  EXPECT_EQ(r.log.reports[0].code, 0);
  EXPECT_EQ(r.log.reports[0].message, u"Root of header is not teiHeader");
}

// ------------------------------------------------------------ error table

std::string Nested(int depth) {
  // The end tags are gathered apart and put after the start tags, which makes each category the
  // child of the one before. Nested(2) gives c0 with c1 inside it. The numbers keep the
  // identifiers unique.
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += "<category xml:id=\"c" + std::to_string(i) + "\">";
    close += "</category>";
  }
  return open + close;
}

TEST(CTarvHeaderReaderTest, ErrorTable) {
  // Declares w with the attribute pos, and p with no attributes. The cases below build on these,
  // so a policy for w/@pos is in order while one for p/@rend is a fault.
  const std::string elements = ElementSpec(
      "<nuvraItem type=\"element\" ident=\"w\"><attList><attDef ident=\"pos\"/></attList>"
      "</nuvraItem><nuvraItem type=\"element\" ident=\"p\"/>");
  // A correct key for the lemma and region cases, which need one defined key beside the one that
  // is missing or repeated.
  const std::string posKey =
      "<nuvraList type=\"keySpec\"><nuvraItem type=\"addKey\" ident=\"pos\"><valSource "
      "type=\"attribute\" ident=\"pos\"><nameList><gi>w</gi></nameList></valSource></nuvraItem>"
      "</nuvraList>";
  auto indexSpec = [](const std::string& items) {
    return "<nuvraList type=\"indexSpec\"><nuvraItem type=\"indexPol\">" + items +
           "</nuvraItem></nuvraList>";
  };
  auto regionSpec = [](const std::string& nameList) {
    return "<nuvraList type=\"regionSpec\"><nuvraItem type=\"region\" ident=\"voices\">"
           "<nameList>" +
           nameList + "</nameList></nuvraItem></nuvraList>";
  };
  auto languages = [](const std::string& body) {
    return "<profileDesc><langUsage>" + body + "</langUsage></profileDesc>";
  };

  struct Case {
    const char* why;
    std::string header;
    int code;
    std::u16string message;
    // Expected result of ReadAllSections. With false the reading ends although the callback does
    // not ask for it; with true it runs through to the end.
    bool continuable;
  };
  // Each row has one fault. Key numbers in messages start at 1 and count the form key, so the
  // first addKey item is Addkey 2. The limit cases lie one past the limit: english-gb has 10
  // characters against 9, the locale 100 bytes against 99 and the nesting kMaxCategoryDepth plus
  // one.
  const Case cases[] = {
      {"a key's attribute source must be declared",
       MakeHeader(elements +
                  "<nuvraList type=\"keySpec\"><nuvraItem type=\"addKey\" ident=\"lemma\">"
                  "<valSource type=\"attribute\" ident=\"lemma\"><nameList><gi>w</gi></nameList>"
                  "</valSource></nuvraItem></nuvraList>"),
       1, u"Value source uses undeclared attribute (w/@lemma)", false},
      {"a policy for an undeclared global attribute",
       MakeHeader(elements +
                  indexSpec("<attributePolicy ident=\"foo\" ns=\"http://example.org/ns\" "
                            "type=\"none\"/>")),
       1, u"Index policy for undeclared global attribute (http://example.org/ns:foo)", true},
      {"a policy for an undeclared attribute",
       MakeHeader(elements + indexSpec("<attributePolicy ident=\"rend\" type=\"none\">"
                                       "<nameList><gi>p</gi></nameList></attributePolicy>")),
       1, u"Index policy for undeclared attribute (p/@rend)", true},
      {"a key without ident, numbered from 1 after the built-in form key",
       MakeHeader(elements +
                  "<nuvraList type=\"keySpec\"><nuvraItem type=\"addKey\"><valSource "
                  "type=\"attribute\" ident=\"pos\"><nameList><gi>w</gi></nameList></valSource>"
                  "</nuvraItem></nuvraList>"),
       2, u"Addkey 2 has no ident", true},
      {"an unknown element policy word",
       MakeHeader(elements + indexSpec("<elementPolicy ident=\"p\" type=\"everything\"/>")), 3,
       u"Unknown index policy everything", true},
      {"the element specification is required", MakeHeader(posKey), 4, u"No elementSpec", false},
      {"a lemma scheme naming an undefined key, numbered from 1",
       MakeHeader(elements + posKey +
                  "<nuvraList type=\"lemmaSpec\"><nuvraItem type=\"lemmaScheme\" ident=\"a\">"
                  "<nameList><ident>pos</ident></nameList></nuvraItem><nuvraItem "
                  "type=\"lemmaScheme\" ident=\"b\"><nameList><ident>pos</ident><ident>lemma"
                  "</ident></nameList></nuvraItem></nuvraList>"),
       5, u"Undefined addkey lemma in lemma scheme 2", false},
      {"a duplicate code in a code book",
       MakeHeader(ElementSpec("<nuvraItem type=\"element\" ident=\"w\"><attList><attDef "
                              "ident=\"pos\"><valList><valItem ident=\"NN\"/><valItem "
                              "ident=\"VB\"/><valItem ident=\"NN\"/></valList></attDef>"
                              "</attList></nuvraItem>")),
       6, u"Duplicate code NN in code book for pos", true},
      {"an element specification item of another type",
       MakeHeader(ElementSpec("<nuvraItem type=\"attribute\" ident=\"x\"/>")), 7,
       u"Bad item type (attribute) in element spec", true},
      {"a region without its key",
       MakeHeader(elements + posKey + regionSpec("<gi>q</gi>")), 8,
       u"Missing or duplicate addkey for region voices", true},
      {"a region with two keys",
       MakeHeader(elements + posKey + regionSpec("<ident>pos</ident><ident>pos</ident>")), 8,
       u"Missing or duplicate addkey for region voices", true},
      {"a region naming an undefined key",
       MakeHeader(elements + posKey + regionSpec("<ident>speaker</ident>")), 8,
       u"Bad addkey (speaker) for region voices", false},
      {"a policy for an undeclared element",
       MakeHeader(elements + indexSpec("<elementPolicy ident=\"table\" type=\"all\"/>")), 9,
       u"Index policy for undeclared element (table)", true},
      {"an unknown attribute policy keyword",
       MakeHeader(elements + indexSpec("<attributePolicy ident=\"pos\" type=\"index\">"
                                       "<nameList><gi>w</gi></nameList></attributePolicy>")),
       10, u"Unknown index policy (index)", true},
      {"a language identifier longer than 9 units",
       MakeHeader(elements, "", languages("<language id=\"english-gb\">English</language>")),
       12, u"Language identifier english-gb is longer than 9 characters", true},
      {"a locale longer than 99 bytes",
       MakeHeader(elements, "",
                  languages("<language id=\"en\">English<ident type=\"dulp:lang\">" +
                            std::string(100, 'x') + "</ident></language>")),
       12, u"Locale " + std::u16string(100, u'x') + u" of language en is longer than 99 bytes",
       true},
      {"classes nested deeper than the reader follows",
       MakeHeader(elements,
                  "<classDecl><taxonomy xml:id=\"deep\">" + Nested(kMaxCategoryDepth + 1) +
                      "</taxonomy></classDecl>"),
       12, u"Classes of taxonomy deep nest deeper than 200 levels", true},
  };
  for (const Case& c : cases) {
    LoggedReader r;
    ASSERT_EQ(r.reader.Load(WriteScratch("errors.xml", c.header)), 0) << c.why;
    EXPECT_EQ(ReadAllSections(r.reader), c.continuable) << c.why;
    // back() on an empty list would be undefined, so the test stops here if nothing was reported.
    ASSERT_FALSE(r.log.reports.empty()) << c.why;
    EXPECT_EQ(r.log.reports.back().code, c.code) << c.why;
    EXPECT_EQ(r.log.reports.back().message, c.message) << c.why << ": " << u8(r.log.reports.back().message);
    // One fault must give one report, with no further ones caused by the damage it leaves.
    EXPECT_EQ(r.log.reports.size(), 1u) << c.why;
    // errorCount goes up with a callback too, not just without one.
    EXPECT_EQ(r.reader.errorCount(), 1) << c.why;
  }
}

TEST(CTarvHeaderReaderTest, CallbackDecidesOverContinuableFaults) {
  // Two policies in a row: the first names the undeclared table, the second sets p to none. What p
  // ends up with shows whether reading went past the fault, kNoElementPolicy if it stopped and 0
  // if it went on.
  const std::string header = MakeHeader(
      ElementSpec("<nuvraItem type=\"element\" ident=\"p\"/>") +
      "<nuvraList type=\"indexSpec\"><nuvraItem type=\"indexPol\"><elementPolicy ident=\"table\" "
      "type=\"all\"/></nuvraItem><nuvraItem type=\"indexPol\"><elementPolicy ident=\"p\" "
      "type=\"none\"/></nuvraItem></nuvraList>");
  {
    LoggedReader r;
    r.log.goOn = false;
    ASSERT_EQ(r.reader.Load(WriteScratch("stop.xml", header)), 0);
    EXPECT_FALSE(ReadAllSections(r.reader)) << "a callback answering false ends the reading";
    EXPECT_EQ(r.reader.elements[0].switches, kNoElementPolicy);
  }
  {
    CTarvHeaderReader reader;  // no callback: counted, reading goes on
    ASSERT_EQ(reader.Load(WriteScratch("nocb.xml", header)), 0);
    EXPECT_TRUE(ReadAllSections(reader));
    EXPECT_EQ(reader.errorCount(), 1);
    EXPECT_EQ(reader.elements[0].switches, 0);
  }
}

TEST(CTarvHeaderReaderTest, LongMessagesAreCut) {
  LoggedReader r;
  // The message would be 1238 units long, 37 before the name, 1200 for it and the closing bracket;
  // it is cut to 999.
  std::string name(1200, 'e');
  ASSERT_EQ(r.reader.Load(WriteScratch(
                "long.xml", MakeHeader(ElementSpec("") + "<nuvraList type=\"indexSpec\"><nuvraItem "
                                                         "type=\"indexPol\"><elementPolicy ident=\"" +
                                       name + "\" type=\"all\"/></nuvraItem></nuvraList>"))),
            0);
  EXPECT_TRUE(ReadAllSections(r.reader));
  ASSERT_EQ(r.log.reports.size(), 1u);
  EXPECT_EQ(r.log.reports[0].message.size(), 999u);
}

// ------------------------------------------------------ the fixture header

class FixtureHeaderTest : public ::testing::Test {
 protected:
  // Loads but does not read, so a test can run a single reader and see the records before later
  // sections change them. gtest skips the test body if the ASSERT here fails.
  void SetUp() override {
    reader_.SetErrorCallback(&ReportLog::Callback, &log_);
    ASSERT_EQ(reader_.Load(FixturePath("full_header.xml")), 0);
  }
  // Adds the two readers that are called apart from ReadAllSections, then turns any recorded
  // report into a test failure, since this header must read without faults. An ASSERT inside a
  // helper leaves just the helper, so the calling test still runs on.
  void ReadAll() {
    ASSERT_TRUE(ReadAllSections(reader_));
    reader_.ReadCodeRanges();
    reader_.ReadBibTagUsage();
    for (const auto& r : log_.reports) ADD_FAILURE() << "reported: " << u8(r.message);
  }
  CTarvHeaderReader reader_;
  ReportLog log_;
};

TEST_F(FixtureHeaderTest, ElementSpecification) {
  // Just this reader runs. The index and code book readers would later fill in the switches of
  // text and replace the book of div/@type, which are checked here as the element specification
  // leaves them.
  reader_.ReadElementSpec();
  std::vector<std::u16string> names;
  for (const _eltspec& e : reader_.elements) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"text", u"div", u"p", u"s", u"w", u"q", u"said",
                                                u"hi", u"fw", u"note", u"anchor", u"math"}));
  const _eltspec* text = reader_.FindElement(u"text");
  EXPECT_EQ(text->gloss, u"One text of the corpus");
  EXPECT_EQ(text->switches, kNoElementPolicy);
  ASSERT_EQ(text->attributes.size(), 2u);
  EXPECT_EQ(text->attributes[0].gloss, u"Classes of the text");

  const _attspec* type = reader_.FindAttribute(u"div", u"type");
  ASSERT_NE(type, nullptr);
  EXPECT_TRUE(type->hasCodeBook);
  EXPECT_EQ(type->codes, (std::vector<CodePair>{{u"chapter", u"A chapter"}, {u"letter", u""}}));
  EXPECT_FALSE(reader_.FindAttribute(u"div", u"n")->hasCodeBook);

  const _eltspec* math = reader_.FindElement(u"math");
  EXPECT_EQ(math->namespaceUri, u"http://www.w3.org/1998/Math/MathML");
  EXPECT_TRUE(math->attributes.empty()) << "attDef without attList declares nothing";

  // Global attributes are kept apart from the elements; FindAttribute reaches them through the
  // element name * or an empty one.
  ASSERT_EQ(reader_.globalAttributes.size(), 3u);
  EXPECT_EQ(reader_.globalAttributes[0].name, u"lang");
  EXPECT_EQ(reader_.globalAttributes[1].namespaceUri, u"http://www.w3.org/XML/1998/namespace");
}

TEST_F(FixtureHeaderTest, IndexPolicies) {
  ReadAll();
  struct Case {
    std::u16string_view element, attribute;
    int policy;
    std::u16string_view joinTarget;
  };
  // A join target belongs to kPolicyJoinFrom, and the other rows expect it empty. Rows with * look
  // up global attributes.
  const Case cases[] = {
      {u"text", u"decls", kPolicyTaxonomy, u""},  {u"s", u"n", kPolicyNone, u""},
      {u"anchor", u"n", kPolicyNone, u""},        {u"note", u"target", kPolicyJoinFrom, u"anchor"},
      {u"*", u"id", kPolicyJoinTo, u""},          {u"*", u"corresp", kPolicyJoinTo, u""},
      {u"w", u"norm", kPolicyContentUpper, u""},  {u"w", u"lemma", kPolicyLemma, u""},
      {u"div", u"n", kPolicyContentA, u""},       {u"hi", u"rend", kPolicyContent, u""},
      {u"*", u"lang", kPolicyContent, u""},       {u"w", u"pos", kPolicyContent, u""},
  };
  for (const Case& c : cases) {
    const _attspec* a = reader_.FindAttribute(c.element, c.attribute);
    ASSERT_NE(a, nullptr) << u8(c.element) << "/@" << u8(c.attribute);
    EXPECT_EQ(a->policy, c.policy) << u8(c.element) << "/@" << u8(c.attribute);
    EXPECT_EQ(a->joinTarget, c.joinTarget) << u8(c.element) << "/@" << u8(c.attribute);
  }
  struct Switches {
    std::u16string_view element;
    int switches;
  };
  // These are the stored values. w holds 21 here, although GetElementFlags answers 40 for a word
  // element, and p keeps 42 because no policy names it.
  const Switches switches[] = {{u"text", 21}, {u"div", 17}, {u"hi", 4},  {u"fw", 0},
                               {u"w", 21},    {u"math", 0}, {u"p", 42}};
  for (const Switches& s : switches)
    EXPECT_EQ(reader_.FindElement(s.element)->switches, s.switches) << u8(s.element);
}

TEST_F(FixtureHeaderTest, KeySpecification) {
  ReadAll();
  // num is listed as a word element without being in the element specification, which is accepted.
  EXPECT_EQ(reader_.wordElements, (std::vector<std::u16string>{u"w", u"num"}));
  ASSERT_EQ(reader_.keys.size(), 5u);
  // The explicit form item stands last in the list; it is still record 0.
  const _addkey& form = reader_.keys[0];
  EXPECT_EQ(form.ident, u"word");
  EXPECT_EQ(form.gloss, u"Normalised word form");
  EXPECT_EQ(form.defined, 1);
  EXPECT_EQ(form.attribute, u"norm");
  EXPECT_FALSE(form.caseKept);
  EXPECT_EQ(form.defaultFromForm, 1);

  struct Key {
    std::u16string_view ident, attribute, defaultValue;
    std::vector<std::u16string> elements;
    bool nameSource, caseKept, lemmaKey;
    int defaultFromForm;
  };
  // A default is either a literal value, as unknown for pos, or the word form, as for lemma with
  // defaultFromForm 1; tag has neither. lemmaKey is also set from outside the key, by standing
  // first in a lemma scheme or serving a region.
  const Key keys[] = {
      {u"pos", u"pos", u"unknown", {u"w"}, false, true, false, 0},
      {u"lemma", u"lemma", u"", {u"w"}, false, false, true, 1},  // head of a lemma scheme
      {u"who", u"who", u"narrator", {u"q", u"said"}, false, true, true, 0},  // key of a region
      {u"tag", u"", u"", {u"hi"}, true, true, false, 0},
  };
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    // Record 0 is the form key, so row i belongs to record i + 1.
    const _addkey& k = reader_.keys[i + 1];
    const Key& e = keys[i];
    EXPECT_EQ(k.ident, e.ident);
    EXPECT_EQ(k.attribute, e.attribute) << u8(e.ident);
    EXPECT_EQ(k.defaultValue, e.defaultValue) << u8(e.ident);
    EXPECT_EQ(k.elements, e.elements) << u8(e.ident);
    EXPECT_EQ(k.nameSource, e.nameSource) << u8(e.ident);
    EXPECT_EQ(k.caseKept, e.caseKept) << u8(e.ident);
    EXPECT_EQ(k.lemmaKey, e.lemmaKey) << u8(e.ident);
    EXPECT_EQ(k.defaultFromForm, e.defaultFromForm) << u8(e.ident);
  }

  ASSERT_EQ(reader_.lemmaSchemes.size(), 1u);
  EXPECT_EQ(reader_.lemmaSchemes[0].name, u"lemmata");
  EXPECT_EQ(reader_.lemmaSchemes[0].gloss, u"Lemma with part of speech");
  EXPECT_EQ(reader_.lemmaSchemes[0].keyNames, (std::vector<std::u16string>{u"lemma", u"pos"}));
  ASSERT_EQ(reader_.regions.size(), 1u);
  EXPECT_EQ(reader_.regions[0].name, u"voices");
  // The index counts the form key: pos is 1, lemma 2 and who 3.
  EXPECT_EQ(reader_.regions[0].keyIndex, 3);
  EXPECT_EQ(reader_.regions[0].elements, (std::vector<std::u16string>{u"q", u"said"}));
}

// A compact picture of a reference generator: its source, then "*" for
// the scope reference.
std::string Describe(const _lab& lab) {
  std::string s;
  // A pseudo source is tested first, then a counted one, and an attribute is what remains. A +
  // marks changeOnStart. A counted div that changes on start, for example, gives count(div)+, and
  // n on s as the scope gives @n(s)*.
  if (lab.pseudoSource)
    s = lab.pseudoKind == kPseudoSysId ? "sysid" : "lineno";
  else if (lab.countSource)
    s = "count";
  else
    s = "@" + u8(lab.attribute);
  if (!lab.elements.empty()) s += "(" + u8(CTarvHeaderReader::JoinWithCommas(lab.elements)) + ")";
  if (lab.changeOnStart) s += "+";
  if (lab.scope) s += "*";
  return s;
}

std::vector<std::string> DescribeAll(const std::vector<_lab>& labs) {
  std::vector<std::string> out;
  for (const _lab& l : labs) out.push_back(Describe(l));
  return out;
}

TEST_F(FixtureHeaderTest, ReferenceSpecification) {
  ReadAll();
  // The first entry is the text reference and the units follow it. @lang has no brackets because
  // it names no elements; its namespace does not show in the picture and is checked apart.
  EXPECT_EQ(DescribeAll(reader_.references),
            (std::vector<std::string>{"@n(text)", "count(div)+", "@n(s)*", "lineno", "@lang"}));
  EXPECT_EQ(reader_.references[0].labelFormat, u"%0");
  EXPECT_EQ(reader_.references[1].labelFormat, u"%0 letter %1");
  EXPECT_TRUE(reader_.references[4].noElements);
  EXPECT_EQ(reader_.references[4].attributeNamespace, u"http://www.w3.org/XML/1998/namespace");
  EXPECT_EQ(reader_.nullLabel, u"none");
}

TEST_F(FixtureHeaderTest, Taxonomies) {
  ReadAll();
  ASSERT_EQ(reader_.taxonomies.size(), 2u)
      << "a taxonomy without classes or without an identifier is none";
  const _taxonomy& genre = reader_.taxonomies[0];
  EXPECT_EQ(genre.identifier, u"genre");
  EXPECT_EQ(genre.gloss, u"Genre of the text");
  EXPECT_EQ(genre.unclassified, u"#unc");
  ASSERT_EQ(genre.classes.size(), 2u);
  EXPECT_EQ(genre.classes[0].subClasses[1].gloss, u"Short story");
  // The path runs nonfiction, essay, travel: sub-classes keep their nesting instead of being
  // flattened.
  EXPECT_EQ(genre.classes[1].subClasses[0].subClasses[0].code, u"travel");

  const _taxonomy& period = reader_.taxonomies[1];
  EXPECT_EQ(period.gloss, u"period") << "no desc: the identifier";
  ASSERT_EQ(period.classes.size(), 2u);
  EXPECT_EQ(period.classes[1].gloss, u"c20")
      << "a class without catDesc is glossed by its code, not by a sub-class's description";
  EXPECT_EQ(period.classes[1].subClasses[0].gloss, u"Early twentieth century");
}

TEST_F(FixtureHeaderTest, Languages) {
  ReadAll();
  ASSERT_EQ(reader_.languages.size(), 3u);
  ASSERT_NE(reader_.DefaultLanguage(), nullptr);
  EXPECT_EQ(reader_.DefaultLanguage()->identifier, u"en");
  EXPECT_EQ(reader_.languages[0].locale, "en_GB");
  EXPECT_EQ(reader_.languages[1].locale, "de_DE");
  EXPECT_EQ(reader_.languages[1].gloss, u"German");
  const _lang& grc = reader_.languages[2];
  EXPECT_EQ(grc.locale, "") << "#def is the default locale";
  EXPECT_FALSE(reader_.languages[0].hasWordBreakRules);
  EXPECT_TRUE(grc.hasWordBreakRules);
  // The blank line before the CDATA section does not hide the rules.
  EXPECT_EQ(grc.wordBreakRules, u"\n!!chain;\n$Letter = [\\p{L}\\p{M}];\n$Letter+ {200};");
}

TEST_F(FixtureHeaderTest, CodeBooks) {
  ReadAll();
  EXPECT_EQ(reader_.FindAttribute(u"w", u"pos")->codes,
            (std::vector<CodePair>{{u"NN", u"noun"}, {u"VB", u"verb"}, {u"AJ", u"adjective"}}));
  const _attspec* lang = reader_.FindAttribute(u"*", u"lang");
  EXPECT_TRUE(lang->hasCodeBook);
  EXPECT_EQ(lang->codes, (std::vector<CodePair>{{u"en", u"English"}, {u"de", u"German"}}));
  // The element specification gave chapter and letter, with no gloss for letter. chapter is gone
  // afterwards, so the two books are not merged.
  EXPECT_EQ(reader_.FindAttribute(u"div", u"type")->codes,
            (std::vector<CodePair>{{u"letter", u"Letter"}}))
      << "the code-book list replaces the element specification's book";
}

TEST_F(FixtureHeaderTest, CodeRangesAndBibliographyTags) {
  ReadAll();
  EXPECT_EQ(reader_.codeRanges, (std::vector<std::u16string>{u"Basic Latin", u"Latin-1 Supplement",
                                                             u"Greek and Coptic"}));
  ASSERT_EQ(reader_.bibElements.size(), 2u);
  const _eltspec& author = reader_.bibElements[0];
  EXPECT_EQ(author.name, u"author");
  EXPECT_EQ(author.gloss, u"Author of the text") << "indentation does not hide the desc";
  ASSERT_EQ(author.attributes.size(), 2u);
  EXPECT_EQ(author.attributes[0].gloss, u"Role of the author");
  EXPECT_EQ(author.attributes[1].namespaceUri, u"http://example.org/persons");
  EXPECT_TRUE(reader_.bibElements[1].gloss.empty());
  EXPECT_TRUE(reader_.bibElements[1].attributes.empty());
}

TEST_F(FixtureHeaderTest, Sections) {
  EXPECT_FALSE(reader_.IsLegacyHeader());
  // Indexed by section number. Null stands for no type to compare: the bibliography tag section is
  // known by its tag name, tested first below, and another null slot must find nothing.
  const char* types[] = {"keySpec", "refSpec", "indexSpec", "codebooks", nullptr,
                         nullptr,   "lemmaSpec", "regionSpec", "elementSpec"};
  for (int n = 0; n <= 8; ++n) {
    // FindSection needs just the loaded document; no section has been read at this point.
    xercesc::DOMElement* s = reader_.FindSection(n);
    if (n == CTarvHeaderReader::kBibTagUsageSection) {
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(platform::xview(s->getTagName()), u"btagsDecl");
    } else if (types[n] == nullptr) {
      EXPECT_EQ(s, nullptr) << n;
    } else {
      ASSERT_NE(s, nullptr) << n;
      EXPECT_EQ(u8(CTarvHeaderReader::Attribute(s, u"type")), types[n]) << n;
    }
  }
}

// ------------------------------------------------------ inline section cases

TEST(CTarvHeaderReaderTest, SectionsFoundByUniqueContainers) {
  struct Case {
    const char* why;
    std::string header;
    bool legacy;
    const char* keySection;  // type of section 0, or null
  };
  const std::string keySpec = "<nuvraList type=\"keySpec\"/>";
  // A header counts as legacy when nuvraSpecification is missing, so the first row is not legacy
  // despite its old list. Containers must be unique: with two encodingDesc elements FindSection
  // returns null instead of choosing one.
  const Case cases[] = {
      {"a legacy key list is preferred",
       MakeHeader(keySpec, "<list type=\"dulp:keyspec\"/>"), false, "dulp:keyspec"},
      {"two encodingDesc elements: no section below either",
       MakeHeader(keySpec, "", "<encodingDesc/>"), false, nullptr},
      {"no nuvraSpecification: a legacy header",
       "<teiHeader><encodingDesc><list type=\"dulp:keyspec\"/></encodingDesc></teiHeader>", true,
       "dulp:keyspec"},
  };
  for (const Case& c : cases) {
    CTarvHeaderReader reader;
    ASSERT_EQ(reader.Load(WriteScratch("sections.xml", c.header)), 0) << c.why;
    EXPECT_EQ(reader.IsLegacyHeader(), c.legacy) << c.why;
    xercesc::DOMElement* s = reader.FindSection(CTarvHeaderReader::kKeySpecSection);
    if (c.keySection == nullptr)
      EXPECT_EQ(s, nullptr) << c.why;
    else
      EXPECT_EQ(u8(CTarvHeaderReader::Attribute(s, u"type")), c.keySection) << c.why;
  }
}

TEST(CTarvHeaderReaderTest, FormKey) {
  const std::string elements = ElementSpec(
      "<nuvraItem type=\"element\" ident=\"w\"><attList><attDef ident=\"pos\"/><attDef "
      "ident=\"norm\"/></attList></nuvraItem>");
  // An empty ident leaves the attribute out altogether, which is the fault the nameless case
  // needs.
  auto addKey = [](const std::string& ident) {
    return "<nuvraItem type=\"addKey\"" + (ident.empty() ? "" : " ident=\"" + ident + "\"") +
           "><valSource type=\"attribute\" ident=\"pos\"><nameList><gi>w</gi></nameList>"
           "</valSource></nuvraItem>";
  };
  auto formItem = [](const std::string& ident) {
    return "<nuvraItem type=\"form\" ident=\"" + ident +
           "\"><valSource type=\"attribute\" ident=\"norm\"/></nuvraItem>";
  };
  // A form item with an element source names word elements and does not define the form key, so
  // record 0 stays the built-in one.
  const std::string wordElement =
      "<nuvraItem type=\"form\"><valSource type=\"element\" ident=\"w\"/></nuvraItem>";
  struct Case {
    const char* why;
    std::string items;
    std::vector<std::u16string> idents;
    int formDefined;
  };
  // The nameless key is record 1 and is called k1. Two explicit form items do not add a record;
  // the later one overwrites record 0, so second stays and first is gone.
  const Case cases[] = {
      {"word elements only: the built-in form key", wordElement, {u"form"}, 0},
      {"an explicit form item after two keys is still record 0",
       addKey("pos") + addKey("tag") + formItem("word"), {u"word", u"pos", u"tag"}, 1},
      {"the last explicit form item counts", formItem("first") + addKey("pos") + formItem("second"),
       {u"second", u"pos"}, 1},
      {"a key without ident is named after its record", addKey("") + addKey("pos"),
       {u"form", u"k1", u"pos"}, 0},
      {"no key specification at all", "", {u"form"}, 0},
  };
  for (const Case& c : cases) {
    CTarvHeaderReader reader;  // no callback: the nameless key is only counted
    // With no items the whole list is left out, so the last case tests a missing section and not
    // an empty one.
    std::string keySpec =
        c.items.empty() ? "" : "<nuvraList type=\"keySpec\">" + c.items + "</nuvraList>";
    ASSERT_EQ(reader.Load(WriteScratch("keys.xml", MakeHeader(elements + keySpec))), 0) << c.why;
    ASSERT_TRUE(ReadAllSections(reader)) << c.why;
    std::vector<std::u16string> idents;
    for (const _addkey& k : reader.keys) idents.push_back(k.ident);
    EXPECT_EQ(idents, c.idents) << c.why;
    EXPECT_EQ(reader.keys[0].defined, c.formDefined) << c.why;
    if (c.formDefined == 0) {
      // The built-in record has fixed contents, which are compared only where no explicit item
      // replaced them.
      EXPECT_EQ(reader.keys[0].gloss, u"default") << c.why;
      EXPECT_TRUE(reader.keys[0].lemmaKey && reader.keys[0].caseKept) << c.why;
    }
  }
}

TEST(CTarvHeaderReaderTest, ReferenceDefaults) {
  const std::string elements = ElementSpec(
      "<nuvraItem type=\"element\" ident=\"s\"><attList><attDef ident=\"n\"/></attList>"
      "</nuvraItem>");
  auto item = [](const std::string& type, const std::string& source) {
    return "<nuvraItem type=\"" + type + "\">" + source + "</nuvraItem>";
  };
  const std::string attrN =
      "<valSource type=\"attribute\" ident=\"n\"><nameList><gi>s</gi></nameList></valSource>";
  // count() is written as a pseudo source but sets countSource, so Describe prints count rather
  // than sysid or lineno.
  const std::string count = "<valSource type=\"pseudo\" ident=\"count()\"/>";
  struct Case {
    const char* why;
    std::string items;
    std::vector<std::string> refs;
  };
  // The result has the text reference first, sysid when none is given, and then the units, one
  // lineno when none is given. When no scope is marked a single unit takes that part. For a lone
  // unitRef this gives sysid and @n(s)*.
  const Case cases[] = {
      {"an empty list: sysid text, one lineno unit as scope", "", {"sysid", "lineno*"}},
      {"one unit only: it is the scope", item("unitRef", attrN), {"sysid", "@n(s)*"}},
      {"one scope only", item("scopeRef", attrN), {"sysid", "@n(s)*"}},
      {"the second text reference is ignored",
       item("textRef", attrN) + item("textRef", count), {"@n(s)", "lineno*"}},
      {"an explicit scope in the middle",
       item("unitRef", count) + item("scopeRef", attrN) + item("unitRef", count),
       {"sysid", "count", "@n(s)*", "count"}},
      {"other item types are ignored", item("pageRef", count), {"sysid", "lineno*"}},
  };
  for (const Case& c : cases) {
    CTarvHeaderReader reader;
    // The refSpec list is written even without items; the defaults depend on it, because a header
    // with no such list gives no references at all.
    ASSERT_EQ(reader.Load(WriteScratch(
                  "refs.xml",
                  MakeHeader(elements + "<nuvraList type=\"refSpec\">" + c.items + "</nuvraList>"))),
              0)
        << c.why;
    ASSERT_TRUE(ReadAllSections(reader)) << c.why;
    EXPECT_EQ(DescribeAll(reader.references), c.refs) << c.why;
  }
}

TEST(CTarvHeaderReaderTest, RereadingForgetsTheEarlierHeader) {
  LoggedReader r;
  ASSERT_EQ(r.reader.Load(FixturePath("full_header.xml")), 0);
  ASSERT_TRUE(ReadAllSections(r.reader));
  ASSERT_FALSE(r.reader.references.empty());
  // A value that neither header here gives, so a none afterwards proves that reading sets the
  // label back.
  r.reader.nullLabel = u"edited";

  ASSERT_EQ(r.reader.Load(WriteScratch("bare.xml", MakeHeader(ElementSpec("")))), 0);
  ASSERT_TRUE(ReadAllSections(r.reader));
  EXPECT_TRUE(r.reader.references.empty()) << "no reference section: no references";
  EXPECT_EQ(r.reader.nullLabel, u"none");
  EXPECT_TRUE(r.reader.elements.empty());
  EXPECT_TRUE(r.reader.taxonomies.empty());
  EXPECT_TRUE(r.reader.languages.empty());
  EXPECT_EQ(r.reader.keys.size(), 1u);

  // The word missing is just the scratch file's name: the file exists and is empty, hence a parse
  // error. The failed load drops the previous document, and the section readers must cope with
  // having none.
  ASSERT_EQ(r.reader.Load(WriteScratch("missing", "")), CTarvHeaderReader::kLoadParseErrors);
  ASSERT_TRUE(ReadAllSections(r.reader));
  EXPECT_EQ(r.reader.document(), nullptr);
  EXPECT_EQ(r.reader.keys.size(), 1u) << "without a header: the built-in form key only";
}

TEST(CTarvHeaderReaderTest, LegacyCodeBookLists) {
  CTarvHeaderReader reader;
  // The header has the current layout with old code book lists beside it. A list without gi is for
  // a global attribute, item and valItem are read alike, and the book for the undeclared p/@rend
  // does not end the reading.
  const std::string header = MakeHeader(
      ElementSpec("<nuvraItem type=\"element\" ident=\"*\"><attList><attDef ident=\"lang\"/>"
                  "</attList></nuvraItem><nuvraItem type=\"element\" ident=\"w\"><attList>"
                  "<attDef ident=\"pos\"/></attList></nuvraItem>"),
      "<list type=\"dulp:codebook\" n=\"pos\" gi=\"w\"><item id=\"NN\">noun</item>"
      "<valItem id=\"VB\">verb</valItem></list>"
      "<list type=\"dulp:codebook\" n=\"lang\"><item id=\"en\">English</item></list>"
      "<list type=\"dulp:codebook\" n=\"rend\" gi=\"p\"><item id=\"it\">italic</item></list>");
  ASSERT_EQ(reader.Load(WriteScratch("legacybooks.xml", header)), 0);
  ASSERT_TRUE(ReadAllSections(reader));
  EXPECT_EQ(reader.FindAttribute(u"w", u"pos")->codes,
            (std::vector<CodePair>{{u"NN", u"noun"}, {u"VB", u"verb"}}));
  EXPECT_EQ(reader.FindAttribute(u"", u"lang")->codes,
            (std::vector<CodePair>{{u"en", u"English"}}));
}

TEST(CTarvHeaderReaderTest, CollapseText) {
  struct Case {
    std::u16string_view in, out;
  };
  // Runs of blanks become one space and those at the ends go. Control characters such as 01 and 1F
  // count as blanks too, while the no-break space is kept.
  const Case cases[] = {
      {u"", u""},
      {u" \t\n ", u""},
      {u"  One \n\t text  ", u"One text"},
      {u"a\u00A0b", u"a\u00A0b"},  // only units up to U+0020 are blanks
      {u"\x01x\x1F", u"x"},
  };
  for (const Case& c : cases) EXPECT_EQ(CTarvHeaderReader::CollapseText(c.in), c.out) << u8(c.in);
}

TEST(CTarvHeaderReaderTest, OpenFile) {
  const std::u16string existing = WriteScratch("open.txt", "x");
  EXPECT_NE(CTarvHeaderReader::OpenFile(existing, "rb"), nullptr);
  EXPECT_EQ(CTarvHeaderReader::OpenFile(existing + u".missing", "rb"), nullptr);
  EXPECT_EQ(CTarvHeaderReader::OpenFile(u"C:\\corpus\\open.txt", "rb"), nullptr);
  // The same existing path with its slashes turned round. Opening it works because the separator
  // is converted, whereas a path with a drive letter gives null.
  std::u16string backslashed = existing;
  for (char16_t& c : backslashed)
    if (c == u'/') c = u'\\';
  EXPECT_NE(CTarvHeaderReader::OpenFile(backslashed, "rb"), nullptr) << "a stored \\ reads as /";
}

// ---------------------------------------------------------- bibliography

std::string Utf16le(std::u16string_view text) {
  // Writes the low byte first whatever the byte order of the machine: U+03B1 becomes B1 03.
  std::string bytes;
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

TEST(CTarvHeaderReaderTest, LoadBibliography) {
  // The text begins with the byte order mark, and substr below is applied to this same string, so
  // the offsets count that mark as unit 0. Offsets and lengths are in UTF-16 units, not bytes.
  const std::u16string text =
      u"\uFEFF<nuvra:bibliographies xmlns:nuvra=\"x\">"
      u"<nuvra:bibliography n=\"1\">First</nuvra:bibliography>\n"
      u"<nuvra:bibliography>Second \u03B1</nuvra:bibliography>"
      u"<nuvra:bibliography id='3'></nuvra:bibliography>"
      u"<nuvra:bibliography>Fourth, never closed";
  CTarvHeaderReader reader;
  // The extra x gives the file an odd number of bytes, which must not make the load fail.
  ASSERT_TRUE(reader.LoadBibliography(WriteScratch("bib.xml", Utf16le(text) + "x")));
  std::vector<std::u16string> entries;
  for (auto [offset, length] : reader.bibEntries) entries.push_back(text.substr(offset, length));
  // An entry with no content is kept with length 0, while one that is never closed is dropped.
  EXPECT_EQ(entries, (std::vector<std::u16string>{u"First", u"Second \u03B1", u""}));

  EXPECT_FALSE(reader.LoadBibliography(WriteScratch("x", "") + u".missing"));
  // A failed load clears the entries of the one before.
  EXPECT_TRUE(reader.bibEntries.empty());
}

}  // namespace
}  // namespace corpus_model
