// The query kinds: the exact CQL each sends, the edit loops' refusals
// (a blank in a pattern, CQL past its buffer), the archive parts both
// ways, the XML companion's edit elements with their escaping, and the
// quoting of query terms.
#include "nuvra/queries/query_kinds.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "nuvra/queries/query_document.h"
#include "nuvra/queries/tests/support/scripted_host.h"
#include "nuvra/res/string_table.h"
#include "nuvra/shell/archive.h"
#include "nuvra/shell/xml_writer.h"

namespace queries {
namespace {

using connections::Narrow;
using testing::ScriptedHost;

// The CQL the server was sent for the one run of a new document.
std::string SentCql(ScriptedHost& host) {
  const auto solves = host.server.Calls("SOLVE");
  if (solves.empty()) return "(nothing sent)";
  const std::string& line = solves.back();
  // Searching from position 6 skips the blank after SOLVE and finds the one after the solution
  // name. In SOLVE q0 that is position 8, so the CQL starts at 9 and keeps its own blanks.
  return line.substr(line.find(' ', 6) + 1);
}

// A builder with fixed CQL and a single string as its state, enough to see that the query passes
// both through the archive.
class FakeBuilder : public QueryBuilderDoc {
 public:
  std::u16string GetCql() const override { return u"<seq><phrase>a</phrase><phrase>b</phrase></seq>"; }
  std::string GetScopeElement() const override { return ""; }
  void Serialize(shell::ArchiveWriter& ar) const override {
    ar.WriteObjectTag("CQBQuery", 3);
    ar.WriteString(graph);
  }
  // Reads in the order Serialize writes, and checks the class name first so that another object in
  // the stream makes the load fail.
  bool Load(shell::ArchiveReader& ar) override {
    std::string name;
    std::uint16_t schema = 0;
    return ar.ReadObjectTag(name, schema) == shell::ArchiveReader::Tag::kObject && name == "CQBQuery" && ar.ReadString(graph);
  }
  void WriteText(shell::XMLWriter& writer) const override { writer.Write("<graph>" + graph + "</graph>\n"); }
  // True once and false from then on, so an edit loop that came back a second time would see a
  // cancel and end.
  bool RunBuilder() override { return runs-- > 0; }
  std::string graph = "a->b";
  int runs = 1;
};

class FakeLexicon : public LexiconState {
 public:
  // On a cancel the text is left untouched; otherwise it works like the builder, with one
  // successful run.
  bool RunLexicon(std::u16string* text) override {
    if (runs-- <= 0) return false;
    *text = u"<lemma>sea</lemma>";
    return true;
  }
  void Serialize(shell::ArchiveWriter& ar) const override {
    ar.WriteObjectTag("CLexicon", 2);
    ar.WriteInt32(column);
  }
  bool Load(shell::ArchiveReader& ar) override {
    std::string name;
    std::uint16_t schema = 0;
    return ar.ReadObjectTag(name, schema) == shell::ArchiveReader::Tag::kObject && name == "CLexicon" && ar.ReadInt32(column);
  }
  void WriteState(shell::XMLWriter& writer) const override { writer.Write("<column>" + std::to_string(column) + "</column>\n"); }
  // The copy takes the column and the number of runs left.
  std::unique_ptr<LexiconState> Clone() const override { return std::make_unique<FakeLexicon>(*this); }
  int runs = 1;
  std::int32_t column = 0;
};

TEST(QueryKindsTest, EachKindSendsItsCql) {
  struct Case {
    const char* name;
    // Builds the query and also queues the dialog script it will use, so each row is complete in
    // itself.
    std::function<std::unique_ptr<CQuery>(ScriptedHost&)> make;
    std::string cql;
  } cases[] = {
      {"phrase with & < > and case",
       [](ScriptedHost& h) {
         auto q = std::make_unique<CTextQuery>(h);
         h.dialogs.phrase.push_back([](PhraseEntry& e) {
           // Only the ampersand and the opening bracket are escaped; the closing bracket is sent
           // as it is. Folding 0 becomes the case attribute.
           e.phrase = u"R&D <b> c";
           e.caseFolding = 0;
           e.tokenise = 1;
           return true;
         });
         return q;
       },
       "<phrase case=\"yes\">R&amp;D &lt;b> c</phrase>"},
      {"phrase folded, corpus tokenisation with a rule",
       [](ScriptedHost& h) {
         // The rule names the two parts of a word typed as one. With corpus tokenisation, which
         // the script leaves as it was, cannot is sent as the bracketed pair.
         h.rules = {u"can not"};
         h.dialogs.phrase.push_back([](PhraseEntry& e) {
           e.phrase = u"we cannot";
           e.caseFolding = 1;
           return true;
         });
         return std::make_unique<CTextQuery>(h);
       },
       "<phrase>we [can not]</phrase>"},
      {"addkey, no code",
       [](ScriptedHost& h) {
         h.dialogs.addkey.push_back([](AddkeyEntry& e) {
           e.word = u"sea";
           e.key = "pos";
           // An empty list of codes gives no CQL at all, so an empty cql element is what the
           // server gets.
           e.values = std::make_shared<CStringList>();
           return true;
         });
         return std::make_unique<CPOSQuery>(h);
       },
       ""},
      {"addkey, one code",
       [](ScriptedHost& h) {
         h.dialogs.addkey.push_back([](AddkeyEntry& e) {
           e.word = u"sea";
           e.key = "pos";
           e.values = std::make_shared<CStringList>(CStringList{"NN"});
           return true;
         });
         return std::make_unique<CPOSQuery>(h);
       },
       "<pos><word>sea</word><poscode key=\"pos\">NN</poscode></pos>"},
      {"addkey, two codes, any word",
       [](ScriptedHost& h) {
         h.dialogs.addkey.push_back([](AddkeyEntry& e) {
           e.word = u"";
           // The any-word flag puts an underscore in place of the word.
           e.anyWord = 1;
           e.key = "pos";
           // Each code gets a pos element of its own with the word repeated, and the or element is
           // added only for more than one.
           e.values = std::make_shared<CStringList>(CStringList{"NN", "VB"});
           return true;
         });
         return std::make_unique<CPOSQuery>(h);
       },
       "<or><pos><word>_</word><poscode key=\"pos\">NN</poscode></pos>"
       "<pos><word>_</word><poscode key=\"pos\">VB</poscode></pos></or>"},
      {"addkey, escaped word, key and code",
       [](ScriptedHost& h) {
         h.dialogs.addkey.push_back([](AddkeyEntry& e) {
           e.word = u"a&b<c";
           // The key goes into an attribute, so its double quote is escaped too, besides the
           // bracket and the ampersand.
           e.key = "k\"<&";
           e.values = std::make_shared<CStringList>(CStringList{"<N&>"});
           return true;
         });
         return std::make_unique<CPOSQuery>(h);
       },
       "<pos><word>a&amp;b&lt;c</word><poscode key=\"k&quot;&lt;&amp;\">&lt;N&amp;></poscode></pos>"},
      {"pattern",
       [](ScriptedHost& h) {
         h.dialogs.pattern.push_back([](PatternEntry& e) {
           e.pattern = u"se*&";
           e.caseSensitive = 1;
           return true;
         });
         return std::make_unique<CWildQuery>(h);
       },
       "<pattern case=\"yes\">se*&amp;</pattern>"},
      {"cql as typed",
       [](ScriptedHost& h) {
         h.dialogs.cql.push_back([](std::u16string& t) {
           // This text is already CQL; escaping it would turn its elements into plain characters.
           t = u"<seq><phrase>a</phrase><lemma>b</lemma></seq>";
           return true;
         });
         return std::make_unique<CScopeQuery>(h);
       },
       "<seq><phrase>a</phrase><lemma>b</lemma></seq>"},
      {"lemma", [](ScriptedHost& h) { return std::make_unique<CLexQuery>(h, std::make_unique<FakeLexicon>()); },
       "<lemma>sea</lemma>"},
      {"qb", [](ScriptedHost& h) { return std::make_unique<CCombQuery>(h, std::make_unique<FakeBuilder>()); },
       "<seq><phrase>a</phrase><phrase>b</phrase></seq>"},
  };
  for (const Case& c : cases) {
    ScriptedHost host;
    CClientDoc doc(host);
    doc.m_pQuery = c.make(host);
    // The query runs through its document, so one attached by hand, without OnNewDocument, has to
    // be told which document it belongs to.
    doc.m_pQuery->SetDocument(&doc);
    EXPECT_EQ(doc.m_pQuery->EditAndRun(), 1) << c.name;
    EXPECT_EQ(SentCql(host), "<cql>" + c.cql + "</cql>") << c.name;
  }
}

TEST(QueryKindsTest, APatternWithABlankIsRefusedBeforeTheServer) {
  ScriptedHost host;
  host.dialogs.pattern = {[](PatternEntry& e) {
                            e.pattern = u"a b";
                            return true;
                          },
                          [](PatternEntry& e) {
                            EXPECT_EQ(Narrow(e.pattern), "a b");  // the dialog as the user left it
                            e.pattern = u"ab";
                            return true;
                          }};
  CClientDoc doc(host);
  ASSERT_TRUE(doc.OnNewDocument(kKindPattern));
  // One message for two showings: only the pattern with the blank was refused.
  EXPECT_EQ(host.dialogs.messages, std::vector<std::string>{nuvra_res::LoadResString(nuvra_res::kIdsNoBlankInPattern)});
  EXPECT_EQ(host.server.Calls("SOLVE").size(), 1u);
  // As a builder leaf the blank is accepted.
  CWildQuery leaf(host);
  host.dialogs.pattern.push_back([](PatternEntry& e) {
    e.pattern = u"a b";
    return true;
  });
  std::u16string fragment;
  EXPECT_EQ(leaf.EditAsLeaf(&fragment), 1);
  // A leaf returns its fragment without the cql element around it. A pattern writes its case
  // attribute even when it is no, while a folded phrase leaves it out.
  EXPECT_EQ(Narrow(fragment), "<pattern case=\"no\">a b</pattern>");
}

TEST(QueryKindsTest, CqlPastItsBufferIsRefusedNotCut) {
  ScriptedHost host;
  host.dialogs.cql = {[](std::u16string& t) {
                        // 8 units of opening tag, 992 letters and 9 units of closing tag make
                        // 1009.
                        t = u"<phrase>" + std::u16string(992, u'x') + u"</phrase>";  // 1009 units
                        return true;
                      },
                      [](std::u16string& t) {
                        EXPECT_EQ(t.size(), 1009u);
                        // 999 units are accepted. The cut takes the closing tag with it, which
                        // does not matter here because the length alone is checked before sending.
                        t.resize(999);
                        return true;
                      }};
  CClientDoc doc(host);
  ASSERT_TRUE(doc.OnNewDocument(kKindCql));
  EXPECT_EQ(host.dialogs.messages.size(), 1u);
  ASSERT_EQ(host.server.Calls("SOLVE").size(), 1u);
  EXPECT_EQ(static_cast<CScopeQuery*>(doc.Query())->m_szText.size(), 999u);
}

// Writes the object to an archive and loads it into a new one made from the remaining arguments.
// The load counts as good only if it also used up all the bytes, so a field written but never read
// shows up as a failure.
template <typename T, typename... Args>
std::unique_ptr<T> RoundTrip(const T& q, bool* loaded, Args&&... args) {
  shell::ArchiveWriter w;
  q.Serialize(w);
  auto back = std::make_unique<T>(std::forward<Args>(args)...);
  shell::ArchiveReader r(w.Bytes());
  *loaded = back->Load(r) && r.AtEnd();
  return back;
}

TEST(QueryKindsTest, ArchivePartsBothWays) {
  ScriptedHost host;
  bool ok = false;

  CTextQuery phrase(host);
  phrase.m_strNote = "note";
  phrase.m_strScope = "s";
  phrase.m_wstrPhrase = u"őszi szél";
  phrase.m_bCaseSensitive = 1;
  phrase.m_bGiven = 1;
  phrase.m_nTokenise = 2;
  // Built after the fields it depends on; setting it earlier would archive the CQL of an empty
  // phrase.
  phrase.m_wstrCql = phrase.BuildCql();
  phrase.m_bWide = 1;
  auto p = RoundTrip(phrase, &ok, host);
  ASSERT_TRUE(ok);
  EXPECT_EQ(p->m_wstrPhrase, phrase.m_wstrPhrase);
  EXPECT_EQ(p->m_bCaseSensitive, 1);
  EXPECT_EQ(p->m_bGiven, 1);
  EXPECT_EQ(p->m_nTokenise, 0);  // not stored: corpus tokenisation after loading
  EXPECT_EQ(p->m_strNote, "note");
  EXPECT_EQ(p->m_strScope, "s");
  EXPECT_EQ(p->m_wstrCql, phrase.m_wstrCql);

  CPOSQuery addkey(host);
  addkey.m_wstrWord = u"tenger";
  addkey.m_bAnyWord = 1;
  addkey.m_pCodes = std::make_shared<CStringList>(CStringList{"NN"});
  auto a = RoundTrip(addkey, &ok, host);
  ASSERT_TRUE(ok);
  EXPECT_EQ(a->m_wstrWord, u"tenger");
  // With no codes the addkey query gives empty CQL, so after loading the codes have to be chosen
  // again before it can be built anew.
  EXPECT_EQ(a->BuildCql(), u"");  // codes are not stored

  CWildQuery pattern(host);
  pattern.m_wstrPattern = u"te.*";
  pattern.m_bCaseSensitive = 1;
  auto w = RoundTrip(pattern, &ok, host);
  ASSERT_TRUE(ok);
  EXPECT_EQ(w->m_wstrPattern, u"te.*");
  // The case flag was set before saving and comes back as 0: the pattern's own part does not carry
  // it.
  EXPECT_EQ(w->m_bCaseSensitive, 0);

  CAdvQuery xml(host);
  xml.m_strElement = "l";
  // Not the default, so a load that skipped the field would be noticed.
  xml.m_bStartTag = 0;
  xml.m_pConditions = std::make_unique<CStringList>(CStringList{"n=1", "rend=it"});
  auto x = RoundTrip(xml, &ok, host);
  ASSERT_TRUE(ok);
  EXPECT_EQ(x->m_strElement, "l");
  EXPECT_EQ(x->m_bStartTag, 0);
  ASSERT_TRUE(x->m_pConditions);
  EXPECT_EQ(*x->m_pConditions, *xml.m_pConditions);
  CAdvQuery bare(host);
  auto b = RoundTrip(bare, &ok, host);
  ASSERT_TRUE(ok);
  // A query without conditions comes back with a null pointer and not with an empty list.
  EXPECT_FALSE(b->m_pConditions);

  CCombQuery qb(host, std::make_unique<FakeBuilder>());
  auto c = RoundTrip(qb, &ok, host, std::make_unique<FakeBuilder>());
  ASSERT_TRUE(ok);
  EXPECT_EQ(static_cast<FakeBuilder&>(*c->m_pBuilder).graph, "a->b");

  CLexQuery lemma(host, std::make_unique<FakeLexicon>());
  lemma.m_wstrText = u"<lemma>x</lemma>";
  // Differs from the fresh lexicon's 0, so the 3 checked below can only have come from the
  // archive.
  static_cast<FakeLexicon&>(*lemma.m_pLexicon).column = 3;
  auto l = RoundTrip(lemma, &ok, host, std::make_unique<FakeLexicon>());
  ASSERT_TRUE(ok);
  EXPECT_EQ(l->m_wstrText, lemma.m_wstrText);
  EXPECT_EQ(static_cast<FakeLexicon&>(*l->m_pLexicon).column, 3);

  // The CQL kind: 999 units survive, 1000 make the load fail.
  CScopeQuery cql(host);
  cql.m_szText = std::u16string(999, u'q');
  auto s = RoundTrip(cql, &ok, host);
  ASSERT_TRUE(ok);
  EXPECT_EQ(s->m_szText, cql.m_szText);
  cql.m_szText.push_back(u'q');
  RoundTrip(cql, &ok, host);
  EXPECT_FALSE(ok);

  // The base part of a narrow query, and a collocation query archived as
  // a plain CQuery.
  CNullQuery colloc(host, nullptr, {u"a"});
  colloc.m_strCql = "<this/>";
  EXPECT_STREQ(colloc.ClassName(), "CQuery");
  shell::ArchiveWriter out;
  out.WriteObjectTag(colloc.ClassName(), CQuery::kSchema);
  colloc.Serialize(out);
  // The same class is written twice because an archive names a class once and afterwards refers
  // back to it; the loop reads both forms.
  out.WriteObjectTag(colloc.ClassName(), CQuery::kSchema);
  colloc.Serialize(out);
  shell::ArchiveReader in(out.Bytes());
  for (int i = 0; i < 2; ++i) {
    std::string name;
    std::uint16_t schema = 0;
    ASSERT_EQ(in.ReadObjectTag(name, schema), shell::ArchiveReader::Tag::kObject);
    EXPECT_EQ(name, "CQuery");
    EXPECT_EQ(schema, 2);
    CQuery plain(host);
    ASSERT_TRUE(plain.Load(in));
    EXPECT_EQ(plain.m_strCql, "<this/>");
    EXPECT_EQ(plain.m_bWide, 0);
  }
  EXPECT_TRUE(in.AtEnd());
  // The second object of the class refers to it by index (0x8000 | 1).
  EXPECT_NE(out.Bytes().find(std::string("\x01\x80", 2)), std::string::npos);
}

// Returns the saved text with carriage returns removed, so the expected strings can use plain line
// feeds. The writer needs a real file, which goes away with the temporary folder on return.
std::string Saved(const CQuery& q) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/q.nvq";
  shell::XMLWriter writer(1);
  EXPECT_TRUE(writer.Open(path));
  q.WriteSaved(writer);
  // Closed before reading, so that everything written has reached the file.
  EXPECT_TRUE(writer.Close().isOk());
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  std::string out;
  for (char c : s)
    if (c != '\r') out += c;
  return out;
}

TEST(QueryKindsTest, EditElementsEscapeTheUsersTextNotTheCql) {
  ScriptedHost host;
  CTextQuery phrase(host);
  phrase.m_wstrPhrase = u"R&D<";
  phrase.m_wstrCql = phrase.BuildCql();
  phrase.m_bWide = 1;
  phrase.m_strNote = "a & b <c>";
  // The CQL was escaped when it was built and is written unchanged; a second pass would make
  // amp;amp; of its ampersand. The note and the phrase are raw and are escaped on writing.
  EXPECT_EQ(Saved(phrase),
            "<cql><phrase>R&amp;D&lt;</phrase></cql>\n<note>a &amp; b &lt;c></note>\n"
            "<edit type=\"phrase\">\n<text>R&amp;D&lt;</text>\n<casesen>no</casesen>\n</edit>\n");

  CAdvQuery xml(host);
  xml.m_strElement = "l";
  xml.m_strCql = "<element name=\"l\"/>";
  xml.m_pConditions = std::make_unique<CStringList>(CStringList{"n=<1&2>"});
  EXPECT_EQ(Saved(xml),
            "<cql><element name=\"l\"/></cql>\n<note></note>\n<edit type=\"xml\">\n<element>l</element>\n"
            "<attribute>n=&lt;1&amp;2></attribute>\n<starttag>true</starttag>\n</edit>\n");

  CScopeQuery cql(host);
  cql.m_szText = u"<phrase>a</phrase>";
  cql.m_wstrCql = cql.m_szText;
  cql.m_bWide = 1;
  EXPECT_EQ(Saved(cql),
            "<cql><phrase>a</phrase></cql>\n<note></note>\n<edit type=\"cql\">\n<cql><phrase>a</phrase></cql>\n"
            "</edit>\n");

  CNullQuery colloc(host, nullptr, {u"a", u"b"});
  // A collocation query cannot be edited, so it saves no edit element.
  EXPECT_EQ(Saved(colloc).find("<edit"), std::string::npos);

  // The listing entry: the CQL as it is, the note escaped.
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/l.xml";
  shell::XMLWriter writer(1);
  ASSERT_TRUE(writer.Open(path));
  phrase.WriteXml(writer);
  ASSERT_TRUE(writer.Close().isOk());
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Read here without the filter used above, which is why the line ends show as carriage return
  // and line feed.
  EXPECT_EQ(text.str(), "<query><phrase>R&amp;D&lt;</phrase></query>\r\n<note>a &amp; b &lt;c></note>\r\n");
}

TEST(QueryKindsTest, QuotingAndPhraseCql) {
  // The term is put in single quotes, and quotes of both kinds inside it get a backslash. An empty
  // term still gives the pair of quotes.
  EXPECT_EQ(Narrow(QuoteQueryTerm(u"it's \"x\"")), "'it\\'s \\\"x\\\"'");
  EXPECT_EQ(Narrow(QuoteQueryTerm(u"")), "''");
  EXPECT_EQ(Narrow(PhraseToCql(u"a>b", false)), "<phrase>a>b</phrase>");
  EXPECT_EQ(Narrow(PhraseToCql(u"a", true)), "<phrase case=\"yes\">a</phrase>");
}

TEST(QueryKindsTest, ClonesCarryTheEditState) {
  ScriptedHost host;
  CTextQuery phrase(host);
  phrase.m_wstrPhrase = u"x";
  phrase.m_bCaseSensitive = 1;
  auto copy = phrase.Clone();
  EXPECT_EQ(static_cast<CTextQuery&>(*copy).m_wstrPhrase, u"x");
  EXPECT_EQ(static_cast<CTextQuery&>(*copy).m_bCaseSensitive, 1);
  CPOSQuery addkey(host);
  addkey.m_pCodes = std::make_shared<CStringList>(CStringList{"A"});
  // Compares the pointers: the clone shares the list of codes with its source, so a change made
  // through one would show in the other.
  EXPECT_EQ(static_cast<CPOSQuery&>(*addkey.Clone()).m_pCodes, addkey.m_pCodes);
  // The CQL kind returns null, so a caller has to check the result of Clone before using it.
  EXPECT_FALSE(CScopeQuery(host).Clone());
}

}  // namespace
}  // namespace queries
