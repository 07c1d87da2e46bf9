// One suite of the object API run on the roads to one corpus: the
// in-process server, the proxy over the in-process transport
// (getLocalServer), the proxy over TCP (getRemoteServer) to a loopback
// server in this process that greets like the network daemon and forwards
// to a stub server over the same server, and getRemoteServer to the real
// nuvra_daemon serving the corpus from a process of its own.
// Each script records what every operation gives, values or the error's
// code and message, into a transcript; the three transcripts must be the
// same line for line.
//
// Rules of the transcripts: a handle is recorded only by its kind (each
// road makes its own record files); a double by "%f", the form it travels
// in; an error ends its step, so a step records nothing before the first
// operation that may fail on any road (the proxy makes text lists, the
// grammar and usages without a message and fails on first use instead).
// Only the hosts' side is used: the shared libraries' factories.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "nuvra_proxy/tests/support/loopback_server.h"
#include "platform/format.h"
#include "platform/system.h"
#include "platform/text.h"
#include "server/include/nuvro.h"
#include "server/include/nuvro_owned_error.h"
#include "server/tests/support/sample_corpus.h"

namespace {

using namespace NUVRO_NAMESPACE;
using proxy::testing::LoopbackServer;
using server::testing::RecordingMonitor;
using server::testing::SampleCorpus;
using server::testing::ScratchDir;

// kInProcess is the reference the others are compared with. A script is told its road so that it
// can check the few places where the roads are meant to differ, as Hits does for a text's own
// entity.
enum class Road { kInProcess, kLocalProxy, kSocketProxy, kDaemon };

const char* roadName(Road r) {
  switch (r) {
    case Road::kInProcess: return "in process";
    case Road::kLocalProxy: return "local proxy";
    case Road::kSocketProxy: return "socket proxy";
    default: return "daemon";
  }
}

// The real nuvra_daemon on a port the system chose, serving the corpus
// with its temporary files and logs in a scratch directory; stopped with
// SIGTERM at the end.
class DaemonProcess {
 public:
  // A failure does not throw: each early return leaves port_ at 0, which onEveryRoad turns into a
  // test failure. output_ is filled only when the process was started and gave no port, so it is
  // empty when the program file does not exist.
  explicit DaemonProcess(const std::string& parameterFile) {
    const std::string program = std::string(MF_BINARY_DIR) + "/bin/nuvra_daemon";
    if (!std::filesystem::exists(program)) return;
    const std::filesystem::path d = dir_.path();
    std::filesystem::create_directories(d / "temp");
    std::filesystem::create_directories(d / "logs");
    // The shell starts it in the background and tells its process number.
    const std::string out = (d / "daemon.out").string(), pid = (d / "daemon.pid").string();
    // The ampersand puts the daemon in the background, so the shell goes on at once to write the
    // process number. The exit code is therefore that of echo and says nothing about the daemon,
    // which is why the loop below also asks alive. The quotes keep paths with blanks in one piece.
    const std::string command = "TMPDIR='" + (d / "temp").string() + "' '" + program + "' -p '" + parameterFile +
                                "' -l 0 -a '" + (d / "logs").string() + "/' > '" + out + "' 2>&1 & echo $! > '" +
                                pid + "'";
    const platform::ProcessResult r = platform::runProcess({"/bin/sh", "-c", command});
    if (!r.started || r.exitCode != 0) return;
    pid_ = std::atoi(readAll(d / "daemon.pid").c_str());
    // It says its port once it listens; opening the corpus comes first.
    for (int i = 0; i < 600 && port_ == 0; ++i) {
      const std::string out = readAll(d / "daemon.out");
      const std::size_t at = out.find("Listening on port ");
      // The line end has to be there too, since the file may be read while it is being written:
      // "Listening on port 81" could be the start of 8123. The 18 is the length of "Listening on
      // port ", and atoi stops at the line end.
      if (at != std::string::npos && out.find('\n', at) != std::string::npos) port_ = std::atoi(out.c_str() + at + 18);
      else if (!alive()) break;
      else std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (port_ == 0) output_ = readAll(d / "daemon.out");
  }
  ~DaemonProcess() {
    // Without a process number there is nothing to stop, and a kill with 0 would go to the whole
    // process group.
    if (pid_ <= 0) return;
    platform::runProcess({"/bin/sh", "-c", "kill " + std::to_string(pid_)});
    // Up to 400 sleeps of 50 ms, some 20 seconds, are given for an orderly end before kill -9. The
    // shell started the daemon, so it is no child of this process and has to be polled rather than
    // waited for.
    for (int i = 0; i < 400 && alive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (alive()) platform::runProcess({"/bin/sh", "-c", "kill -9 " + std::to_string(pid_)});
  }
  int port() const { return port_; }
  const std::string& output() const { return output_; }

 private:
  // Signal 0 delivers nothing and only tells whether the process can be signalled. The test of
  // pid_ comes first because 0 and negative numbers address groups of processes.
  bool alive() const {
    return pid_ > 0 &&
           platform::runProcess({"/bin/sh", "-c", "kill -0 " + std::to_string(pid_) + " 2>/dev/null"}).exitCode == 0;
  }
  static std::string readAll(const std::filesystem::path& p) {
    // A file that does not exist yet gives an empty text, so the constructor can poll for output
    // before there is any.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Members are destroyed after the destructor's body, so the directory outlives the process that
  // writes its logs and temporary files there.
  ScratchDir dir_;
  int pid_ = 0;
  int port_ = 0;
  std::string output_;
};

// A null pointer becomes a text of its own, so a road that gives null where another gives an empty
// string shows up as a difference.
std::string u8(const char16_t* s) { return s == nullptr ? "(null)" : platform::utf16ToUtf8(s); }

// A handle by its kind only: "sol(…)".
std::string kindOf(const char16_t* handle) {
  // "sol(12)" becomes "sol(…)", while a text without a bracket, such as "(null)" without its first
  // character or a plain word, is kept whole.
  const std::string h = u8(handle);
  const std::size_t open = h.find('(');
  return open == std::string::npos ? h : h.substr(0, open) + "(…)";
}

// The record of one script on one road. Each line starts with the name of the step that was
// current when it was added, so a difference between two transcripts points to the operation that
// caused it.
class Transcript {
 public:
  void add(const std::string& line) { lines_.push_back(step_ + ": " + line); }
  template <typename T>
  void value(const std::string& name, const T& v) {
    std::ostringstream o;
    o << name << " = " << v;
    add(o.str());
  }
  void text(const std::string& name, const char16_t* s) { add(name + " = \"" + u8(s) + "\""); }
  void real(const std::string& name, double v) { add(name + " = " + platform::format8("%f", v)); }
  // Runs one step; an error of the object API ends it and is recorded.
  void step(const std::string& name, const std::function<void()>& f) {
    // The name stays set until the next step begins, so lines added between steps carry the name
    // of the last one.
    step_ = name;
    try {
      // Lines recorded before an error stay in the transcript, and the error becomes the last line
      // of the step. Other kinds of exception are not caught here. Later steps still run, so a
      // script has to check that what an earlier step was to produce is there.
      f();
    } catch (CNuvroIError* thrown) {
      const OwnedError e(thrown);
      add(platform::format8("error %d: %s", static_cast<int>(e->getCode()), e->getMessage()));
    }
  }
  std::string all() const {
    std::string out;
    for (const std::string& l : lines_) out += l + "\n";
    return out;
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::string step_;
  std::vector<std::string> lines_;
};

using Script = std::function<void(CNuvroInterface&, Transcript&, Road)>;

// The server, its stub, the loopback server and the daemon are made once for the suite and shared
// by its tests, while onEveryRoad makes new proxies for each test. What a script leaves behind in
// the shared server can be seen by the scripts after it.
class ConformanceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Each part stands on the one before it: the server opens the indexed corpus, the stub works
    // on the server, and the loopback server forwards to the stub. The daemon gets only the
    // parameter file and opens the corpus by itself. An ASSERT that fails leaves the later
    // pointers null.
    SampleCorpus& corpus = SampleCorpus::get();
    ASSERT_TRUE(corpus.indexed());
    temp_ = new ScratchDir();
    parameters_ = new SampleCorpus::Parameters(corpus.parameters(*temp_));
    RecordingMonitor monitor;
    const CNuvroIParameters p = parameters_->record(&monitor);
    server_ = CNuvroImplementation::getServer(&p);
    ASSERT_NE(server_, nullptr) << monitor.all8();
    stub_ = CNuvroImplementation::getStubServer(server_);
    ASSERT_NE(stub_, nullptr);
    loopback_ = new LoopbackServer(LoopbackServer::stub(*stub_));
    daemon_ = new DaemonProcess(parameters_->parameterFile);
  }
  static void TearDownTestSuite() {
    // Taken down against the order of construction: the loopback server uses the stub, and the
    // stub goes with the server. Deleting a null pointer does nothing, so this also works after a
    // setup that stopped half way.
    delete daemon_;
    delete loopback_;
    delete server_;  // its stub servers go with it
    delete parameters_;
    delete temp_;
  }

  // The script on every road; the proxies' transcripts must equal the
  // in-process one. Returns the in-process transcript.
  Transcript onEveryRoad(const Script& script) {
    Transcript inProcess;
    script(*server_, inProcess, Road::kInProcess);
    // Two empty transcripts would be equal, so a script that records nothing must not count as
    // agreement.
    EXPECT_FALSE(inProcess.lines().empty());

    std::unique_ptr<CNuvroInterface> local(CNuvroProxyImplementation::getLocalServer(server_));
    // EXPECT is used and not ASSERT because ASSERT returns without a value, which a function that
    // returns a Transcript cannot do. The null proxies are passed over in the loop below instead.
    EXPECT_NE(local, nullptr);
    RecordingMonitor monitor;
    std::unique_ptr<CNuvroInterface> remote(
        CNuvroProxyImplementation::getRemoteServer("127.0.0.1", loopback_->port(), &monitor));
    EXPECT_NE(remote, nullptr) << monitor.all8();
    std::unique_ptr<CNuvroInterface> daemon;
    // A daemon that did not start fails the test but does not end it, so the other two roads are
    // still compared.
    if (daemon_->port() == 0) ADD_FAILURE() << "nuvra_daemon did not start: " << daemon_->output();
    if (daemon_->port() != 0) {
      daemon.reset(CNuvroProxyImplementation::getRemoteServer("127.0.0.1", daemon_->port(), &monitor));
      EXPECT_NE(daemon, nullptr) << monitor.all8();
    }
    for (auto [road, proxy] : {std::pair{Road::kLocalProxy, local.get()}, std::pair{Road::kSocketProxy, remote.get()},
                               std::pair{Road::kDaemon, daemon.get()}}) {
      // The missing proxy has been reported as a failure above; the script would dereference null.
      if (proxy == nullptr) continue;
      // Each road starts with an empty transcript, and the whole text is compared at once, so an
      // extra, missing or reordered line counts as a difference just as a changed value does.
      Transcript t;
      script(*proxy, t, road);
      EXPECT_EQ(t.all(), inProcess.all()) << "the " << roadName(road) << " differs from the in-process server";
    }
    // With this environment variable set, the reference transcript is printed, whether the roads
    // agree or not.
    if (std::getenv("MF_SHOW_TRANSCRIPTS") != nullptr) std::cout << inProcess.all();
    return inProcess;
  }

  static ScratchDir* temp_;
  static SampleCorpus::Parameters* parameters_;
  static CNuvroInterface* server_;
  static CNuvroIStubServer* stub_;
  static LoopbackServer* loopback_;
  static DaemonProcess* daemon_;
};

ScratchDir* ConformanceTest::temp_ = nullptr;
SampleCorpus::Parameters* ConformanceTest::parameters_ = nullptr;
CNuvroInterface* ConformanceTest::server_ = nullptr;
CNuvroIStubServer* ConformanceTest::stub_ = nullptr;
LoopbackServer* ConformanceTest::loopback_ = nullptr;
DaemonProcess* ConformanceTest::daemon_ = nullptr;

// The first two places are used by index: theSea solves entry 0 and Collocations entry 1, so new
// queries belong after them. Solve expects that at least one entry gives an error with code 2 and
// at least one gives a null solution, so removing entries can break those checks.
const char16_t* const kQueries[] = {
    u"<cql><phrase>the sea</phrase></cql>",
    u"<cql><phrase>the</phrase></cql>",
    u"<cql><pattern>sea.*</pattern></cql>",
    u"<cql><or><phrase>harbour</phrase><phrase>tide</phrase></or></cql>",
    u"<cql><scope><phrase>the</phrase><element name=\"p\"/></scope></cql>",
    u"<cql><element name=\"p\"/></cql>",
    u"<cql><phrase>nosuchwordhere</phrase></cql>",
    u"<cql><seq><phrase>the</phrase><foo/></seq></cql>",
    u"<cql><pattern>(</pattern></cql>",
    // The class of a text is asked of a taxonomy; the plain form is refused.
    u"<cql><element name=\"text\"><attribute name=\"class\" value=\"verse\">genre</attribute></element></cql>",
    u"<cql><element name=\"text\"><attribute name=\"class\">verse</attribute></element></cql>",
    u"not a query at all",
    u"",
};

// A solution of the first query, owned by the caller.
std::unique_ptr<CNuvroISolution> theSea(CNuvroInterface& s) {
  // The pointer is empty when the query finds no solution, and an error of solve passes through to
  // the step that called this.
  return std::unique_ptr<CNuvroISolution>(s.solve(kQueries[0]));
}

void recordSolution(Transcript& t, const std::string& name, CNuvroISolution* sol) {
  // Takes ownership straight away, so callers can pass the result of a call directly, and the
  // solution is deleted even when one of the calls below throws. A null solution is a valid result
  // and gets a row of its own.
  std::unique_ptr<CNuvroISolution> owned(sol);
  if (!owned) {
    t.add(name + " = null");
    return;
  }
  t.value(name + " count", owned->getCount());
  t.value(name + " texts", owned->getCorpusTextCount());
  t.value(name + " handle", kindOf(owned->serialize()));
}

// Operations on the corpus as a whole. Each has its own step, so an error in one does not hide the
// results of the others.
TEST_F(ConformanceTest, CorpusLevel) {
  const Transcript t = onEveryRoad([](CNuvroInterface& s, Transcript& t, Road) {
    t.step("word count", [&] { t.value("getWordCount", s.getWordCount()); });
    t.step("name", [&] { t.text("getCorpusName", s.getCorpusName()); });
    t.step("language", [&] { t.text("getDefaultLanguage", s.getDefaultLanguage()); });
    t.step("deserialize", [&] {
      // A word list handle is not among the kinds that the proxy's deserialize accepts, so on the
      // proxy roads this is "null", and the server has to agree.
      t.value("word list handle", s.deserialize(u"wl(0,0)") == nullptr ? "null" : "object");
      t.value("nonsense", s.deserialize(u"nonsense") == nullptr ? "null" : "object");
      // Only the form the server writes names an object, on every road.
      for (const char16_t* forged : {u"solXYZ", u"sol(01)", u"sol( 1)", u"sol(-1)", u"sol(1)x", u"ctf", u"ctf(+2)"}) {
        void* o = s.deserialize(forged);
        t.value(u8(forged), o == nullptr ? "null" : "object");
        // A void* cannot be deleted as it is; it has to go back to the interface it was made from.
        // The first letter tells which: the forged handles that begin with s name solutions and
        // the rest text filters.
        if (o != nullptr && forged[0] == u's') delete static_cast<CNuvroISolution*>(o);
        else if (o != nullptr) delete static_cast<CNuvroICorpusTextFilter*>(o);
      }
    });
  });
  // Equal transcripts could also come from the same error on each road, so one value that is known
  // is checked in the reference.
  EXPECT_NE(t.all().find("getCorpusName = \"Demo\""), std::string::npos) << t.all();
}

TEST_F(ConformanceTest, Solve) {
  const Transcript t = onEveryRoad([](CNuvroInterface& s, Transcript& t, Road) {
    for (const char16_t* q : kQueries) {
      // The query itself names the step, so the rows show which query they belong to. The empty
      // query gives rows that start with a bare colon.
      t.step(u8(q), [&] { recordSolution(t, "solve", s.solve(q)); });
    }
    t.step("deserialize", [&] {
      // A solution is turned into its handle and back. The first one stays alive until the step
      // ends, so its handle is still backed by an object while the second is read, and the rows of
      // "again" should match those of the first query.
      std::unique_ptr<CNuvroISolution> sol = theSea(s);
      const std::u16string handle = sol->serialize();
      auto* again = static_cast<CNuvroISolution*>(s.deserialize(handle.c_str()));
      recordSolution(t, "again", again);
    });
  });
  // These two checks make sure that the list of queries still covers both special outcomes, an
  // error and a null solution, and that the comparison did not run over plain results alone.
  EXPECT_NE(t.all().find("error 2: "), std::string::npos) << "a query error is among the rows:\n" << t.all();
  EXPECT_NE(t.all().find("solve = null"), std::string::npos) << t.all();
}

TEST_F(ConformanceTest, Hits) {
  onEveryRoad([](CNuvroInterface& s, Transcript& t, Road road) {
    std::unique_ptr<CNuvroISolution> sol;
    t.step("solve", [&] {
      sol = theSea(s);
      t.value("count", sol->getCount());
    });
    // An error in solve has been recorded by its step and leaves sol empty; there are no hits to
    // walk then.
    if (!sol) return;
    const int n = sol->getCount();
    // The first two hits, the last one, and one place outside at each end: with 5 hits these are
    // -1, 0, 1, 4 and 5. In a very small solution some indexes repeat, which only repeats rows.
    for (int i : {-1, 0, 1, n - 1, n}) {
      t.step(platform::format8("hit %d", i), [&] {
        std::unique_ptr<CNuvroIHit> h(sol->getHit(i));
        if (!h) {
          t.add("null");
          return;
        }
        t.text("unit", h->getUnit());
        t.value("start", h->getCursorStart());
        t.value("end", h->getCursorEnd());
        std::unique_ptr<CNuvroITextEntity> e(h->getTextEntity());
        // The entity may be null, and the row then shows "(null)" rather than being left out.
        t.text("entity", e ? e->getURL() : nullptr);
        std::unique_ptr<CNuvroICorpusText> text(h->getCorpusText());
        t.value("text index", text->getIndex());
        t.text("title", text->getTitle());
        for (auto [units, chars] : {std::pair{0, 0}, std::pair{1, 200}, std::pair{3, 40}, std::pair{-1, -1}})
          t.text(platform::format8("text %d %d", units, chars), h->getText(units, chars));
        // A text's own entity names a file of the server's machine.
        try {
          // This is the one place where the roads are meant to differ, so the outcome is checked
          // here and kept out of the transcript. The server in process gives the entity; a proxy
          // that also gave one would fail the EXPECT on the road.
          std::unique_ptr<CNuvroITextEntity> te(text->getTextEntity());
          EXPECT_EQ(road, Road::kInProcess);
        } catch (CNuvroIError* thrown) {
          OwnedError e(thrown);
          if (road != Road::kInProcess) {
            EXPECT_EQ(e->getCode(), 10);
            EXPECT_EQ(u8(e->getMessage()), "Text not available for remote access");
          } else {
            // In process an error is not expected, so it is thrown again for the enclosing step to
            // record, and the transcripts then differ.
            rethrowOwned(std::move(e));
          }
        }
      });
    }
  });
}

TEST_F(ConformanceTest, Thinning) {
  onEveryRoad([](CNuvroInterface& s, Transcript& t, Road) {
    std::unique_ptr<CNuvroISolution> sol = theSea(s);
    ASSERT_TRUE(sol);
    t.step("thinInit", [&] {
      // Negative, zero, small and large sizes, so the limits of the argument are compared along
      // with the ordinary cases.
      for (int n : {-1, 0, 1, 2, 1000}) recordSolution(t, platform::format8("thinInit %d", n), sol->thinInit(n));
    });
    t.step("thinRand", [&] {
      // The seed is fixed in each pair, because the roads can agree on a random choice only when
      // they start from the same one. The rows hold counts and no hit numbers, so a different
      // choice shows only when it changes the number of texts.
      for (auto [n, seed] : {std::pair{1, 1}, std::pair{2, 7}, std::pair{0, 3}})
        recordSolution(t, platform::format8("thinRand %d %d", n, seed), sol->thinRand(n, seed));
    });
    t.step("thinOnePerText", [&] { recordSolution(t, "one per text", sol->thinOnePerText()); });
    t.step("thinSelection", [&] {
      // The picks hold a duplicate, a negative index and one far too large, so the handling of bad
      // input is compared too. The count is passed apart from the array: 5 has to match its
      // length, and 0 with the same array asks for an empty selection.
      const int picks[] = {0, 2, 2, -1, 99999};
      recordSolution(t, "selection", sol->thinSelection(5, picks));
      recordSolution(t, "empty selection", sol->thinSelection(0, picks));
    });
    t.step("copy", [&] { recordSolution(t, "copy", sol->copy()); });
    t.step("analysis", [&] {
      std::unique_ptr<CNuvroICorpusTextList> list(s.getCorpusTextList());
      const int n = list->getCount();
      std::vector<int> classes(static_cast<std::size_t>(n));
      // The texts are dealt out in turn: texts 0, 1, 2 and 3 get the classes 0, 1, 2 and 0. The
      // array needs one entry for each text of the corpus, which is why the list is counted first.
      for (int i = 0; i < n; ++i) classes[static_cast<std::size_t>(i)] = i % 3;
      // Filled with -7, which no count can be, so a class that the call leaves unwritten shows in
      // the row and is not mistaken for a count of zero.
      std::vector<int> hits(3, -7), texts(3, -7);
      sol->getAnalysis(n, classes.data(), 3, hits.data(), texts.data());
      for (int c = 0; c < 3; ++c) t.add(platform::format8("class %d: %d hits in %d texts", c, hits[c], texts[c]));
      std::vector<int> shits(3, -7), stexts(3, -7);
      sol->getAnalysisScope(n, classes.data(), 3, shits.data(), stexts.data(), u"p");
      for (int c = 0; c < 3; ++c) t.add(platform::format8("scope class %d: %d hits in %d", c, shits[c], stexts[c]));
    });
  });
}

TEST_F(ConformanceTest, Collocations) {
  onEveryRoad([](CNuvroInterface& s, Transcript& t, Road) {
    std::unique_ptr<CNuvroISolution> sol(s.solve(kQueries[1]));
    ASSERT_TRUE(sol);
    const CNuvroICollocationTable::_cwin words{false, 3, 3, nullptr, nullptr};
    const CNuvroICollocationTable::_cwin element{true, 0, 0, u"s", u""};
    // Two windows with two methods make four steps, each with a table of its own, so an error for
    // one combination leaves the others in the transcript.
    for (auto [name, window] : {std::pair{"words", words}, std::pair{"element", element}}) {
      for (auto method : {CNuvroICollocationTable::CM_Z, CNuvroICollocationTable::CM_MI}) {
        t.step(platform::format8("%s %d", name, static_cast<int>(method)), [&] {
          std::unique_ptr<CNuvroICollocationTable> table(
              sol->makeCollocationTable(u".*", u"", method, window, 20, -1e9, 1e9, 1));
          if (!table) {
            t.add("null");
            return;
          }
          const int n = table->getCount();
          t.value("count", n);
          // At most 20 rows are recorded, while the full count is in the row above, so a longer
          // table would still show a difference in length.
          for (int i = 0; i < n && i < 20; ++i) {
            std::unique_ptr<CNuvroICollocate> c(table->getCollocate(i));
            std::unique_ptr<CNuvroIWord> w(c->getWord());
            t.text("word", w->getNorm(0));
            t.value("frequency", w->getFrequency());
            t.value("hits", c->getHits());
            t.real("score", c->getScore());
          }
          // The index n is the first one past the table; the row compares whether the roads give
          // an object or null for it.
          t.value("past the end", table->getCollocate(n) == nullptr ? "null" : "object");
        });
      }
    }
    t.step("thinCollocation", [&] {
      const char16_t* collocates[] = {u"sea", u"harbour"};
      recordSolution(t, "thin", sol->thinCollocation(u"", words, 2, collocates));
    });
  });
}

TEST_F(ConformanceTest, TextsAndFilters) {
  onEveryRoad([](CNuvroInterface& s, Transcript& t, Road) {
    std::unique_ptr<CNuvroICorpusTextList> list;
    int n = 0;
    t.step("count", [&] {
      // Making the list may succeed on a proxy even when the server cannot answer, so the first
      // count is what shows an error. n then keeps its 0, and the check below ends the script.
      list.reset(s.getCorpusTextList());
      n = list->getCount();
      t.value("texts", n);
    });
    if (!list || n <= 0) return;
    // The first and the last text and one index outside at each end.
    for (int i : {-1, 0, n - 1, n}) {
      t.step(platform::format8("text %d", i), [&] {
        std::unique_ptr<CNuvroICorpusText> text(list->getCorpusText(i));
        if (!text) {
          t.add("null");
          return;
        }
        t.value("index", text->getIndex());
        t.text("title", text->getTitle());
        t.value("words", text->getWordCount());
        std::unique_ptr<CNuvroIXpathValue> x(text->evalXpath(u"count(//p)"));
        t.text("xpath", x ? x->getText() : nullptr);
        // An expression that cannot be parsed. If it throws, the step ends here and the attribute
        // rows below are missing, which has to happen in the same way on each road.
        std::unique_ptr<CNuvroIXpathValue> bad(text->evalXpath(u"((("));
        t.value("bad xpath", bad ? "object" : "null");
        // An attribute coded through taxonomies, and one indexed as it is.
        for (const char16_t* path : {u"/text/@class", u"//div/@n", u"//div/@type"}) {
          std::unique_ptr<CNuvroIXpathValue> v(text->evalXpath(path));
          t.text(u8(path), v ? v->getText() : nullptr);
        }
      });
    }
    t.step("flags", [&] {
      std::vector<int> flags(static_cast<std::size_t>(n), 0);
      // One flag for each text, with only the last set: 4 texts give 0, 0, 0, 1. The "selected"
      // rows then show for each text whether the filter that came back picks just what was asked
      // for.
      flags[static_cast<std::size_t>(n - 1)] = 1;
      std::unique_ptr<CNuvroICorpusTextFilter> f(list->getCorpusTextFilter(n, flags.data()));
      t.value("handle", kindOf(f->serialize()));
      for (int i = 0; i < n; ++i) {
        std::unique_ptr<CNuvroICorpusText> text(list->getCorpusText(i));
        t.value(platform::format8("selected %d", i), text->isSelected(f.get()));
      }
      std::unique_ptr<CNuvroISolution> sol = theSea(s);
      recordSolution(t, "thin by texts", sol->thinCorpusTextFilter(f.get()));
      // The filter goes through its handle and back, and the copy has to select the last text as
      // the first one does. owned deletes the copy, while f stays alive to the end of the step.
      auto* again = static_cast<CNuvroICorpusTextFilter*>(s.deserialize(f->serialize()));
      std::unique_ptr<CNuvroICorpusTextFilter> owned(again);
      std::unique_ptr<CNuvroICorpusText> last(list->getCorpusText(n - 1));
      t.value("deserialized selects the last", last->isSelected(again));
    });
    t.step("no flags", [&] {
      // With no text selected the filter may be null, so the row records which it is and does not
      // use the filter.
      std::vector<int> zeros(static_cast<std::size_t>(n), 0);
      std::unique_ptr<CNuvroICorpusTextFilter> f(list->getCorpusTextFilter(n, zeros.data()));
      t.value("filter", f ? "object" : "null");
    });
    t.step("divisions", [&] {
      // Partitions belong to the grammar and are not deleted here, while the filters and texts
      // made from them are owned by this step.
      const CNuvroIGrammar::Partition* root = s.getGrammar()->getRootPartition();
      for (int d = 0; d < root->getCount() && d < 5; ++d) {
        const CNuvroIGrammar::Partition* taxonomy = root->getDivision(d);
        for (int c = 0; c < taxonomy->getCount(); ++c) {
          std::unique_ptr<CNuvroICorpusTextFilter> f(list->getCorpusTextFilter(taxonomy, c));
          // One digit for each text in list order: "0110" means that the second and third of four
          // texts are in this class. A wrong assignment is thus visible text by text.
          std::string picked;
          for (int i = 0; i < n; ++i) {
            std::unique_ptr<CNuvroICorpusText> text(list->getCorpusText(i));
            picked += text->isSelected(f.get()) ? '1' : '0';
            // The class of a text depends on the taxonomy and not on c, so it is recorded only in
            // the first round. A taxonomy with no divisions gets no such rows.
            if (c == 0) t.value(platform::format8("class of %d in %d", i, d), text->classify(taxonomy));
          }
          t.add(platform::format8("division %d class %d selects %s", d, c, picked));
        }
      }
    });
  });
}

TEST_F(ConformanceTest, Grammar) {
  onEveryRoad([](CNuvroInterface& s, Transcript& t, Road) {
    // Stays null until the grammar has answered once; the steps after "counts" rely on it.
    const CNuvroIGrammar* g = nullptr;
    auto codebook = [&](const std::string& name, const CNuvroIGrammar::Codebook* cb) {
      if (cb == nullptr) {
        t.add(name + " codebook = null");
        return;
      }
      const int n = cb->getCount();
      t.value(name + " codes", n);
      // Runs one past the last pair on purpose, to compare what getPair does there. A codebook of
      // 30 codes or more is cut off before that point.
      for (int i = 0; i <= n && i < 30; ++i) {
        // The marker texts show when getPair leaves its outputs alone: the row then reads
        // "unchanged = unchanged", and the lookup below is made with that word.
        const char16_t* code = u"unchanged";
        const char16_t* gloss = u"unchanged";
        cb->getPair(i, &code, &gloss);
        t.add(name + " pair " + u8(code) + " = " + u8(gloss));
        t.text(name + " lookup", cb->lookup(code));
      }
      t.text(name + " lookup of no code", cb->lookup(u"no such code"));
    };
    // Shared by the element and global attribute steps. It records the description of an
    // attribute, then its codebook, then its values from the server, so each attribute leads to
    // several calls on a proxy. The attribute is borrowed from the grammar, while the value list
    // and its values are owned here.
    auto attribute = [&](const std::string& name, const CNuvroIGrammar::Attribute* a) {
      if (a == nullptr) {
        t.add(name + " = null");
        return;
      }
      t.text(name + " name", a->getName());
      t.text(name + " gloss", a->getGloss());
      t.text(name + " namespace", a->getNamespace() ? a->getNamespace()->getUrl() : nullptr);
      t.text(name + " owner", a->getOwnerElement());
      t.value(name + " ip", static_cast<int>(a->getIP()));
      t.text(name + " target", a->getTarget());
      t.value(name + " in bib", a->inBib());
      codebook(name, a->getCodebook());
      std::unique_ptr<CNuvroIAttributeValueList> values(s.getAttributeValueList(a));
      if (!values) {
        t.add(name + " values = null");
        return;
      }
      const int n = values->getCount();
      t.value(name + " values", n);
      for (int i = 0; i < n && i < 10; ++i) {
        std::unique_ptr<CNuvroIAttributeValue> v(values->getAttributeValue(i));
        t.text(name + " value", v->getValue());
        t.text(name + " value gloss", v->getGloss());
        t.value(name + " value frequency", v->getFrequency());
        // A null filter stands for no restriction, so the row covers the way a missing filter
        // travels to the server as "null".
        t.value(name + " value in all texts", v->getFilteredFrequency(nullptr));
      }
    };
    t.step("counts", [&] {
      const CNuvroIGrammar* grammar = s.getGrammar();
      t.value("namespaces", grammar->getNamespaceCount());
      // A proxy's grammar fails only when first used: the walk goes on
      // only on roads where the grammar answered.
      g = grammar;
      t.value("addkeys", grammar->getAddkeyCount());
      t.value("lemma schemes", grammar->getLemmaSchemeCount());
      t.value("regions", grammar->getRegionCount());
      t.value("elements", grammar->getElementCount());
      t.value("global attributes", grammar->getGlobalAttributeCount());
      t.value("labels", grammar->getLabelCount());
      t.value("code pages", grammar->getCodePageCount());
      t.value("character entities", grammar->getCharacterEntityCount());
      t.value("word elements", grammar->getWTagCount());
    });
    // If the first count failed, its error is the only line of this script, and walking the
    // grammar would add nothing but a null access.
    if (g == nullptr) return;
    t.step("namespaces", [&] {
      // From -1 up to and including the count, so both indexes just outside the range are asked
      // for and their nulls are compared. The walks below keep to the same pattern, some with an
      // upper limit on the number of entries.
      for (int i = -1; i <= g->getNamespaceCount(); ++i) {
        const CNuvroIGrammar::Namespace* ns = g->getNamespace(i);
        t.text(platform::format8("namespace %d", i), ns ? ns->getUrl() : nullptr);
      }
    });
    t.step("addkeys", [&] {
      for (int i = -1; i <= g->getAddkeyCount(); ++i) {
        const std::string name = platform::format8("addkey %d", i);
        const CNuvroIGrammar::Addkey* k = g->getAddkey(i);
        if (k == nullptr) {
          t.add(name + " = null");
          // A null entry is expected at both ends of the walk, so the loop goes on with the next
          // index and does not end.
          continue;
        }
        t.text(name + " name", k->getName());
        t.text(name + " gloss", k->getGloss());
        t.value(name + " lemma", k->isLemmaScheme());
        t.text(name + " attribute", k->getAttribute());
        codebook(name, k->getCodebook());
        std::unique_ptr<CNuvroIAddkeyValueList> values(s.getAddkeyValueList(k));
        if (!values) {
          t.add(name + " values = null");
          continue;
        }
        const int n = values->getCount();
        t.value(name + " values", n);
        // The index one past the end is reached only with fewer than 10 values; a longer list is
        // compared by its count and its first ten entries.
        for (int j = 0; j <= n && j < 10; ++j) {
          std::unique_ptr<CNuvroIAddkeyValue> v(values->getAddkeyValue(j));
          t.add(name + " value " + (v ? u8(v->getValue()) + " " + std::to_string(v->getFrequency()) : "null"));
        }
      }
    });
    t.step("lemma schemes", [&] {
      for (int i = -1; i <= g->getLemmaSchemeCount(); ++i) {
        const CNuvroIGrammar::LemmaScheme* ls = g->getLemmaScheme(i);
        const std::string name = platform::format8("scheme %d", i);
        if (ls == nullptr) {
          t.add(name + " = null");
          continue;
        }
        t.text(name + " name", ls->getName());
        t.text(name + " gloss", ls->getGloss());
        // Facets are asked for outside their range at both ends as well, and text writes a null
        // facet as "(null)".
        for (int f = -1; f <= ls->getFacetCount(); ++f) t.text(name + " facet", ls->getFacet(f));
      }
    });
    t.step("regions", [&] {
      for (int i = -1; i <= g->getRegionCount(); ++i) {
        const CNuvroIGrammar::Region* r = g->getRegion(i);
        const std::string name = platform::format8("region %d", i);
        if (r == nullptr) {
          t.add(name + " = null");
          continue;
        }
        t.text(name + " name", r->getName());
        t.text(name + " gloss", r->getGloss());
        for (int v = -1; v <= r->getValueCount() && v < 20; ++v) t.text(name + " value", r->getValue(v));
        // A region need not have a key, so the pointer is tested before its name is read.
        t.text(name + " key", r->getAddkey() ? r->getAddkey()->getName() : nullptr);
      }
    });
    t.step("elements", [&] {
      // Limited to indexes below 40, as each element brings its attributes and each attribute its
      // values. The attributes themselves are walked without a limit, one outside at each end.
      for (int i = -1; i <= g->getElementCount() && i < 40; ++i) {
        const CNuvroIGrammar::Element* e = g->getElement(i);
        const std::string name = platform::format8("element %d", i);
        if (e == nullptr) {
          t.add(name + " = null");
          continue;
        }
        t.text(name + " name", e->getName());
        t.text(name + " gloss", e->getGloss());
        t.text(name + " namespace", e->getNamespace() ? e->getNamespace()->getUrl() : nullptr);
        t.value(name + " in bib", e->inBib());
        for (int a = -1; a <= e->getAttributeCount(); ++a)
          attribute(name + platform::format8(" attribute %d", a), e->getAttribute(a));
      }
    });
    t.step("the attributes of text", [&] {
      // Beyond the walk above: the taxonomy attribute and its MULTIDREFS
      // items, each with its identifier and its values.
      for (int i = 0; i < g->getElementCount(); ++i) {
        const CNuvroIGrammar::Element* e = g->getElement(i);
        // The names are compared as string views, by content; comparing the two pointers would not
        // find the element.
        if (e == nullptr || std::u16string_view(e->getName()) != u"text") continue;
        for (int a = 0; a < e->getAttributeCount(); ++a)
          attribute(platform::format8("text attribute %d", a), e->getAttribute(a));
      }
    });
    t.step("global attributes", [&] {
      for (int i = -1; i <= g->getGlobalAttributeCount() && i < 40; ++i)
        attribute(platform::format8("global %d", i), g->getGlobalAttribute(i));
    });
    t.step("partitions", [&] {
      // The lambda calls itself, so it needs a declared type that can be captured by reference;
      // with auto it could not be named in its own body.
      std::function<void(const CNuvroIGrammar::Partition*, const std::string&, int)> walk =
          [&](const CNuvroIGrammar::Partition* p, const std::string& name, int depth) {
            if (p == nullptr) {
              t.add(name + " = null");
              return;
            }
            t.text(name + " name", p->getName());
            t.text(name + " description", p->getDescription());
            t.value(name + " classes", p->hasClasses());
            t.value(name + " words", p->getWordCount());
            t.value(name + " index", p->getIndex());
            const int n = p->getCount();
            t.value(name + " divisions", n);
            // The root has depth 0 and partitions are opened down to depth 3, so a name such as
            // "root/0/2/1" is the deepest possible. Division -1 gives rows like "root/-1 = null".
            // At most the divisions below 20 are followed at each level.
            if (depth < 3)
              for (int d = -1; d <= n && d < 20; ++d) walk(p->getDivision(d), name + "/" + std::to_string(d), depth + 1);
          };
      walk(g->getRootPartition(), "root", 0);
    });
    t.step("labels, code pages, entities, word elements", [&] {
      for (int i = -1; i <= g->getLabelCount(); ++i) {
        const CNuvroIGrammar::Label* l = g->getLabel(i);
        t.add(platform::format8("label %d = ", i) +
              (l ? u8(l->getElement()) + " " + u8(l->getAttribute()) : std::string("null")));
      }
      for (int i = -1; i <= g->getCodePageCount() && i < 200; ++i)
        t.text(platform::format8("code page %d", i), g->getCodePage(i));
      for (int i = -1; i <= g->getCharacterEntityCount() && i < 200; ++i) {
        // Marker values again: for an index outside the range the row shows whether the call wrote
        // its outputs or left "unchanged" and -7 in place.
        const char16_t* name = u"unchanged";
        int code = -7;
        g->getCharacterEntity(i, &name, &code);
        t.add(platform::format8("entity %d = %s %d", i, u8(name), code));
      }
      for (int i = -1; i <= g->getWTagCount(); ++i) t.text(platform::format8("word element %d", i), g->getWTag(i));
    });
    // Copied into a string so that the whole description goes into one value; any differing
    // character makes the transcripts unequal.
    t.step("description", [&] { t.value("dsc", std::string(g->getDSC())); });
  });
}

TEST_F(ConformanceTest, WordsAndFrequencies) {
  onEveryRoad([](CNuvroInterface& s, Transcript& t, Road) {
    // Takes over the word, records it and then walks its forms. filter and keys are only borrowed
    // and may be null; they have to live as long as the call, which is why the filtered step keeps
    // both in its own pointers.
    auto word = [&](const std::string& name, CNuvroIWord* raw, CNuvroICorpusTextFilter* filter,
                    CNuvroIAddkeyFilter* keys) {
      std::unique_ptr<CNuvroIWord> w(raw);
      if (!w) {
        t.add(name + " = null");
        return;
      }
      t.text(name + " norm 0", w->getNorm(0));
      t.text(name + " norm 1", w->getNorm(1));
      t.value(name + " frequency", w->getFrequency());
      t.value(name + " forms", w->getFormCount());
      t.value(name + " filtered", w->getFilteredFrequency(filter, keys));
      // Form -1 is outside the range, and so is the index equal to the count, which is reached
      // only when a word has fewer than 5 forms.
      for (int f = -1; f <= w->getFormCount() && f < 5; ++f) {
        std::unique_ptr<CNuvroIForm> form(w->getForm(f));
        if (!form) {
          t.add(name + " form = null");
          continue;
        }
        t.text(name + " form text", form->getText());
        t.text(name + " form norm", form->getNorm());
        t.text(name + " form lemma", form->getAdditionalKey(u"lemma"));
        t.text(name + " form no key", form->getAdditionalKey(u"nosuchkey"));
        t.value(name + " form frequency", form->getFrequency());
        t.value(name + " form filtered", form->getFilteredFrequency(filter));
        // Whether a form is included can be asked only of a filter, so the row is left out when
        // there is none. That depends on the script and not on the road, so the transcripts keep
        // the same length.
        if (keys != nullptr) t.value(name + " form included", form->included(keys));
      }
    };
    auto list = [&](const std::string& name, CNuvroIWordList* raw, CNuvroICorpusTextFilter* filter,
                    CNuvroIAddkeyFilter* keys) {
      std::unique_ptr<CNuvroIWordList> l(raw);
      if (!l) {
        t.add(name + " = null");
        return;
      }
      const int n = l->getCount();
      t.value(name + " entries", n);
      // For an empty list this asks for -1, 0, 1, 2, -1 and 0, so each row is null there. In a
      // longer list it covers the first three words, the last one and both ends outside.
      for (int i : {-1, 0, 1, 2, n - 1, n}) word(name + platform::format8(" word %d", i), l->getWord(i), filter, keys);
    };
    // The count passed with the array decides how much is used: with 2 both patterns count, with 1
    // only "s.*".
    const char16_t* some[] = {u"s.*", u"the"};
    const char16_t* none[] = {u"zzzzzz.*"};
    const char16_t* bad[] = {u"("};
    t.step("word list", [&] { list("words", s.getWordList(2, some, u""), nullptr, nullptr); });
    t.step("word list by scheme", [&] { list("lemmas", s.getWordList(1, some, u"lemma"), nullptr, nullptr); });
    t.step("nothing", [&] { list("none", s.getWordList(1, none, u""), nullptr, nullptr); });
    // The pattern is not a valid expression. Whether that gives an error or a null list, the step
    // records it, and the steps after it still run.
    t.step("bad pattern", [&] { list("bad", s.getWordList(1, bad, u""), nullptr, nullptr); });
    t.step("frequency list", [&] { list("top", s.getFrequencyList(1, some, 10, 1, 1000000, u""), nullptr, nullptr); });
    t.step("filtered", [&] {
      std::unique_ptr<CNuvroICorpusTextList> texts(s.getCorpusTextList());
      const int n = texts->getCount();
      // Each text is selected except the first, so the filtered frequencies of a word that occurs
      // in the first text have to be lower than its plain ones.
      std::vector<int> flags(static_cast<std::size_t>(n), 1);
      flags[0] = 0;
      std::unique_ptr<CNuvroICorpusTextFilter> f(texts->getCorpusTextFilter(n, flags.data()));
      const char16_t* nouns[] = {u"NOUN"};
      std::unique_ptr<CNuvroIAddkeyFilter> k(s.getAddkeyFilter(u"pos", 1, nouns));
      // The same two filters are used to make the list and again to count its words and forms, so
      // a filter is compared both as an argument of the server and as one of its result objects.
      list("filtered", s.getFilteredFrequencyList(1, some, 10, 1, 1000000, u"", f.get(), k.get()), f.get(),
           k.get());
      std::unique_ptr<CNuvroISolution> sol = theSea(s);
      recordSolution(t, "thin by key", sol->thinAddkeyFilter(k.get()));
    });
    t.step("usages", [&] {
      // The last number is past any signed 32-bit value, so on a proxy it travels as a negative
      // one; the row compares what the roads give for it. The loop goes on after a null usage,
      // because a small corpus may end before 500.
      for (unsigned int u : {0u, 5u, 50u, 500u, 4000000000u}) {
        std::unique_ptr<CNuvroIExtendedForm> f(s.getUsage(u));
        if (!f) {
          t.add(std::to_string(u) + " = null");
          continue;
        }
        t.text(std::to_string(u) + " norm", f->getNorm());
        t.text(std::to_string(u) + " text", f->getText());
        t.value(std::to_string(u) + " type", static_cast<int>(f->getType()));
        t.text(std::to_string(u) + " lemma", f->getAdditionalKey(u"lemma"));
      }
    });
  });
}

}  // namespace
