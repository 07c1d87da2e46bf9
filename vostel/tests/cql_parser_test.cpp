// vostel/tests/cql_parser_test.cpp
//
// The legacy query language: trees built from queries (the leaves of the
// word services stand in as labelled entry nodes; element and attribute
// streams are the real ones over the sample corpus), every message the
// parser can reach, the limits of the pool and of a node's children, and
// the DTD served from memory only.
#include "vostel/cql_parser.h"

#include <set>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "vostel/server.h"
#include "vostel/session.h"
#include "vostel/tests/vostel_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace vostel {
namespace {

using testing::ScratchDir;
using testing::u16;
using testing::u8;

// Leaves labelled by what was asked for; terms listed in `absent` build
// nothing.
class LabelTerms : public QueryTerms {
 public:
  explicit LabelTerms(StreamPool& pool) : pool_(pool) {}
  std::set<std::string> absent;

  // Words at blanks, and "," as a word of its own.
  std::vector<std::u16string> SplitWords(std::u16string_view text) override {
    std::vector<std::u16string> out;
    std::u16string w;
    for (char16_t c : std::u16string(text) + u" ") {
      if (c == u' ' || c == u'\n' || c == u'\t' || c == u',') {
        if (!w.empty()) out.push_back(w);
        w.clear();
        if (c == u',') out.push_back(u",");
      } else {
        w.push_back(c);
      }
    }
    return out;
  }

  StreamNode* WordStream(std::u16string_view w, bool cs) override {
    return leaf((cs ? "W:" : "w:") + u8(w));
  }
  StreamNode* LemmaStream(std::u16string_view t) override { return leaf("L:" + u8(t)); }
  StreamNode* FormStream(std::u16string_view t, std::int32_t n) override {
    return leaf("F:" + u8(t) + "/" + std::to_string(n));
  }
  StreamNode* CodeStream(std::u16string_view c, std::u16string_view k) override {
    return leaf("C:" + u8(c) + "@" + u8(k));
  }
  StreamNode* WordCodeStream(std::u16string_view w, std::u16string_view c,
                             std::u16string_view s) override {
    return leaf("WC:" + u8(w) + "/" + u8(c) + "@" + u8(s));
  }
  StreamNode* PatternStream(std::u16string_view p, bool cs) override {
    return leaf((cs ? "P:" : "p:") + u8(p));
  }
  StreamNode* AttributePatternStream(std::u16string_view p, std::u16string_view a,
                                     std::u16string_view e) override {
    return leaf("AP:" + u8(e) + "." + u8(a) + "~" + u8(p));
  }

 private:
  StreamNode* leaf(const std::string& label) {
    if (absent.count(label) != 0) return nullptr;
    StreamNode* n = pool_.NewStream();
    if (n == nullptr) return nullptr;
    n->kind = kStreamEntry;
    n->key = u16(label);
    n->entry = -2;  // a stand-in
    return n;
  }
  StreamPool& pool_;
};

class CqlParserTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new ScratchDir;
    std::filesystem::create_directories(scratch_->path() / "temp");
    StartArguments a;
    a.parameterFile = testing::sampleCorpus().parameterFile().string();
    a.tempDir = (scratch_->path() / "temp").string();
    a.startupLog = (scratch_->path() / "boot.txt").string();
    a.options.pageSlots = 8;
    server_ = Server::Start(a).release();
    ASSERT_NE(server_, nullptr) << testing::readBytes(scratch_->path() / "boot.txt");
  }
  static void TearDownTestSuite() {
    delete server_;
    delete scratch_;
  }
  void SetUp() override {
    session_ = server_->NewSession();
    terms_ = std::make_unique<LabelTerms>(session_->pool());
    parser_ = std::make_unique<CqlParser>(server_->index(), session_->pool(), *terms_);
  }

  // The tree of a query as text, or "!" and the message, or "-" for none.
  std::string tree(std::string_view query) {
    session_->pool().FreeAllStreams();
    std::string message;
    StreamNode* root = parser_->Parse(u16(query), message);
    if (!message.empty()) {
      EXPECT_EQ(root, nullptr);
      return "!" + message;
    }
    return root == nullptr ? "-" : show(*root);
  }
  std::string show(const StreamNode& n) const {
    std::string s;
    switch (n.kind) {
      case kStreamEntry: {
        if (n.entry == -2) return u8(n.key);
        const DictEntry& e = server_->index().readers().dictionary.Entry(n.entry);
        const std::string key = u8(server_->index().readers().words.Text(e.key));
        if (e.kind == 1) return "<" + key;
        if (e.kind == 2) return "</" + key;
        return "k" + std::to_string(e.kind) + ":" + key;
      }
      case kStreamAnyWord: return "_";
      case kStreamOr: s = "or"; break;
      case kStreamNeg: s = "neg"; break;
      case kStreamSeq: s = "seq"; break;
      case kStreamAnd: s = "and"; break;
      case kStreamProd: s = "prod"; break;
      case kStreamBprod: s = "bprod"; break;
      case kStreamScope: s = "scope"; break;
      case kStreamVariable: s = "var" + std::to_string(n.variable); break;
      case kStreamValueCheck: s = "val=" + u8(n.value); break;
      default: s = "?" + std::to_string(n.kind); break;
    }
    if (n.scopeKind == kScopeWordWindow) s += "[" + std::to_string(n.windowSize) + "]";
    if (n.scopeKind == kScopeElement)
      s += "[" + show(*n.scopeStart) + "|" + show(*n.scopeEnd) + "]";
    s += "(";
    for (std::int32_t i = 0; i < n.childCount; ++i)
      s += (i > 0 ? "," : "") + show(*n.children[static_cast<std::size_t>(i)]);
    return s + ")";
  }
  static std::string repeat(std::string_view piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
  }

  static ScratchDir* scratch_;
  static Server* server_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<LabelTerms> terms_;
  std::unique_ptr<CqlParser> parser_;
};

ScratchDir* CqlParserTest::scratch_ = nullptr;
Server* CqlParserTest::server_ = nullptr;

TEST_F(CqlParserTest, TreesOfTheLanguage) {
  const struct {
    const char* query;
    const char* tree;
  } cases[] = {
      {"<cql><phrase>tide</phrase></cql>", "w:tide"},
      // A combinator of one operand is that operand.
      {"<cql><seq><phrase>tide</phrase></seq></cql>", "w:tide"},
      {"<cql><or><and><phrase>tide</phrase></and></or></cql>", "w:tide"},
      {"<cql><phrase case=\"yes\">The tide</phrase></cql>", "seq(W:The,W:tide)"},
      {"<cql><phrase>the _ tide</phrase></cql>", "seq(w:the,_,w:tide)"},
      {"<cql><phrase>tide, turned</phrase></cql>", "seq(w:tide,w:,,w:turned)"},
      {"<cql><phrase>_</phrase></cql>", "_"},
      {"<cql><phrase>  </phrase></cql>", "-"},
      // Phrases inside a seq are one sequence of words.
      {"<cql><seq><phrase>a b</phrase><lemma>go</lemma><phrase>c d</phrase></seq></cql>",
       "seq(w:a,w:b,L:go,w:c,w:d)"},
      {"<cql><or><phrase>a</phrase><seq><phrase>b c</phrase><phrase>d</phrase></seq></or></cql>",
       "or(w:a,seq(w:b,w:c,w:d))"},
      {"<cql><and><lemma>go</lemma><form index=\"2\">go</form></and></cql>", "and(L:go,F:go/2)"},
      {"<cql><form index=\" -3x\">go</form></cql>", "F:go/-3"},
      {"<cql><prod><phrase>a</phrase><phrase>b</phrase></prod></cql>", "prod(w:a,w:b)"},
      {"<cql><bprod><phrase>a</phrase><phrase>b</phrase></bprod></cql>", "bprod(w:a,w:b)"},
      {"<cql><seq><phrase>a</phrase><neg><phrase>b</phrase></neg></seq></cql>", "seq(w:a,neg(w:b))"},
      {"<cql><pos><word>walk</word><poscode key=\"pos\">VERB</poscode></pos></cql>",
       "WC:walk/VERB@pos"},
      {"<cql><pos><word>_</word><poscode key=\"pos\">VERB</poscode></pos></cql>", "C:VERB@pos"},
      {"<cql><pattern>ti.*</pattern></cql>", "p:ti.*"},
      {"<cql><pattern case=\"yes\">Ti.*</pattern></cql>", "P:Ti.*"},
      // Layout between operands is not an operand.
      {"<cql><seq>\n  <phrase>a</phrase>\n  <!-- b --><phrase>b</phrase>\n</seq></cql>", "seq(w:a,w:b)"},
      {"<cql><bprod> <phrase>a</phrase> <phrase>b</phrase> </bprod></cql>", "bprod(w:a,w:b)"},
      // Windows matter to the products only; element scopes to all.
      {"<cql><scope><prod><phrase>a</phrase><phrase>b</phrase></prod><span size=\"3\"/></scope></cql>",
       "prod[3](w:a,w:b)"},
      {"<cql><scope><seq><phrase>a b</phrase></seq><span size=\"3\"/></scope></cql>", "seq(w:a,w:b)"},
      {"<cql><scope><bprod><phrase>a</phrase><phrase>b</phrase></bprod><element name=\"s\"/></scope></cql>",
       "bprod[and(<s)|</s](w:a,w:b)"},
      {"<cql><scope><phrase>a</phrase><element name=\"p\"/></scope></cql>", "scope[and(<p)|</p](w:a)"},
      // Elements and attribute conditions, looked up in the sample corpus.
      {"<cql><element name=\"div\"/></cql>", "and(<div)"},
      {"<cql><element name=\"div\" end=\"yes\"/></cql>", "</div"},
      {"<cql><element name=\"div\"><attribute name=\"type\">notes</attribute></element></cql>",
       "and(k5:notes)"},
      {"<cql><element name=\"div\"><attribute name=\"type\">notes</attribute>"
       "<attribute name=\"type\">essay</attribute><attribute name=\"n\">1</attribute></element></cql>",
       "and(or(k5:notes,k5:essay),k5:1)"},
      // A value the corpus lacks drops out of its group; a group with no
      // value left drops the element.
      {"<cql><element name=\"div\"><attribute name=\"type\">notes</attribute>"
       "<attribute name=\"type\">nowhere</attribute></element></cql>", "and(k5:notes)"},
      {"<cql><element name=\"div\"><attribute name=\"type\">nowhere</attribute></element></cql>", "-"},
      {"<cql><element name=\"div\"><attribute name=\"type\" var=\"yes\">3</attribute></element></cql>",
       "and(var3(k7:type))"},
      {"<cql><element name=\"div\"><attribute name=\"n\" value=\"1\">n</attribute></element></cql>",
       "and(val=1(k7:n))"},
      {"<cql><element name=\"div\"><attribute name=\"type\" pattern=\"yes\">n.*</attribute></element></cql>",
       "and(AP:div.type~n.*)"},
      {"<cql><element name=\"0\"><attribute name=\"lang\">fr</attribute></element></cql>", "and(k4:fr)"},
      {"<cql><element name=\"nowhere\"/></cql>", "-"},
      {"<cql><scope><phrase>a</phrase><element name=\"nowhere\"/></scope></cql>", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.query), c.tree) << c.query;
}

TEST_F(CqlParserTest, TermsTheIndexLacks) {
  terms_->absent = {"w:b", "L:x"};
  const struct {
    const char* query;
    const char* tree;
  } cases[] = {
      {"<cql><phrase>a b c</phrase></cql>", "-"},
      {"<cql><seq><phrase>a</phrase><phrase>b</phrase></seq></cql>", "-"},
      // Only or leaves a branch out.
      {"<cql><or><phrase>a</phrase><phrase>b</phrase><phrase>c</phrase></or></cql>", "or(w:a,w:c)"},
      {"<cql><or><phrase>b</phrase><lemma>x</lemma></or></cql>", "-"},
      {"<cql><and><phrase>a</phrase><lemma>x</lemma></and></cql>", "-"},
      {"<cql><neg><phrase>b</phrase></neg></cql>", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.query), c.tree) << c.query;
}

TEST_F(CqlParserTest, Messages) {
  const std::string words99 = repeat("w ", 99), words100 = repeat("w ", 100);
  const std::string seq100 = "<cql><seq>" + repeat("<phrase>a</phrase>", 100) + "</seq></cql>";
  const std::string seq99 = "<cql><seq>" + repeat("<phrase>a</phrase>", 99) + "</seq></cql>";
  const std::string attributes100 =
      "<cql><element name=\"div\">" + repeat("<attribute name=\"n\">1</attribute>", 100) + "</element></cql>";
  // Two phrases of 60 words flattened into one seq: more than a node holds.
  const std::string flattened = "<cql><seq><phrase>" + repeat("w ", 60) + "</phrase><phrase>" +
                                repeat("w ", 60) + "</phrase></seq></cql>";
  const struct {
    std::string query;
    std::string message;
  } cases[] = {
      {"<cql> <phrase>a</phrase></cql>", "<cql> tag must have just one child"},
      {"<cql><phrase>a</phrase>\n</cql>", "<cql> tag must have just one child"},
      {"<cql><bprod><phrase>a</phrase></bprod></cql>", "Wrong number of arguments for bprod"},
      {"<cql><bprod><phrase>a</phrase><phrase>b</phrase><phrase>c</phrase></bprod></cql>",
       "Wrong number of arguments for bprod"},
      {"<cql><lemma></lemma></cql>", "Wrong number of arguments for lemma"},
      {"<cql><neg> <phrase>a</phrase></neg></cql>", "Wrong number of arguments for neg"},
      {"<cql><phrase>" + words100 + "</phrase></cql>", "Too many substreams"},
      {seq100, "Too many substreams"},
      {attributes100, "Too many substreams"},
      {flattened, "Too many substreams"},
      {"<cql><element name=\"div\"><attribute name=\"type\" var=\"yes\">20</attribute></element></cql>",
       "Bad variable number 20 (0 to 19)"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.query), "!" + c.message) << c.query;
  // The edges that still pass.
  EXPECT_EQ(tree("<cql><phrase>" + words99 + "</phrase></cql>").substr(0, 12), "seq(w:w,w:w,");
  EXPECT_EQ(session_->pool().inUse(), 100u);
  EXPECT_EQ(tree(seq99).substr(0, 12), "seq(w:a,w:a,");
}

TEST_F(CqlParserTest, ParserErrorsCarryTheXmlParsersText) {
  const char* invalid[] = {
      "<cql><form>go</form></cql>",                      // index is required
      "<cql><phrase>a</phrase><phrase>b</phrase></cql>",  // one query only
      "<cql><this/></cql>",                               // no such element
      "<cql>text</cql>",
      "<cql><phrase>a</phrase>",                          // not well-formed
      "<other><phrase>a</phrase></other>",
      "",
      // The query cannot bring a document type of its own.
      "<!DOCTYPE cql SYSTEM \"/etc/passwd\"><cql><phrase>a</phrase></cql>",
      "<?xml version=\"1.0\"?><cql><phrase>a</phrase></cql>",
  };
  for (const char* q : invalid) {
    const std::string t = tree(q);
    EXPECT_EQ(t.rfind("!Parser error: ", 0), 0u) << q << " gave " << t;
    EXPECT_GT(t.size(), std::string("!Parser error: ").size()) << q;
  }
  EXPECT_NE(tree("<cql><form>go</form></cql>").find("index"), std::string::npos);
}

// A parse gives back all the memory it takes: the DTD is read once, not
// per query (Debian's Xerces-C keeps the entity of every external subset
// a parse reads, which leaked with each SOLVE of a long-running server).
TEST_F(CqlParserTest, ParsesGiveTheirMemoryBack) {
#if defined(__SANITIZE_ADDRESS__)
  const std::string query = "<cql><seq><phrase>the tide</phrase><lemma>go</lemma></seq></cql>";
  for (int i = 0; i < 3; ++i) ASSERT_EQ(tree(query), "seq(w:the,w:tide,L:go)");
  const std::size_t before = __sanitizer_get_current_allocated_bytes();
  for (int i = 0; i < 200; ++i) tree(query);
  const std::size_t after = __sanitizer_get_current_allocated_bytes();
  EXPECT_LT(after, before + 4096) << "200 parses kept " << after - before << " bytes";
  // Still validated against the DTD.
  EXPECT_EQ(tree("<cql><form>go</form></cql>").rfind("!Parser error: ", 0), 0u);
#else
  GTEST_SKIP() << "counts allocations through AddressSanitizer";
#endif
}

TEST_F(CqlParserTest, ThePoolsLimit) {
  // 79 phrases of four words under an or take 396 slots with the or node,
  // one of four words the last four; the next phrase's fourth word finds
  // none. A leaf says so only through the flag, and the or goes on.
  const std::string full = repeat("<phrase>a b c d</phrase>", 79);
  EXPECT_EQ(tree("<cql><or>" + full + "<phrase>a b c d</phrase></or></cql>").substr(0, 3), "or(");
  EXPECT_TRUE(session_->pool().exhausted());
  // A combinator that finds no slot says so in a message.
  EXPECT_EQ(tree("<cql><or>" + full + "<phrase>a b c</phrase><phrase>a b</phrase></or></cql>"),
            "!No more streams");
  EXPECT_EQ(tree("<cql><phrase>a</phrase></cql>"), "w:a");
  EXPECT_FALSE(session_->pool().exhausted());
}

}  // namespace
}  // namespace vostel
