// The proxy's objects against a scripted transport that answers each
// method with a fixed reply and records every request: which operations
// send a message and which answer from what an earlier reply gave, the
// requests' texts, and what replies of "null" and faults become.
#include "nuvra_proxy/proxy_objects.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "server/include/nuvro_owned_error.h"

namespace proxy {
namespace {

using xmlrpc::Param;

// Each test fills a table of replies, calls proxy objects and then compares the method names and
// the request text that reached the transport. The fixture opens one proxy server on that
// transport, and the objects under test either come from its calls or are built directly on a
// handle such as "sol(1)". Checks depend on order: take() empties the list of names, so each
// comparison covers just the messages sent since the take() before it. The request texts are kept,
// so the latest can still be searched afterwards.
std::string u8(std::u16string_view s) { return platform::utf16ToUtf8(s); }

// An empty list gives a response with a count of zero, which stands for a reply that carries no
// value.
std::string response(std::initializer_list<Param> params) {
  return xmlrpc::toWire(xmlrpc::xmlrpcResponseParams(static_cast<int>(params.size()), params.begin()));
}

// The reply depends on the method name alone, so two calls with different arguments get the same
// text until the table is changed.
class ScriptedTransport : public api::CNuvroTransport {
 public:
  void connect() override {}
  void close() override { closed = true; }
  char* Transport(const char* request) override {
    const std::string r(request);
    // The opening tag has 12 characters, so a is the index of the name's first character; for
    // "<methodName>solve</methodName>" at index p, a is p + 12 and the length taken is 5.
    const std::size_t a = r.find("<methodName>") + 12;
    const std::string method = r.substr(a, r.find("</methodName>") - a);
    methods.push_back(method);
    requests.push_back(r);
    // find() leaves the table as it is, where operator[] would insert an empty reply. A method
    // with no entry gets a fault with code 3, so a forgotten entry shows up as an error.
    auto it = replies.find(method);
    const std::string reply = it != replies.end() ? it->second : u8(xmlrpc::xmlrpcFault(3, u"RPC: unknown method"));
    // The reply is handed over in a malloc buffer because receivers of a Transport reply release
    // it with std::free; the extra byte holds the NUL.
    char* out = static_cast<char*>(std::malloc(reply.size() + 1));
    std::memcpy(out, reply.c_str(), reply.size() + 1);
    return out;
  }
  void reserved() override {}
  void message(const char*) override {}

  // Messages sent since the last call of this.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    // Swapping with the empty vector returns the names and clears the record in one step; requests
    // is not touched.
    out.swap(methods);
    return out;
  }

  // Maps a method name to the complete response text, as UTF-8.
  std::map<std::string, std::string> replies;
  std::vector<std::string> methods, requests;
  bool closed = false;
};

using Sent = std::vector<std::string>;

// transport_ is declared before proxy_ and so destroyed after it; the proxy holds a plain pointer
// to the transport and must not outlive it.
class ProxyObjectsTest : public ::testing::Test {
 protected:
  // A failed open skips the test body. Opening sends no message, so the first take() of a test
  // starts from an empty record.
  void SetUp() override { ASSERT_TRUE(proxy_.open(&transport_, nullptr)); }
  void reply(const std::string& method, std::initializer_list<Param> params) {
    transport_.replies[method] = response(params);
  }
  void nullReply(const std::string& method) { reply(method, {Param::string(u"null")}); }

  ScriptedTransport transport_;
  CNuvroProxyServer proxy_;
};

TEST_F(ProxyObjectsTest, WordsAnswerFromTheirListReply) {
  reply("getWordList", {Param::string(u"wl(4,0)")});
  // The order is handle, frequency, form count, norm 0. The separate replies below differ on
  // purpose ("SEA" against "sea", 99 against 12), so a value shows whether it was kept from here
  // or asked for.
  reply("WordList_getWord", {Param::string(u"w(-1,17)"), Param::i4(12), Param::i4(3), Param::string(u"sea")});
  reply("Word_getNorm", {Param::string(u"SEA")});
  reply("Word_getFrequency", {Param::i4(99)});
  const char16_t* patterns[] = {u"s.*"};
  std::unique_ptr<api::CNuvroIWordList> list(proxy_.getWordList(1, patterns, nullptr));
  ASSERT_TRUE(list);
  EXPECT_EQ(transport_.take(), Sent{"getWordList"});
  EXPECT_NE(transport_.requests.back().find("<string>s.*</string>"), std::string::npos);
  std::unique_ptr<api::CNuvroIWord> w(list->getWord(0));
  ASSERT_TRUE(w);
  EXPECT_EQ(transport_.take(), Sent{"WordList_getWord"});
  EXPECT_EQ(w->getFrequency(), 12);
  EXPECT_EQ(w->getFormCount(), 3);
  EXPECT_EQ(u8(w->getNorm(0)), "sea");
  EXPECT_EQ(transport_.take(), Sent{}) << "frequency, form count and norm 0 came with the word";
  // Only norm 0 came with the word, so index 1 needs a message, which carries the word's handle
  // and the index.
  EXPECT_EQ(u8(w->getNorm(1)), "SEA");
  EXPECT_EQ(transport_.take(), Sent{"Word_getNorm"});
  EXPECT_NE(transport_.requests.back().find("<string>w(-1,17)</string></value></param><param><value><i4>1</i4>"),
            std::string::npos);

  // A collocate's word knows only its handle.
  reply("Solution_makeCollocationTable", {Param::string(u"col(5,0)")});
  // This reply has a word handle, hits and score but no frequency, which is why the word made from
  // it has to ask.
  reply("CollocationTable_getCollocate", {Param::string(u"w(-1,3)"), Param::i4(7), Param::dbl(2.5)});
  // A solution can be built on a handle without a solve call; its destructor still sends a release
  // at the end of the test.
  CNuvroProxySolution sol(proxy_, u"sol(1)");
  // With false as the first member the window counts words, so both element names must go out as
  // empty strings; the text "ignored" would reveal a leak.
  const api::CNuvroICollocationTable::_cwin window{false, 5, 5, u"ignored", u"ignored"};
  std::unique_ptr<api::CNuvroICollocationTable> table(
      sol.makeCollocationTable(u".*", u"", api::CNuvroICollocationTable::CM_MI, window, 10, 0.0, 1e9, 2));
  ASSERT_TRUE(table);
  EXPECT_NE(transport_.requests.back().find("<boolean>0</boolean></value></param><param><value><i4>5</i4></value>"
                                            "</param><param><value><i4>5</i4></value></param><param><value><string>"
                                            "</string></value></param><param><value><string></string>"),
            std::string::npos)
      << "a window of words sends no element: " << transport_.requests.back();
  std::unique_ptr<api::CNuvroICollocate> c(table->getCollocate(0));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->getHits(), 7);
  EXPECT_EQ(c->getScore(), 2.5);
  // Drops the table and collocate messages so that the last check sees the frequency request
  // alone.
  transport_.take();
  std::unique_ptr<api::CNuvroIWord> cw(c->getWord());
  EXPECT_EQ(cw->getFrequency(), 99);
  EXPECT_EQ(transport_.take(), Sent{"Word_getFrequency"});
}

TEST_F(ProxyObjectsTest, HitsAndSolutions) {
  reply("solve", {Param::string(u"sol(3)")});
  reply("Solution_getHit", {Param::string(u"s1"), Param::i4(4), Param::i4(9), Param::string(u"texts/a.xml"),
                            Param::i4(100), Param::i4(102)});
  reply("Hit_getText", {Param::string(u"<hit>x</hit>")});
  reply("Solution_release", {});
  reply("Solution_thinInit", {Param::string(u"null")});
  {
    // The inner block ends this solution's life before the release is checked.
    std::unique_ptr<api::CNuvroISolution> s(proxy_.solve(u"<cql/>"));
    ASSERT_TRUE(s);
    EXPECT_EQ(u8(s->serialize()), "sol(3)");
    std::unique_ptr<api::CNuvroIHit> h(s->getHit(2));
    ASSERT_TRUE(h);
    transport_.take();
    EXPECT_EQ(u8(h->getUnit()), "s1");
    EXPECT_EQ(h->getCursorStart(), 100u);
    EXPECT_EQ(h->getCursorEnd(), 102u);
    std::unique_ptr<api::CNuvroITextEntity> e(h->getTextEntity());
    EXPECT_EQ(u8(e->getURL()), "texts/a.xml");
    std::unique_ptr<api::CNuvroICorpusText> t(h->getCorpusText());
    EXPECT_EQ(transport_.take(), Sent{}) << "the hit's reply carried all of these";
    // The text was not in the hit's reply, so this one goes to the server; the request names the
    // solution by its handle.
    EXPECT_EQ(u8(h->getText(2, 100)), "<hit>x</hit>");
    EXPECT_NE(transport_.requests.back().find("<string>sol(3)</string></value></param><param><value><i4>2</i4>"),
              std::string::npos);
    EXPECT_EQ(s->thinInit(1), nullptr) << "a reply of \"null\" is no solution";
    // Clears the text and thinInit messages. What remains after the block comes from destructors
    // alone, so the check there also shows that the hit, text entity and corpus text send nothing
    // when deleted.
    transport_.take();
  }
  EXPECT_EQ(transport_.take(), Sent{"Solution_release"}) << "deleting a solution sends exactly one release";

  // A release that fails is not passed on.
  transport_.replies.erase("Solution_release");
  { CNuvroProxySolution doomed(proxy_, u"sol(8)"); }
  // The request still went out, and its fault with code 3 stayed inside the destructor; an
  // exception leaving a destructor would end the program.
  EXPECT_EQ(transport_.take(), Sent{"Solution_release"});

  // deserialize copies the handle and sends nothing.
  std::u16string handle = u"sol(12)";
  // The handle's prefix decides the type made: "sol(" gives a solution and "ctf(" a text filter,
  // while "wl(" gives null. The static_cast must match that prefix.
  std::unique_ptr<api::CNuvroISolution> d(static_cast<api::CNuvroISolution*>(proxy_.deserialize(handle.c_str())));
  // Seven characters replace the seven of "sol(12)" in place, so an object that had kept the
  // pointer would now serialize as "xxxxxxx".
  handle.assign(u"xxxxxxx");
  EXPECT_EQ(u8(d->serialize()), "sol(12)");
  EXPECT_EQ(proxy_.deserialize(u"wl(0,0)"), nullptr);
  std::unique_ptr<api::CNuvroICorpusTextFilter> f(
      static_cast<api::CNuvroICorpusTextFilter*>(proxy_.deserialize(u"ctf(2)")));
  EXPECT_EQ(u8(f->serialize()), "ctf(2)");
  EXPECT_EQ(transport_.take(), Sent{});
  transport_.replies["Solution_release"] = response({});
}

TEST_F(ProxyObjectsTest, AnalysisCopiesAtMostTheClassesAsked) {
  // The server answers with four values per array although the call asks for two classes.
  const int many[] = {1, 2, 3, 4};
  reply("Solution_getAnalysis", {Param::i4Array(4, many), Param::i4Array(4, many)});
  reply("Solution_release", {});
  CNuvroProxySolution s(proxy_, u"sol(0)");
  const int classes[] = {0, 1, 1};
  // The -1 entries mark slots that must stay unwritten. With two classes asked, 1 and 2 are copied
  // and the third slot keeps its -1; copying all four values would run past the arrays.
  int hits[3] = {-1, -1, -1}, texts[3] = {-1, -1, -1};
  s.getAnalysis(3, classes, 2, hits, texts);
  EXPECT_EQ(std::vector<int>(hits, hits + 3), (std::vector<int>{1, 2, -1}));
  EXPECT_EQ(std::vector<int>(texts, texts + 3), (std::vector<int>{1, 2, -1}));
}

TEST_F(ProxyObjectsTest, TextsAndTheirList) {
  reply("CorpusTextList_getCount", {Param::i4(3)});
  // A usable reply is set so that the error expected below cannot stem from a missing entry, which
  // would give code 3 and not 10.
  reply("CorpusText_getTextEntity", {Param::string(u"/somewhere")});
  reply("Grammar_getRootPartition",
        {Param::string(u"id00000001"), Param::string(u""), Param::string(u"root"), Param::i4(2), Param::boolean(false)});
  reply("CorpusText_classify", {Param::i4(1)});
  reply("CorpusTextList_getCorpusTextFilter", {Param::string(u"ctf(6)")});
  std::unique_ptr<api::CNuvroICorpusTextList> list(proxy_.getCorpusTextList());
  EXPECT_EQ(transport_.take(), Sent{});
  EXPECT_EQ(list->getCount(), 3);
  // With a count of 3 the valid indexes are 0 to 2, so this is the last text and 3 is the first
  // index refused.
  std::unique_ptr<api::CNuvroICorpusText> t(list->getCorpusText(2));
  EXPECT_TRUE(t);
  EXPECT_EQ(list->getCorpusText(3), nullptr) << "outside the list";
  EXPECT_EQ(list->getCorpusText(-1), nullptr);
  EXPECT_EQ(transport_.take(), Sent{"CorpusTextList_getCount"}) << "the count is asked for once per list";
  // Whatever the server answers, a text's entity is not available remotely.
  try {
    t->getTextEntity();
    ADD_FAILURE() << "no error";
  } catch (api::CNuvroIError* thrown) {
    const api::OwnedError e(thrown);
    EXPECT_EQ(e->getCode(), 10);
  }
  // Whether the failed call sent a message is left open; the record is cleared either way.
  transport_.take();
  // A division's filter: each text classified, then the flags sent.
  const api::CNuvroIGrammar::Partition* root = proxy_.getGrammar()->getRootPartition();
  ASSERT_NE(root, nullptr);
  std::unique_ptr<api::CNuvroICorpusTextFilter> f(list->getCorpusTextFilter(root, 1));
  ASSERT_TRUE(f);
  EXPECT_EQ(u8(f->serialize()), "ctf(6)");
  // No second count request appears: the list still knows its 3 texts, hence three classify calls
  // before the single filter request.
  EXPECT_EQ(transport_.take(), (Sent{"Grammar_getRootPartition", "CorpusText_classify", "CorpusText_classify",
                                     "CorpusText_classify", "CorpusTextList_getCorpusTextFilter"}));
  EXPECT_NE(transport_.requests.back().find("<i4>1</i4></value><value><i4>1</i4></value><value><i4>1</i4>"),
            std::string::npos);
}

TEST_F(ProxyObjectsTest, GrammarItemsAreAskedForEachTimeAndKeptOnce) {
  reply("Grammar_getAddkeyCount", {Param::i4(1)});
  reply("Grammar_getAddkey", {Param::string(u"id00000002"), Param::string(u"pos"), Param::string(u"noun"),
                              Param::boolean(true), Param::string(u"id00000003"), Param::string(u"type")});
  reply("Grammar_Codebook_getPair", {Param::string(u"n"), Param::string(u"noun")});
  reply("Grammar_getWTag", {Param::string(u"null")});
  reply("Grammar_getDSC", {Param::string(u"caf\u00e9 \u0100")});
  // The grammar and its items are plain pointers that the test never deletes, unlike the results
  // held in unique_ptr elsewhere.
  const api::CNuvroIGrammar* g = proxy_.getGrammar();
  EXPECT_EQ(transport_.take(), Sent{});
  EXPECT_EQ(g->getAddkeyCount(), 1);
  EXPECT_EQ(g->getAddkeyCount(), 1);
  EXPECT_EQ(transport_.take(), (Sent{"Grammar_getAddkeyCount", "Grammar_getAddkeyCount"})) << "counts are not cached";
  const api::CNuvroIGrammar::Addkey* a = g->getAddkey(0);
  const api::CNuvroIGrammar::Addkey* b = g->getAddkey(0);
  EXPECT_EQ(transport_.take(), (Sent{"Grammar_getAddkey", "Grammar_getAddkey"}));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b) << "the same reply gives the object already made";
  EXPECT_EQ(u8(a->getName()), "pos");
  EXPECT_TRUE(a->isLemmaScheme());
  const api::CNuvroIGrammar::Codebook* cb = a->getCodebook();
  ASSERT_NE(cb, nullptr);
  const char16_t* code = nullptr;
  const char16_t* gloss = nullptr;
  cb->getPair(0, &code, &gloss);
  EXPECT_EQ(u8(code), "n");
  EXPECT_EQ(u8(gloss), "noun");
  EXPECT_NE(transport_.requests.back().find("<string>id00000003</string>"), std::string::npos)
      << "the codebook is named by the identifier the server sent";
  EXPECT_EQ(g->getWTag(7), nullptr) << "a reply of \"null\" is no item";
  // The description text comes back as the bytes it was: Latin-1 units,
  // "?" for what has none.
  EXPECT_EQ(std::string(g->getDSC()), "caf\xe9 ?");
}

TEST_F(ProxyObjectsTest, FaultsAndUnreadableReplies) {
  // The markup characters in the message must survive escaping in the fault and decoding in the
  // proxy.
  transport_.replies["getWordCount"] = u8(xmlrpc::xmlrpcFault(2, u"Unknown element <x> & more"));
  transport_.replies["getCorpusName"] = "<methodResponse><params>";
  transport_.replies["getDefaultLanguage"] = response({});
  // Runs a call and returns the error's code and message, or -1 and an empty text when nothing is
  // thrown. The message is converted to a string of its own before the error object goes away.
  auto error = [](auto f) {
    try {
      f();
    } catch (api::CNuvroIError* thrown) {
      const api::OwnedError e(thrown);
      return std::make_pair(static_cast<int>(e->getCode()), u8(e->getMessage()));
    }
    return std::make_pair(-1, std::string());
  };
  EXPECT_EQ(error([&] { proxy_.getWordCount(); }), std::make_pair(2, std::string("Unknown element <x> & more")));
  EXPECT_EQ(error([&] { proxy_.getCorpusName(); }).first, 3);
  EXPECT_EQ(u8(proxy_.getDefaultLanguage()), "") << "a missing value reads as its default";
  // A filter this proxy did not make cannot be sent.
  class Foreign : public api::CNuvroIAddkeyFilter {} foreign;
  CNuvroProxyForm form(proxy_, u"f(0,0,0)");
  // The scripted transport would answer an unknown method with code 3, so code 8 shows that the
  // proxy raised this error itself.
  EXPECT_EQ(error([&] { form.included(&foreign); }), std::make_pair(8, std::string("Null key accessed")));
}

}  // namespace
}  // namespace proxy
