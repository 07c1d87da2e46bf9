// indexer/tests/pipeline_test.cpp
//
// The indexing pipeline end to end: each test writes a small corpus aimed
// at one behaviour, runs the real nuvra-indexer and reads the index back
// through the index checker (which also checks every index built here).
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <tuple>
#include <sstream>

#include <gtest/gtest.h>

#include "indexer/tests/index_fixture.h"
#include "index_core/tokeniser.h"

namespace indexer {
namespace {

using testing::attDef;
using testing::corpusHeader;
using testing::corpusLog;
using testing::element;
using testing::elementSpec;
using testing::entriesOf;
using testing::readBytes;
using testing::readIndex;
using testing::runIndexer;
using testing::TempDir;
using testing::TextFile;
using testing::writeProject;

namespace fs = std::filesystem;
using Entries = std::vector<std::string>;

// Where two long entry lists part, with a few entries of context.
std::string firstDifference(const Entries& got, const Entries& want) {
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  if (i == got.size() && i == want.size()) return "equal";
  std::string out = "entry " + std::to_string(i) + ": got";
  for (std::size_t k = i; k < got.size() && k < i + 4; ++k) out += " [" + got[k] + "]";
  out += ", want";
  for (std::size_t k = i; k < want.size() && k < i + 4; ++k) out += " [" + want[k] + "]";
  return out;
}

constexpr int kFirstText = 2;  // header 0, bibliography 1

std::string indexSpec(const std::string& policies) {
  return "<nuvraList type=\"indexSpec\">" + policies + "</nuvraList>\n";
}
std::string elementPolicy(const std::string& name, const std::string& type) {
  return "<nuvraItem type=\"indexPol\"><elementPolicy ident=\"" + name + "\" type=\"" + type +
         "\"/></nuvraItem>";
}
std::string attributePolicy(const std::string& name, const std::string& type,
                            const std::string& element, const std::string& ns = {}) {
  return "<nuvraItem type=\"indexPol\"><attributePolicy ident=\"" + name + "\" type=\"" + type +
         "\"" + (ns.empty() ? "" : " ns=\"" + ns + "\"") + "><nameList><gi>" + element +
         "</gi></nameList></attributePolicy></nuvraItem>";
}

std::string keySpec(const std::string& items) {
  return "<nuvraList type=\"keySpec\">" + items + "</nuvraList>\n";
}
// An additional key whose value is attribute `attribute` of the given
// elements (any element when empty); an empty default means the form.
std::string addKey(const std::string& ident, const std::string& attribute,
                   const std::string& elements, const std::string& defaultValue) {
  return "<nuvraItem type=\"addKey\" ident=\"" + ident +
         "\"><valSource type=\"attribute\" ident=\"" + attribute + "\">" +
         (elements.empty() ? "" : "<nameList><gi>" + elements + "</gi></nameList>") +
         (defaultValue.empty() ? "<defaultVal source=\"form\"></defaultVal>"
                               : "<defaultVal>" + defaultValue + "</defaultVal>") +
         "</valSource></nuvraItem>";
}
// Text reference sysid(), then the given unit references.
std::string refSpec(const std::string& units) {
  return "<nuvraList type=\"refSpec\"><nuvraItem type=\"textRef\"><valSource "
         "type=\"pseudo\" ident=\"sysid()\"/></nuvraItem>" +
         units + "</nuvraList>\n";
}
std::string unitFromAttribute(const std::string& attribute, const std::string& element) {
  return "<nuvraItem type=\"unitRef\"><valSource type=\"attribute\" ident=\"" + attribute +
         "\"><nameList><gi>" + element + "</gi></nameList></valSource></nuvraItem>";
}
const std::string kLineUnits =
    "<nuvraItem type=\"unitRef\"><valSource type=\"pseudo\" ident=\"lineno()\"/></nuvraItem>";
const std::string kLanguages =
    "<language id=\"en\">English<ident type=\"dulp:lang-default\">en</ident></language>"
    "<language id=\"de\">German<ident type=\"dulp:lang\">de</ident></language>";

// Only the entries whose short form starts with one of the prefixes.
Entries only(const Entries& entries, std::initializer_list<std::string> prefixes) {
  Entries out;
  for (const std::string& e : entries)
    for (const std::string& p : prefixes)
      if (e.rfind(p, 0) == 0) {
        out.push_back(e);
        break;
      }
  return out;
}

class PipelineTest : public ::testing::Test {
 protected:
  const fs::path& root() const { return dir_.path(); }
  // Indexes one text under the given specification and returns its
  // entries (pseudo entries only when asked).
  Entries indexOne(const std::string& spec, const std::string& text, bool withPseudo = false,
                   int expectedExit = 0, const std::string& classDecl = {},
                   const std::string& languages = {}) {
    writeProject(root(), corpusHeader(spec, classDecl, languages), {{"a.xml", text}});
    EXPECT_EQ(runIndexer(root(), {}, &console_), expectedExit) << corpusLog(root());
    events_ = readIndex(root());
    return entriesOf(events_, kFirstText, withPseudo);
  }

  TempDir dir_;
  std::string console_;
  std::vector<testing::Event> events_;
};

TEST_F(PipelineTest, ElementPoliciesDecideWhatIsIndexed) {
  const std::string spec =
      elementSpec(element("text") + element("a") + element("m") + element("c") + element("n") +
                  element("x")) +
      indexSpec(elementPolicy("a", "all") + elementPolicy("m", "markup") +
                elementPolicy("c", "content") + elementPolicy("n", "none"));
  const Entries entries = indexOne(
      spec,
      "<text><m>one <x>two</x></m> <c>three <x>four</x></c> <n>five <x>six</x> "
      "<a>seven</a> eight</n> nine</text>");
  // A word that ends at an element's end comes before the end tag.
  const Entries expected = {
      "<text",
      "<m", "<x", "</x", "</m",  // markup: its elements, none of its words
      "W three", "W four",       // content: its words, none of its elements
      "<a", "W seven", "</a",    // all, inside none: itself and its words
      "W nine", "</text",
  };
  EXPECT_EQ(entries, expected);
  // The word lies in the scope of its own element.
  int start = -1, word = -1;
  for (const auto& e : events_) {
    if (e.text == "<a") start = e.loc.location;
    if (e.text == "W seven") word = e.loc.scope;
  }
  EXPECT_EQ(word, start);
}

// A word that ends where an element ends comes before the end tag, however
// much markup stands between it and the next text; one that runs on past
// the tag comes after it. Where the next text is decides which.
TEST_F(PipelineTest, AWordLiesBeforeTheEndTagOfTheElementThatHoldsIt) {
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "<g/>";
  struct Case {
    const char* why;
    std::string text;
    Entries want;
  };
  const Case cases[] = {
      {"the last word of a sentence", "<s>alpha zebrafinch omega</s>\n<s>next</s>",
       {"<s", "W alpha", "W zebrafinch", "W omega", "</s", "<s", "W next", "</s"}},
      {"a one-word element", "<h>Water</h> low", {"<h", "W Water", "</h", "W low"}},
      {"several end tags", "<p><s>end</s></p> x", {"<p", "<s", "W end", "</s", "</p", "W x"}},
      {"comments, processing instructions and tags before the next text",
       "<s>omega</s><!-- c --><?pi x?><e/> <s>next</s>",
       {"<s", "W omega", "</s", "?pi x", "<e", "</e", "<s", "W next", "</s"}},
      {"a CDATA section and a reference after the tag",
       "<s>one</s><![CDATA[ two ]]><s>three</s>&#32;four",
       {"<s", "W one", "</s", "W two", "<s", "W three", "</s", "W four"}},
      {"a word that runs on past the tag", "<h>in</h>side", {"<h", "</h", "W inside"}},
      {"a word that runs on into the next element", "<e>wo</e><s>rd</s> x",
       {"<e", "</e", "<s", "W word", "</s", "W x"}},
      {"thousands of tags and no text", "<s>five</s>" + many + "six",
       {"<s", "W five", "</s", "W six"}},
  };
  const std::string spec = elementSpec(element("text") + element("s") + element("p") +
                                       element("h") + element("e") + element("g"));
  for (const Case& c : cases) {
    const Entries entries = indexOne(spec, "<text>" + c.text + "</text>");
    EXPECT_EQ(only(entries, {"W ", "<s", "</s", "<p", "</p", "<h", "</h", "?", "<e", "</e"}),
              c.want)
        << c.why;
  }
}

// Opening a document cuts the word before it, so no word spans two
// documents; within a document an element boundary cuts no word.
TEST_F(PipelineTest, NoWordSpansTwoDocuments) {
  const std::string spec =
      elementSpec(element("text") + element("doc", attDef("id")) + element("p")) +
      "<nuvraList type=\"refSpec\"><nuvraItem type=\"textRef\"><valSource type=\"attribute\" "
      "ident=\"id\"><nameList><gi>doc</gi></nameList></valSource></nuvraItem></nuvraList>\n";
  const Entries entries = indexOne(
      spec, "<text><doc id=\"X\"><p>four five</p></doc><doc id=\"A\"><p>six</p> se<p>ven</p></doc></text>",
      true);
  EXPECT_EQ(only(entries, {"#@@document", "W "}),
            (Entries{"#@@document=X", "W four", "W five", "#@@document=A", "W six", "W seven"}));
}

// The oracle: a generated corpus indexed and decoded back from the index
// (thread file and dictionary) gives the generator's own record of every
// word, tag and attribute, in the order the source text has them (a word
// lies inside the element that holds it, before that element's end tag);
// every word's byte range in its file holds the word.
TEST(PipelineOracleTest, AGeneratedCorpusDecodesToItsTruthFile) {
  TempDir dir;
  const fs::path corpus = dir.path() / "corpus";
  platform::ProcessResult generated = platform::runProcess(
      {MF_BINARY_DIR "/bin/mf_corpus_gen", "--out", corpus.string(), "--words", "3000",
       "--seed", "7", "--words-per-text", "1000", "--truth", (dir.path() / "truth").string()});
  ASSERT_EQ(generated.exitCode, 0) << generated.error;
  ASSERT_EQ(runIndexer(corpus), 0) << corpusLog(corpus);
  const std::vector<testing::Event> events = readIndex(corpus);

  // What the index must hold for each text, from the truth file: its
  // words with their key values and its markup (element starts and ends,
  // attribute entries by the generated header's policies, key values), in
  // source order.
  const std::string xmlNs = "{http://www.w3.org/XML/1998/namespace}";
  std::map<int, Entries> expected;
  std::map<int, std::string> names;
  std::ifstream truth(dir.path() / "truth");
  std::string line;
  std::getline(truth, line);
  ASSERT_EQ(line, "mf-corpus-truth 1");
  int text = -1;
  std::string pos, lemma;
  bool inWord = false;
  while (std::getline(truth, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
    ASSERT_FALSE(f.empty());
    Entries& words = expected[text];
    Entries& markup = expected[text];
    if (f[0] == "T") {
      text = std::stoi(f[1]);
      names[text] = f[2];
    } else if (f[0] == "S" && f[1] == "w") {
      inWord = true;
      pos = "X";
      lemma.clear();
      for (std::size_t i = 2; i < f.size(); ++i) {
        const std::string name = f[i].substr(0, f[i].find('='));
        const std::string value = f[i].substr(f[i].find('=') + 1);
        if (name == "pos") {
          pos = value;
          markup.push_back("AK pos=" + value);
        } else if (name == "lemma") {
          lemma = value;  // a lemma key: counted for the grammar, never indexed as a value
        }
      }
    } else if (f[0] == "S") {
      markup.push_back("<" + f[1]);
      for (std::size_t i = 2; i < f.size(); ++i) {
        const std::string name = f[i].substr(0, f[i].find('='));
        const std::string value = f[i].substr(f[i].find('=') + 1);
        if (name == "class") {
          std::stringstream codes(value);
          std::vector<std::string> byTaxonomy(2);
          for (std::string code; codes >> code;) byTaxonomy[code[0] == 'c' ? 1 : 0] = code;
          if (!byTaxonomy[0].empty()) markup.push_back("text@@class/genre=" + byTaxonomy[0]);
          if (!byTaxonomy[1].empty()) markup.push_back("text@@class/period=" + byTaxonomy[1]);
        } else if (name == "rend") {
          // not indexed
        } else if (name.rfind("xml:", 0) == 0) {
          markup.push_back("@" + xmlNs + name.substr(4) + "=" + value);
          markup.push_back("@@" + xmlNs + name.substr(4) + "=" + value);
        } else {
          markup.push_back(f[1] + "@@" + name + "=" + value);
          markup.push_back(f[1] + "@" + name + "=" + value);
        }
      }
    } else if (f[0] == "E") {
      if (f[1] == "w")
        inWord = false;
      else
        markup.push_back("</" + f[1]);
    } else if (f[0] == "W") {
      const std::u16string form = platform::utf8ToUtf16(f[1]);
      const std::string key = platform::utf16ToUtf8(CTokeniser::Key(form));
      words.push_back("W " + platform::utf16ToUtf8(CTokeniser::Norm(form)) + "|" +
                      (inWord ? pos : "X") + "|" + (inWord ? lemma : key));
    }
  }
  ASSERT_EQ(names.size(), 3u);

  for (const auto& [number, want] : expected) {
    if (number < 0) continue;
    Entries got;
    const std::string file = readBytes(corpus / "texts" / names[number]);
    for (const testing::Event& e : events) {
      if (e.loc.entity != number || e.text[0] == '#') continue;
      got.push_back(e.text);
      if (e.key.kind != 0) continue;
      const std::string bytes = file.substr(static_cast<std::size_t>(e.loc.offset),
                                            static_cast<std::size_t>(e.loc.length));
      EXPECT_EQ(platform::utf8ToUtf16(bytes), CTokeniser::Norm(e.key.texts[5]))
          << names[number] << " at byte " << e.loc.offset;
    }
    EXPECT_TRUE(got == want) << names[number] << ": " << firstDifference(got, want);
  }
}

TEST_F(PipelineTest, AWordElementIsOneWord) {
  const std::string spec = elementSpec(element("text") + element("w")) +
                           keySpec("<nuvraItem type=\"form\"><valSource type=\"element\" "
                                   "ident=\"w\"/></nuvraItem>");
  // Text just before a word element is dropped; the element's content,
  // blanks and all, is one word with its white space collapsed.
  EXPECT_EQ(indexOne(spec, "<text>x <w>y</w> <w>  two \n words </w></text>"),
            (Entries{"<text", "W y", "W two words", "</text"}));
}

TEST_F(PipelineTest, AttributesAreIndexedByTheirPolicy) {
  const std::string spec =
      elementSpec(element("*", attDef("g") + attDef("gn")) + element("text") +
                  element("e", attDef("c") + attDef("nn"))) +
      indexSpec(attributePolicy("gn", "none", "*") + attributePolicy("nn", "none", "e"));
  const Entries entries = indexOne(
      spec, "<text><?target some data?><e g=\"1\" gn=\"2\" c=\"3\" nn=\"4\" u=\"5\" "
            "xmlns:z=\"urn:z\" z:q=\"6\"/></text>");
  const Entries expected = {
      "<text", "?target some data",
      "xmlns:z=urn:z", "<e",
      "@g=1", "@@g=1",          // a declared global attribute: value in the key and located
      "@gn=2",                  // a global attribute of policy none: in the key only
      "e@@c=3", "e@c=3",        // a local attribute
                                // nn, policy none: nothing
      "e@@u=5", "e@u=5",        // an undeclared local attribute counts as content
      "@{urn:z}q=6",            // an undeclared namespaced attribute is global, key only
      "</e", "/xmlns:z", "</text",
  };
  EXPECT_EQ(entries, expected);
}

TEST_F(PipelineTest, ClassReferencesPickTheDeepestClassAndUnusedTaxonomiesGetUnc) {
  const std::string spec =
      elementSpec(element("text", attDef("class"))) + refSpec("") +
      indexSpec(attributePolicy("class", "taxonomy", "text"));
  const std::string classes =
      "<taxonomy xml:id=\"A\"><category xml:id=\"a1\"><catDesc>a1</catDesc>"
      "<category xml:id=\"a11\"><catDesc>a11</catDesc></category></category>"
      "<category xml:id=\"a2\"><catDesc>a2</catDesc></category></taxonomy>"
      "<taxonomy xml:id=\"B\"><category xml:id=\"b1\"><catDesc>b1</catDesc></category>"
      "</taxonomy>";
  writeProject(root(), corpusHeader(spec, classes),
               {{"a.xml", "<text class=\"a2 zzz a11\">x</text>"},
                {"b.xml", "<text class=\"b1\">y</text>"}});
  EXPECT_EQ(runIndexer(root()), 7);  // the unknown code is an error in the text
  EXPECT_NE(corpusLog(root()).find("<loc sysid=\"a.xml\" line=\"1\" col=\"1\"/><msg>Unknown "
                                   "taxonomy class zzz</msg>"),
            std::string::npos);
  events_ = readIndex(root());
  const Entries a = only(entriesOf(events_, kFirstText, true), {"text@@", "#@@catref"});
  const Entries b = only(entriesOf(events_, kFirstText + 1, true), {"text@@", "#@@catref"});
  // A's deepest class wins (top-level class 0 holds it); B was not used, so
  // the document ends in its unclassified class, numbered after B's one class.
  EXPECT_EQ(a, (Entries{"text@@class/A=a11", "#@@catref/A=0", "#@@catref/B=1"}));
  EXPECT_EQ(b, (Entries{"text@@class/B=b1", "#@@catref/B=0", "#@@catref/A=2"}));
}

TEST_F(PipelineTest, KeyValuesComeFromAttributesDefaultsAndEnclosingElements) {
  const std::string spec =
      elementSpec(element("text") + element("s", attDef("k")) + element("p", attDef("m"))) +
      keySpec(addKey("k1", "k", "s", "D") + addKey("k2", "m", "", ""));
  const Entries entries =
      indexOne(spec, "<text>a <s k=\"x\">b <s>c</s> d</s> e <p m=\"M\">f</p> G</text>");
  const Entries expected = {
      "W a|D|a",                       // defaults: k1's value, k2 the word's key
      "<s", "AK k1=x", "W b|x|b",
      "<s", "AK k1=x",                 // the inner s takes the value it inherits
      "W c|x|c", "</s",
      "W d|x|d", "</s",
      "W e|D|e",                       // restored after s
      "<p", "AK k2=M", "W f|D|M", "</p",
      "W G|D|g", "</text",
  };
  EXPECT_EQ(only(entries, {"W ", "AK", "<s", "</s", "<p", "</p", "</text"}), expected);
}

TEST_F(PipelineTest, TheDumpWritesEveryEntryAsALine) {
  const std::string spec = elementSpec(element("text") + element("s", attDef("k"))) +
                           keySpec(addKey("k1", "k", "s", "D"));
  writeProject(root(), corpusHeader(spec), {{"a.xml", "<text>Word</text>"}});
  ASSERT_EQ(runIndexer(root(), {"-d"}), 0);
  const std::string dump = readBytes(root() / "etc" / "log.txt");
  // A number entry: kind, key 1, then keys 2 to 6, the key values, the
  // text entity, the running word count (the header's own words come
  // first)
  // and the byte offset, two blanks apart. A value entry: one blank apart,
  // key 6 left out, the value text in place of the number.
  EXPECT_NE(dump.find("\nCONTENT   0    0  word  Word  D  2  2  6\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\nGATTV http://www.marrowfen.org/ns/1.0 ename  0 ename 2 a.xml 0\n"),
            std::string::npos) << dump;
  events_ = readIndex(root());
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), static_cast<long>(events_.size()));
}

TEST_F(PipelineTest, UnitsComeFromLabelElementsAndFromLineNumbers) {
  struct Case {
    const char* why;
    std::string units;
    std::string text;
    Entries expected;
  };
  const Case cases[] = {
      {"a unit per labelled element", unitFromAttribute("n", "div"),
       "<text><div n=\"3\">a </div><div n=\"4\">b</div></text>",
       {"#@@unit=none", "#@@unit=3", "W a", "#@@unit=4", "W b", "#@@unit=none"}},
      {"a unit per line, opened by the line's first entry", kLineUnits,
       "<text>one\ntwo three\n\nfour</text>",
       {"#@@unit=1", "#@@unit=none", "W one", "#@@unit=2", "W two", "W three", "#@@unit=4",
        "W four", "#@@unit=5", "#@@unit=none"}},
  };
  for (const Case& c : cases) {
    const std::string spec = elementSpec(element("text") + element("div", attDef("n"))) +
                             refSpec(c.units);
    EXPECT_EQ(only(indexOne(spec, c.text, true), {"#@@unit", "W "}), c.expected) << c.why;
  }
}

// A header without a reference section (a new header made from the
// skeleton has none) indexes with the section's defaults: each text a
// document named after its file, each line a unit; the log says so.
TEST_F(PipelineTest, AHeaderWithoutReferencesUsesTheDefaultOnes) {
  writeProject(root(), corpusHeader(elementSpec(element("text"))),
               {{"a.xml", "<text>one\ntwo</text>"}, {"b.xml", "<text>three</text>"}});
  ASSERT_EQ(runIndexer(root()), 0) << corpusLog(root());
  EXPECT_NE(corpusLog(root()).find("<entry type=\"note\">The header has no reference "
                                   "specification: the default references are used"),
            std::string::npos)
      << corpusLog(root());
  events_ = readIndex(root());
  EXPECT_EQ(only(entriesOf(events_, kFirstText, true), {"#@@document", "#@@unit", "W "}),
            (Entries{"#@@unit=1", "#@@document=a", "#@@unit=none", "W one", "#@@unit=2", "W two",
                     "#@@unit=3", "#@@unit=none"}));
  EXPECT_EQ(only(entriesOf(events_, kFirstText + 1, true), {"#@@document", "W "}),
            (Entries{"#@@document=b", "W three"}));
  const std::string dsc = readBytes(root() / "index" / "dsc.txt");
  EXPECT_NE(dsc.find("label #FILE #AUTO"), std::string::npos) << dsc;
  EXPECT_NE(dsc.find("label #LINE #AUTO"), std::string::npos) << dsc;
}

TEST_F(PipelineTest, DocumentLabelsAreMadeUniqueAndDoNotNest) {
  const std::string spec =
      elementSpec(element("text") + element("doc", attDef("id"))) +
      "<nuvraList type=\"refSpec\"><nuvraItem type=\"textRef\"><valSource type=\"attribute\" "
      "ident=\"id\"><nameList><gi>doc</gi></nameList></valSource></nuvraItem></nuvraList>\n";
  const Entries entries = indexOne(
      spec, "<text><doc id=\"A\">a <doc id=\"B\">b</doc></doc><doc id=\"A\">c</doc></text>",
      true, 7);
  EXPECT_EQ(only(entries, {"#@@document", "#<document", "#</document"}),
            (Entries{"#<document", "#@@document=A", "#</document", "#<document",
                     "#@@document=A0", "#</document"}));
  const std::string log = corpusLog(root());
  EXPECT_NE(log.find("<msg>Nested document label ignored</msg>"), std::string::npos);
  EXPECT_NE(log.find("<entry type=\"note\">Document label A0</entry>"), std::string::npos);
}

TEST_F(PipelineTest, AnExternalEntityIsATextEntityOfItsOwn) {
  writeProject(root(), corpusHeader(elementSpec(element("text"))),
               {{"a.xml",
                 "<?xml version=\"1.0\"?>\n<!DOCTYPE text [<!ELEMENT text (#PCDATA)>"
                 "<!ENTITY ps SYSTEM \"ps.ent\">]>\n"
                 "<text>before &ps; after</text>\n"},
                {"ps.ent", "inside words", false}});
  EXPECT_EQ(runIndexer(root(), {}, &console_), 0) << corpusLog(root());
  EXPECT_NE(console_.find("Text a.xml\n   ps\n"), std::string::npos) << console_;
  events_ = readIndex(root());
  // The text is text entity 2, its entity 3; words keep their own file's
  // byte ranges.
  using Word = std::tuple<std::string, int, int, int>;
  std::vector<Word> words;
  for (const auto& e : events_)
    if (e.key.kind == 0 && e.loc.entity >= kFirstText)
      words.emplace_back(e.text, e.loc.entity, e.loc.offset, e.loc.length);
  const std::string a = readBytes(root() / "texts" / "a.xml");
  const int before = static_cast<int>(a.find("before"));
  const int after = static_cast<int>(a.find("after"));
  EXPECT_EQ(words, (std::vector<Word>{{"W before", 2, before, 6}, {"W inside", 3, 0, 6},
                                      {"W words", 3, 7, 5}, {"W after", 2, after, 5}}));
  // Attached at the reference's byte offset + 1, after one word of the
  // header and one of the text.
  const Entries entity = only(entriesOf(events_, 3, true), {"#@@ename", "#@@attach"});
  EXPECT_EQ(entity, (Entries{"#@@ename=ps", "#@@attach=2-" +
                                                std::to_string(a.find("&ps;") + 1) + "-2"}));
}

TEST_F(PipelineTest, AbsoluteAndRemoteEntityIdentifiersAreFlagged) {
  const fs::path absolute = root() / "elsewhere" / "abs.ent";
  testing::writeBytes(absolute, "far");
  writeProject(root(), corpusHeader(elementSpec(element("text"))),
               {{"a.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE text [\n<!ELEMENT text (#PCDATA)>\n"
                          "<!ENTITY abs SYSTEM \"" + absolute.string() + "\">\n"
                          "<!ENTITY web SYSTEM \"http://example.invalid/web.ent\">\n]>\n"
                          "<text>one &abs; two &web; three</text>\n"}});
  EXPECT_EQ(runIndexer(root()), 7);
  const std::string log = corpusLog(root());
  EXPECT_NE(log.find("<msg>External entity abs must be specified by relative path</msg>"),
            std::string::npos) << log;
  EXPECT_NE(log.find("<msg>Remote identifier http://example.invalid/web.ent not fetched</msg>"),
            std::string::npos) << log;
  EXPECT_EQ(log.find("parse-error"), std::string::npos) << log;
  events_ = readIndex(root());
  Entries words;
  for (const auto& e : events_)
    if (e.key.kind == 0 && e.loc.entity >= kFirstText) words.push_back(e.text);
  // The absolute entity is still read; the remote one reads as empty.
  EXPECT_EQ(words, (Entries{"W one", "W far", "W two", "W three"}));
}

// An external entity, the external DTD subset too, is read only when it
// resolves (links followed) to a regular file inside the corpus's own
// directories; any other is refused with the entity error, reads as empty
// and leaves nothing of itself in the index.
TEST_F(PipelineTest, EntitiesOutsideTheCorpusAreNotRead) {
  const fs::path corpus = root() / "corpus";
  testing::writeBytes(root() / "secret.txt", "secretword");
  testing::writeBytes(corpus / "texts" / "near.ent", "nearword");
  fs::create_directories(corpus / "texts" / "sub");
  fs::create_symlink("../../../secret.txt", corpus / "texts" / "sub" / "link.ent");
  ASSERT_EQ(::mkfifo((corpus / "texts" / "fifo.ent").c_str(), 0600), 0);
  struct Case {
    const char* why;
    std::string systemId;
    const char* logged;  // the refusal, or nothing when the entity is read
  };
  const Case cases[] = {
      {"a relative path inside the corpus", "near.ent", nullptr},
      {"a relative path that climbs out", "../../secret.txt", "External entity ../../secret.txt must be "
                                                           "specified by relative path"},
      {"an absolute path outside", (root() / "secret.txt").string(), "must be specified by relative path"},
      {"a link inside that leads outside", "sub/link.ent", "must be specified by relative path"},
      {"a file: URL outside", "file://" + (root() / "secret.txt").string(),
       "must be specified by relative path"},
      {"a FIFO", "fifo.ent", "Cannot open file fifo.ent"},
      {"a missing file", "missing.ent", "Cannot open file missing.ent"},
  };
  for (const Case& c : cases) {
    writeProject(corpus, corpusHeader(elementSpec(element("text"))),
                 {{"a.xml", "<!DOCTYPE text [<!ENTITY e SYSTEM \"" + c.systemId +
                                "\">]>\n<text>one &e; two</text>\n"}},
                 "<bibliography xmlns=\"http://www.marrowfen.org/ns/1.0/bibliography\"/>\n",
                 {u"<parameter name=\"validate\">off</parameter>"});
    EXPECT_EQ(runIndexer(corpus), c.logged == nullptr ? 0 : 7) << c.why;
    const std::string log = corpusLog(corpus);
    if (c.logged != nullptr) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << c.why << "\n" << log;
    }
    Entries words;
    for (const auto& e : readIndex(corpus))
      if (e.key.kind == 0 && e.loc.entity >= kFirstText) words.push_back(e.text);
    EXPECT_EQ(words, c.logged == nullptr ? (Entries{"W one", "W nearword", "W two"})
                                         : (Entries{"W one", "W two"}))
        << c.why;
  }
  // The external DTD subset is held to the same rule.
  writeProject(corpus, corpusHeader(elementSpec(element("text"))),
               {{"a.xml", "<!DOCTYPE text SYSTEM \"../../secret.txt\">\n<text>one</text>\n"}});
  EXPECT_EQ(runIndexer(corpus), 7);
  EXPECT_NE(corpusLog(corpus).find("External entity ../../secret.txt must be specified"),
            std::string::npos);
  // So is the header's.
  std::string header = corpusHeader(elementSpec(element("text")));
  header.replace(header.find("<teiHeader>"), 0,
                 "<!DOCTYPE teiHeader [<!ENTITY s SYSTEM \"../secret.txt\">]>");
  header.replace(header.find("<title>Test</title>"), 19, "<title>&s;</title>");
  writeProject(corpus, header, {{"a.xml", "<text>one</text>"}});
  EXPECT_EQ(runIndexer(corpus), 7);
  for (const auto& e : readIndex(corpus)) EXPECT_NE(e.text, "W secretword");
}

// Entity bombs end their text at once with one error, whether the entities
// nest (billion laughs) or one large entity is used over and over; the
// other texts are indexed. In the header an entity bomb is a header error.
TEST_F(PipelineTest, AnEntityBombEndsItsTextAtOnce) {
  std::string laughs = "<!DOCTYPE text [<!ENTITY l0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]>\n<text>before &l9; after</text>\n";
  std::string big(20000, 'x');
  for (std::size_t i = 1; i < big.size(); i += 2) big[i] = ' ';
  std::string uses;
  for (int i = 0; i < 20000; ++i) uses += "&b;";
  const std::string quadratic =
      "<!DOCTYPE text [<!ENTITY b \"" + big + "\">]>\n<text>before " + uses + " after</text>\n";
  struct Case {
    const char* why;
    std::string text;
    const char* logged;
  };
  const Case cases[] = {
      {"nested entities", laughs, "entity references, the rest of the text is not read"},
      {"one large entity used over and over", quadratic,
       "characters, the rest of the text is not read"},
  };
  for (const Case& c : cases) {
    writeProject(root(), corpusHeader(elementSpec(element("text"))),
                 {{"a.xml", c.text}, {"b.xml", "<text>next</text>"}},
                 "<bibliography xmlns=\"http://www.marrowfen.org/ns/1.0/bibliography\"/>\n",
                 {u"<parameter name=\"validate\">off</parameter>"});
    EXPECT_EQ(runIndexer(root()), 7) << c.why;
    const std::string log = corpusLog(root());
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.why << "\n" << log.substr(0, 4000);
    std::size_t errors = 0;
    for (std::size_t at = log.find("parse-error"); at != std::string::npos;
         at = log.find("parse-error", at + 1))
      ++errors;
    EXPECT_EQ(errors, 1u) << c.why;
    events_ = readIndex(root());
    const Entries a = entriesOf(events_, kFirstText);
    EXPECT_EQ(std::count(a.begin(), a.end(), "W after"), 0) << c.why;
    EXPECT_EQ(entriesOf(events_, kFirstText + 1), (Entries{"<text", "W next", "</text"})) << c.why;
  }
  std::string header = corpusHeader(elementSpec(element("text")));
  header.replace(header.find("<teiHeader>"), 0, laughs.substr(0, laughs.find("]>") + 2));
  header.replace(header.find("<title>Test</title>"), 19, "<title>&l9;</title>");
  writeProject(root(), header, {{"a.xml", "<text>one</text>"}});
  EXPECT_EQ(runIndexer(root()), 5);
  EXPECT_NE(corpusLog(root()).find("entity expansions"), std::string::npos) << corpusLog(root());
}

// Bytes that are not UTF-8 in a UTF-8 text are errors of that text, each
// with its place; the text's words are kept.
TEST_F(PipelineTest, InvalidUtf8IsAnErrorOfItsText) {
  const Entries entries = indexOne(elementSpec(element("text")),
                                   "<text>good \xff stray\ntrunc \xe2\x82 x\nsurr \xed\xa0\x80 y\n"
                                   "over \xc0\xaf z end</text>",
                                   false, 7);
  const std::string log = corpusLog(root());
  for (const char* place : {"line=\"1\" col=\"12\"", "line=\"2\" col=\"7\"", "line=\"3\" col=\"6\"",
                            "line=\"4\" col=\"6\""})
    EXPECT_NE(log.find(std::string("<loc sysid=\"a.xml\" ") + place +
                       "/><msg>Bytes that are not UTF-8 text (read as U+FFFD)</msg>"),
              std::string::npos)
        << place << "\n" << log;
  for (const char* word : {"W good", "W stray", "W trunc", "W x", "W surr", "W y", "W over", "W z",
                           "W end"})
    EXPECT_NE(std::find(entries.begin(), entries.end(), word), entries.end()) << word;
}

TEST_F(PipelineTest, AnEntityIsTheOneItsOwnTextDeclares) {
  const fs::path absolute = root() / "elsewhere" / "abs.ent";
  testing::writeBytes(absolute, "far");
  auto text = [](const std::string& systemId) {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE text [<!ELEMENT text (#PCDATA)>"
           "<!ENTITY e SYSTEM \"" + systemId + "\">]>\n<text>one &e; two</text>\n";
  };
  // The second text gives the name another file, an absolute one.
  writeProject(root(), corpusHeader(elementSpec(element("text"))),
               {{"a.xml", text("near.ent")}, {"b.xml", text(absolute.string())},
                {"near.ent", "near", false}});
  EXPECT_EQ(runIndexer(root()), 7);
  const std::string log = corpusLog(root());
  EXPECT_NE(log.find("<loc sysid=\"b.xml\" line=\"3\" col=\"11\"/><msg>External entity e must be "
                     "specified by relative path</msg>"),
            std::string::npos) << log;
  events_ = readIndex(root());
  // Text entities: a.xml 2, its entity 3, b.xml 4, its entity 5.
  EXPECT_EQ(only(entriesOf(events_, kFirstText + 1), {"W "}), (Entries{"W near"}));
  EXPECT_EQ(only(entriesOf(events_, kFirstText + 3), {"W "}), (Entries{"W far"}));
}

TEST_F(PipelineTest, ATextWithXmlErrorsIsCountedAndLeaksNothingIntoTheNext) {
  const std::string spec =
      elementSpec(element("text") + element("n")) + indexSpec(elementPolicy("n", "none"));
  writeProject(root(), corpusHeader(spec),
               {{"a.xml", "<text><n>one</x> two"}, {"b.xml", "<text>three</text>"}});
  EXPECT_EQ(runIndexer(root(), {}, &console_), 7);
  const std::string log = corpusLog(root());
  EXPECT_NE(log.find("<entry type=\"parse-error\"><loc sysid=\""), std::string::npos) << log;
  EXPECT_NE(console_.find(" errors in a.xml\n"), std::string::npos) << console_;
  events_ = readIndex(root());
  EXPECT_EQ(entriesOf(events_, kFirstText + 1), (Entries{"<text", "W three", "</text"}));
}

// A control character XML forbids, in an attribute value of a text with
// errors (the parser reports it and goes on), still leaves a grammar that
// can be written: the character becomes U+FFFD there. Found by the text
// fuzzer (the run ended with exit 11).
TEST_F(PipelineTest, ForbiddenCharactersInValuesLeaveTheGrammarWritable) {
  indexOne(elementSpec(element("text") + element("s", attDef("k"))) +
               keySpec(addKey("k1", "k", "s", "D")),
           "<text><s k=\"\x0cx\">sea</s></text>", false, 7);
  const std::string grammar = readBytes(root() / "index" / "nvgrammar.xml");
  EXPECT_NE(grammar.find("\xef\xbf\xbdx"), std::string::npos) << grammar.substr(0, 2000);
}

TEST_F(PipelineTest, ATextWithEndlessErrorsIsAbandonedAndClosed) {
  std::string body;
  for (int i = 0; i < 1200; ++i) body += "<x/>";  // each an undeclared element
  writeProject(root(), corpusHeader(elementSpec(element("text") + element("x"))),
               {{"a.xml", "<!DOCTYPE text [<!ELEMENT text ANY>]><text>one " + body +
                              " two</text>"},
                {"b.xml", "<text>three</text>"}});
  EXPECT_EQ(runIndexer(root()), 7);
  const std::string log = corpusLog(root());
  EXPECT_NE(log.find("<msg>1000 errors, the rest of the text is not read</msg>"),
            std::string::npos);
  events_ = readIndex(root());
  const Entries a = entriesOf(events_, kFirstText, true);
  EXPECT_EQ(a.back(), "#</file");  // closed although its parse was given up
  EXPECT_EQ(std::count(a.begin(), a.end(), "W two"), 0);
  EXPECT_EQ(entriesOf(events_, kFirstText + 1), (Entries{"<text", "W three", "</text"}));
}

TEST_F(PipelineTest, TextsThatCannotBeReadEndTheRunOrAreSkipped) {
  struct Case {
    const char* why;
    void (*damage)(const fs::path& root);
    int exitCode;
    std::string logged;
    bool indexWritten;
  };
  const Case cases[] = {
      {"a missing corpus header is a header error",
       [](const fs::path& r) { fs::remove(r / "corpushdr.xml"); }, 5,
       "<entry type=\"fatal-error\">Header or bibliography missing</entry>", false},
      {"a header whose root is not teiHeader is a header error",
       [](const fs::path& r) { testing::writeBytes(r / "corpushdr.xml", "<foo/>"); }, 5,
       "<entry type=\"fatal-error\">Header error, cannot continue</entry>", false},
      {"a header without an element specification cannot be used",
       [](const fs::path& r) { testing::writeBytes(r / "corpushdr.xml", corpusHeader("")); }, 5,
       "<entry type=\"fatal-error\">Header error, cannot continue</entry>", false},
      {"a missing bibliography ends the run as another fatal error",
       [](const fs::path& r) { fs::remove(r / "bib.xml"); }, 10,
       "<entry type=\"fatal-error\">Header or bibliography missing</entry>", false},
      {"a missing text is skipped and the run goes on",
       [](const fs::path& r) { fs::remove(r / "texts" / "b.xml"); }, 6,
       "<entry type=\"process\">Skipped b.xml (see log)</entry>", true},
  };
  for (const Case& c : cases) {
    fs::remove_all(root());
    fs::create_directories(root());
    writeProject(root(), corpusHeader(elementSpec(element("text"))),
                 {{"a.xml", "<text>one</text>"}, {"b.xml", "<text>two</text>"}});
    c.damage(root());
    EXPECT_EQ(runIndexer(root(), {}, &console_), c.exitCode) << c.why;
    EXPECT_NE(corpusLog(root()).find(c.logged), std::string::npos) << c.why;
    EXPECT_EQ(fs::exists(root() / "index" / "nvdbwl"), c.indexWritten) << c.why;
    EXPECT_EQ(fs::exists(root() / "index" / "nvgrammar.xml"), c.indexWritten) << c.why;
    if (c.indexWritten) {
      events_ = readIndex(root());
      EXPECT_EQ(entriesOf(events_, kFirstText), (Entries{"<text", "W one", "</text"})) << c.why;
    }
  }
}

TEST_F(PipelineTest, ALanguageChangeLastsForItsElement) {
  const Entries entries =
      indexOne(elementSpec(element("text") + element("q")),
               "<text>one <q xml:lang=\"de\">zwei <q xml:lang=\"xx\">drei</q></q> four</text>",
               true, 0, {}, kLanguages);
  // "xx" names no language of the header and changes nothing; "drei" ends
  // inside both q and comes before the locale's return.
  EXPECT_EQ(only(entries, {"#@@locale", "W "}),
            (Entries{"W one", "#@@locale=de", "W zwei", "W drei", "#@@locale=-", "W four"}));
  // The change lies in the scope of the outer q, its return in the scope
  // that q ends in.
  std::map<std::string, int> first;  // location of a start, scope of a locale
  for (const auto& e : events_)
    if (e.loc.entity == kFirstText)
      first.emplace(e.text, e.text[0] == '<' ? e.loc.location : e.loc.scope);
  EXPECT_EQ(first["#@@locale=de"], first["<q"]);
  EXPECT_EQ(first["#@@locale=-"], first["<text"]);
}

TEST_F(PipelineTest, DeepNestingAndManyChangesOnOneElementAreAllUndone) {
  const std::string spec =
      elementSpec(element("text") + element("x") + element("n") + element("m") +
                  element("e", attDef("n") + attDef("a") + attDef("b") + attDef("c"))) +
      keySpec(addKey("k1", "a", "e", "D1") + addKey("k2", "b", "e", "D2") +
              addKey("k3", "c", "e", "D3")) +
      refSpec(unitFromAttribute("n", "e")) +
      indexSpec(elementPolicy("n", "none") + elementPolicy("e", "content"));
  std::string deep;
  for (int i = 0; i < 120; ++i) deep += "<x>";
  // At depth 121: an element that switches words off, then one that makes
  // seven changes (label, context, switches, three keys, locale).
  deep += "<n>hidden</n> visible <e n=\"u1\" a=\"1\" b=\"2\" c=\"3\" xml:lang=\"de\">in</e> "
          "after <m/>";
  for (int i = 0; i < 120; ++i) deep += "</x>";
  const Entries entries = indexOne(spec, "<text>" + deep + " last</text>", true, 0, {}, kLanguages);
  EXPECT_EQ(only(entries, {"W ", "#@@locale", "<m", "#@@unit=u1"}),
            (Entries{"W visible|D1|D2|D3", "#@@unit=u1", "#@@locale=de", "W in|1|2|3",
                     "#@@locale=-", "W after|D1|D2|D3", "<m", "W last|D1|D2|D3"}));
  EXPECT_EQ(corpusLog(root()).find("Task stack"), std::string::npos);
}

TEST_F(PipelineTest, WordsNextToReferencesCommentsAndCdataKeepTheirByteRanges) {
  struct Case {
    const char* why;
    std::string text;
    std::vector<std::pair<std::string, std::string>> words;  // form, bytes of the file
  };
  const Case cases[] = {
      {"a word ends just before a reference", "<text>one&amp; two</text>",
       {{"one", "one"}, {"&", "&amp;"}, {"two", "two"}}},
      {"a reference inside a word", "<text>caf&#233; bar</text>",
       {{"caf\xC3\xA9", "caf&#233;"}, {"bar", "bar"}}},
      {"references across lines", "<text>a\nb&lt;\nc</text>",
       {{"a", "a"}, {"b", "b"}, {"<", "&lt;"}, {"c", "c"}}},
      {"internal entities, one inside another",
       "<!DOCTYPE text [<!ELEMENT text (#PCDATA)><!ENTITY i \"xyz\"><!ENTITY t \"p q\">"
       "<!ENTITY n \"o &i;\">]><text>a &i; b &t;c &n;</text>",
       {{"a", "a"}, {"xyz", "&i;"}, {"b", "b"}, {"p", "&t;"}, {"qc", "&t;c"}, {"o", "&n;"},
        {"xyz", "&n;"}}},
      {"markup inside an internal entity",
       "<!DOCTYPE text [<!ELEMENT text (#PCDATA|hi)*><!ELEMENT hi (#PCDATA)>"
       "<!ENTITY e \"<hi>x y</hi>\">]><text>a &e; b</text>",
       {{"a", "a"}, {"x", "&e;"}, {"y", "&e;"}, {"b", "b"}}},
      {"a comment between two words", "<text>ab<!-- c --> cd</text>",
       {{"ab", "ab"}, {"cd", "cd"}}},
      {"a comment inside a word", "<text>ab<!-- c -->cd ef</text>",
       {{"abcd", "ab<!-- c -->cd"}, {"ef", "ef"}}},
      {"CR LF line ends", "<text>ab\r\ncd&amp;\r\nef</text>",
       {{"ab", "ab"}, {"cd", "cd"}, {"&", "&amp;"}, {"ef", "ef"}}},
      {"units beyond ASCII", "<text>\xC3\xA9t\xC3\xA9 \xF0\x90\x90\x80x&lt;y z</text>",
       {{"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}, {"\xF0\x90\x90\x80x", "\xF0\x90\x90\x80x"},
        {"<", "&lt;"}, {"y", "y"}, {"z", "z"}}},
      {"a CDATA section", "<text>ab <![CDATA[cd]]> ef <![CDATA[g\nhi]]></text>",
       {{"ab", "ab"}, {"cd", "cd"}, {"ef", "ef"}, {"g", "g"}, {"hi", "hi"}}},
  };
  for (const Case& c : cases) {
    indexOne(elementSpec(element("text")), c.text);
    std::vector<std::pair<std::string, std::string>> words;
    for (const auto& e : events_)
      if (e.key.kind == 0 && e.loc.entity == kFirstText)
        words.emplace_back(platform::utf16ToUtf8(e.key.texts[5]),
                           c.text.substr(static_cast<std::size_t>(e.loc.offset),
                                         static_cast<std::size_t>(e.loc.length)));
    EXPECT_EQ(words, c.words) << c.why;
  }
}

TEST_F(PipelineTest, UnitLabelsFollowTheirPatternsAndCountPerDocument) {
  const std::string spec =
      elementSpec(element("text") + element("doc", attDef("id")) + element("s") +
                  element("p", attDef("n"))) +
      "<nuvraList type=\"refSpec\"><nuvraItem type=\"textRef\"><valSource type=\"attribute\" "
      "ident=\"id\"><nameList><gi>doc</gi></nameList></valSource></nuvraItem>"
      "<nuvraItem type=\"unitRef\"><valSource type=\"pseudo\" ident=\"count()\"><nameList>"
      "<gi>s</gi></nameList></valSource><labelGen>%0/%1</labelGen></nuvraItem>"
      "<nuvraItem type=\"unitRef\"><valSource type=\"attribute\" ident=\"n\"><nameList>"
      "<gi>p</gi></nameList></valSource><labelGen>p. %2 (50%%) %3</labelGen></nuvraItem>"
      "</nuvraList>\n";
  const Entries entries = indexOne(
      spec, "<text><doc id=\"A\"><s/><s/><p n=\"7\"/></doc><doc id=\"B\"><s/><p/></doc></text>",
      true);
  // A count() unit numbers its elements from 0 in each document; "%3" names
  // a later generator and stays as it is; a missing attribute gives "?".
  EXPECT_EQ(only(entries, {"#@@unit", "#@@document"}),
            (Entries{"#@@unit=none", "#@@document=A", "#@@unit=none", "#@@unit=A/0",
                     "#@@unit=A/1", "#@@unit=p. 7 (50%) %3", "#@@document=B", "#@@unit=none",
                     "#@@unit=B/0", "#@@unit=p. ? (50%) %3", "#@@unit=none"}));
}

TEST_F(PipelineTest, AnEmptyFileListIndexesTheHeaderAndBibliographyInOrder) {
  // A policy for an attribute its element does not declare: the header
  // reader reports it and the run goes on.
  writeProject(root(),
               corpusHeader(elementSpec(element("text")) +
                            indexSpec(attributePolicy("zz", "none", "text"))),
               {});
  EXPECT_EQ(runIndexer(root(), {}, &console_), 7) << corpusLog(root());
  const std::string log = corpusLog(root());
  std::size_t at = 0;
  for (const char* piece :
       {"<entry type=\"error\"><loc sysid=\"header\"", "\"process\">Phase 1 (2 files)</entry>",
        "\"process\">Text header</entry>", "<stat name=\"rate\" i=\"0\">",
        "\"process\">Text bibliography</entry>", "<stat name=\"rate\" i=\"1\">",
        "\"process\">Errors in texts, see log</entry>", "\"process\">Writing grammar</entry>",
        "\"process\">Phase 2</entry>"}) {
    const std::size_t found = log.find(piece, at);
    EXPECT_NE(found, std::string::npos) << piece << " after byte " << at << "\n" << log;
    if (found != std::string::npos) at = found;
  }
  EXPECT_TRUE(fs::exists(root() / "index" / "nvdbwl"));
}

TEST_F(PipelineTest, RegionsCountTheWordsThatStandInThem) {
  const std::string spec =
      elementSpec(element("text") + element("doc", attDef("id")) + element("q") + element("s")) +
      "<nuvraList type=\"refSpec\"><nuvraItem type=\"textRef\"><valSource type=\"attribute\" "
      "ident=\"id\"><nameList><gi>doc</gi></nameList></valSource></nuvraItem></nuvraList>\n" +
      keySpec("<nuvraItem type=\"addKey\" ident=\"tag\"><valSource type=\"pseudo\" "
              "ident=\"name()\"><nameList><gi>q</gi><gi>s</gi></nameList></valSource>"
              "</nuvraItem>") +
      "<nuvraList type=\"regionSpec\"><nuvraItem type=\"region\" ident=\"voices\"><nameList>"
      "<ident>tag</ident><gi>q</gi></nameList></nuvraItem></nuvraList>\n";
  // A word at an element's end counts in the region it stands in; one that
  // begins before a region's element and runs into it ("km") does not.
  // Two texts, so that the second may be indexed on a worker thread.
  writeProject(root(), corpusHeader(spec),
               {{"a.xml", "<text><doc id=\"A\">a <q>b c</q> d <s>e</s> f <q>g</q>\n</doc></text>"},
                {"b.xml", "<text><doc id=\"B\">k<q>m n </q></doc></text>"}});
  ASSERT_EQ(runIndexer(root()), 0) << corpusLog(root());
  const std::string dsc = readBytes(root() / "index" / "dsc.txt");
  EXPECT_NE(dsc.find("\r\ntext A 7 3\r\n"), std::string::npos) << dsc;
  EXPECT_NE(dsc.find("\r\ntext B 2 1\r\n"), std::string::npos) << dsc;
}

TEST_F(PipelineTest, ABrokenTextStillClosesItsFileAndDocument) {
  struct Case {
    const char* why;
    std::string text;
  };
  const Case cases[] = {
      {"an empty file", ""},
      {"no root element", "<?xml version=\"1.0\"?>\n"},
      {"an unclosed root", "<text>one"},
      {"text after the root", "<text>one</text>two"},
  };
  for (const Case& c : cases) {
    writeProject(root(), corpusHeader(elementSpec(element("text")) + refSpec("")),
                 {{"a.xml", c.text}, {"b.xml", "<text>three</text>"}});
    EXPECT_EQ(runIndexer(root()), 7) << c.why;
    events_ = readIndex(root());
    const Entries a = only(entriesOf(events_, kFirstText, true), {"#<file", "#</file", "#<doc",
                                                                  "#</doc"});
    EXPECT_EQ(a, (Entries{"#<file", "#<document", "#</document", "#</file"})) << c.why;
    EXPECT_EQ(entriesOf(events_, kFirstText + 1), (Entries{"<text", "W three", "</text"}))
        << c.why;
  }
}

TEST_F(PipelineTest, WordsOfALongTextNodeKeepTheirByteRanges) {
  // The parser hands a long text node over in pieces of its own choosing.
  std::string body;
  for (int i = 0; body.size() < 200000; ++i) body += "w" + std::to_string(i) + (i % 7 ? " " : "\n");
  const std::string text = "<text>" + body + "</text>";
  indexOne(elementSpec(element("text")), text);
  int words = 0, wrong = 0;
  for (const auto& e : events_) {
    if (e.key.kind != 0 || e.loc.entity != kFirstText) continue;
    ++words;
    const std::string bytes = text.substr(static_cast<std::size_t>(e.loc.offset),
                                          static_cast<std::size_t>(e.loc.length));
    if (bytes != platform::utf16ToUtf8(e.key.texts[5]) && wrong++ < 5)
      ADD_FAILURE() << platform::utf16ToUtf8(e.key.texts[5]) << " at byte " << e.loc.offset
                    << " reads " << bytes;
  }
  EXPECT_GT(words, 20000);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace indexer
