// The stub server: the method table, golden replies and the error table,
// the session's view of handles, a server that was never opened, and
// mutated and random requests, which give faults or "null" and never crash.
#include "server/stub/stub_server.h"

#include <climits>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <thread>
#include <atomic>
#include <set>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"
#include "server/include/nuvro_owned_error.h"
#include "xmlrpc/handles.h"
#include "server/nuvro_server.h"
#include "server/stub/remote_objects.h"
#include "server/tests/support/sample_corpus.h"
#include "xmlrpc/method_table.h"
#include "xmlrpc/xmlrpc_reader.h"
#include "xmlrpc/xmlrpc_writer.h"

namespace server::stub {
namespace {

namespace api = NUVRO_NAMESPACE;
using server::testing::RecordingMonitor;
using server::testing::SampleCorpus;
using server::testing::ScratchDir;
using xmlrpc::Param;

// Replies are compared and printed as UTF-8, while the writer and the server interface work in
// UTF-16.
std::string u8(std::u16string_view s) { return platform::utf16ToUtf8(s); }

// Builds a request with the library's own writer. Tests that need another spelling of the same
// call, or broken XML, write the text by hand.
std::string call(std::u16string_view method, std::initializer_list<Param> params = {}) {
  return xmlrpc::toWire(xmlrpc::xmlrpcMethodCall(method, static_cast<int>(params.size()), params.begin()));
}

// The full text of a fault, so that comparing with it covers the code, the message and its
// escaping at once.
std::string faultText(int code, std::u16string_view message) { return u8(xmlrpc::xmlrpcFault(code, message)); }
std::string stringText(std::u16string_view s) { return u8(xmlrpc::xmlrpcResponseString(s)); }

// What a reply says, read back with the proxy's rules.
struct Decoded {
  // What decode copies out of a reply. Test fault before code: 0 is the default and also a real
  // fault code, the one for a server without an open corpus. On a fault, first stays empty.
  bool parsed = false;
  bool fault = false;
  int code = 0;
  std::u16string message;
  std::u16string first;  // the first parameter as a string
};

Decoded decode(const std::string& reply) {
  // One parser serves all calls, so the node tree must not be used after the next parse; the
  // fields are copied into the result for that reason. Being shared, it also makes decode unfit
  // for use from several threads at once.
  static xmlrpc::MessageParser parser(false);
  Decoded d;
  std::u16string error;
  const xmlrpc::Node* root = parser.parse(reply, error);
  // A reply that is not well-formed is reported through parsed, and the caller decides whether
  // that ends its test.
  if (root == nullptr) return d;
  d.parsed = true;
  if (const auto f = xmlrpc::xmlrpcReadFault(root)) {
    d.fault = true;
    d.code = f->code;
    d.message = f->message;
  } else if (xmlrpc::ParamList list(root); list.size() > 0) {
    // A first parameter of another kind leaves the string empty.
    try {
      d.first = list.string(0);
    } catch (const xmlrpc::BadValue&) {
    }
  }
  return d;
}

// A session that notes what the stub tells it, in order: handles shown for admission, handles
// given out and record files made. It admits a handle unless a test has put it in refused.
class RecordingSession : public api::CNuvroIStubSession {
 public:
  bool admit(const char* handle) override {
    // Noted before the decision, so a refused handle appears in the list too.
    admitted.push_back(handle);
    return refused.count(handle) == 0;
  }
  void issued(const char* handle) override { handed.push_back(handle); }
  void created(const char* fileName) override { files.push_back(fileName); }
  std::vector<std::string> admitted, handed, files;
  std::set<std::string> refused;
};

class StubServerTest : public ::testing::Test {
 protected:
  // Opens the shared sample corpus with a scratch directory of its own for each test, so record
  // files and handle numbers do not carry over from one test to the next.
  void SetUp() override {
    SampleCorpus& corpus = SampleCorpus::get();
    ASSERT_TRUE(corpus.indexed());
    const auto parameters = corpus.parameters(temp_);
    // The record is taken from the named local parameters, which stays alive until Init has
    // returned.
    const api::CNuvroIParameters record = parameters.record(&monitor_);
    server_.reset(CNuvroServer::getServer());
    ASSERT_TRUE(server_->Init(record)) << monitor_.all8();
    // The session is passed by pointer and must outlive the stub that reports to it.
    stub_ = server_->AddStubServer(&session_);
  }
  std::string reply(const std::string& request) { return u8(stub_->Reply(request)); }
  // The in-process error of an operation, as a fault text.
  template <typename F>
  static std::string inProcessFault(F f) {
    // The interface throws its errors as pointers. OwnedError takes the pointer over, so the error
    // is released once its code and message have been turned into the expected fault.
    try {
      f();
    } catch (api::CNuvroIError* thrown) {
      const api::OwnedError e(thrown);
      return faultText(e->getCode(), e->getMessage());
    }
    // This is no fault text, so an operation that unexpectedly succeeds makes the comparison fail
    // instead of passing unnoticed.
    return "no error";
  }

  // Order matters here: server_ comes after the directory, the monitor and the session, so it is
  // destroyed before them. stub_ is a plain pointer that the fixture does not delete.
  ScratchDir temp_;
  RecordingMonitor monitor_;
  RecordingSession session_;
  std::unique_ptr<CNuvroServer> server_;
  CNuvroStubServer* stub_ = nullptr;
};

TEST(MethodTableTest, NamesAndNumbers) {
  // A set drops duplicates, so two methods under one name would leave fewer than 93 entries.
  std::set<std::u16string_view> names(xmlrpc::kMethodNames.begin(), xmlrpc::kMethodNames.end());
  EXPECT_EQ(names.size(), 93u) << "93 distinct names";
  EXPECT_EQ(names.count(u""), 0u);
  struct Case {
    int index;
    std::u16string_view name;
  };
  // Fixed points of the table that peers rely on.
  const Case cases[] = {{0, u"getWordList"},        {34, u"solve"},        {52, u"Solution_release"},
                        {55, u"getWordCount"},      {70, u"CorpusText_getTextEntity"},
                        {79, u"Grammar_getDSC"},    {88, u"Solution_copy"}, {92, u"AddkeyValueList_getAddkeyValue"}};
  for (const Case& c : cases) {
    // Checked in both directions: the number gives the name, and a lookup of the name gives the
    // number back.
    EXPECT_EQ(xmlrpc::kMethodNames[static_cast<std::size_t>(c.index)], c.name);
    EXPECT_EQ(xmlrpc::methodIndex(c.name), c.index);
  }
  // An unknown name gives the number of methods, 93, which is one past the last valid index 92.
  // Code that indexes the table must test for it first.
  EXPECT_EQ(xmlrpc::methodIndex(u"getwordcount"), 93) << "names compare case-sensitively";
}

TEST_F(StubServerTest, ErrorTable) {
  const std::string unknown = faultText(3, u"RPC: unknown method");
  api::CNuvroInterface& s = *server_;
  // An opening parenthesis that is never closed, so it cannot compile as a regular expression.
  const char16_t* badPattern[] = {u"("};
  struct Case {
    const char* why;
    std::string request;
    std::string reply;  // empty: only the code below is checked
    int code;
  };
  // Where the server itself raises the error, the expected reply is made by running the same
  // operation in process while the table is built. The stub must then pass on that code and
  // message unchanged.
  const Case cases[] = {
      {"a plain word is not XML", "getWordCount", "", 3},
      {"cut off", "<methodCall><methodName>getWordCount</methodName><par", "", 3},
      {"a document type is refused",
       "<!DOCTYPE m [<!ENTITY e SYSTEM \"/etc/passwd\">]><methodCall><methodName>&e;</methodName></methodCall>", "",
       3},
      {"names are case-sensitive", call(u"getwordcount"), unknown, 3},
      {"no method name at all", "<methodCall><params></params></methodCall>", unknown, 3},
      {"a name outside the table", call(u"Solution_delete", {Param::string(u"sol(0)")}), unknown, 3},
      {"a text's entity names a file of this machine", call(u"CorpusText_getTextEntity", {Param::i4(2)}),
       faultText(10, u"Text not available for remote access"), 10},
      {"a CQL error is code 2 with the compiler's message, escaped",
       call(u"solve", {Param::string(u"<cql><nosuchoperator/></cql>")}),
       inProcessFault([&] { s.solve(u"<cql><nosuchoperator/></cql>"); }), 2},
      {"a word-list pattern that does not compile is the server's code 7",
       call(u"getWordList", {Param::stringArray(1, badPattern), Param::string(u"")}),
       inProcessFault([&] { s.getWordList(1, badPattern, u""); }), 7},
      {"the analysis arrays are bounded before they are made",
       call(u"Solution_getAnalysis", {Param::string(u"sol(0)"), Param::i4Array(0, nullptr), Param::i4(INT_MAX)}),
       "", 4},
  };
  for (const Case& c : cases) {
    const std::string r = reply(c.request);
    const Decoded d = decode(r);
    // A reply that cannot be parsed ends the test, since the checks after it would only look at
    // default values.
    ASSERT_TRUE(d.parsed) << c.why << ": " << r;
    EXPECT_TRUE(d.fault) << c.why << ": " << r;
    EXPECT_EQ(d.code, c.code) << c.why << ": " << r;
    EXPECT_FALSE(d.message.empty()) << c.why;
    // The text is compared only where the table spells it; otherwise the code and a message that
    // is not empty are enough.
    if (!c.reply.empty()) {
      EXPECT_EQ(r, c.reply) << c.why;
    }
  }
}

TEST_F(StubServerTest, GoldenReplies) {
  // The expected number comes from the open server and not from a literal, so the check is that
  // the remote and the local answer agree.
  const std::string wordCount = u8(xmlrpc::xmlrpcResponseI4(server_->getWordCount()));
  EXPECT_EQ(reply(call(u"getWordCount")), wordCount);
  EXPECT_EQ(reply("<methodCall><methodName>getWordCount</methodName></methodCall>"), wordCount)
      << "a call without its params element";
  EXPECT_EQ(reply(call(u"getCorpusName")), stringText(u"Demo"));
  EXPECT_EQ(reply(call(u"getDefaultLanguage")), stringText(server_->getDefaultLanguage()));
  // A word the corpus does not have is no error: the call succeeds, and the string "null" stands
  // for the missing solution.
  EXPECT_EQ(reply(call(u"solve", {Param::string(u"<cql><phrase>nosuchwordhere</phrase></cql>")})),
            stringText(u"null"));

  // A solution: its handle, its count, and still usable after its release.
  std::unique_ptr<api::CNuvroISolution> local(server_->solve(u"<cql><phrase>the sea</phrase></cql>"));
  ASSERT_TRUE(local);
  const Decoded solved = decode(reply(call(u"solve", {Param::string(u"<cql><phrase>the sea</phrase></cql>")})));
  ASSERT_FALSE(solved.fault) << u8(solved.message);
  // rfind with start 0 looks only at the beginning, so this is a prefix test; the number after the
  // parenthesis is not fixed.
  EXPECT_EQ(solved.first.rfind(u"sol(", 0), 0u);
  const Param h = Param::string(solved.first.c_str());
  EXPECT_EQ(reply(call(u"Solution_getCount", {h})), u8(xmlrpc::xmlrpcResponseI4(local->getCount())));
  // Releasing gives an empty parameter list. The next call shows that the handle still answers
  // afterwards, so a release does not take the solution's records away.
  EXPECT_EQ(reply(call(u"Solution_release", {h})), "<methodResponse><params></params></methodResponse>");
  EXPECT_EQ(reply(call(u"Solution_getCorpusTextCount", {h})),
            u8(xmlrpc::xmlrpcResponseI4(local->getCorpusTextCount())));
  // Handles that name no solution.
  for (const char16_t* bad : {u"", u"null", u"ctf(0)", u"wl(0,0)"})
    EXPECT_EQ(reply(call(u"Solution_getCount", {Param::string(bad)})), stringText(u"null")) << u8(bad);
  // Only the form the server writes names a file.
  for (const char16_t* forged : {u"sol(x)", u"sol", u"sol()", u"sol(01)", u"sol( 1)", u"sol(1) ", u"sol(1)x",
                                 u"sol(-1)", u"sol(+1)", u"sol(99999999999)", u"sol(1,2)"})
    EXPECT_EQ(reply(call(u"Solution_getCount", {Param::string(forged)})), stringText(u"null")) << u8(forged);
}

// Calls as a standard library's marshaller writes them: a declaration, a
// line break after every element, <int> for integers. The same answers as
// in process; a parameter that cannot be read as its type is a fault.
TEST_F(StubServerTest, AStandardMarshallersCallsAndUnreadableParameters) {
  // The values are inserted as markup without escaping, so a caller chooses the type element, and
  // can leave it out to send a bare string.
  auto marshalled = [](const std::string& method, const std::vector<std::string>& values) {
    std::string out = "<?xml version='1.0'?>\n<methodCall>\n<methodName>" + method + "</methodName>\n<params>\n";
    for (const std::string& v : values) out += "<param>\n<value>" + v + "</value>\n</param>\n";
    return out + "</params>\n</methodCall>\n";
  };
  const std::string query = "<cql><phrase>the</phrase></cql>";
  std::unique_ptr<api::CNuvroISolution> local(server_->solve(u"<cql><phrase>the</phrase></cql>"));
  ASSERT_TRUE(local);
  // Hits are counted from 0, so a hit numbered 3 needs at least four of them.
  ASSERT_GT(local->getCount(), 3);
  std::unique_ptr<api::CNuvroIHit> third(local->getHit(3));

  EXPECT_EQ(reply(marshalled("getWordCount", {})), u8(xmlrpc::xmlrpcResponseI4(server_->getWordCount())));
  // The query in an escaped string with a line break after it.
  const Decoded solved = decode(reply(marshalled("solve", {"<string>&lt;cql>&lt;phrase>the&lt;/phrase>&lt;/cql></string>"})));
  ASSERT_FALSE(solved.fault) << u8(solved.message);
  // The handle goes back as an explicit string element, the same way the query was sent.
  const std::string h = "<string>" + u8(solved.first) + "</string>";
  EXPECT_EQ(reply(marshalled("Solution_getCount", {h})), u8(xmlrpc::xmlrpcResponseI4(local->getCount())));
  // Hit 3 by <int>: its cursor start is the in-process hit's.
  xmlrpc::MessageParser parser(false);
  // A parser is used directly because decode keeps only the first parameter of a reply, and the
  // cursor start is the fifth, at index 4.
  std::u16string error;
  const xmlrpc::Node* root = parser.parse(reply(marshalled("Solution_getHit", {h, "<int>3</int>"})), error);
  ASSERT_NE(root, nullptr) << u8(error);
  EXPECT_FALSE(xmlrpc::xmlrpcReadFault(root));
  EXPECT_EQ(xmlrpc::ParamList(root).i4(4), static_cast<int>(third->getCursorStart()));
  // A bare string value is a string; a bare word list pattern as well.
  EXPECT_EQ(decode(reply(marshalled("solve", {"&lt;cql>&lt;phrase>nosuchwordhere&lt;/phrase>&lt;/cql>"}))).first,
            u"null");

  struct Bad {
    std::string request;
    const char* message;
  };
  // Messages count parameters from 1. For an array they name the parameter and not the item: the
  // boolean inside the second parameter's array is reported as parameter 2.
  const Bad bad[] = {
      {marshalled("Solution_getHit", {h, "<string>3</string>"}),
       "RPC: parameter 2: <string> where an i4 was expected"},
      {marshalled("Solution_getHit", {h, "<i4>3x</i4>"}), "RPC: parameter 2: \"3x\" is not a 32-bit integer"},
      {marshalled("Solution_getHit", {"<i4>0</i4>", "<int>3</int>"}), "RPC: parameter 1: <i4> where a string was expected"},
      {marshalled("Solution_thinSelection", {h, "<array><data><value><boolean>1</boolean></value></data></array>"}),
       "RPC: parameter 2: <boolean> where an i4 was expected"},
      {marshalled("Solution_thinCollocation", {h, "<array><data></data></array>", "<string></string>", "<boolean>yes</boolean>"}),
       "RPC: parameter 4: \"yes\" is not a boolean"},
  };
  for (const Bad& b : bad) {
    const Decoded d = decode(reply(b.request));
    EXPECT_TRUE(d.fault) << b.request;
    // Unreadable parameters share code 3 with unknown methods and broken XML, so only the message
    // tells them apart.
    EXPECT_EQ(d.code, 3) << b.request;
    EXPECT_EQ(u8(d.message), b.message) << b.request;
  }
}

// Method 59 reads the values of the owner it is sent: the identifier of
// div's type with the owner lg lists lg's types, as in process. The
// MULTIDREFS items of a taxonomy attribute have identifiers and values.
TEST_F(StubServerTest, AttributeValueListsByIdentifierAndOwner) {
  const api::CNuvroIGrammar& g = *server_->getGrammar();
  // A linear search by name that gives null when the grammar has no such element.
  auto element = [&](std::u16string_view name) -> const api::CNuvroIGrammar::Element* {
    for (int i = 0; i < g.getElementCount(); ++i)
      if (std::u16string_view(g.getElement(i)->getName()) == name) return g.getElement(i);
    return nullptr;
  };
  auto attribute = [&](std::u16string_view e, std::u16string_view name) -> const api::CNuvroIGrammar::Attribute* {
    const api::CNuvroIGrammar::Element* el = element(e);
    // An element that was not found skips the loop, so the caller has a single null to test for
    // both lookups.
    for (int i = 0; el != nullptr && i < el->getAttributeCount(); ++i)
      if (std::u16string_view(el->getAttribute(i)->getName()) == name) return el->getAttribute(i);
    return nullptr;
  };
  // Writes each value as "value frequency", in list order. No list at all gives an empty vector,
  // the same as a list without entries.
  auto inProcess = [&](const api::CNuvroIGrammar::Attribute* a) {
    std::vector<std::string> out;
    std::unique_ptr<api::CNuvroIAttributeValueList> list(server_->getAttributeValueList(a));
    for (int i = 0; list && i < list->getCount(); ++i) {
      std::unique_ptr<api::CNuvroIAttributeValue> v(list->getAttributeValue(i));
      out.push_back(u8(v->getValue()) + " " + std::to_string(v->getFrequency()));
    }
    return out;
  };
  // Builds the same strings as inProcess through three remote calls: make the list, ask its count,
  // read the items one by one. Equal vectors mean equal values, frequencies and order.
  auto remote = [&](const std::u16string& id, const char16_t* owner) {
    std::vector<std::string> out;
    const Decoded made = decode(reply(call(u"getAttributeValueList", {Param::string(id.c_str()), Param::string(owner)})));
    EXPECT_FALSE(made.fault) << u8(made.message);
    // A "null" reply becomes an empty vector, which matches what inProcess gives for a missing
    // list. A fault has already failed the test above.
    if (made.fault || made.first == u"null") return out;
    // The second parameter of the list calls can name a codebook; "null" means that none is used.
    const Param h = Param::string(made.first.c_str()), none = Param::string(u"null");
    xmlrpc::MessageParser parser(false);
    std::u16string error;
    const xmlrpc::Node* count = parser.parse(reply(call(u"AttributeValueList_getCount", {h, none})), error);
    // Read into a plain number at once, because the loop reuses the parser and its next parse
    // replaces the tree that count points into.
    const int n = xmlrpc::ParamList(count).i4(0);
    for (int i = 0; i < n; ++i) {
      const xmlrpc::Node* v =
          parser.parse(reply(call(u"AttributeValueList_getAttributeValue", {h, none, Param::i4(i)})), error);
      const xmlrpc::ParamList p(v);
      // In an item's reply, index 0 is the value and index 2 its frequency.
      out.push_back(u8(p.string(0)) + " " + std::to_string(p.i4(2)));
    }
    return out;
  };
  const api::CNuvroIGrammar::Attribute* divType = attribute(u"div", u"type");
  const api::CNuvroIGrammar::Attribute* lgType = attribute(u"lg", u"type");
  ASSERT_TRUE(divType && lgType);
  // Without a difference between the two lists, the checks below could not tell which owner the
  // server had used.
  ASSERT_NE(inProcess(divType), inProcess(lgType));
  EXPECT_EQ(remote(identifierOf(*divType), u"div"), inProcess(divType));
  // The identifier is that of div's attribute, but the owner sent is lg and lg's values come back.
  // The next line tries the opposite mix.
  EXPECT_EQ(remote(identifierOf(*divType), u"lg"), inProcess(lgType));
  EXPECT_EQ(remote(identifierOf(*lgType), u"div"), inProcess(divType));
  const api::CNuvroIGrammar::Element* text = element(u"text");
  ASSERT_NE(text, nullptr);
  int taxonomies = 0;
  for (int i = 0; i < text->getAttributeCount(); ++i) {
    const api::CNuvroIGrammar::Attribute* a = text->getAttribute(i);
    // Only the taxonomy attributes are of interest; the loop counts those it has checked.
    if (a->getIP() != api::CNuvroIGrammar::Attribute::IP_MULTIDREFS) continue;
    ++taxonomies;
    ASSERT_FALSE(identifierOf(*a).empty());
    EXPECT_FALSE(inProcess(a).empty());
    EXPECT_EQ(remote(identifierOf(*a), u"text"), inProcess(a));
  }
  // The sample corpus has two. The count keeps the test from passing when the loop finds none.
  EXPECT_EQ(taxonomies, 2);
}

TEST_F(StubServerTest, SessionSeesEveryHandle) {
  const Decoded solved = decode(reply(call(u"solve", {Param::string(u"<cql><phrase>the sea</phrase></cql>")})));
  ASSERT_FALSE(solved.fault);
  const std::string h = u8(solved.first);
  // Comparing whole vectors also rules out that the handle was announced twice or that another one
  // came with it.
  EXPECT_EQ(session_.handed, std::vector<std::string>{h});
  EXPECT_TRUE(session_.admitted.empty()) << "solve names no handle";

  EXPECT_FALSE(decode(reply(call(u"Solution_getCount", {Param::string(solved.first.c_str())}))).fault);
  EXPECT_EQ(session_.admitted, std::vector<std::string>{h});

  // A handle the session refuses reads as one that names no record file.
  session_.refused.insert(h);
  EXPECT_EQ(reply(call(u"Solution_getCount", {Param::string(solved.first.c_str())})),
            faultText(8, u"Null key accessed"));
  // Release is refused like any other use, so one session cannot release a handle that its own
  // rules keep from it.
  EXPECT_EQ(reply(call(u"Solution_release", {Param::string(solved.first.c_str())})),
            faultText(8, u"Null key accessed"));
  // "null" is never shown to the session.
  session_.admitted.clear();
  reply(call(u"Solution_getCount", {Param::string(u"null")}));
  EXPECT_TRUE(session_.admitted.empty());
}

// The session hears of every record file a call makes, those that no
// handle names included, and of none made outside its calls.
TEST_F(StubServerTest, SessionHearsOfTheRecordFilesItsCallsMake) {
  const Decoded solved = decode(reply(call(u"solve", {Param::string(u"<cql><phrase>the sea</phrase></cql>")})));
  ASSERT_FALSE(solved.fault);
  // Takes the one number out of the solution handle. The temporary store maps this number to the
  // name of the record file, which ties the handle to what the session heard.
  const auto n = xmlrpc::parseHandle<1>(solved.first, u"sol");
  ASSERT_TRUE(n);
  const std::string solutionFile = server_->tempStore().FileName((*n)[0]);
  EXPECT_EQ(session_.files, std::vector<std::string>{solutionFile});

  EXPECT_FALSE(decode(reply(call(u"Solution_getCount", {Param::string(solved.first.c_str())}))).fault);
  // Still one entry after a count, so opening an existing record file is not announced.
  EXPECT_EQ(session_.files.size(), 1u) << "reading makes no file";

  // A solve of known words without hits makes a file that no handle
  // names; the session hears of it, though it is gone again with the
  // empty result.
  EXPECT_EQ(decode(reply(call(u"solve", {Param::string(u"<cql><phrase>sea sea sea sea sea</phrase></cql>")}))).first,
            u"null");
  // This must end the test on failure, because the next lines read the second entry.
  ASSERT_EQ(session_.files.size(), 2u);
  EXPECT_NE(session_.files[1], solutionFile);
  EXPECT_FALSE(std::filesystem::exists(session_.files[1]));
  EXPECT_TRUE(std::filesystem::exists(solutionFile));

  // Solved on the server directly and not through the stub, so the session's list must stay at two
  // files.
  std::unique_ptr<api::CNuvroISolution> local(server_->solve(u"<cql><phrase>the</phrase></cql>"));
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(session_.files.size(), 2u) << "a solve outside the stub's calls is not the session's";
}

// Word lists, words, forms, additional-key filters, collocation tables and
// value lists travel by their handles: each handle a reply gives (or that
// an object of this server has) is rebuilt for the next call with the
// answers of the object itself, the session hears of every one, and a
// handle changed in any way names nothing.
TEST_F(StubServerTest, ResultObjectsTravelByTheirHandles) {
  api::CNuvroInterface& s = *server_;
  // A reply's parameters, read at once (the parser is reused).
  auto params = [](const std::string& r, auto&& read) {
    static xmlrpc::MessageParser parser(false);
    std::u16string error;
    const xmlrpc::Node* root = parser.parse(r, error);
    ASSERT_NE(root, nullptr) << r;
    ASSERT_FALSE(xmlrpc::xmlrpcReadFault(root)) << r;
    read(xmlrpc::ParamList(root));
  };
  auto i4Reply = [](int v) { return u8(xmlrpc::xmlrpcResponseI4(v)); };
  // The handles replies gave, by kind, with a call that names each.
  struct Named {
    // One row for each kind of handle. The call takes the handle as its argument, so the loop at
    // the end can repeat it with changed and foreign handles.
    std::u16string handle;
    std::function<std::string(const std::u16string&)> call;
    std::string reply;  // what the call gives with the handle itself
  };
  std::vector<Named> named;
  // Searches the whole list, since earlier calls have added handles of their own.
  auto expectHanded = [&](const std::u16string& h) {
    EXPECT_NE(std::find(session_.handed.begin(), session_.handed.end(), u8(h)), session_.handed.end())
        << u8(h) << " was not shown to the session";
  };

  // A word list, its second word and that word's first form.
  const char16_t* patterns[] = {u"t.*"};
  // Each object is made in process first, and its answers are the measure for the remote object
  // with the same arguments.
  std::unique_ptr<api::CNuvroIWordList> list(s.getWordList(1, patterns, u"lemma"));
  ASSERT_TRUE(list);
  std::unique_ptr<api::CNuvroIWord> word(list->getWord(1));
  std::unique_ptr<api::CNuvroIForm> form(word->getForm(0));
  const std::u16string wl =
      decode(reply(call(u"getWordList", {Param::stringArray(1, patterns), Param::string(u"lemma")}))).first;
  ASSERT_EQ(wl.rfind(u"wl(", 0), 0u) << u8(wl);
  expectHanded(wl);
  auto listCount = [&](const std::u16string& h) { return reply(call(u"WordList_getCount", {Param::string(h)})); };
  EXPECT_EQ(listCount(wl), i4Reply(list->getCount()));
  named.push_back({wl, listCount, i4Reply(list->getCount())});
  // Declared outside the callback because the string has to outlive the reply it is read from.
  std::u16string w;
  // A word's reply carries its handle, frequency, number of forms and first norm in this order, so
  // a client needs no further calls for them.
  params(reply(call(u"WordList_getWord", {Param::string(wl), Param::i4(1)})), [&](const xmlrpc::ParamList& p) {
    w = p.string(0);
    EXPECT_EQ(p.i4(1), word->getFrequency());
    EXPECT_EQ(p.i4(2), word->getFormCount());
    EXPECT_EQ(u8(p.string(3)), u8(word->getNorm(0)));
  });
  ASSERT_EQ(w.rfind(u"w(", 0), 0u) << u8(w);
  expectHanded(w);
  auto wordFrequency = [&](const std::u16string& h) { return reply(call(u"Word_getFrequency", {Param::string(h)})); };
  named.push_back({w, wordFrequency, i4Reply(word->getFrequency())});
  const std::u16string f = decode(reply(call(u"Word_getForm", {Param::string(w), Param::i4(0)}))).first;
  ASSERT_EQ(f.rfind(u"f(", 0), 0u) << u8(f);
  expectHanded(f);
  auto formText = [&](const std::u16string& h) { return reply(call(u"Form_getText", {Param::string(h)})); };
  named.push_back({f, formText, stringText(form->getText())});
  // Forms are counted from 0, so the form count itself is the first index past the end. It gives
  // "null" and not a fault.
  EXPECT_EQ(decode(reply(call(u"Word_getForm", {Param::string(w), Param::i4(word->getFormCount())}))).first, u"null");

  // An additional-key filter, used by a form and by a filtered list.
  const char16_t* det[] = {u"DET"};
  std::unique_ptr<api::CNuvroIAddkeyFilter> keys(s.getAddkeyFilter(u"pos", 1, det));
  const std::u16string ak =
      decode(reply(call(u"getAddkeyFilter", {Param::string(u"pos"), Param::stringArray(1, det)}))).first;
  ASSERT_EQ(ak.rfind(u"ak(", 0), 0u) << u8(ak);
  expectHanded(ak);
  // The handle under test is the filter; the form's handle f stays fixed and has to be valid and
  // admitted as well. The loop at the end depends on that.
  auto included = [&](const std::u16string& h) {
    return reply(call(u"Form_included", {Param::string(f), Param::string(h)}));
  };
  named.push_back({ak, included, u8(xmlrpc::xmlrpcResponseBoolean(form->included(keys.get())))});
  const char16_t* every[] = {u".*"};
  // The null text filter here corresponds to the string "null" in the remote call, and the key
  // filter object to its handle ak.
  std::unique_ptr<api::CNuvroIWordList> filtered(
      s.getFilteredFrequencyList(1, every, 50, 1, 1000000, u"", nullptr, keys.get()));
  ASSERT_TRUE(filtered);
  const std::u16string fl =
      decode(reply(call(u"getFilteredFrequencyList",
                        {Param::stringArray(1, every), Param::i4(50), Param::i4(1), Param::i4(1000000),
                         Param::string(u""), Param::string(u"null"), Param::string(ak)})))
          .first;
  EXPECT_EQ(listCount(fl), i4Reply(filtered->getCount()));

  // A collocation table and its first collocate, whose word travels too.
  std::unique_ptr<api::CNuvroISolution> sol(s.solve(u"<cql><phrase>the</phrase></cql>"));
  ASSERT_TRUE(sol);
  // The remote call has no structure for this: its five members travel as separate parameters, and
  // the two null pointers as empty strings.
  const api::CNuvroICollocationTable::_cwin five{false, 5, 5, nullptr, nullptr};
  std::unique_ptr<api::CNuvroICollocationTable> table(
      sol->makeCollocationTable(u".*", u"pos", api::CNuvroICollocationTable::CM_MI, five, 50, -1e300, 1e300, 0));
  ASSERT_TRUE(table);
  std::unique_ptr<api::CNuvroICollocate> first(table->getCollocate(0));
  std::unique_ptr<api::CNuvroIWord> firstWord(first->getWord());
  const std::u16string solved =
      decode(reply(call(u"solve", {Param::string(u"<cql><phrase>the</phrase></cql>")}))).first;
  // The solution is named by the handle from the stub's own solve, so the table is built from a
  // rebuilt solution, not from the in-process one.
  const std::u16string col =
      decode(reply(call(u"Solution_makeCollocationTable",
                        {Param::string(solved), Param::string(u".*"), Param::string(u"pos"), Param::i4(1),
                         Param::boolean(false), Param::i4(5), Param::i4(5), Param::string(u""), Param::string(u""),
                         Param::i4(50), Param::dbl(-1e300), Param::dbl(1e300), Param::i4(0)})))
          .first;
  ASSERT_EQ(col.rfind(u"col(", 0), 0u) << u8(col);
  expectHanded(col);
  auto tableCount = [&](const std::u16string& h) {
    return reply(call(u"CollocationTable_getCount", {Param::string(h)}));
  };
  named.push_back({col, tableCount, i4Reply(table->getCount())});
  std::u16string cw;
  params(reply(call(u"CollocationTable_getCollocate", {Param::string(col), Param::i4(0)})),
         [&](const xmlrpc::ParamList& p) {
           cw = p.string(0);
           EXPECT_EQ(p.i4(1), first->getHits());
           // The score is a double that has been written as text and read back, so it is compared
           // with a small tolerance.
           EXPECT_NEAR(p.dbl(2), first->getScore(), 1e-6);
         });
  // The collocate's word gets a handle like a word of a list, and the next call uses it on its own
  // without the table.
  expectHanded(cw);
  EXPECT_EQ(reply(call(u"Word_getNorm", {Param::string(cw), Param::i4(0)})), stringText(firstWord->getNorm(0)));
  EXPECT_EQ(
      decode(reply(call(u"CollocationTable_getCollocate", {Param::string(col), Param::i4(table->getCount())}))).first,
      u"null");

  // Value lists: an attribute's values by the handle of this server's own
  // list, a value's filtered frequency, an additional key's values by the
  // key's identifier.
  const api::CNuvroIGrammar* g = s.getGrammar();
  // Takes the first attribute of the first element that has one; the loop condition stops the
  // search as soon as it is found.
  const api::CNuvroIGrammar::Attribute* attribute = nullptr;
  for (int e = 0; e < g->getElementCount() && attribute == nullptr; ++e)
    if (g->getElement(e)->getAttributeCount() > 0) attribute = g->getElement(e)->getAttribute(0);
  ASSERT_NE(attribute, nullptr);
  std::unique_ptr<api::CNuvroIAttributeValueList> values(s.getAttributeValueList(attribute));
  ASSERT_TRUE(values);
  std::unique_ptr<api::CNuvroIAttributeValue> value(values->getAttributeValue(0));
  std::unique_ptr<api::CNuvroICorpusTextList> texts(s.getCorpusTextList());
  // One flag for each text, all 0 except the last, so the filter selects a single text and a
  // filtered frequency can differ from the full one.
  std::vector<int> flags(static_cast<std::size_t>(texts->getCount()), 0);
  flags.back() = 1;
  std::unique_ptr<api::CNuvroICorpusTextFilter> last(texts->getCorpusTextFilter(texts->getCount(), flags.data()));
  // No reply has given out this handle: it is taken from the in-process object. It is therefore
  // not looked for among the session's handles, yet the stub must be able to rebuild the list from
  // it.
  const std::u16string avl = handleOf(*values);
  auto valueCount = [&](const std::u16string& h) {
    return reply(call(u"AttributeValueList_getCount", {Param::string(h), Param::string(u"null")}));
  };
  named.push_back({avl, valueCount, i4Reply(values->getCount())});
  std::u16string av;
  params(
      reply(call(u"AttributeValueList_getAttributeValue", {Param::string(avl), Param::string(u"null"), Param::i4(0)})),
      [&](const xmlrpc::ParamList& p) {
        EXPECT_EQ(u8(p.string(0)), u8(value->getValue()));
        EXPECT_EQ(p.i4(2), value->getFrequency());
        av = p.string(3);
      });
  expectHanded(av);
  // The handle in the reply is the one the in-process value has, so remote and local objects spell
  // their handles alike.
  EXPECT_EQ(av, handleOf(*value));
  auto valueInLast = [&](const std::u16string& h) {
    return reply(call(u"AttributeValue_getFilteredFrequency", {Param::string(h), Param::string(last->serialize())}));
  };
  named.push_back({av, valueInLast, i4Reply(value->getFilteredFrequency(last.get()))});
  // The remote call names the key by its identifier, which is the first parameter of the key's own
  // reply.
  std::u16string keyId;
  params(reply(call(u"Grammar_getAddkey", {Param::i4(0)})), [&](const xmlrpc::ParamList& p) { keyId = p.string(0); });
  std::unique_ptr<api::CNuvroIAddkeyValueList> keyValues(s.getAddkeyValueList(g->getAddkey(0)));
  ASSERT_TRUE(keyValues);
  const std::u16string akvl = decode(reply(call(u"getAddkeyValueList", {Param::string(keyId)}))).first;
  EXPECT_EQ(akvl, handleOf(*keyValues));
  expectHanded(akvl);
  auto keyValueCount = [&](const std::u16string& h) {
    return reply(call(u"AddkeyValueList_getCount", {Param::string(h)}));
  };
  named.push_back({akvl, keyValueCount, i4Reply(keyValues->getCount())});
  // Index 1 is the second value, so an index that was ignored on the way would show.
  std::unique_ptr<api::CNuvroIAddkeyValue> keyValue(keyValues->getAddkeyValue(1));
  params(reply(call(u"AddkeyValueList_getAddkeyValue", {Param::string(akvl), Param::i4(1)})),
         [&](const xmlrpc::ParamList& p) {
           EXPECT_EQ(u8(p.string(0)), u8(keyValue->getValue()));
           EXPECT_EQ(p.i4(1), keyValue->getFrequency());
         });

  // Every kind answers by its handle; changed handles and the other kinds'
  // handles name nothing; one the session refuses is the null-key fault.
  ASSERT_EQ(named.size(), 8u);
  for (const Named& n : named) {
    EXPECT_EQ(n.call(n.handle), n.reply) << u8(n.handle);
    // The part before the parenthesis is the kind. It is used to place the minus sign and to skip
    // handles of the same kind.
    const std::size_t open = n.handle.find(u'(');
    // For a handle ak(5) the changed forms are "ak(5)x", " ak(5)", "ak(5", "qak(5)" and "ak(-5)",
    // followed by "null" and the empty string. A parser that stopped at the first part it
    // understood would accept some of them.
    for (const std::u16string& forged :
         {n.handle + u"x", u" " + n.handle, n.handle.substr(0, n.handle.size() - 1), u"q" + n.handle,
          n.handle.substr(0, open) + u"(-" + n.handle.substr(open + 1), std::u16string(u"null"), std::u16string()})
      EXPECT_EQ(n.call(forged), stringText(u"null")) << u8(n.handle) << " changed to " << u8(forged);
    for (const Named& other : named)
      if (other.handle.substr(0, other.handle.find(u'(')) != n.handle.substr(0, open))
        EXPECT_EQ(n.call(other.handle), stringText(u"null")) << u8(n.handle) << " given " << u8(other.handle);
    session_.refused.insert(u8(n.handle));
    // A refusal is a fault with code 8, unlike the "null" given for a handle that is not
    // well-formed, so a client can tell the two apart.
    EXPECT_EQ(n.call(n.handle), faultText(8, u"Null key accessed")) << u8(n.handle);
    // Must be emptied before the next round: the call for ak also names the form handle f, which
    // was refused one round earlier and would turn the expected answer into a fault.
    session_.refused.clear();
  }
}

// The description text is Latin-1 bytes: each travels as the character of
// its number, whatever the locale's multibyte encoding.
TEST(StubServerDscTest, LatinOneBytesTravelAsTheirCharacters) {
  SampleCorpus& corpus = SampleCorpus::get();
  ASSERT_TRUE(corpus.indexed());
  // The description file is changed below, so the test works on a copy; the sample corpus is
  // shared with the other tests and must stay as it is.
  ScratchDir copy;
  std::filesystem::copy(corpus.root(), copy / "corpus", std::filesystem::copy_options::recursive);
  std::string dsc;
  ASSERT_TRUE(platform::readWholeFile(copy / "corpus" / "index" / "dsc.txt", dsc));
  // Two bytes above 0x7F, which are not valid UTF-8 in this order, and two carriage returns before
  // the line feed.
  dsc += "name caf\xe9 \xff\r\r\n";
  server::testing::writeBytes(copy / "corpus" / "index" / "dsc.txt", dsc);
  ScratchDir temp;
  RecordingMonitor monitor;
  // The parameter record holds plain pointers, so the strings behind them are kept in named locals
  // that outlive Init.
  const std::string parameters = (copy / "corpus" / "corpus_parameters.xml").string();
  const std::string tempPath = temp.path().string(), program = std::string(MF_BINARY_DIR) + "/bin";
  const api::CNuvroIParameters p{parameters.c_str(), &monitor, nullptr, tempPath.c_str(), program.c_str()};
  std::unique_ptr<CNuvroServer> server(CNuvroServer::getServer());
  ASSERT_TRUE(server->Init(p)) << monitor.all8();
  // A stub server works without a session too; null is passed here.
  CNuvroStubServer* stub = server->AddStubServer(nullptr);
  const Decoded d = decode(u8(stub->Reply(call(u"Grammar_getDSC"))));
  ASSERT_FALSE(d.fault) << u8(d.message);
  EXPECT_EQ(d.first, platform::latin1ToUtf16(dsc)) << "every byte is one character U+0000 to U+00FF";
  // An XML reader turns a literal carriage return into a line feed, or joins it with the one that
  // follows. The characters can only come back unchanged when the writer sends CR as a character
  // reference.
  EXPECT_NE(d.first.find(u"caf\u00e9 \u00ff\r\r\n"), std::u16string::npos) << "CR survives the trip too";
}

TEST(StubServerUnopenedTest, AnswersThatNoCorpusIsOpen) {
  // Init is never called, yet a stub server can be made and must answer.
  std::unique_ptr<CNuvroServer> server(CNuvroServer::getServer());
  CNuvroStubServer* stub = server->AddStubServer(nullptr);
  // Code 0 is a fault here, not a success, so a client must look for the fault itself and not for
  // a code other than 0.
  EXPECT_EQ(u8(stub->Reply(call(u"getWordCount"))), faultText(0, u"No corpus is open"));
  // An unknown name gets the same fault as on an open server, so the missing corpus does not hide
  // a wrong method name.
  EXPECT_EQ(u8(stub->Reply(call(u"nosuch"))), faultText(3, u"RPC: unknown method"));
  EXPECT_TRUE(server->ReleaseStubServer(stub));
  // The second release of the same stub finds nothing to release and says so, which lets a caller
  // notice the repeat.
  EXPECT_FALSE(server->ReleaseStubServer(stub));
}

// A concordance line is Solution_getHit then Hit_getText of one hit; the
// stub keeps the solution it named open between them, but a record file
// that is replaced, cut short or removed between calls is read afresh, as
// a handle of a new call would be.
TEST_F(StubServerTest, HitsAreReadAfreshWhenTheirFileChanges) {
  // Solves through the stub and returns the handle, whose record file the rest of the test then
  // changes behind the stub's back.
  auto solved = [&](const char16_t* query) {
    const Decoded d = decode(reply(call(u"solve", {Param::string(query)})));
    EXPECT_FALSE(d.fault) << u8(d.message);
    return d.first;
  };
  const std::u16string a = solved(u"<cql><phrase>the sea</phrase></cql>");
  const std::u16string b = solved(u"<cql><phrase>harbour</phrase></cql>");
  ASSERT_NE(a, b);
  auto hit = [&](const std::u16string& h, int i) {
    return reply(call(u"Solution_getHit", {Param::string(h.c_str()), Param::i4(i)}));
  };
  auto text = [&](const std::u16string& h, int i) {
    return reply(call(u"Hit_getText", {Param::string(h.c_str()), Param::i4(i), Param::i4(1), Param::i4(-1)}));
  };
  // Cuts the number out of the handle: for "sol(12)" the substring from 4 is "12)", and stoi stops
  // at the parenthesis and gives 12. This relies on the prefix "sol(" having four characters.
  auto file = [&](const std::u16string& h) {
    return platform::fsPath8(server_->tempStore().FileName(std::stoi(u8(h.substr(4)))));
  };
  // What a fresh server's stub answers, for hits of b, then of a, in turn.
  std::unique_ptr<api::CNuvroISolution> localA(static_cast<api::CNuvroISolution*>(server_->deserialize(a.c_str())));
  std::unique_ptr<api::CNuvroISolution> localB(static_cast<api::CNuvroISolution*>(server_->deserialize(b.c_str())));
  ASSERT_TRUE(localA && localB);
  // Hits 0 and 1 of a and hit 0 of b are used below.
  ASSERT_GE(localA->getCount(), 2);
  ASSERT_GE(localB->getCount(), 1);
  auto localText = [](api::CNuvroISolution& s, int i) {
    std::unique_ptr<api::CNuvroIHit> h(s.getHit(i));
    return stringText(h->getText(1, -1));
  };
  // These are taken while both files are untouched. b is asked first and a after it, so the stub
  // moves from one solution to the other before the repeated calls on a.
  const std::string hitB0 = hit(b, 0), textB0 = localText(*localB, 0), textA1 = localText(*localA, 1);
  const std::string hitA0 = hit(a, 0);
  EXPECT_EQ(text(a, 0), localText(*localA, 0));
  EXPECT_EQ(hit(a, 0), hitA0) << "the same hit twice";
  EXPECT_EQ(text(a, 1), textA1) << "the next hit of the same solution";
  // Going back to an earlier hit must not give the text of the hit read last.
  EXPECT_EQ(text(a, 0), localText(*localA, 0)) << "back to the first";
  EXPECT_EQ(hit(a, -1), stringText(u"null"));
  // The count itself is the first index past the end. This and -1 give "null", and the next line
  // shows that neither disturbs the solution the stub holds.
  EXPECT_EQ(hit(a, localA->getCount()), stringText(u"null"));
  EXPECT_EQ(hit(a, 0), hitA0) << "after hits that name no record";

  // b's records moved under a's name: a's hits are b's.
  localA.reset();
  localB.reset();
  std::filesystem::rename(file(b), file(a));
  // The handle is the same as before but the file behind it is now b's, so an answer from the
  // solution kept open would still be a's and fail here.
  EXPECT_EQ(hit(a, 0), hitB0);
  EXPECT_EQ(text(a, 0), textB0);
  // The rename left no file under b's name, so its handle names nothing any more.
  EXPECT_EQ(hit(b, 0), stringText(u"null"));
  // Cut short, then removed.
  std::filesystem::resize_file(file(a), 0);
  EXPECT_EQ(hit(a, 0), stringText(u"null"));
  EXPECT_EQ(text(a, 0), stringText(u"null"));
  // Now the name is gone altogether, and the answer is the same "null" as for the empty file.
  std::filesystem::remove(file(a));
  EXPECT_EQ(hit(a, 0), stringText(u"null"));
  EXPECT_EQ(text(a, 0), stringText(u"null"));
}

TEST_F(StubServerTest, TransportAllocatesTheReply) {
  // The reply is a C string that the caller owns and gives back with std::free, not with delete.
  char* r = stub_->Transport(call(u"getCorpusName").c_str());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(r), stringText(u"Demo"));
  std::free(r);
  // A null request still gets an allocated reply, a fault with code 3, so the caller frees it in
  // the same way.
  r = stub_->Transport(nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(decode(r).code, 3);
  std::free(r);
}

// Stub servers over one server, called from threads at once, take turns
// inside it (its call lock): each thread's conversation (solves, counts,
// hits and their text, word lists, the grammar) gets the answers a lone
// caller gets, while another thread makes and releases stub servers beside
// them. Under the tsan preset the same run shows that nothing the calls
// share is touched by two threads at once.
TEST_F(StubServerTest, StubServersOnThreadsAtOnceGetTheAnswersOfOneCallerAlone) {
  const char16_t* queries[] = {u"<cql><phrase>the sea</phrase></cql>", u"<cql><pattern>sea.*</pattern></cql>",
                               u"<cql><element name=\"p\"/></cql>",
                               u"<cql><or><phrase>harbour</phrase><phrase>tide</phrase></or></cql>"};
  const char16_t* patterns[] = {u"t.*"};
  // The replies of one conversation, the numbers of new record files
  // written as "*" (each solve takes a number of its own).
  auto converse = [&](CNuvroStubServer& stub) {
    // Masks only the first number: "sol(12)" becomes "sol(*)" and "wl(3,4)" becomes "wl(*,4)".
    // Whatever follows it still has to agree between the conversations.
    static const std::regex number("(sol|wl)\\(\\d+");
    static const std::regex handle("<string>(sol\\(\\d+\\))</string>");
    std::vector<std::string> replies;
    // The masked text is stored for comparison, but the reply is returned unmasked, because the
    // following calls need the real handle.
    auto ask = [&](const std::string& request) {
      const std::string r = u8(stub.Reply(request));
      replies.push_back(std::regex_replace(r, number, "$1(*"));
      return r;
    };
    for (const char16_t* q : queries) {
      std::smatch m;
      const std::string solved = ask(call(u"solve", {Param::string(q)}));
      // When the solve gave no handle the conversation goes on with "null", so the number of
      // replies stays the same and a difference shows up in the comparison.
      const std::u16string h = platform::utf8ToUtf16(std::regex_search(solved, m, handle) ? m[1].str() : "null");
      ask(call(u"Solution_getCount", {Param::string(h.c_str())}));
      ask(call(u"Solution_getCorpusTextCount", {Param::string(h.c_str())}));
      // A query with fewer than three hits gets "null" for the rest, and these replies are
      // compared like the others.
      for (int i = 0; i < 3; ++i) {
        ask(call(u"Solution_getHit", {Param::string(h.c_str()), Param::i4(i)}));
        ask(call(u"Hit_getText", {Param::string(h.c_str()), Param::i4(i), Param::i4(1), Param::i4(-1)}));
      }
      ask(call(u"getWordCount"));
      ask(call(u"getWordList", {Param::stringArray(1, patterns), Param::string(u"lemma")}));
      ask(call(u"Grammar_getElementCount"));
    }
    return replies;
  };
  // Run before any thread starts. It gives the replies to compare with and also initializes the
  // two static expressions.
  const std::vector<std::string> alone = converse(*stub_);
  // Reply 1 is the count of the first query. Checking it against the server shows that the measure
  // itself holds real answers and not the same fault throughout.
  ASSERT_EQ(alone[1], u8(xmlrpc::xmlrpcResponseI4([&] {
              std::unique_ptr<api::CNuvroISolution> s(server_->solve(queries[0]));
              return s ? s->getCount() : 0;
            }())));

  constexpr int kThreads = 8;
  // Sized once and never grown, since the stubs keep pointers to the elements.
  std::vector<RecordingSession> sessions(kThreads);
  std::vector<CNuvroStubServer*> stubs;
  for (RecordingSession& s : sessions) stubs.push_back(server_->AddStubServer(&s));
  // Threads count their differences here instead of comparing in place, and the total is checked
  // after they have been joined.
  std::atomic<int> differing{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Eight threads with three rounds each make 24 conversations, each compared as a whole with
      // the one held alone.
      for (int round = 0; round < 3; ++round)
        if (converse(*stubs[static_cast<std::size_t>(t)]) != alone) ++differing;
    });
  std::thread churn([&] {
    const std::string name = stringText(u"Demo");
    while (!done.load()) {
      // Lives for one call only, so stubs are added and removed while the other threads are inside
      // theirs.
      CNuvroStubServer* passing = server_->AddStubServer(nullptr);
      if (u8(passing->Reply(call(u"getCorpusName"))) != name) ++differing;
      EXPECT_TRUE(server_->ReleaseStubServer(passing));
    }
  });
  // The order matters: the conversations are joined first and only then is done set, so the making
  // and releasing of stubs goes on for as long as they run.
  for (std::thread& t : threads) t.join();
  done = true;
  churn.join();
  EXPECT_EQ(differing, 0);
  // Each stub is released while its session in the vector still exists.
  for (CNuvroStubServer* s : stubs) EXPECT_TRUE(server_->ReleaseStubServer(s));
}

// Requests built from the method table with parameters of every kind and
// hostile values, then requests with random bytes changed: every reply is
// a well-formed response or fault, with a code of the table.
// Every number a call carries, at the extremes, on every method that takes
// one: each call names real objects, and one number at a time is INT_MAX,
// INT_MIN, -1 or 0. The reply is a value, "null" or a fault with a code of
// the table; the sanitizers of the test build end the test at any
// overflow or stray access on the way.
TEST_F(StubServerTest, ExtremeNumbersOnEveryMethod) {
  // Objects are made in process, and the calls then name them by handle or identifier. With real
  // objects the number gets past the lookup of its object and reaches the code that uses it.
  api::CNuvroInterface& s = *server_;
  const api::CNuvroIGrammar& g = *s.getGrammar();
  std::unique_ptr<api::CNuvroISolution> sol(s.solve(u"<cql><phrase>the</phrase></cql>"));
  ASSERT_TRUE(sol);
  const std::u16string solution = sol->serialize();
  const char16_t* patterns[] = {u"t.*"};
  std::unique_ptr<api::CNuvroIWordList> list(s.getWordList(1, patterns, u"lemma"));
  ASSERT_TRUE(list);
  std::unique_ptr<api::CNuvroIWord> word(list->getWord(0));
  ASSERT_TRUE(word);
  std::unique_ptr<api::CNuvroIForm> form(word->getForm(0));
  ASSERT_TRUE(form);
  const api::CNuvroICollocationTable::_cwin five{false, 5, 5, nullptr, nullptr};
  std::unique_ptr<api::CNuvroICollocationTable> table(
      sol->makeCollocationTable(u".*", u"", api::CNuvroICollocationTable::CM_Z, five, 50, -1e300, 1e300, 0));
  ASSERT_TRUE(table);
  std::unique_ptr<api::CNuvroICorpusTextList> texts(s.getCorpusTextList());
  // One flag per text, all set, so the filter keeps the whole corpus. The size also serves as the
  // length of the number arrays sent below.
  std::vector<int> flags(static_cast<std::size_t>(texts->getCount()), 1);
  std::unique_ptr<api::CNuvroICorpusTextFilter> filter(texts->getCorpusTextFilter(static_cast<int>(flags.size()), flags.data()));
  ASSERT_TRUE(filter);
  const std::u16string textFilter = filter->serialize();
  // Grammar objects that have items to index.
  const api::CNuvroIGrammar::Element* element = nullptr;
  const api::CNuvroIGrammar::Attribute* attribute = nullptr;
  const api::CNuvroIGrammar::Codebook* codebook = nullptr;
  // Finds the first element that has an attribute, and the first codebook, which may belong to a
  // different element. The search does not stop early, and the null tests keep the first finds.
  for (int i = 0; i < g.getElementCount(); ++i) {
    const api::CNuvroIGrammar::Element* e = g.getElement(i);
    for (int k = 0; k < e->getAttributeCount(); ++k) {
      if (element == nullptr) element = e, attribute = e->getAttribute(k);
      if (codebook == nullptr) codebook = e->getAttribute(k)->getCodebook();
    }
  }
  // The rows below need all three, so a sample corpus without one of them must end the test here.
  ASSERT_TRUE(element && attribute && codebook);
  std::unique_ptr<api::CNuvroIAttributeValueList> values(s.getAttributeValueList(attribute));
  ASSERT_TRUE(values);
  ASSERT_GT(g.getAddkeyCount(), 0);
  std::unique_ptr<api::CNuvroIAddkeyValueList> keyValues(s.getAddkeyValueList(g.getAddkey(0)));
  ASSERT_TRUE(keyValues);
  ASSERT_GT(g.getLemmaSchemeCount(), 0);
  const api::CNuvroIGrammar::Partition* partition = g.getRootPartition();
  ASSERT_TRUE(partition);

  // A parameter: a fixed value, or a number that takes the extremes in
  // turn (its ordinary value otherwise); an array of numbers whose last
  // element does.
  struct P {
    // Only kNumber and kNumbers take the extremes. A boolean keeps its value in number as 0 or 1,
    // and kStrings is sent as an array of one string.
    enum Kind { kString, kStrings, kBoolean, kDouble, kNumber, kNumbers } kind;
    std::u16string text;
    int number = 0;
    double real = 0;
  };
  // Short makers that keep each row on a line and show the type of each parameter in the order the
  // method expects.
  auto S = [](std::u16string t) { return P{P::kString, std::move(t)}; };
  auto SA = [](std::u16string t) { return P{P::kStrings, std::move(t)}; };
  auto B = [](bool b) { return P{P::kBoolean, u"", b ? 1 : 0}; };
  auto D = [](double d) { return P{P::kDouble, u"", 0, d}; };
  auto I = [](int n) { return P{P::kNumber, u"", n}; };
  auto IA = [](int n) { return P{P::kNumbers, u"", n}; };
  const std::u16string none = u"null";
  // Handles taken from in-process objects, without a reply that gave them out, as the stub
  // rebuilds an object from its handle alone.
  const std::u16string wl = handleOf(*list), w = handleOf(*word), f = handleOf(*form), col = handleOf(*table);
  const std::u16string avl = handleOf(*values), akvl = handleOf(*keyValues);
  struct Row {
    const char16_t* method;
    std::vector<P> params;
  };
  // Each row is a call that works with its ordinary values. A method can have more than one row
  // when another choice of its fixed parameters leads to different code, as with the codebook of a
  // value list.
  const std::vector<Row> rows = {
      {u"getFrequencyList", {SA(u"t.*"), I(50), I(1), I(1000000), S(u"")}},
      {u"getFilteredFrequencyList", {SA(u"t.*"), I(50), I(1), I(1000000), S(u""), S(textFilter), S(none)}},
      {u"WordList_getWord", {S(wl), I(0)}},
      {u"Word_getNorm", {S(w), I(0)}},
      {u"Word_getForm", {S(w), I(0)}},
      {u"ExtendedForm_getAdditionalKey", {I(0), S(u"pos")}},
      {u"ExtendedForm_getNorm", {I(0)}},
      {u"ExtendedForm_getText", {I(0)}},
      {u"ExtendedForm_getType", {I(0)}},
      {u"Grammar_getAddkey", {I(0)}},
      {u"Grammar_getNamespace", {I(0)}},
      {u"Grammar_getElement", {I(0)}},
      {u"Grammar_getGlobalAttribute", {I(0)}},
      {u"Grammar_getAttribute", {S(identifierOf(*element)), I(0)}},
      {u"Grammar_getLabel", {I(0)}},
      {u"Grammar_getWTag", {I(0)}},
      {u"Solution_getHit", {S(solution), I(0)}},
      {u"Hit_getCorpusText", {I(2)}},
      {u"Hit_getText", {S(solution), I(0), I(1), I(100)}},
      {u"CorpusText_getTitle", {I(2)}},
      {u"CorpusText_classify", {I(2), S(identifierOf(*partition))}},
      {u"Solution_thinInit", {S(solution), I(5)}},
      {u"Solution_thinRand", {S(solution), I(5), I(7)}},
      {u"Solution_thinCollocation", {S(solution), SA(u"sea"), S(u""), B(false), I(5), I(5), S(u""), S(u"")}},
      {u"Solution_thinSelection", {S(solution), IA(1)}},
      {u"Solution_makeCollocationTable",
       {S(solution), S(u".*"), S(u""), I(0), B(false), I(5), I(5), S(u""), S(u""), I(50), D(-1e300), D(1e300), I(0)}},
      {u"Solution_makeCollocationTable",
       {S(solution), S(u".*"), S(u"lemma"), I(1), B(true), I(5), I(5), S(u"p"), S(u""), I(50), D(-1e300), D(1e300), I(0)}},
      {u"Solution_getAnalysis", {S(solution), IA(1), I(3)}},
      {u"Solution_getAnalysisScope", {S(solution), IA(1), I(3), S(u"p")}},
      {u"CollocationTable_getCollocate", {S(col), I(0)}},
      {u"CorpusTextList_getCorpusText", {I(2)}},
      {u"AttributeValueList_getAttributeValue", {S(avl), S(none), I(0)}},
      {u"AttributeValueList_getAttributeValue", {S(avl), S(identifierOf(*codebook)), I(0)}},
      {u"Grammar_Partition_getDivision", {S(identifierOf(*partition)), I(0)}},
      {u"CorpusText_evalXpath", {I(2), S(u"count(//p)")}},
      {u"CorpusText_getWordCount", {I(2)}},
      {u"CorpusText_isSelected", {I(2), S(textFilter)}},
      {u"CorpusText_getTextEntity", {I(2)}},
      {u"CorpusText_getIndex", {I(2)}},
      {u"Grammar_Codebook_getPair", {S(identifierOf(*codebook)), I(0)}},
      {u"Grammar_getCodePage", {I(0)}},
      {u"Grammar_getCharacterEntity", {I(0)}},
      {u"CorpusTextList_getCorpusTextFilter", {IA(1)}},
      {u"Grammar_getLemmaScheme", {I(0)}},
      {u"Grammar_LemmaScheme_getFacet", {S(identifierOf(*g.getLemmaScheme(0))), I(0)}},
      {u"Grammar_getRegion", {I(0)}},
      {u"AddkeyValueList_getAddkeyValue", {S(akvl), I(0)}},
  };
  const int extremes[] = {INT_MAX, INT_MIN, -1, 0};
  for (const Row& row : rows) {
    // An unknown name gives kMethodCount, so a misspelt row fails here; otherwise its unknown
    // method fault would pass as an allowed code.
    ASSERT_LT(xmlrpc::methodIndex(row.method), xmlrpc::kMethodCount) << u8(row.method);
    int numbers = 0;
    // Adds 1 for each parameter that takes the extremes. An array counts once, since only its last
    // element changes.
    for (const P& p : row.params) numbers += p.kind == P::kNumber || p.kind == P::kNumbers;
    ASSERT_GT(numbers, 0) << u8(row.method);
    // k == -1: every number at its ordinary value.
    for (int k = -1; k < numbers; ++k) {
      // A row with two numbers, such as Solution_thinRand, makes one ordinary call and then two
      // times four with an extreme, nine in all.
      for (int extreme : extremes) {
        std::vector<Param> params;
        std::vector<std::vector<int>> arrays;
        std::vector<const char16_t*> strings;
        // The parameters below point into these vectors. Growing strings would move the pointer
        // that &strings.back() refers to, so the space is reserved before the first one is added.
        arrays.reserve(row.params.size());
        strings.reserve(row.params.size());
        // Counts the number parameters passed so far; the one whose count equals k gets the
        // extreme, the others keep their ordinary values.
        int at = 0;
        for (const P& p : row.params) {
          switch (p.kind) {
            case P::kString: params.push_back(Param::string(p.text.c_str())); break;
            case P::kStrings:
              strings.push_back(p.text.c_str());
              params.push_back(Param::stringArray(1, &strings.back()));
              break;
            case P::kBoolean: params.push_back(Param::boolean(p.number != 0)); break;
            case P::kDouble: params.push_back(Param::dbl(p.real)); break;
            case P::kNumber: params.push_back(Param::i4(at++ == k ? extreme : p.number)); break;
            case P::kNumbers: {
              // Texts, hits or classes: the ordinary ones, then the extreme.
              std::vector<int> v(flags.size(), p.number);
              if (at++ == k) v.back() = extreme;
              arrays.push_back(std::move(v));
              params.push_back(Param::i4Array(static_cast<int>(arrays.back().size()), arrays.back().data()));
              break;
            }
          }
        }
        const std::string request =
            xmlrpc::toWire(xmlrpc::xmlrpcMethodCall(row.method, static_cast<int>(params.size()), params.data()));
        const std::string r = reply(request);
        const Decoded d = decode(r);
        ASSERT_TRUE(d.parsed) << request << "\n -> " << r;
        if (k < 0) {
          // The ordinary call may fault only with the code api::CNuvroIError::text. Anything else
          // means the row is wrong, and its extremes would prove nothing.
          EXPECT_FALSE(d.fault && d.code != api::CNuvroIError::text) << request << "\n -> " << r;
        } else if (d.fault) {
          // Which of the values, "null" or a fault comes back is left open; only a code outside 0
          // to 12 is an error.
          EXPECT_GE(d.code, 0) << request << "\n -> " << r;
          EXPECT_LE(d.code, 12) << request << "\n -> " << r;
          // This message would mean that something other than an expected error was caught at the
          // outermost level.
          EXPECT_NE(u8(d.message), "Untrapped server exception") << request;
        }
        // With k at -1 no number is replaced, so the other three extremes would repeat the same
        // request.
        if (k < 0) break;  // the ordinary call once
      }
    }
  }
}

// Nothing here says what a request should answer, only that the reply parses and that a fault has
// a known code and a message.
TEST_F(StubServerTest, MutatedAndRandomRequests) {
  // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing
  // request comes up again in the next run.
  std::mt19937 rng(20261227);
  auto pick = [&](auto& v) -> decltype(v[0]) { return v[rng() % std::size(v)]; };
  const int ints[] = {0, 1, -1, 2, 3, 7, 100000, INT_MAX, INT_MIN, -100000};
  // Handles of the various kinds in good and bad spellings, identifiers, queries whole and cut
  // off, markup that needs escaping and a character outside the basic plane, which takes two
  // UTF-16 units.
  const char16_t* strings[] = {u"null",     u"sol(0)",  u"sol(-1)", u"sol(2147483647)", u"sol(",
                               u"sol(1x)",  u"ctf(0)",  u"ctf(-5)", u"wl(0,0)",         u"w(-1,0)",
                               u"f(0,0,0)", u"col(0,0)", u"avl(0)", u"av(0)",           u"akvl(0)",
                               u"ak(0)",    u"id00000001", u"",     u"<cql><phrase>the</phrase></cql>",
                               u"<cql>",    u"a&b<c>",  u"0",       u"\U0001F600"};
  const char16_t* words[] = {u"the", u"sea", u".*", u"(", u"[", u""};
  const int arrayInts[] = {0, 1, -1, 5, INT_MAX};
  std::vector<std::string> requests;
  for (int n = 0; n < 1500; ++n) {
    // One value more than there are methods; that last value sends a name that is not in the
    // table.
    const int method = static_cast<int>(rng() % (xmlrpc::kMethodCount + 1));
    const std::u16string name =
        method < xmlrpc::kMethodCount ? std::u16string(xmlrpc::kMethodNames[static_cast<std::size_t>(method)])
                                      : u"nosuchmethod";
    std::vector<Param> params;
    // Between 0 and 5 numbers, and below between 0 and 3 strings, so empty arrays occur too. Array
    // parameters of the same type within one request share their content.
    std::vector<int> ia(rng() % 6);
    for (int& v : ia) v = pick(arrayInts);
    std::vector<const char16_t*> sa(rng() % 4);
    for (auto& w : sa) w = pick(words);
    // From 0 to 13 parameters regardless of the method, so calls arrive with too few, too many and
    // wrongly typed ones.
    const int count = static_cast<int>(rng() % 14);
    for (int i = 0; i < count; ++i) {
      switch (rng() % 6) {
        case 0: params.push_back(Param::string(pick(strings))); break;
        case 1: params.push_back(Param::i4(pick(ints))); break;
        case 2: params.push_back(Param::boolean(rng() % 2 == 0)); break;
        // Dividing by 3 gives fractions without an exact decimal form as well as very large
        // values.
        case 3: params.push_back(Param::dbl(static_cast<double>(pick(ints)) / 3.0)); break;
        case 4: params.push_back(Param::i4Array(static_cast<int>(ia.size()), ia.data())); break;
        default: params.push_back(Param::stringArray(static_cast<int>(sa.size()), sa.data())); break;
      }
    }
    requests.push_back(xmlrpc::toWire(xmlrpc::xmlrpcMethodCall(name, static_cast<int>(params.size()), params.data())));
  }
  // Byte-level damage to some of them.
  for (int n = 0; n < 500; ++n) {
    // Works on a copy and appends it below, so the undamaged request stays in the list and a
    // damaged one may be drawn again and damaged further.
    std::string r = requests[rng() % requests.size()];
    // k starts between 0 and 3 and runs down to 0, which makes one to four changes. The test for
    // an empty string is needed because an erase can remove the last byte, and the remainder by a
    // size of 0 is undefined.
    for (int k = static_cast<int>(rng() % 4); k >= 0 && !r.empty(); --k) {
      const std::size_t at = rng() % r.size();
      switch (rng() % 3) {
        case 0: r[at] = static_cast<char>(rng() % 256); break;
        // Removes one to eight bytes; near the end erase takes only what is left.
        case 1: r.erase(at, 1 + rng() % 8); break;
        // The string holds eight characters, matching the remainder by 8: seven printable ones,
        // most of them with a meaning in XML, and a control character that XML 1.0 does not allow.
        default: r.insert(at, 1, "<>&/\"'x\x01"[rng() % 8]); break;
      }
    }
    requests.push_back(r);
  }
  // 1500 built requests and 500 damaged ones go through the same stub one after another, so a
  // request that upset its state would show in the later replies.
  for (const std::string& request : requests) {
    const std::string r = reply(request);
    const Decoded d = decode(r);
    ASSERT_TRUE(d.parsed) << request << "\n -> " << r;
    if (d.fault) {
      EXPECT_GE(d.code, 0) << request;
      EXPECT_LE(d.code, 12) << request;
      EXPECT_FALSE(d.message.empty()) << request;
    }
  }
}

}  // namespace
}  // namespace server::stub
