// XPath over the texts of the sample corpus, answered from its index: a
// table of expressions and what getText gives for each, over texts whose
// sources the expected values are read from.
#include <gtest/gtest.h>

#include "server/nuvro_texts.h"
#include "server/tests/support/opened_corpus.h"
#include "server/tests/support/sample_corpus.h"
#include "server/xpath.h"

namespace server {
namespace {

using namespace server::testing;
namespace api = NUVRO_NAMESPACE;

class XpathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SampleCorpus& corpus = SampleCorpus::get();
    ASSERT_TRUE(corpus.indexed());
    server_ = std::make_unique<Opened>(corpus.parameterFile());
    ASSERT_TRUE(*server_) << server_->monitor().all8();
    std::unique_ptr<api::CNuvroICorpusTextList> list((*server_)->getCorpusTextList());
    for (int t = 0; t < list->getCount(); ++t) {
      std::unique_ptr<api::CNuvroICorpusText> text(list->getCorpusText(t));
      titles_[u8(text->getTitle())] = t;
    }
  }

  // The value of the expression over the text of that title, or "(null)".
  std::string eval(const std::string& title, const char16_t* expression) {
    std::unique_ptr<api::CNuvroICorpusTextList> list((*server_)->getCorpusTextList());
    std::unique_ptr<api::CNuvroICorpusText> text(list->getCorpusText(titles_.at(title)));
    std::unique_ptr<api::CNuvroIXpathValue> v(text->evalXpath(expression));
    return v ? u8(v->getText()) : "(null)";
  }

  std::unique_ptr<Opened> server_;
  std::map<std::string, int> titles_;
};

TEST_F(XpathTest, ExpressionsOverTheHarbourStory) {
  struct Case {
    const char16_t* expression;
    const char* value;
  };
  const Case cases[] = {
      // Paths: children and descendants.
      {u"count(/text)", "1"},
      {u"count(/body)", "0"},
      {u"count(/text/body/div)", "2"},
      {u"count(//div)", "2"},
      {u"count(//p)", "6"},
      {u"count(//div/p)", "6"},
      {u"count(//body/p)", "0"},
      {u"count(/text//p)", "6"},
      {u"count(//head)", "3"},
      {u"//head", "<head>The Harbour Clock"},
      {u"/text/front/head", "<head>The Harbour Clock"},
      {u"//div/head", "<head>Low Water"},
      {u"(//div/head)[2]", "<head>The Works"},
      {u"//q", "<q xml:lang=\"de\">Die Zeit wartet auf niemanden, nur die Uhr wartet."},
      {u"//hi", ""},  // indexed for its words only
      {u"//nosuchelement", ""},
      {u"count(//nosuchelement)", "0"},
      // Predicates: positions, last(), attributes.
      {u"//div[2]/head", "<head>The Works"},
      {u"//div[last()]/head", "<head>The Works"},
      {u"//div[position()=1]/head", "<head>Low Water"},
      {u"count(//div[1]/p)", "3"},
      {u"count(//div/p[1])", "2"},
      {u"//div[@n='2']/head", "<head>The Works"},
      {u"//div[@n=2]/head", "<head>The Works"},
      {u"count(//div[@n='3'])", "0"},
      {u"count(//div[@type='chapter'])", "2"},
      {u"//div/@n", "1"},
      {u"//div[2]/@n", "2"},
      {u"/text/@xml:lang", "en"},
      {u"//q/@xml:lang", "de"},
      {u"count(//s[@nosuch])", "0"},
      // Comparisons and booleans.
      {u"//div/@n = '2'", "true"},
      {u"//div/@n = '5'", "false"},
      {u"//div/@n != '1'", "true"},
      {u"count(//p) = 6", "true"},
      {u"count(//p) > 5 and count(//div) < 3", "true"},
      {u"count(//p) < 5 or count(//div) = 2", "true"},
      {u"'a' = 'a'", "true"},
      {u"'a' = 'b'", "false"},
      {u"//div = //div", "true"},
      {u"count(//p) + count(//div)", "8"},
      {u"count(//p) - 10", "-4"},
      {u"count(//p) div 4", "1"},
      {u"count(//p) mod 4", "2"},
      {u"2 * 3", "6"},
      {u"count(//div | //front)", "3"},
      // A node set holds each node once, and a step from an element finds
      // others, never the element itself.
      {u"count(//div | //div)", "2"},
      {u"count(//p | //div/p)", "6"},
      {u"count(//div//div)", "0"},
      {u"count(//text//p)", "6"},
      {u"count(/text//text)", "0"},
      {u"count(//div/@n | //div/@n)", "2"},
      {u"count(//div/@n | //div/@type)", "4"},
      // Predicates that do not depend on their node, or do, nested.
      {u"count(//p[//div[@n='2']])", "6"},
      {u"count(//p[//div[@n='3']])", "0"},
      {u"count(//div[p[last()]][2])", "1"},
      {u"count(//div[//div[position()=last()][@n=2]])", "2"},
      {u"'plain'", "plain"},
      {u"42", "42"},
      // Queries inside elements.
      {u"cql('<cql><phrase>pigeons</phrase></cql>')", "true"},
      {u"cql('<cql><phrase>nosuchwordhere</phrase></cql>')", "(null)"},
      {u"count(//p[cql('<cql><phrase>pigeons</phrase></cql>')])", "1"},
      {u"count(//div[cql(\"<cql><phrase>the tide</phrase></cql>\")])", "1"},
      {u"//div[cql('<cql><phrase>herring</phrase></cql>')]/head", "<head>The Works"},
      // Outside the subset, or not an expression.
      {u"", "(null)"},
      {u"(((", "(null)"},
      {u"//p[", "(null)"},
      {u"//p]", "(null)"},
      {u"child::p", "(null)"},
      {u"//p/..", "(null)"},
      {u".", "(null)"},
      {u"$x", "(null)"},
      {u"foo(1)", "(null)"},
      {u"count()", "(null)"},
      {u"count(1)", "(null)"},
      {u"a b", "(null)"},
      {u"#", "(null)"},
      {u"cql('<cql><nosuchoperator/></cql>')", "(null)"},
      {u"cql('<cql><pattern>(</pattern></cql>')", "(null)"},
      {u"count(//p) div 0", "(null)"},
      {u"=", "(null)"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval("harbour", c.expression), c.value) << u8(c.expression);
}

TEST_F(XpathTest, ValuesOfOtherTexts) {
  // The field notes: one division of notes, six sentences.
  EXPECT_EQ(eval("fieldnotes", u"//div/@type"), "notes");
  EXPECT_EQ(eval("fieldnotes", u"count(//div[@type='notes']//s)"), "6");
  EXPECT_EQ(eval("fieldnotes", u"count(//p[2]/s)"), "3");
  EXPECT_EQ(eval("fieldnotes", u"//head"), "<head>Field Notes from the Salt Marsh");
  // Each text is its own document: the harbour's divisions are not the
  // letter's.
  EXPECT_NE(eval("letter", u"count(//p)"), eval("harbour", u"count(//p)"));
  EXPECT_EQ(eval("harbour", u"cql('<cql><phrase>postscript</phrase></cql>')"), "false");
  // A classification attribute is kept as one value per taxonomy, under
  // the taxonomy's name; the attribute itself gives the class of each
  // taxonomy in turn.
  EXPECT_EQ(eval("harbour", u"//text/@genre"), "fiction");
  EXPECT_EQ(eval("harbour", u"/text/@period"), "c21");
  EXPECT_EQ(eval("letter", u"//text/@genre"), "letters");
  EXPECT_EQ(eval("harbour", u"//text/@class"), "fiction c21");
  EXPECT_EQ(eval("thalassa", u"/text/@class"), "fiction");
  EXPECT_EQ(eval("harbour", u"/text/@nosuch"), "");
}

// The bibliography's elements are in the namespace that its document
// element declares for the prefix nuvra: a prefix is resolved at the first
// start tag inside the context element.
TEST_F(XpathTest, PrefixesDeclaredOnTheDocumentElement) {
  struct Case {
    const char16_t* expression;
    const char* value;
  };
  const Case cases[] = {
      {u"count(/nuvra:bibfile)", "1"},
      {u"count(//nuvra:bibliography)", "6"},
      {u"count(/nuvra:bibfile/nuvra:bibliography)", "6"},
      {u"count(//nuvra:bibliography/title)", "6"},
      {u"//nuvra:bibliography[1]/title", "<title>The Harbour Clock"},
      {u"//nuvra:bibliography[2]",
       "<nuvra:bibliography><title>Letter to a Cousin in Rouen</title><author>Tamsin Ardle</author>"
       "<date>1887</date>"},
      {u"//nuvra:bibliography[last()]/author", "<author>Eleni Marou"},
      {u"count(//nuvra:bibliography[7])", "0"},
      // Without the prefix, or with one nothing declares, the name is in
      // another namespace.
      {u"count(//bibliography)", "0"},
      {u"count(//other:bibliography)", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval("bibliography", c.expression), c.value) << u8(c.expression);
  // The prefix is declared in the bibliography only.
  EXPECT_EQ(eval("harbour", u"count(//nuvra:bibliography)"), "0");
}

std::u16string repeated(std::u16string_view s, int n) {
  std::u16string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Nesting is bounded: past the bound an expression gives no value, however
// it nests (brackets, calls, chains of operators or steps), and is refused
// without recursing over it; within the bound it is answered.
TEST_F(XpathTest, DeepExpressionsGiveNoValue) {
  struct Case {
    std::u16string expression;
    const char* value;
  };
  const Case cases[] = {
      {repeated(u"(", 30000) + u"1" + repeated(u")", 30000), "(null)"},
      {repeated(u"1+", 30000) + u"1", "(null)"},
      {repeated(u"/s", 30000), "(null)"},
      {repeated(u"//s", 10000), "(null)"},
      {repeated(u"count(", 20000) + u"//p" + repeated(u")", 20000), "(null)"},
      {u"//p" + repeated(u"[1", 5000) + repeated(u"]", 5000), "(null)"},
      {repeated(u"-", 30000) + u"1", "(null)"},
      // Within the bound.
      {repeated(u"(", 100) + u"1" + repeated(u")", 100), "1"},
      {repeated(u"1+", 100) + u"1", "101"},
      {u"count(" + repeated(u"//div", 100) + u")", "0"},  // no division holds another
      {u"count(" + repeated(u"//text", 50) + u"//div)", "0"},
      {repeated(u"count(", 60) + u"//p" + repeated(u")", 60), "(null)"},  // count of a number
      {u"count(" + repeated(u"(", 50) + u"//p" + repeated(u")", 50) + u")", "6"},
      {u"count(//p" + repeated(u"[1]", 50) + u")", "1"},
      // Predicates nested within the bound are answered, each evaluated
      // once for each node it can answer differently for: nested paths
      // from the root, from every descendant, with positions.
      {u"count(" + repeated(u"//div[", 40) + u"1" + repeated(u"]", 40) + u")", "2"},
      {u"count(" + repeated(u"//p[", 40) + u"last()" + repeated(u"]", 40) + u")", "6"},
      {u"count(" + repeated(u"//div[position()>0 and p[", 20) + u"1" + repeated(u"]]", 20) + u")", "2"},
      {u"count(" + repeated(u"//div[count(//p[", 20) + u"1" + repeated(u"])>0]", 20) + u")", "2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(eval("harbour", c.expression.c_str()), c.value) << u8(c.expression.substr(0, 40));
}

// The evaluator asks the server's interrupt handler as it goes: a path of
// many steps stops with code 1.
TEST(XpathInterruptTest, ALongPathStopsWhenInterrupted) {
  class AfterPolls : public api::CNuvroIInterruptHandler {
   public:
    bool isInterrupted() override { return ++polls_ > 50; }
    int polls_ = 0;
  };
  SampleCorpus& corpus = SampleCorpus::get();
  ASSERT_TRUE(corpus.indexed());
  AfterPolls interrupts;
  Opened server(corpus.parameterFile(), std::string(MF_BINARY_DIR) + "/bin", &interrupts);
  ASSERT_TRUE(server) << server.monitor().all8();
  std::unique_ptr<api::CNuvroICorpusTextList> list(server->getCorpusTextList());
  std::unique_ptr<api::CNuvroICorpusText> text(list->getCorpusText(2));
  const std::u16string path = repeated(u"//p", 100);
  std::string message;
  EXPECT_EQ(codeOf([&] { delete text->evalXpath(path.c_str()); }, &message), 1);
  EXPECT_EQ(message, "Interrupt");
  // A short one, asked again, polls fewer times than the handler allows.
  interrupts.polls_ = 0;
  std::unique_ptr<api::CNuvroIXpathValue> v(text->evalXpath(u"count(//p)"));
  EXPECT_NE(v, nullptr);
}

}  // namespace
}  // namespace server

