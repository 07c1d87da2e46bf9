// Tests of CqlParser: validation against cql.xsd only, nothing loaded on
// the document's behalf, whitespace and comments dropped.
#include "server/cql/cql_parser.h"

#include <gtest/gtest.h>
#include <xercesc/dom/DOM.hpp>

#include "platform/text.h"

namespace server::cql {
namespace {

// MF_BINARY_DIR comes from the build. Tests that expect a document need cql.xsd in bin below that
// directory, because a parser that cannot load its schema refuses every query.
std::string schemaPath() { return std::string(MF_BINARY_DIR) + "/bin/cql.xsd"; }

// Counts nodes of every type, not only elements, so anything the parser should have dropped shows
// up in the number. In the first accepted query the root would have five children instead of one
// if the comment and the three runs of whitespace around it and the seq were kept.
int childCount(const xercesc::DOMNode* n) {
  int c = 0;
  for (auto* k = n->getFirstChild(); k != nullptr; k = k->getNextSibling()) ++c;
  return c;
}

TEST(CqlParserTest, AcceptsTheLanguageAndDropsIgnorableNodes) {
  CqlParser parser(schemaPath());
  struct Case {
    const char* why;
    std::u16string query;
    // Direct children of the root element only; what lies deeper in the tree is not counted.
    int rootChildren;
  };
  const Case cases[] = {
      {"spaces and a comment between elements are dropped",
       u"<cql>\n  <!-- note -->\n  <seq>\n    <phrase case=\"yes\">a b</phrase>\n    "
       u"<lemma ls=\"x\">be</lemma>\n  </seq>\n</cql>",
       1},
      {"an encoding declaration is ignored: the text is UTF-16",
       u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><cql><phrase>\u00e9t\u00e9</phrase></cql>",
       1},
      {"lemmas with word children and ls",
       u"<cql><lemmas ls=\"s\"><word>go</word><word>V</word></lemmas></cql>", 1},
      {"every operator and atom",
       u"<cql><scope><or><and><pos><word>_</word><poscode key=\"k\">N</poscode></pos>"
       u"<neg><pattern case=\"no\">a.*</pattern></neg></and><prod><form>x</form><word>y</word>"
       u"</prod><bprod><element name=\"p\" ns=\"\" end=\"no\"><attribute name=\"n\" ns=\"\" "
       u"var=\"yes\" pattern=\"no\" value=\"v\">1</attribute></element><phrase>a</phrase>"
       u"</bprod></or><span size=\"3\"/></scope></cql>",
       1},
      {"an unknown tag is left to the compiler", u"<cql><foo/></cql>", 1},
      {"two children are left to the compiler", u"<cql><phrase>a</phrase><phrase>b</phrase></cql>",
       2},
      {"a processing instruction where a query belongs is kept", u"<cql><?x y?></cql>", 1},
  };
  for (const Case& c : cases) {
    std::u16string message;
    DocumentPtr doc = parser.Parse(c.query, message);
    // Stops the whole test on a null document, since the child count below dereferences it; the
    // cases after it are then not run.
    ASSERT_TRUE(doc) << c.why << ": " << platform::utf16ToUtf8(message);
    EXPECT_TRUE(message.empty()) << c.why;
    EXPECT_EQ(childCount(doc->getDocumentElement()), c.rootChildren) << c.why;
  }
}

TEST(CqlParserTest, RefusesWhatTheDocumentMustNotDecide) {
  CqlParser parser(schemaPath());
  struct Case {
    const char* why;
    std::u16string query;
  };
  // The query with its own schema location also has a span without a size, so it must be refused
  // by the rules of cql.xsd whatever schema it names.
  const Case cases[] = {
      {"not well-formed", u"<cql><phrase>a</cql>"},
      {"a DOCTYPE", u"<!DOCTYPE cql [<!ENTITY e \"x\">]><cql><phrase>&e;</phrase></cql>"},
      {"an external entity", u"<!DOCTYPE cql [<!ENTITY e SYSTEM \"/etc/passwd\">]><cql><phrase>&e;"
                             u"</phrase></cql>"},
      {"a schema location of the document's own is not followed",
       u"<cql xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
       u"xsi:noNamespaceSchemaLocation=\"/nonexistent/loose.xsd\"><scope><phrase>a</phrase>"
       u"<span/></scope></cql>"},
      {"span without its required size", u"<cql><scope><phrase>a</phrase><span/></scope></cql>"},
      {"text where only elements may stand", u"<cql>hello</cql>"},
      {"an undeclared root", u"<query><phrase>a</phrase></query>"},
  };
  for (const Case& c : cases) {
    std::u16string message;
    DocumentPtr doc = parser.Parse(c.query, message);
    EXPECT_FALSE(doc) << c.why;
    // A search from the end that may start no later than position 0 can match only at the front,
    // so this is a prefix test: 0 when the message begins so, npos otherwise.
    EXPECT_EQ(message.rfind(u"Parse error in cql at ", 0), 0u)
        << c.why << ": " << platform::utf16ToUtf8(message);
    EXPECT_EQ(message.back(), u'\n') << c.why;
  }
}

// Plain words where the XML belongs get the parser's message and a line
// on what a query is; a malformed XML query gets the parser's alone.
TEST(CqlParserTest, PlainWordsAreToldWhatAQueryLooksLike) {
  CqlParser parser(schemaPath());
  const std::u16string hint = u"A query is CQL, an XML text: <cql>...</cql>";
  // The first character after leading whitespace separates the two groups. "sea>" holds a bracket
  // but does not open with one, so the hint is due; the last query opens with a tag after a space
  // and a newline, so it is not. Empty text counts as plain words.
  const struct {
    std::u16string query;
    bool told;
  } cases[] = {{u"the sea", true}, {u"", true}, {u"  \n sea>", true}, {u"<cql><phrase>a</cql>", false},
               {u" \n<cql><phrase>a</cql>", false}};
  for (const auto& c : cases) {
    std::u16string message;
    EXPECT_FALSE(parser.Parse(c.query, message));
    EXPECT_EQ(message.rfind(u"Parse error in cql at ", 0), 0u) << platform::utf16ToUtf8(message);
    EXPECT_EQ(message.find(hint) != std::u16string::npos, c.told) << platform::utf16ToUtf8(message);
    EXPECT_EQ(message.back(), u'\n');
  }
}

TEST(CqlParserTest, AMissingSchemaIsAParseErrorNamingIt) {
  CqlParser parser("/nonexistent/dir/cql.xsd");
  std::u16string message;
  // The query itself is valid, so the schema is the only ground for refusal. The failure comes out
  // of Parse as a message, not out of the constructor.
  EXPECT_FALSE(parser.Parse(u"<cql><phrase>a</phrase></cql>", message));
  EXPECT_NE(message.find(u"/nonexistent/dir/cql.xsd"), std::u16string::npos)
      << platform::utf16ToUtf8(message);
}

// A schema loaded ahead on a thread of its own is the schema the first
// parse would load: the same documents, the same refusals, the same report
// of a schema that cannot be loaded; a parser dropped while its schema
// loads waits for the load.
TEST(CqlParserTest, ASchemaLoadedAheadParsesAsOneLoadedByTheParse) {
  const std::u16string sound = u"<cql><seq><phrase>a b</phrase><lemma ls=\"x\">be</lemma></seq></cql>";
  const std::u16string refused = u"<cql><scope><phrase>a</phrase><span/></scope></cql>";
  // With the real schema the three parses should give a document, a refusal and a document; with
  // the missing one, three refusals. Both parsers must agree in each case.
  for (const std::string schema : {schemaPath(), std::string("/nonexistent/dir/cql.xsd")}) {
    CqlParser ahead(schema), here(schema);
    ahead.LoadAhead();
    ahead.LoadAhead();  // once is enough
    // The sound query comes again after the refused one, to show that a refusal leaves nothing
    // behind that changes the next parse.
    for (const std::u16string* query : {&sound, &refused, &sound}) {
      std::u16string aheadMessage, hereMessage;
      const DocumentPtr a = ahead.Parse(*query, aheadMessage);
      const DocumentPtr h = here.Parse(*query, hereMessage);
      // Compares only whether a document came back, not the two trees.
      EXPECT_EQ(static_cast<bool>(a), static_cast<bool>(h)) << schema;
      EXPECT_EQ(aheadMessage, hereMessage) << schema;
    }
  }
  // Each turn destroys the parser at the closing brace with no Parse in between, so the destructor
  // may run while the load is still under way. Repeating it varies the timing.
  for (int i = 0; i < 4; ++i) {
    CqlParser dropped(schemaPath());
    dropped.LoadAhead();
  }
}

}  // namespace
}  // namespace server::cql
