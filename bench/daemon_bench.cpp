// bench/daemon_bench.cpp
//
// nuvra_daemon over loopback: throughput and latency with 1, 8, 64 and 200
// concurrent clients (--clients gives others), the daemon's own share of a request, and its
// resident memory per session (usage below).
//
// --only runs the rows of one operation (and the in-process times).
// The real daemon runs as a child process (the object API; then with -s,
// the legacy protocol); every client is a thread of this process speaking
// the raw wire (no proxy, so what is measured is the daemon and the server
// library). Operations:
//   wordcount        getWordCount: one round trip with nothing to compute
//   solve+count      solve of the query (default "in the") and
//                    Solution_getCount of its handle: two round trips
//   hit+text         Solution_getHit and Hit_getText (one unit, at most 60
//                    characters of context) of successive hits of one
//                    solution: two round trips
//   legacy INFO      one round trip of the legacy library
//   legacy SOLVEX+GETSOL  SOLVEX of the query and GETSOL of one of its
//                    hits with one unit of context (successive hits)
//   legacy GETSOL    GETSOL of successive hits of one solution per client,
//                    one unit of context (reported as waiting while the
//                    library answers "NO COMMAND" to SOLVEX)
// Each row: operation, clients, operations per second over all clients,
// median and 99th percentile of one operation in microseconds. For the
// object API the same calls are also timed in this process straight on a
// stub server over the same corpus: the median at one client minus that
// time is the daemon's overhead (framing, the socket, the thread, the
// lock, loopback TCP).
// Memory: the daemon's resident set when idle, with N (default 1000)
// greeted sessions that do nothing, and with N sessions that have each
// made one call; the differences per session.
// Side by side: the legacy adapter in this process (the daemon's own
// classes), once with one lock around every request as the first daemon
// served, once with the sessions running at the same time, at 8 and 64
// clients of a request that reads the corpus description (DOWNLOAD header
// and LINE).
// Every reply is checked as it comes (a handle, a count, no fault, "OK");
// an operation with a failed reply is a wrong answer: it is named, and the
// benchmark exits 1.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support.h"
#include "nuvra_daemon/interrupt_watcher.h"
#include "nuvra_daemon/listener.h"
#include "nuvra_daemon/legacy_adapter.h"
#include "nuvra_daemon/tests/support/daemon_process.h"
#include "nuvra_daemon/tests/support/wire_client.h"
#include "platform/system.h"
#include "platform/text.h"
#include "server/include/nuvro.h"

namespace {

namespace fs = std::filesystem;
using nuvra_daemon::testing::DaemonProcess;
using nuvra_daemon::testing::firstString;
using nuvra_daemon::testing::kGreeting;
using nuvra_daemon::testing::methodCall;
using nuvra_daemon::testing::WireClient;

const char kUsage[] =
    "usage: bench_daemon corpus_parameters.xml [--seconds S] [--query CQL] [--sessions N] [--only NAME]\n"
    "                    [--clients N,N,...]\n"
    "Runs nuvra_daemon on the corpus and times its operations with 1, 8, 64 and\n"
    "200 clients on loopback (object API, then the legacy protocol with -s), the\n"
    "same calls in process, and the daemon's memory per session.\n"
    "  --seconds S   seconds per row (default 2)\n"
    "  --query CQL   the query of the solve rows (default the phrase \"in the\")\n"
    "  --sessions N  sessions of the memory rows (default 1000)\n"
    "  --only NAME   only the rows of the operation NAME (and the in-process times)\n"
    "  --clients L   the numbers of clients of the rows (default 1,8,64,200)\n"
    "  -h, --help    print this text\n"
    "Exit codes: 0 done, 1 a wrong answer (the operation is named) or the daemon\n"
    "did not start, 2 bad usage.\n";

bench::Verdict g_verdict("bench_daemon");

struct Options {
  std::string parameters;
  double seconds = 2.0;
  std::string query = "<cql><phrase>in the</phrase></cql>";
  int sessions = 1000;
  std::string only;  // one operation's rows, or all
  std::vector<int> clients{1, 8, 64, 200};
};

// "1,8,64" as numbers; empty when any is not a positive number.
std::vector<int> clientCounts(const std::string& list) {
  std::vector<int> out;
  std::size_t at = 0;
  while (at <= list.size()) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    const int n = std::atoi(list.substr(at, comma - at).c_str());
    if (n <= 0) return {};
    out.push_back(n);
    at = comma + 1;
  }
  return out;
}

// What one client keeps between its operations.
struct ClientState {
  std::u16string handle;
  int count = 0;
};

// One client's loop: prepare once, then operations until the time is up.
// An operation returns false when its replies were not what they should be.
struct Workload {
  std::string name;
  std::function<bool(WireClient&, ClientState&)> prepare;
  std::function<bool(WireClient&, ClientState&, long long iteration)> operation;
};

struct Result {
  double perSecond = 0;
  double medianUs = 0;
  double p99Us = 0;
  long long operations = 0;
  long long failures = 0;
};

double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

Result run(int port, const Workload& w, int clients, double seconds) {
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
  std::atomic<long long> failures{0};
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  double start = 0, end = 0;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      WireClient client(port);
      ClientState state;
      if (!w.prepare(client, state)) ++failures;
      ++ready;
      while (!go) std::this_thread::yield();
      const double until = platform::steadySeconds() + seconds;
      auto& mine = latencies[static_cast<std::size_t>(c)];
      for (long long i = 0;; ++i) {
        const double t0 = platform::steadySeconds();
        if (t0 >= until) break;
        if (!w.operation(client, state, i)) ++failures;
        mine.push_back((platform::steadySeconds() - t0) * 1e6);
      }
    });
  while (ready < clients) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  start = platform::steadySeconds();
  go = true;
  for (std::thread& t : threads) t.join();
  end = platform::steadySeconds();
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  Result r;
  r.operations = static_cast<long long>(all.size());
  r.failures = failures;
  r.perSecond = static_cast<double>(all.size()) / (end - start);
  r.medianUs = percentile(all, 0.5);
  r.p99Us = percentile(all, 0.99);
  return r;
}

void printRow(const std::string& name, int clients, const Result& r) {
  std::printf("| %s | %d | %.0f | %.1f | %.1f |%s\n", name.c_str(), clients, r.perSecond, r.medianUs, r.p99Us,
              r.failures > 0 ? (" " + std::to_string(r.failures) + " failed").c_str() : "");
  if (r.failures > 0)
    g_verdict.wrong(name + " with " + std::to_string(clients) + " clients",
                    std::to_string(r.failures) + " of " + std::to_string(r.operations) + " operations failed");
}

bool isI4(const std::string& reply) { return reply.find("<i4>") != std::string::npos; }

int countOf(const std::string& reply) {
  const std::size_t at = reply.find("<i4>");
  return at == std::string::npos ? 0 : std::atoi(reply.c_str() + at + 4);
}

std::vector<Workload> objectApiWorkloads(const Options& o) {
  const std::string solve = methodCall(u"solve", o.query);
  auto greet = [](WireClient& c, ClientState&) { return c.ask(kGreeting).rfind("<?nuvra-server", 0) == 0; };
  std::vector<Workload> w;
  w.push_back({"wordcount", greet,
               [](WireClient& c, ClientState&, long long) { return isI4(c.ask(methodCall(u"getWordCount"))); }});
  w.push_back({"solve+count", greet, [solve](WireClient& c, ClientState&, long long) {
                 const std::string h = firstString(c.ask(solve));
                 return h.rfind("sol(", 0) == 0 && isI4(c.ask(methodCall(u"Solution_getCount", h)));
               }});
  // Every client solves once, then walks its solution's hits.
  w.push_back({"hit+text",
               [solve, greet](WireClient& c, ClientState& s) {
                 if (!greet(c, s)) return false;
                 s.handle = platform::utf8ToUtf16(firstString(c.ask(solve)));
                 s.count = countOf(c.ask(methodCall(u"Solution_getCount", platform::utf16ToUtf8(s.handle))));
                 return s.count > 0;
               },
               [](WireClient& c, ClientState& s, long long i) {
                 if (s.count <= 0) return false;
                 const int hit = static_cast<int>(i % s.count);
                 const std::string got =
                     c.ask(methodCall(u"Solution_getHit", {xmlrpc::Param::string(s.handle), xmlrpc::Param::i4(hit)}));
                 const std::string text = c.ask(methodCall(
                     u"Hit_getText", {xmlrpc::Param::string(s.handle), xmlrpc::Param::i4(hit), xmlrpc::Param::i4(1),
                                      xmlrpc::Param::i4(60)}));
                 return got.find("<fault>") == std::string::npos && text.find("<fault>") == std::string::npos;
               }});
  return w;
}

std::vector<Workload> legacyWorkloads(const Options& o) {
  std::vector<Workload> w;
  auto nothing = [](WireClient&, ClientState&) { return true; };
  w.push_back({"legacy INFO", nothing,
               [](WireClient& c, ClientState&, long long) { return c.ask("INFO bench").rfind("OK ", 0) == 0; }});
  // SOLVEX answers "OK hits texts"; a client's own solution "h" gives
  // the hits GETSOL reads (one unit of context each, in turn).
  const std::string solvex = "SOLVEX b " + o.query;
  auto solved = [o](WireClient& c, ClientState& st) {
    const std::string r = c.ask("SOLVEX h " + o.query);
    if (r.rfind("OK ", 0) != 0) return false;
    st.count = std::atoi(r.c_str() + 3);
    return st.count > 0;
  };
  auto hitLine = [](WireClient& c, const char* name, long long i, int count) {
    if (count <= 0) return false;
    return c.ask("GETSOL " + std::string(name) + " " + std::to_string(i % count) + " 1").rfind("OK ", 0) == 0;
  };
  w.push_back({"legacy SOLVEX+GETSOL", solved, [solvex, hitLine](WireClient& c, ClientState& st, long long i) {
                 return c.ask(solvex).rfind("OK ", 0) == 0 && hitLine(c, "b", i, st.count);
               }});
  w.push_back({"legacy GETSOL", solved, [hitLine](WireClient& c, ClientState& st, long long i) {
                 return hitLine(c, "h", i, st.count);
               }});
  w.push_back({"legacy DOWNLOAD+LINE", nothing, [](WireClient& c, ClientState&, long long) {
                 return c.ask("DOWNLOAD header") == "OK" && c.ask("LINE").rfind("OK", 0) == 0;
               }});
  return w;
}

// The same object-API calls straight on a stub server in this process.
void inProcessTimes(const Options& o, const fs::path& temp) {
  struct Quiet : NUVRO_NAMESPACE::CNuvroIBootMonitor {
    void report(const char16_t*) override {}
  } monitor;
  const std::string program = platform::programDirectory().string();
  const std::string tempText = temp.string();
  const NUVRO_NAMESPACE::CNuvroIParameters p{o.parameters.c_str(), &monitor, nullptr, tempText.c_str(),
                                             program.c_str()};
  std::unique_ptr<NUVRO_NAMESPACE::CNuvroInterface> server(NUVRO_NAMESPACE::CNuvroImplementation::getServer(&p));
  if (!server) {
    g_verdict.wrong("the stub server in this process", "it did not open the corpus");
    return;
  }
  NUVRO_NAMESPACE::CNuvroIStubServer* stub = NUVRO_NAMESPACE::CNuvroImplementation::getStubServer(server.get());
  auto call = [&](const std::string& m) {
    char* r = stub->Transport(m.c_str());
    std::string s(r);
    std::free(r);
    return s;
  };
  auto time = [&](const char* name, const std::function<void(long long)>& op) {
    std::vector<double> t;
    const double until = platform::steadySeconds() + o.seconds;
    for (long long i = 0; platform::steadySeconds() < until; ++i) {
      const double t0 = platform::steadySeconds();
      op(i);
      t.push_back((platform::steadySeconds() - t0) * 1e6);
    }
    std::printf("| %s (in process, no daemon) | 1 | %.0f | %.1f | %.1f |\n", name,
                static_cast<double>(t.size()) / o.seconds, percentile(t, 0.5), percentile(t, 0.99));
  };
  const std::string solve = methodCall(u"solve", o.query);
  time("wordcount", [&](long long) { call(methodCall(u"getWordCount")); });
  time("solve+count", [&](long long) { call(methodCall(u"Solution_getCount", firstString(call(solve)))); });
  const std::u16string h = platform::utf8ToUtf16(firstString(call(solve)));
  const int count = std::max(1, countOf(call(methodCall(u"Solution_getCount", platform::utf16ToUtf8(h)))));
  time("hit+text", [&](long long i) {
    const int hit = static_cast<int>(i % count);
    call(methodCall(u"Solution_getHit", {xmlrpc::Param::string(h), xmlrpc::Param::i4(hit)}));
    call(methodCall(u"Hit_getText", {xmlrpc::Param::string(h), xmlrpc::Param::i4(hit), xmlrpc::Param::i4(1),
                                     xmlrpc::Param::i4(60)}));
  });
  server.reset();
  fs::remove_all(temp);
  fs::create_directories(temp);
}

void memoryPerSession(DaemonProcess& d, int sessions, bool call) {
  const auto idle = nuvra_daemon::testing::processFigures(d.pid());
  std::vector<std::unique_ptr<WireClient>> open;
  for (int i = 0; i < sessions; ++i) {
    open.push_back(std::make_unique<WireClient>(d.port()));
    open.back()->ask(kGreeting);
    if (call) open.back()->ask(methodCall(u"getWordCount"));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto busy = nuvra_daemon::testing::processFigures(d.pid());
  std::printf("| %d sessions%s | %lld KiB idle | %lld KiB | %.1f KiB per session | %d threads |\n", sessions,
              call ? " after one call each" : ", greeted, idle", idle.residentKiB, busy.residentKiB,
              static_cast<double>(busy.residentKiB - idle.residentKiB) / sessions, busy.threads);
  open.clear();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

// The legacy adapter with one lock around every request, as the first
// daemon served.
class Serialised final : public nuvra_daemon::CNuvraServer {
 public:
  explicit Serialised(nuvra_daemon::CNuvraServer& inner) : inner_(inner) {}
  bool start(const std::string& p, bool log) override { return inner_.start(p, log); }
  std::string request(nuvra_daemon::AdapterSession& s, const std::string& m) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return inner_.request(s, m);
  }
  void interrupt(nuvra_daemon::AdapterSession& s) override { inner_.interrupt(s); }
  int getAPIVersion() override { return inner_.getAPIVersion(); }
  std::string getName() override { return inner_.getName(); }
  std::unique_ptr<nuvra_daemon::AdapterSession> openSession() override { return inner_.openSession(); }

 private:
  nuvra_daemon::CNuvraServer& inner_;
  std::mutex mutex_;
};

void legacySideBySide(const Options& o, const fs::path& dir) {
  nuvra_daemon::CNuvraTarvServer tarv([](const std::string&) {});
  if (!tarv.start(o.parameters, false)) {
    g_verdict.wrong("the legacy adapter in this process", "it did not open the corpus");
    return;
  }
  Serialised serialised(tarv);
  const Workload w = legacyWorkloads(o)[3];
  for (bool lock : {true, false}) {
    nuvra_daemon::InterruptWatcher watcher;
    nuvra_daemon::SessionServices services;
    services.config.legacy = true;
    services.adapter = lock ? static_cast<nuvra_daemon::CNuvraServer*>(&serialised) : &tarv;
    services.watcher = &watcher;
    nuvra_daemon::AccessLog log((dir / "side_by_side_access_log.txt").string());
    nuvra_daemon::Daemon daemon(services, log, [](const std::string&) {});
    if (!daemon.listen(0, true)) return;
    std::thread loop([&] { daemon.run(); });
    for (int clients : o.clients)
      printRow(w.name + (lock ? ", one lock" : ", side by side"), clients, run(daemon.port(), w, clients, o.seconds));
    daemon.stop();
    loop.join();
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::answerHelp(argc, argv, kUsage);
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) o.seconds = std::atof(argv[++i]);
    else if (a == "--query" && i + 1 < argc) o.query = argv[++i];
    else if (a == "--sessions" && i + 1 < argc) o.sessions = std::atoi(argv[++i]);
    else if (a == "--only" && i + 1 < argc) o.only = argv[++i];
    else if (a == "--clients" && i + 1 < argc) {
      o.clients = clientCounts(argv[++i]);
      if (o.clients.empty()) bench::usageError(kUsage, std::string("bad --clients ") + argv[i]);
    }
    else if (o.parameters.empty() && a[0] != '-') o.parameters = a;
    else bench::usageError(kUsage, "unknown argument " + a);
  }
  if (o.parameters.empty()) bench::usageError(kUsage);
  o.parameters = fs::absolute(o.parameters).string();
  const bench::Scratch scratch("bench-daemon-");
  const fs::path& dir = scratch.path();
  fs::create_directories(dir / "inprocess");

  std::printf("corpus %s, query %s, %.1f s per row\n\n", o.parameters.c_str(), o.query.c_str(), o.seconds);
  std::printf("| operation | clients | operations/s | median µs | p99 µs |\n|---|---|---|---|---|\n");
  inProcessTimes(o, dir / "inprocess");
  {
    DaemonProcess d;
    if (!d.start({"-p", o.parameters}, dir / "object")) {
      std::printf("nuvra_daemon did not start: %s\n", d.console().c_str());
      return 1;
    }
    for (const Workload& w : objectApiWorkloads(o))
      for (int clients : o.clients) {
        if (!o.only.empty() && w.name != o.only) break;
        printRow(w.name, clients, run(d.port(), w, clients, o.seconds));
        // The solutions of a row are not needed by the next one (the
        // daemon's own folder for them stays).
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(dir / "object" / "tmp", ec))
          if (!e.is_directory(ec)) fs::remove(e.path(), ec);
      }
    std::printf("\n| memory | daemon before | daemon after | per session | daemon threads |\n|---|---|---|---|---|\n");
    if (o.only.empty()) {
      memoryPerSession(d, o.sessions, false);
      memoryPerSession(d, o.sessions, true);
    }
    d.stop();
  }
  if (!o.only.empty()) return g_verdict.exitCode();
  std::printf("\n| operation | clients | operations/s | median µs | p99 µs |\n|---|---|---|---|---|\n");
  {
    DaemonProcess d;
    if (d.start({"-s", "-p", o.parameters}, dir / "legacy")) {
      for (const Workload& w : legacyWorkloads(o)) {
        WireClient probe(d.port());
        const std::string first = probe.ask("SOLVEX p " + o.query);
        if (w.name.find("SOL") != std::string::npos && first.rfind("OK", 0) != 0) {
          g_verdict.wrong(w.name, "SOLVEX answered \"" + first + "\"");
          continue;
        }
        for (int clients : o.clients) printRow(w.name, clients, run(d.port(), w, clients, o.seconds));
      }
      d.stop();
    } else {
      g_verdict.wrong("nuvra_daemon -s", "it did not start: " + d.console());
    }
  }
  std::printf("\n| operation (in this process) | clients | operations/s | median µs | p99 µs |\n|---|---|---|---|---|\n");
  legacySideBySide(o, dir);
  return g_verdict.exitCode();
}
