// bench/process_bench.cpp
//
// Whole-process query latency: what a user waits for when each query runs
// in a program of its own (usage below).
// For each query of the list (bench/query_list.h; default: the first-use
// list, then the latency list):
//   - in process: the benchmark's own server (opened once) runs it once cold
//     and then --warm times (default 5); the median of the warm runs;
//   - whole process: `nuvra_query params QUERY` is started --runs times
//     (default 7), as a user starts it, each in a fresh process with the
//     page cache warm and TMPDIR an empty directory of its own; wall time
//     from the start of the process to its end; median, fastest and
//     slowest. The hits it prints must be those of the in-process run, and
//     it must leave nothing in TMPDIR. --kept runs `nuvra_query -t TEMP
//     params QUERY` instead: the solutions are kept in TEMP, their handles
//     printed and their files written.
// The first rows are the process alone (nuvra_query without arguments:
// start, loading its libraries, exit) and the open alone: nuvra_query
// without a query (start, open, close) beside the in-process open, split
// into its steps. --tool DIR runs the nuvra_query of another build (its
// libraries found beside it); --compare DIR runs a second build's
// nuvra_query too, each run of it right after the same run of the first,
// so that two builds are compared under the same load (its median and
// fastest are the last two columns). The words are always picked by this
// build.
// --print only prints each query of the lists, its name and its CQL on a
// line (for comparing builds' solution files query by query).
// What a run leaves (the solutions of -t, or of an older build that never
// removed its own directory) is removed after it, outside the timing.
// Before each run, outside the timing, every page of the corpus's files,
// of the tools and of the libraries they load that the system has dropped
// from its page cache is read back: a machine that reclaims memory it
// finds idle (Linux's DAMON "pageout" scheme, run by some virtual
// machines) drops pages that every run reads, and those runs then wait for
// the disk. The pages read back are counted at the end.
// A query that fails in process, whose in-process hits are not those the
// index's own counts give (bench/query_list.h), or whose runs of this
// build's nuvra_query fail, print other hits or leave files behind is a
// wrong answer: it is named, and the benchmark exits 1.
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/query_list.h"
#include "bench/support.h"
#include "platform/system.h"
#include "platform/text.h"
#include "server/nuvro_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "usage: bench_process corpus_parameters.xml [--list first|latency|all] [--runs N] [--warm N]\n"
    "                     [--only TEXT] [--tool DIR] [--compare DIR] [--kept] [--print]\n"
    "Times each query of the lists in a nuvra_query process of its own, beside the\n"
    "same query in process, and checks their hits.\n"
    "  --list L      the first-use list, the latency list or both (default all)\n"
    "  --runs N      nuvra_query processes per query (default 7)\n"
    "  --warm N      warm in-process runs per query (default 5)\n"
    "  --only TEXT   only the queries whose name contains TEXT\n"
    "  --tool DIR    run the nuvra_query in DIR (default: this build's)\n"
    "  --compare DIR run DIR's nuvra_query too, each run after the first tool's\n"
    "  --kept        run nuvra_query -t, keeping the solutions' files\n"
    "  --print       print each query's name and CQL and stop\n"
    "  -h, --help    print this text\n"
    "Exit codes: 0 done, 1 a wrong answer (the query is named), 2 bad usage or\n"
    "the corpus did not open.\n";

struct Spread {
  double median = 0, low = 0, high = 0;
};

Spread spreadOf(std::vector<double> v) {
  Spread s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  s.median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  s.low = v.front();
  s.high = v.back();
  return s;
}

// Empties dir; how many entries it held.
int emptyDirectory(const fs::path& dir) {
  std::error_code ec;
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    fs::remove_all(e.path(), ec);
    ++n;
  }
  return n;
}

// One run of nuvra_query; wall milliseconds, or a negative value when it
// did not exit with 0. Its output goes to `output`.
// A build's nuvra_query and the environment it runs in.
struct Tool {
  fs::path program;
  std::vector<std::string> environment;
};

// The tool of a build in dir, its libraries beside it, its temporary
// directory temp.
Tool toolIn(const fs::path& dir, const fs::path& temp) {
  Tool t;
  t.program = fs::absolute(dir) / "nuvra_query";
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0 && std::strncmp(*e, "TMPDIR=", 7) != 0)
      t.environment.emplace_back(*e);
  t.environment.push_back("LD_LIBRARY_PATH=" + fs::absolute(dir).string());
  t.environment.push_back("TMPDIR=" + temp.string());
  return t;
}

double runTool(const fs::path& tool, const std::vector<std::string>& args, const fs::path& output,
               const std::vector<std::string>& environment, int expectedExit = 0) {
  std::vector<std::string> argv{tool.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> a;
  for (auto& s : argv) a.push_back(s.data());
  a.push_back(nullptr);
  std::vector<std::string> envCopy = environment;
  std::vector<char*> e;
  for (auto& s : envCopy) e.push_back(s.data());
  e.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const double t0 = platform::steadySeconds();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  const double ms = (platform::steadySeconds() - t0) * 1000;
  return WIFEXITED(status) && WEXITSTATUS(status) == expectedExit ? ms : -1;
}

// Files whose pages are kept in the page cache for the runs.
class ResidentFiles {
 public:
  void addTree(const fs::path& dir) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file(ec)) add(it->path());
  }
  // A tool and what it reads beside it: the files of its directory that
  // are not programs (schemas); its libraries come from addLibrariesOf.
  // (A build directory holds every test program too: gigabytes no run
  // reads.)
  void addTool(const fs::path& program) {
    add(program);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(program.parent_path(), ec))
      if (e.is_regular_file(ec) && (e.status(ec).permissions() & fs::perms::owner_exec) == fs::perms::none)
        add(e.path());
  }
  // The shared libraries the dynamic loader finds for program in its
  // environment, as ldd lists them.
  void addLibrariesOf(const fs::path& program, std::vector<std::string> environment, const fs::path& scratch) {
    environment.push_back("LD_TRACE_LOADED_OBJECTS=1");
    (void)runTool(program, {}, scratch, environment);
    std::ifstream in(scratch);
    for (std::string line; std::getline(in, line);) {
      // "name => /path (address)", or "/path (address)" for the loader.
      const std::size_t arrow = line.find("=> /");
      const std::size_t path = arrow != std::string::npos ? arrow + 3 : line.find_first_not_of(" \t");
      const std::size_t open = line.rfind(" (");
      if (path != std::string::npos && line[path] == '/' && open != std::string::npos && open > path)
        add(line.substr(path, open - path));
    }
  }
  // Reads back the pages of the files that are not in the page cache.
  void readBack() {
    const double t0 = platform::steadySeconds();
    const long page = sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> resident;
    for (const fs::path& f : files_) {
      const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat st {};
      if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        const std::size_t size = static_cast<std::size_t>(st.st_size);
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
          const std::size_t pages = (size + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page);
          resident.resize(pages);
          if (::mincore(map, size, resident.data()) == 0) {
            const volatile unsigned char* bytes = static_cast<const unsigned char*>(map);
            for (std::size_t i = 0; i < pages; ++i)
              if ((resident[i] & 1) == 0) {
                (void)bytes[i * static_cast<std::size_t>(page)];
                ++readBack_;
              }
          }
          ::munmap(map, size);
        }
      }
      ::close(fd);
    }
    seconds_ += platform::steadySeconds() - t0;
  }
  long long pagesReadBack() const { return readBack_; }
  double seconds() const { return seconds_; }

 private:
  void add(const fs::path& f) {
    std::error_code ec;
    const fs::path c = fs::canonical(f, ec);
    if (!ec) files_.insert(c);
  }
  std::set<fs::path> files_;
  long long readBack_ = 0;
  double seconds_ = 0;
};

// The hit count nuvra_query printed: "  N hits in ...", "  1 hit in ..."
// or "  no hits".
long long printedHits(const fs::path& output) {
  std::ifstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("  no hits") == 0) return 0;
    if (line.find(" hits in ") != std::string::npos || line.find(" hit in ") != std::string::npos)
      return std::atoll(line.c_str());
  }
  return -1;
}

class Quiet : public NUVRO_NAMESPACE::CNuvroIBootMonitor {
 public:
  void report(const char16_t* m) override { std::fprintf(stderr, "%s", platform::utf16ToUtf8(m).c_str()); }
};

}  // namespace

int main(int argc, char** argv) {
  bench::answerHelp(argc, argv, kUsage);
  std::string list = "all", only;
  bool printOnly = false, kept = false;
  int runs = 7, warm = 5;
  fs::path toolDir, compareDir;
  const char* params = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--list" && i + 1 < argc) list = argv[++i];
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--warm" && i + 1 < argc) warm = std::max(1, std::atoi(argv[++i]));
    else if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--tool" && i + 1 < argc) toolDir = argv[++i];
    else if (a == "--compare" && i + 1 < argc) compareDir = argv[++i];
    else if (a == "--print") printOnly = true;
    else if (a == "--kept") kept = true;
    else if (params == nullptr && a[0] != '-') params = argv[i];
    else {
      params = nullptr;
      break;
    }
  }
  if (params == nullptr || (list != "first" && list != "latency" && list != "all")) bench::usageError(kUsage);
  const fs::path paramsPath = fs::absolute(params);
  if (toolDir.empty()) toolDir = platform::programDirectory();

  const bench::Scratch scratch("bench-process-");
  const fs::path& work = scratch.path();
  bench::Verdict verdict("bench_process");
  // childTemp: the solutions of -t (--kept), or the TMPDIR of the runs.
  const fs::path inProcessTemp = work / "server", childTemp = work / "child", output = work / "out.txt";
  fs::create_directories(inProcessTemp);
  fs::create_directories(childTemp);
  std::vector<Tool> tools{toolIn(toolDir, childTemp)};
  if (!compareDir.empty()) tools.push_back(toolIn(compareDir, childTemp));
  // The arguments of a run before the query.
  auto runArguments = [&](const std::string& parameters) {
    return kept ? std::vector<std::string>{"-t", childTemp.string(), parameters}
                : std::vector<std::string>{parameters};
  };

  Quiet monitor;
  const std::string program = platform::programDirectory().string();
  const std::string tempText = inProcessTemp.string();
  const std::string paramsText = paramsPath.string();
  const NUVRO_NAMESPACE::CNuvroIParameters p{paramsText.c_str(), &monitor, nullptr, tempText.c_str(),
                                             program.c_str()};
  const double t0 = platform::steadySeconds();
  std::unique_ptr<server::CNuvroServer> s(server::CNuvroServer::getServer());
  if (!s->Init(p)) {
    std::fprintf(stderr, "the corpus %s did not open\n", paramsText.c_str());
    return 2;
  }
  const double openMs = (platform::steadySeconds() - t0) * 1000;
  // The first query of a process also loads the query schema.
  double firstQueryMs = 0;
  {
    const double q0 = platform::steadySeconds();
    try {
      delete s->solve(u"<cql><phrase>qxzvjkqqqq</phrase></cql>");
    } catch (NUVRO_NAMESPACE::CNuvroIError* e) {
      delete e;
    }
    firstQueryMs = (platform::steadySeconds() - q0) * 1000;
  }

  bench::QueryPicker picker(*s);
  std::vector<bench::Query> queries;
  std::string described;
  if (list != "latency") {
    queries = picker.FirstUseQueries();
    described += picker.Describe();
  }
  if (list != "first") {
    std::vector<bench::Query> more = picker.LatencyQueries();
    queries.insert(queries.end(), more.begin(), more.end());
    described += (described.empty() ? "" : "; ") + picker.Describe();
  }

  if (printOnly) {
    for (const bench::Query& q : queries)
      if (only.empty() || q.name.find(only) != std::string::npos)
        std::printf("%s\t%s\n", q.name.c_str(), platform::utf16ToUtf8(q.cql).c_str());
    return 0;
  }
  std::printf("corpus %s: %lld positions; %s\n", paramsText.c_str(),
              static_cast<long long>(s->readers().dictionary.TotalOccurrences()), described.c_str());
  std::printf("tool %s", tools[0].program.c_str());
  if (tools.size() > 1) std::printf(", compared with %s", tools[1].program.c_str());
  std::printf("; %d process runs%s, %d warm in-process runs per query; ms\n", runs,
              kept ? " with -t (solutions kept)" : "", warm);
  std::printf("%-26s %10s %9s %9s %9s   %9s %9s", "query", "hits", "proc med", "proc min", "proc max", "in cold",
              "in warm");
  if (tools.size() > 1) std::printf("   %9s %9s", "cmp med", "cmp min");
  std::printf("\n");

  // Runs args in a fresh process of each tool in turn, `runs` times; the
  // times per tool, or nothing when a run failed, this build's tool printed
  // other hits (hits < −1: not checked) or, without -t, left anything in
  // its TMPDIR. Another build may count otherwise (a mended fault) or
  // leave its solutions behind (older builds did): that is said once and
  // its times kept.
  ResidentFiles resident;
  resident.addTree(paramsPath.parent_path());
  for (const Tool& t : tools) {
    resident.addTool(t.program);
    resident.addLibrariesOf(t.program, t.environment, output);
  }
  auto measure = [&](const std::string& name, const std::vector<std::string>& args, long long hits, int exitCode,
                     std::vector<std::vector<double>>& times) {
    times.assign(tools.size(), {});
    bool toldHits = false, toldLeft = false;
    for (int r = 0; r < runs; ++r) {
      for (std::size_t k = 0; k < tools.size(); ++k) {
        resident.readBack();
        const double ms = runTool(tools[k].program, args, output, tools[k].environment, exitCode);
        const long long printed = ms < 0 || hits < -1 ? -1 : printedHits(output);
        const int left = emptyDirectory(childTemp);
        if (ms < 0 || (k == 0 && hits >= -1 && printed != hits)) {
          verdict.wrong(name, tools[k].program.string() + " gave " + std::to_string(printed) + " hits (" +
                                  (ms < 0 ? "it failed" : "exit 0") + "), the server in process " +
                                  std::to_string(hits));
          return false;
        }
        if (!kept && left > 0 && k == 0) {
          verdict.wrong(name, tools[k].program.string() + " left " + std::to_string(left) + " entries in its TMPDIR");
          return false;
        }
        if (!kept && left > 0 && !toldLeft) {
          std::printf("  (%s leaves its solutions behind)\n", tools[k].program.c_str());
          toldLeft = true;
        }
        if (hits >= -1 && printed != hits && !toldHits) {
          std::printf("  (%s counts %lld hits)\n", tools[k].program.c_str(), printed);
          toldHits = true;
        }
        times[k].push_back(ms);
      }
    }
    return true;
  };
  auto printRow = [&](const std::string& name, const std::string& hits,
                      const std::vector<std::vector<double>>& times, const std::string& cold,
                      const std::string& warmMedian) {
    const Spread sp = spreadOf(times[0]);
    std::printf("%-26s %10s %9.1f %9.1f %9.1f   %9s %9s", name.c_str(), hits.c_str(), sp.median, sp.low, sp.high,
                cold.c_str(), warmMedian.c_str());
    if (times.size() > 1) {
      const Spread c = spreadOf(times[1]);
      std::printf("   %9.1f %9.1f", c.median, c.low);
    }
    std::printf("\n");
  };
  auto fixed = [](double v, int digits) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return std::string(buf);
  };

  // The process alone, then the open alone.
  {
    std::vector<std::vector<double>> times;
    if (measure("process (no arguments)", {}, -2, 2, times)) printRow("process (no arguments)", "", times, "", "");
    if (measure("open (no query)", runArguments(paramsText), -2, 0, times))
      printRow("open (no query)", "", times, fixed(openMs, 1), "");
    std::printf("  in-process open:");
    for (const auto& [step, ms] : s->OpenTimes()) std::printf(" %s %.2f;", step.c_str(), ms);
    std::printf(" then the first query (a word the corpus lacks) %.2f\n", firstQueryMs);
  }

  for (const bench::Query& q : queries) {
    if (!only.empty() && q.name.find(only) == std::string::npos) continue;
    try {
      double t = platform::steadySeconds();
      const long long hits = picker.Hits(q.cql);
      const double coldMs = (platform::steadySeconds() - t) * 1000;
      if (q.hits >= 0) verdict.expect(q.name, "hits in process", hits, q.hits);
      std::vector<double> warmTimes;
      for (int r = 0; r < warm; ++r) {
        t = platform::steadySeconds();
        verdict.expect(q.name, "a warm run in process counts", picker.Hits(q.cql), hits);
        warmTimes.push_back((platform::steadySeconds() - t) * 1000);
      }
      emptyDirectory(inProcessTemp);
      std::vector<std::vector<double>> times;
      std::vector<std::string> args = runArguments(paramsText);
      args.push_back(platform::utf16ToUtf8(q.cql));
      if (measure(q.name, args, hits, 0, times))
        printRow(q.name, std::to_string(hits), times, fixed(coldMs, 1), fixed(spreadOf(warmTimes).median, 2));
    } catch (NUVRO_NAMESPACE::CNuvroIError* e) {
      verdict.wrong(q.name, "error " + std::to_string(e->getCode()) + ": " + platform::utf16ToUtf8(e->getMessage()));
      delete e;
    }
    std::fflush(stdout);
  }
  std::printf("pages read back into the page cache before the runs: %lld (%.1f s checking and reading)\n",
              resident.pagesReadBack(), resident.seconds());
  s.reset();
  return verdict.exitCode();
}
