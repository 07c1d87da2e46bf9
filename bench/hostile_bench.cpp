// bench/hostile_bench.cpp
//
// What hostile requests cost nuvra_daemon (usage below): the real daemon
// runs as a child process, under an address-space limit so that a request
// that takes the memory of the machine is refused instead, and one client
// of this process speaks the raw wire.
//   XPath        CorpusText_evalXpath over the third text of expressions
//                nested N deep (default 30,000): brackets, a sum, child
//                steps, descendant steps (a third as many), nested count()
//                calls; and a path of descendant steps within the bound.
//                Each row: the time of the reply, and whether the daemon
//                lived (one that died is started again).
//   collocation  Solution_makeCollocationTable over hits spread evenly over
//                the corpus (default 64,000), windows of W words on each
//                side: the time, and the daemon's resident memory at its
//                highest during the request over its resident memory
//                before (sampled every 5 ms).
//   stopping     the widest window again (or --stop-window): the time from an interrupt mark
//                to the fault that answers it, and from closing the
//                connection to the daemon being idle (its processor time
//                still for 50 ms).
// A reply that is not what it should be (a deep expression not answered
// "null", a table with no handle, an interrupt not answered by fault 1) is
// a wrong answer: it is named and the benchmark exits 1.
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/support.h"
#include "nuvra_daemon/tests/support/daemon_process.h"
#include "nuvra_daemon/tests/support/wire_client.h"
#include "platform/system.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;
using nuvra_daemon::testing::DaemonProcess;
using nuvra_daemon::testing::firstString;
using nuvra_daemon::testing::kGreeting;
using nuvra_daemon::testing::methodCall;
using nuvra_daemon::testing::WireClient;
using xmlrpc::Param;

const char kUsage[] =
    "usage: bench_hostile corpus_parameters.xml [--depth N] [--hits N] [--windows W,W,...] [--stop-window W]\n"
    "       [--limit-mb M]\n"
    "Runs nuvra_daemon on the corpus and times hostile requests: deeply nested\n"
    "XPath, collocation tables with wide windows (time and memory), and how\n"
    "soon an interrupt and a closed connection stop the widest.\n"
    "  --depth N       nesting of the XPath rows (default 30000)\n"
    "  --hits N        hits of the collocation rows, spread over the corpus (default 64000)\n"
    "  --windows LIST  window widths (default 1000,10000,100000,2147483647)\n"
    "  --stop-window W the window of the stopping rows (default the widest)\n"
    "  --limit-mb M    the daemon's address space (default 4096; 0: no limit, as a\n"
    "                  sanitized build needs)\n"
    "  -h, --help      print this text\n"
    "Exit codes: 0 done, 1 a wrong answer (named) or the daemon did not start,\n"
    "2 bad usage.\n";

bench::Verdict g_verdict("bench_hostile");

struct Options {
  std::string parameters;
  int depth = 30000;
  int hits = 64000;
  std::vector<long long> windows = {1000, 10000, 100000, INT_MAX};
  long long limitMb = 4096;
  long long stopWindow = 0;  // the window of the stopping rows; 0: the widest
};

double cpuSeconds(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return -1;
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  long long user = 0, system = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) user = std::stoll(field);
    if (i == 15) system = std::stoll(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool alive(int pid) { return fs::exists("/proc/" + std::to_string(pid) + "/stat"); }

class Daemon {
 public:
  Daemon(const Options& o, const fs::path& dir) : o_(o), dir_(dir) {}
  bool start() {
    d_ = std::make_unique<DaemonProcess>();
    std::vector<std::string> prefix;
    if (o_.limitMb > 0) prefix = {"prlimit", "--as=" + std::to_string(o_.limitMb * 1024 * 1024)};
    if (d_->start({"-p", o_.parameters}, dir_, prefix)) return true;
    std::printf("nuvra_daemon did not start: %s\n", d_->console().c_str());
    return false;
  }
  DaemonProcess& process() { return *d_; }
  // A greeted connection.
  std::unique_ptr<WireClient> client() {
    auto c = std::make_unique<WireClient>(d_->port(), std::chrono::minutes(10));
    if (c->ask(kGreeting).rfind("<?nuvra-server", 0) != 0) return nullptr;
    return c;
  }

 private:
  const Options& o_;
  fs::path dir_;
  std::unique_ptr<DaemonProcess> d_;
};

std::u16string repeated(std::u16string_view s, int n) {
  std::u16string out;
  out.reserve(s.size() * static_cast<std::size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

void xpathRows(const Options& o, Daemon& daemon) {
  const int n = o.depth;
  struct Row {
    std::string name;
    std::u16string expression;
    bool deep;  // past any sensible bound: the answer is "null"
  };
  const std::vector<Row> rows = {
      {"\"(\" x N, 1, \")\" x N", repeated(u"(", n) + u"1" + repeated(u")", n), true},
      {"\"1+\" x N, 1", repeated(u"1+", n) + u"1", true},
      {"\"/s\" x N", repeated(u"/s", n), true},
      {"\"//s\" x N/3", repeated(u"//s", n / 3), true},
      {"\"count(\" x N, //s, \")\" x N", repeated(u"count(", n) + u"//s" + repeated(u")", n), true},
      {"\"//s\" x 100", repeated(u"//s", 100), false},
  };
  std::printf("| XPath (N = %d) | bytes | seconds | reply | daemon |\n|---|---|---|---|---|\n", n);
  for (const Row& r : rows) {
    std::unique_ptr<WireClient> c = daemon.client();
    if (!c) {
      g_verdict.wrong(r.name, "no connection");
      continue;
    }
    const std::string call = methodCall(u"CorpusText_evalXpath", {Param::i4(2), Param::string(r.expression.c_str())});
    const double t0 = platform::steadySeconds();
    const std::string reply = c->ask(call);
    const double took = platform::steadySeconds() - t0;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool lived = alive(daemon.process().pid()) && reply != "<closed>";
    const std::string value = firstString(reply);
    std::printf("| %s | %zu | %.3f | %s | %s |\n", r.name.c_str(), call.size(), took,
                lived ? (value.size() > 20 ? (value.substr(0, 20) + "...").c_str() : value.c_str()) : "-",
                lived ? "lived" : "DIED");
    if (!lived) {
      g_verdict.wrong("XPath " + r.name, "the daemon died");
      daemon.process().stop();
      if (!daemon.start()) return;
    } else if (r.deep && value != "null") {
      g_verdict.wrong("XPath " + r.name, "answered " + value.substr(0, 40) + " instead of null");
    }
  }
}

// The resident memory of a process in KiB, highest while f runs, and
// before it.
template <typename F>
std::pair<long long, long long> residentAround(int pid, F&& f) {
  const long long before = nuvra_daemon::testing::processFigures(pid).residentKiB;
  std::atomic<bool> done{false};
  std::atomic<long long> highest{before};
  std::thread sampler([&] {
    while (!done) {
      const long long now = nuvra_daemon::testing::processFigures(pid).residentKiB;
      if (now > highest) highest = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  f();
  done = true;
  sampler.join();
  return {before, highest.load()};
}

std::string tableCall(const std::string& solution, long long window) {
  const std::u16string s = platform::utf8ToUtf16(solution);
  const int w = static_cast<int>(std::min<long long>(window, INT_MAX));
  return methodCall(u"Solution_makeCollocationTable",
                    {Param::string(s.c_str()), Param::string(u".*"), Param::string(u""), Param::i4(0),
                     Param::boolean(false), Param::i4(w), Param::i4(w), Param::string(u""), Param::string(u""),
                     Param::i4(50), Param::dbl(-1e300), Param::dbl(1e300), Param::i4(0)});
}

// A solution of o.hits hits spread evenly over every word of the corpus.
std::string spreadHits(const Options& o, WireClient& c) {
  const std::string every = firstString(c.ask(methodCall(u"solve", "<cql><pattern>.*</pattern></cql>")));
  if (every.rfind("sol(", 0) != 0) return {};
  const std::u16string h = platform::utf8ToUtf16(every);
  const std::string countReply = c.ask(methodCall(u"Solution_getCount", {Param::string(h.c_str())}));
  const auto at = countReply.find("<i4>");
  if (at == std::string::npos) return {};
  const long long count = std::atoll(countReply.c_str() + at + 4);
  std::vector<int> indexes;
  for (long long k = 0; k < o.hits && count > 0; ++k) indexes.push_back(static_cast<int>(k * count / o.hits));
  return firstString(c.ask(methodCall(u"Solution_thinSelection",
                                      {Param::string(h.c_str()),
                                       Param::i4Array(static_cast<int>(indexes.size()), indexes.data())})));
}

// A greeted connection to a daemon started afresh, and a solution of
// spread hits on it; false (named) when either fails.
bool freshHits(const Options& o, Daemon& daemon, std::unique_ptr<WireClient>& c, std::string& hits) {
  daemon.process().stop();
  if (!daemon.start()) return false;
  c = daemon.client();
  hits = c ? spreadHits(o, *c) : std::string();
  if (hits.rfind("sol(", 0) == 0) return true;
  g_verdict.wrong("collocation", "no solution of spread hits: " + hits);
  return false;
}

void collocationRows(const Options& o, Daemon& daemon) {
  std::printf("\n| collocation (%d hits) | window | seconds | resident MB before | highest MB | reply |\n"
              "|---|---|---|---|---|---|\n",
              o.hits);
  std::unique_ptr<WireClient> c;
  std::string hits;
  // Each width on a daemon of its own, after a table of a narrow window
  // has filled what the server keeps for any table: what the row's table
  // adds is its own.
  for (long long w : o.windows) {
    if (!freshHits(o, daemon, c, hits)) return;
    if (firstString(c->ask(tableCall(hits, 5))).rfind("col(", 0) != 0) g_verdict.wrong("collocation window 5", "");
    std::string reply;
    double took = 0;
    const auto [before, highest] = residentAround(daemon.process().pid(), [&] {
      const double t0 = platform::steadySeconds();
      reply = c->ask(tableCall(hits, w));
      took = platform::steadySeconds() - t0;
    });
    const std::string value = firstString(reply);
    const bool lived = alive(daemon.process().pid()) && reply != "<closed>";
    const std::string shown =
        !lived ? "DIED" : value.empty() ? reply.substr(reply.find("faultString") == std::string::npos ? 0 : reply.find("faultString"), 90) : value;
    std::printf("| | %lld | %.3f | %.0f | %.0f | %s |\n", w, took, static_cast<double>(before) / 1024.0,
                static_cast<double>(highest) / 1024.0, shown.c_str());
    if (value.rfind("col(", 0) != 0) g_verdict.wrong("collocation window " + std::to_string(w), reply.substr(0, 200));
  }
  if (!freshHits(o, daemon, c, hits)) return;

  // Stopping the widest window: by an interrupt, and by a close.
  const long long widest = o.stopWindow > 0 ? o.stopWindow : o.windows.back();
  std::printf("\n| stopping the widest window | seconds |\n|---|---|\n");
  if (!c) return;
  if (!c->send(tableCall(hits, widest))) return;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double sent = platform::steadySeconds();
  (void)c->sendUrgent("<?in");
  const std::string stopped = c->reply();
  std::printf("| interrupt mark to its fault | %.3f |\n", platform::steadySeconds() - sent);
  const bool fault1 = stopped.find("<name>faultCode</name><value><i4>1</i4>") != std::string::npos;
  const bool done = firstString(stopped).rfind("col(", 0) == 0;
  if (!fault1 && !done) g_verdict.wrong("interrupt", stopped.substr(0, 200));

  // Handles belong to the connection they were given to: the closing one
  // makes its own hits.
  std::unique_ptr<WireClient> closing = daemon.client();
  const std::string closingHits = closing ? spreadHits(o, *closing) : std::string();
  if (closingHits.rfind("sol(", 0) != 0 || !closing->send(tableCall(closingHits, widest))) {
    g_verdict.wrong("close", "no solution of spread hits: " + closingHits);
    return;
  }
  const int pid = daemon.process().pid();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double busyFrom = cpuSeconds(pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::printf("| processor seconds the daemon used in the half second before the close | %.2f |\n",
              cpuSeconds(pid) - busyFrom);
  const double closed = platform::steadySeconds();
  closing.reset();
  // The end of the first 50 ms in which the daemon used no processor time
  // (an upper bound: its clock counts in ticks of 10 ms).
  double idle = -1;
  double last = cpuSeconds(pid);
  while (platform::steadySeconds() - closed < 120) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double now = cpuSeconds(pid);
    if (now - last < 0.005) {
      idle = platform::steadySeconds() - closed;
      break;
    }
    last = now;
  }
  if (idle < 0) std::printf("| close to an idle daemon | still busy after 120 s |\n");
  else std::printf("| close to an idle daemon (at most) | %.3f |\n", idle);
}

}  // namespace

int main(int argc, char** argv) {
  bench::answerHelp(argc, argv, kUsage);
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--depth" && i + 1 < argc) o.depth = std::atoi(argv[++i]);
    else if (a == "--hits" && i + 1 < argc) o.hits = std::atoi(argv[++i]);
    else if (a == "--limit-mb" && i + 1 < argc) o.limitMb = std::atoll(argv[++i]);
    else if (a == "--stop-window" && i + 1 < argc) o.stopWindow = std::atoll(argv[++i]);
    else if (a == "--windows" && i + 1 < argc) {
      o.windows.clear();
      std::istringstream list(argv[++i]);
      for (std::string w; std::getline(list, w, ',');) o.windows.push_back(std::atoll(w.c_str()));
    } else if (o.parameters.empty() && a[0] != '-') o.parameters = a;
    else bench::usageError(kUsage, "unknown argument " + a);
  }
  if (o.parameters.empty() || o.depth < 0 || o.hits <= 0 || o.windows.empty()) bench::usageError(kUsage);
  o.parameters = fs::absolute(o.parameters).string();
  const bench::Scratch scratch("bench-hostile-");
  Daemon daemon(o, scratch.path());
  if (!daemon.start()) return 1;
  std::printf("corpus %s, daemon address space %lld MB\n\n", o.parameters.c_str(), o.limitMb);
  xpathRows(o, daemon);
  collocationRows(o, daemon);
  daemon.process().stop();
  return g_verdict.exitCode();
}
