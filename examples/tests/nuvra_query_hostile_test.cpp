// nuvra_query -r against a hostile server: a fake daemon on loopback that
// greets as the real one does and answers from the sample corpus's stub
// server, except that one method's reply is spoiled (nested past the
// limit, past the transport's length limit, not UTF-8, with a document
// type, cut off, or numbers at the ends of their range). The client must
// report an error and end with its own exit code, never abort.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "nuvra_proxy/tests/support/loopback_server.h"
#include "platform/system.h"
#include "server/include/nuvro.h"
#include "server/tests/support/sample_corpus.h"

namespace {

namespace fs = std::filesystem;
using namespace NUVRO_NAMESPACE;
using proxy::testing::LoopbackServer;
using server::testing::SampleCorpus;
using server::testing::ScratchDir;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string response(const std::string& value) {
  return "<?xml version=\"1.0\"?><methodResponse><params><param><value>" + value +
         "</value></param></params></methodResponse>";
}

std::string deep(int levels) {
  std::string open, close;
  for (int i = 0; i < levels; ++i) {
    open += "<array><data><value>";
    close = "</value></data></array>" + close;
  }
  return response(open + "<i4>1</i4>" + close);
}

class NuvraQueryHostileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SampleCorpus& corpus = SampleCorpus::get();
    ASSERT_TRUE(corpus.indexed());
    temp_ = new ScratchDir;
    const SampleCorpus::Parameters p = corpus.parameters(*temp_);
    const CNuvroIParameters record = p.record(nullptr);
    server_ = CNuvroImplementation::getServer(&record);
    ASSERT_NE(server_, nullptr);
    stub_ = CNuvroImplementation::getStubServer(server_);
  }
  static void TearDownTestSuite() {
    // The stub server lives as long as the server beneath it.
    delete server_;
    delete temp_;
  }

  // Runs nuvra_query -r against a server whose reply to method is spoiled;
  // the exit code (a signal as 128 + its number) and the output.
  int run(const std::string& method, const std::string& spoiled, std::string& out,
          const std::string& options = "-n 2") {
    LoopbackServer::Answer honest = LoopbackServer::stub(*stub_);
    const std::string tag = "<methodName>" + method + "</methodName>";
    LoopbackServer fake([&](const std::string& request) {
      return request.find(tag) != std::string::npos ? spoiled : honest(request);
    });
    ScratchDir dir;
    const fs::path file = dir / "out.txt";
    platform::ProcessStreams streams;
    streams.output = file;
    streams.error = file;
    const platform::ProcessResult r = platform::runProcess(
        {"/bin/sh", "-c",
         "exec '" + std::string(MF_BINARY_DIR) + "/bin/nuvra_query' -r 127.0.0.1:" + std::to_string(fake.port()) +
             " " + options + " '<cql><phrase>the sea</phrase></cql>'"},
        {}, streams);
    out = readAll(file);
    if (!r.started) return -1;
    return r.signal != 0 ? 128 + r.signal : r.exitCode;
  }

  static ScratchDir* temp_;
  static CNuvroInterface* server_;
  static CNuvroIStubServer* stub_;
};

ScratchDir* NuvraQueryHostileTest::temp_ = nullptr;
CNuvroInterface* NuvraQueryHostileTest::server_ = nullptr;
CNuvroIStubServer* NuvraQueryHostileTest::stub_ = nullptr;

TEST_F(NuvraQueryHostileTest, AnHonestServerIsQueried) {
  std::string out;
  EXPECT_EQ(run("none", "", out), 0) << out;
  EXPECT_NE(out.find("corpus "), std::string::npos) << out;
  EXPECT_NE(out.find("hit 0: position"), std::string::npos) << out;
}

// Replies that are no answer: each ends the program with an error, at
// whichever call of the run it comes.
TEST_F(NuvraQueryHostileTest, RepliesThatAreNoAnswerAreErrors) {
  const struct {
    const char* what;
    std::string reply;
    const char* error;  // what the client reports
  } replies[] = {
      {"too deep", deep(200), "error 3: "},
      {"too long", response("<string>" + std::string((64u << 20) + 16, 'x') + "</string>"),
       "error 0: Reply from server longer than"},
      {"not UTF-8", response("<string>\xff\xfe\xc3(\xed\xa0\x80</string>"), "error 3: "},
      {"a document type",
       "<?xml version=\"1.0\"?><!DOCTYPE methodResponse [<!ENTITY e \"x\">]>" + response("<string>&e;</string>"),
       "error 3: "},
      {"cut off", response("<string>x</string>").substr(0, 40), "error 3: "},
      {"empty", "", "error 3: "},
  };
  for (const char* method : {"getCorpusName", "getWordCount", "solve", "Solution_getCount", "Solution_getHit"}) {
    for (const auto& r : replies) {
      std::string out;
      const int code = run(method, r.reply, out);
      EXPECT_EQ(code, 1) << method << " answered " << r.what << ":\n" << out.substr(0, 2000);
      EXPECT_NE(out.find(r.error), std::string::npos) << method << " answered " << r.what << ":\n"
                                                      << out.substr(0, 2000);
    }
  }
}

// Well-formed replies with values no real server gives: the client goes on
// without undefined arithmetic (the sanitizers of this build would end it).
TEST_F(NuvraQueryHostileTest, ValuesAtTheEndsOfTheirRange) {
  const std::string big = response("<i4>2147483647</i4>");
  const std::string small = response("<i4>-2147483648</i4>");
  const std::string hit =
      "<?xml version=\"1.0\"?><methodResponse><params>"
      "<param><value><string>p</string></value></param>"
      "<param><value><i4>2147483647</i4></value></param>"
      "<param><value><i4>-2147483648</i4></value></param>"
      "<param><value><string></string></value></param>"
      "<param><value><i4>2147483647</i4></value></param>"
      "<param><value><i4>-2147483648</i4></value></param>"
      "</params></methodResponse>";
  const struct {
    const char* method;
    std::string reply;
    const char* options;
  } cases[] = {
      {"Solution_getHit", hit, "-n 2"},
      {"Solution_getCount", big, "-n 2"},
      {"Solution_getCount", small, "-n 2"},
      {"Solution_getAnalysis",
       "<?xml version=\"1.0\"?><methodResponse><params>"
       "<param><value><array><data><value><i4>2147483647</i4></value><value><i4>2147483647</i4></value>"
       "<value><i4>2147483647</i4></value></data></array></value></param>"
       "<param><value><array><data><value><i4>-2147483648</i4></value><value><i4>-2147483648</i4></value>"
       "</data></array></value></param></params></methodResponse>",
       "-n 0 -a genre"},
      {"CorpusTextList_getCount", small, "-n 0 -a genre"},
  };
  for (const auto& c : cases) {
    std::string out;
    const int code = run(c.method, c.reply, out, c.options);
    EXPECT_TRUE(code == 0 || code == 1) << c.method << " exit " << code << ":\n" << out.substr(0, 2000);
    EXPECT_EQ(out.find("runtime error"), std::string::npos) << c.method << ":\n" << out.substr(0, 2000);
  }
}

}  // namespace
