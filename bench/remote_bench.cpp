// bench/remote_bench.cpp
//
// Per-call latency and throughput of the object API on three roads to one
// server: in process, through the proxy's in-process transport
// (getLocalServer), and through the proxy over TCP on loopback
// (getRemoteServer) to a server thread in this process that greets like
// the network daemon and hands each request to a stub server (usage
// below). Measured, each over N calls (default 2000) after a warm-up:
//   wordcount     getWordCount: one round trip with nothing to compute
//   solve+count   solve of the query (default: the phrase "the") and
//                 getCount of its solution
//   hit+text      getHit of consecutive hits and getText with 40 units of
//                 context (skipped while the server does not answer hits)
// Each line: operation, road, microseconds per call (median of 10 batches;
// the three roads take their batches in turn), calls per second,
// microseconds added over in process. Then where a hit line's time goes:
// in process, getHit and getText apart; the stub server's answer to each
// of its two messages, given straight to it; and the local proxy's own
// share (writing requests, reading replies). The server's
// temporary files go to a scratch directory removed at the end; each
// solution file is removed right after its call. A proxy solution also
// sends Solution_release when it is deleted, so solve+count is three
// messages on the proxies' roads.
// The three roads must give the same answers (the word count, the query's
// hits, the text of its first hits); a difference or an error is a wrong
// answer: it is named, and the benchmark exits 1.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support.h"
#include "platform/socket.h"
#include "platform/system.h"
#include "platform/text.h"
#include "server/include/nuvro.h"

namespace {

namespace fs = std::filesystem;
using namespace NUVRO_NAMESPACE;

const char kUsage[] =
    "usage: bench_remote corpus_parameters.xml [--calls N] [--query CQL]\n"
    "Times object-API calls on three roads to one server: in process, through the\n"
    "proxy's in-process transport and through the proxy over TCP on loopback; and\n"
    "checks that the roads answer alike.\n"
    "  --calls N     calls per operation and road (default 2000)\n"
    "  --query CQL   the query of solve+count and hit+text (default: the phrase\n"
    "                \"the\")\n"
    "  -h, --help    print this text\n"
    "Exit codes: 0 done, 1 a wrong answer (the road is named), 2 bad usage or the\n"
    "corpus did not open.\n";

// The daemon's exchange, reduced to what the socket road needs: greeting,
// then every message to the stub server.
class GreetingServer {
 public:
  explicit GreetingServer(CNuvroIStubServer& stub) : stub_(stub) {
    if (!listener_.listen("127.0.0.1", 0)) std::abort();
    thread_ = std::thread([this] { run(); });
  }
  ~GreetingServer() {
    listener_.shutdown();
    if (platform::TcpStream* c = connection_.load()) c->shutdown();
    thread_.join();
  }
  int port() const { return listener_.port(); }

 private:
  void run() {
    platform::TcpStream s;
    if (!listener_.accept(s)) return;
    connection_ = &s;
    platform::NulFramer framer(64u << 20);
    std::vector<char> buffer(1 << 16);
    std::string message;
    for (;;) {
      std::size_t n = 0;
      if (!s.receive(buffer.data(), buffer.size(), n) || n == 0) break;
      framer.append(buffer.data(), n);
      while (framer.next(message)) {
        std::string reply;
        if (message == "<?nuvra-client?>") {
          reply = "<?nuvra-server api='1203' name='bench' url=''?>";
        } else {
          char* r = stub_.Transport(message.c_str());
          reply = r;
          std::free(r);
        }
        reply.push_back('\0');
        if (!s.sendAll(reply)) return;
      }
    }
    connection_ = nullptr;
  }

  CNuvroIStubServer& stub_;
  platform::TcpListener listener_;
  std::atomic<platform::TcpStream*> connection_{nullptr};
  std::thread thread_;
};

// A transport straight into the stub server that keeps the time spent
// there per method, so that a proxy call splits into the stub's share and
// the proxy's own.
class TimingTransport final : public CNuvroTransport {
 public:
  explicit TimingTransport(CNuvroIStubServer& stub) : stub_(stub) {}
  void connect() override {}
  void close() override {}
  char* Transport(const char* request) override {
    const auto t0 = std::chrono::steady_clock::now();
    char* reply = stub_.Transport(request);
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    const char* name = std::strstr(request, "<methodName>");
    (std::strncmp(name != nullptr ? name + 12 : "", "Hit_getText", 11) == 0 ? text : hit) += us;
    return reply;
  }
  void reserved() override {}
  void message(const char*) override {}
  double hit = 0, text = 0;  // microseconds in the stub server

 private:
  CNuvroIStubServer& stub_;
};

class Monitor : public CNuvroIBootMonitor {
 public:
  void report(const char16_t* m) override { std::fprintf(stderr, "%s", platform::utf16ToUtf8(m).c_str()); }
};

double seconds() {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

// Microseconds per call on each road: the median of ten batches of
// calls/10. The roads take their batches in turn, so that a change in the
// machine's load reaches all of them alike.
std::vector<double> measure(int calls, const std::vector<std::function<void(int)>>& roads) {
  const int batch = std::max(1, calls / 10);
  for (const auto& call : roads)
    for (int i = 0; i < std::min(batch, 50); ++i) call(i);  // warm-up
  std::vector<std::vector<double>> perCall(roads.size());
  int done = 0;
  for (int b = 0; b < 10; ++b, done += batch) {
    for (std::size_t r = 0; r < roads.size(); ++r) {
      const double start = seconds();
      for (int i = 0; i < batch; ++i) roads[r](done + i);
      perCall[r].push_back((seconds() - start) * 1e6 / batch);
    }
  }
  std::vector<double> medians;
  for (std::vector<double>& v : perCall) {
    std::sort(v.begin(), v.end());
    medians.push_back((v[4] + v[5]) / 2);
  }
  return medians;
}

bool answers(const std::function<void()>& f) {
  try {
    f();
    return true;
  } catch (CNuvroIError* e) {
    std::fprintf(stderr, "  (%s)\n", platform::utf16ToUtf8(e->getMessage()).c_str());
    delete e;
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::answerHelp(argc, argv, kUsage);
  if (argc < 2 || argv[1][0] == '-') bench::usageError(kUsage);
  int calls = 2000;
  std::u16string query;
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 < argc && std::strcmp(argv[i], "--calls") == 0) calls = std::max(1, std::atoi(argv[i + 1]));
    else if (i + 1 < argc && std::strcmp(argv[i], "--query") == 0) query = platform::utf8ToUtf16(argv[i + 1]);
    else bench::usageError(kUsage, std::string("unknown argument ") + argv[i]);
  }
  const bench::Scratch scratch("bench-remote-");
  const fs::path& temp = scratch.path();
  bench::Verdict verdict("bench_remote");
  const std::string tempPath = temp.string();
  const std::string program = platform::programDirectory().string();
  Monitor monitor;
  const CNuvroIParameters p{argv[1], &monitor, nullptr, tempPath.c_str(), program.c_str()};
  std::unique_ptr<CNuvroInterface> server(CNuvroImplementation::getServer(&p));
  if (!server) {
    std::fprintf(stderr, "the corpus %s did not open\n", argv[1]);
    return 2;
  }
  CNuvroIStubServer* stub = CNuvroImplementation::getStubServer(server.get());
  std::unique_ptr<CNuvroInterface> local(CNuvroProxyImplementation::getLocalServer(server.get()));
  GreetingServer greeter(*stub);
  std::unique_ptr<CNuvroInterface> remote(CNuvroProxyImplementation::getRemoteServer("127.0.0.1", greeter.port(), &monitor));
  if (!local || !remote) {
    std::fprintf(stderr, "a proxy could not be made\n");
    return 2;
  }
  if (query.empty()) query = u"<cql><phrase>the</phrase></cql>";

  struct Road {
    const char* name;
    CNuvroInterface* s;
  };
  const Road roads[] = {{"in process", server.get()}, {"local proxy", local.get()}, {"socket proxy", remote.get()}};
  std::printf("%-12s %-13s %12s %12s %12s\n", "operation", "road", "us/call", "calls/s", "added us");
  auto print = [&](const char* op, const std::vector<double>& us) {
    for (std::size_t r = 0; r < us.size(); ++r)
      std::printf("%-12s %-13s %12.1f %12.0f %12.1f\n", op, roads[r].name, us[r], 1e6 / us[r], us[r] - us[0]);
  };
  auto report = [&](const char* op, const std::function<void(CNuvroInterface&, int)>& call) {
    std::vector<std::function<void(int)>> each;
    for (const Road& r : roads) each.push_back([&call, s = r.s](int i) { call(*s, i); });
    print(op, measure(calls, each));
  };

  // What each road answers, before any is timed: the word count, the
  // query's hits and the text of its first hits.
  try {
    std::string first;
    for (const Road& r : roads) {
      std::string answer = "word count " + std::to_string(r.s->getWordCount());
      std::unique_ptr<CNuvroISolution> sol(r.s->solve(query.c_str()));
      const int hits = sol ? sol->getCount() : 0;
      answer += ", " + std::to_string(hits) + " hits";
      for (int i = 0; i < std::min(hits, 3); ++i) {
        std::unique_ptr<CNuvroIHit> h(sol->getHit(i));
        answer += ", \"" + platform::utf16ToUtf8(h->getText(1, 60)) + "\"";
      }
      if (first.empty()) first = answer;
      else if (answer != first)
        verdict.wrong(r.name, answer + "; in process: " + first);
    }
  } catch (CNuvroIError* e) {
    verdict.wrong("the answers of the roads", platform::utf16ToUtf8(e->getMessage()));
    delete e;
  }
  if (!verdict.ok()) return verdict.exitCode();

  report("wordcount", [](CNuvroInterface& s, int) { s.getWordCount(); });
  // Each solution file is removed once measured, so that every road finds
  // the temporary directory as small as the first did.
  auto removeFile = [&](const char16_t* handle) {
    const std::string h = platform::utf16ToUtf8(handle);
    const int number = std::atoi(h.c_str() + 4);
    char name[32];
    std::snprintf(name, sizeof name, "x%07d.tmp", number);
    std::error_code ec;
    fs::remove(temp / name, ec);
  };
  report("solve+count", [&](CNuvroInterface& s, int) {
    std::unique_ptr<CNuvroISolution> sol(s.solve(query.c_str()));
    if (sol) {
      sol->getCount();
      removeFile(sol->serialize());
    }
  });
  std::unique_ptr<CNuvroISolution> probe(server->solve(query.c_str()));
  if (probe && answers([&] { std::unique_ptr<CNuvroIHit>(probe->getHit(0)); })) {
    const int hits = probe->getCount();
    std::vector<std::unique_ptr<CNuvroISolution>> solutions;
    std::vector<std::function<void(int)>> each;
    for (const Road& r : roads) {
      solutions.emplace_back(static_cast<CNuvroISolution*>(r.s->deserialize(probe->serialize())));
      each.push_back([&, sol = solutions.back().get()](int i) {
        std::unique_ptr<CNuvroIHit> h(sol->getHit(i % hits));
        if (h) h->getText(40, 4000);
      });
    }
    print("hit+text", measure(calls, each));
    // Where a line's time goes, each part timed in turn on the same hit:
    // in process, getHit and getText apart; the stub server's answer to
    // each of the two messages (request in, reply out, as the transports
    // hand them over); the proxy's own share of a line on the local road
    // (building requests, reading replies).
    const int n = std::max(calls, 1);
    const std::string handle = platform::utf16ToUtf8(probe->serialize());
    auto request = [&](const char* method, int i, bool text) {
      std::string r = std::string("<methodCall><methodName>") + method +
                      "</methodName><params><param><value><string>" + handle +
                      "</string></value></param><param><value><i4>" + std::to_string(i) + "</i4></value></param>";
      if (text) r += "<param><value><i4>40</i4></value></param><param><value><i4>4000</i4></value></param>";
      return r + "</params></methodCall>";
    };
    TimingTransport timing(*stub);
    std::unique_ptr<CNuvroInterface> timed(CNuvroProxyImplementation::getCustomServer(&timing, &monitor));
    std::unique_ptr<CNuvroISolution> timedSol(
        timed ? static_cast<CNuvroISolution*>(timed->deserialize(probe->serialize())) : nullptr);
    double inHit = 0, inText = 0, stubHit = 0, stubText = 0, proxyLine = 0;
    for (int i = 0; i < n; ++i) {
      const int k = i % hits;
      double t0 = seconds();
      std::unique_ptr<CNuvroIHit> h(probe->getHit(k));
      double t1 = seconds();
      if (h) h->getText(40, 4000);
      double t2 = seconds();
      inHit += t1 - t0;
      inText += t2 - t1;
      const std::string hr = request("Solution_getHit", k, false), tr = request("Hit_getText", k, true);
      t0 = seconds();
      std::free(stub->Transport(hr.c_str()));
      t1 = seconds();
      std::free(stub->Transport(tr.c_str()));
      t2 = seconds();
      stubHit += t1 - t0;
      stubText += t2 - t1;
      if (timedSol) {
        timing.hit = timing.text = 0;
        t0 = seconds();
        std::unique_ptr<CNuvroIHit> p(timedSol->getHit(k));
        if (p) p->getText(40, 4000);
        proxyLine += (seconds() - t0) - (timing.hit + timing.text) * 1e-6;
      }
    }
    std::printf("split        in process getHit %.1f, getText %.1f; stub server Solution_getHit %.1f, Hit_getText "
                "%.1f; proxy's own share %.1f us per line\n",
                inHit * 1e6 / n, inText * 1e6 / n, stubHit * 1e6 / n, stubText * 1e6 / n, proxyLine * 1e6 / n);
  } else {
    std::printf("%-12s %-13s %12s\n", "hit+text", "(all)", "not answered by the server yet");
  }
  std::printf("peak RSS %.0f MiB\n", static_cast<double>(platform::peakResidentBytes()) / (1 << 20));
  probe.reset();
  remote.reset();
  local.reset();
  server.reset();
  return verdict.exitCode();
}
