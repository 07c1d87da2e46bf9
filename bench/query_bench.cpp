// bench/query_bench.cpp
//
// Query latency of the in-process server on an indexed corpus (made with
// mf_corpus_gen and nuvra-indexer; usage below).
// --only runs the queries whose name contains TEXT; --keep copies each
// query's last solution file to DIR/<name>.sol (slashes become '-'), so that
// two builds can be compared byte for byte; --runs N runs each query N times
// (default 2: cold, then warm; the warm figure is the best of the later runs).
// The server is opened once (the occurrence block cache sized from the
// machine's memory, as by default). Each query runs twice: "cold" is its
// first run in this process (the blocks it needs are not in the cache yet,
// though the operating system may hold the files), "warm" the second.
// A run is solve plus getCount on the solution; its solution file is
// removed afterwards. The queries are the latency list of
// bench/query_list.h, with --first-use the first-use list after it.
// --read-ahead sets the threads that inflate blocks ahead of a walk (0:
// none; default: one fewer than the workers).
// Each line: query name, hits, cold and warm milliseconds, occurrence
// blocks inflated in the cold and in the warm run; then the first four
// queries, run twice more, run again after the pattern without a prefix
// (what the block cache kept through that scan); at the end the peak RSS (MiB). The first
// line gives the time to open the server.
// A query that fails, whose runs count different hits, or whose hits are
// not those the index's own counts give (bench/query_list.h) is a wrong
// answer: it is named, and the benchmark exits 1.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system.h"
#include "platform/text.h"
#include "bench/query_list.h"
#include "bench/support.h"
#include "index_core/index_readers.h"
#include "server/nuvro_server.h"
#include "server/nuvro_solution.h"

namespace {

namespace fs = std::filesystem;
using server::CNuvroServer;

const char kUsage[] =
    "usage: bench_query corpus_parameters.xml [TEMPDIR] [--only TEXT] [--keep DIR] [--runs N]\n"
    "                   [--first-use] [--read-ahead THREADS]\n"
    "Times the latency list of queries (and the first-use list) in process on an\n"
    "indexed corpus, each cold and warm, and checks their hits.\n"
    "  TEMPDIR              the server's temporary directory (default: a scratch\n"
    "                       directory, removed at the end)\n"
    "  --only TEXT          only the queries whose name contains TEXT\n"
    "  --keep DIR           copy each query's last solution file to DIR/<name>.sol\n"
    "  --runs N             runs of each query, at least 2 (default 2)\n"
    "  --first-use          the first-use list too\n"
    "  --read-ahead THREADS threads inflating blocks ahead of a walk (0: none)\n"
    "  -h, --help           print this text\n"
    "Exit codes: 0 done, 1 a wrong answer (the query is named), 2 bad usage or\n"
    "the corpus did not open.\n";

// A run: solve plus getCount, its solution file removed afterwards.
struct Run {
  long long hits = 0;
  double ms = 0;
  std::uint64_t blocks = 0;
};

Run runQuery(CNuvroServer& s, const std::u16string& q, const fs::path& keep = {}) {
  Run r;
  auto& ix = s.readers();
  const std::uint64_t before = ix.occurrences.Cache().Inflations();
  const double t0 = platform::steadySeconds();
  NUVRO_NAMESPACE::CNuvroISolution* sol = s.solve(q.c_str());
  if (sol != nullptr) r.hits = sol->getCount();
  r.ms = (platform::steadySeconds() - t0) * 1000;
  r.blocks = ix.occurrences.Cache().Inflations() - before;
  if (sol != nullptr) {
    const int number = static_cast<server::CNuvroSolution*>(sol)->File().number();
    delete sol;
    std::error_code ec;
    if (!keep.empty()) fs::copy_file(s.tempStore().FileName(number), keep, fs::copy_options::overwrite_existing, ec);
    fs::remove(s.tempStore().FileName(number), ec);
  }
  return r;
}

class Quiet : public NUVRO_NAMESPACE::CNuvroIBootMonitor {
 public:
  void report(const char16_t* m) override { std::fprintf(stderr, "%s", platform::utf16ToUtf8(m).c_str()); }
};

}  // namespace

int main(int argc, char** argv) {
  bench::answerHelp(argc, argv, kUsage);
  fs::path temp, keep;
  std::string only;
  int runs = 2;
  bool first = false;
  int readAhead = -1;
  const char* params = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
    else if (a == "--runs" && i + 1 < argc) runs = std::max(2, std::atoi(argv[++i]));
    else if (a == "--first-use") first = true;
    else if (a == "--read-ahead" && i + 1 < argc) readAhead = std::atoi(argv[++i]);
    else if (!a.empty() && a[0] == '-') bench::usageError(kUsage, "unknown option " + a);
    else if (params == nullptr) params = argv[i];
    else if (temp.empty()) temp = argv[i];
    else bench::usageError(kUsage);
  }
  if (params == nullptr) bench::usageError(kUsage);
  std::unique_ptr<bench::Scratch> scratch;
  if (temp.empty()) {
    scratch = std::make_unique<bench::Scratch>("bench-query-");
    temp = scratch->path();
  }
  bench::Verdict verdict("bench_query");
  Quiet monitor;
  const std::string program = platform::programDirectory().string();
  const std::string tempText = temp.string();
  const NUVRO_NAMESPACE::CNuvroIParameters p{params, &monitor, nullptr, tempText.c_str(), program.c_str()};
  const double t0 = platform::steadySeconds();
  std::unique_ptr<CNuvroServer> s(CNuvroServer::getServer());
  s->cacheOptions().readAheadThreads = readAhead;
  if (!s->Init(p)) {
    std::fprintf(stderr, "the corpus %s did not open\n", params);
    return 2;
  }
  const double openMs = (platform::steadySeconds() - t0) * 1000;

  bench::QueryPicker picker(*s);
  std::vector<bench::Query> queries = picker.LatencyQueries();
  const std::string words = picker.Describe();
  if (first) {
    std::vector<bench::Query> more = picker.FirstUseQueries();
    queries.insert(queries.end(), more.begin(), more.end());
  }

  std::printf("server open: %.1f ms; %lld positions; %s\n", openMs,
              static_cast<long long>(s->readers().dictionary.TotalOccurrences()), words.c_str());
  std::printf("%-24s %10s %10s %10s %8s %8s\n", "query", "hits", "cold ms", "warm ms", "blk cold", "blk warm");
  if (!keep.empty()) fs::create_directories(keep);
  for (const bench::Query& q : queries) {
    if (!only.empty() && q.name.find(only) == std::string::npos) continue;
    fs::path keepAs;
    if (!keep.empty()) {
      std::string file = q.name;
      std::replace(file.begin(), file.end(), '/', '-');
      keepAs = keep / (file + ".sol");
    }
    try {
      const Run cold = runQuery(*s, q.cql);
      Run warm = runQuery(*s, q.cql, keepAs);
      verdict.expect(q.name, "the warm run counts", warm.hits, cold.hits);
      for (int k = 2; k < runs; ++k) {
        const Run again = runQuery(*s, q.cql);
        verdict.expect(q.name, "run " + std::to_string(k + 1) + " counts", again.hits, cold.hits);
        if (again.ms < warm.ms) warm = again;
      }
      std::printf("%-24s %10lld %10.2f %10.2f %8llu %8llu\n", q.name.c_str(), cold.hits, cold.ms, warm.ms,
                  static_cast<unsigned long long>(cold.blocks), static_cast<unsigned long long>(warm.blocks));
      if (q.hits >= 0) verdict.expect(q.name, "hits", cold.hits, q.hits);
    } catch (NUVRO_NAMESPACE::CNuvroIError* e) {
      verdict.wrong(q.name, "error " + std::to_string(e->getCode()) + ": " + platform::utf16ToUtf8(e->getMessage()));
      delete e;
    }
    std::fflush(stdout);
  }
  // What the block cache keeps through a long scan: the first four
  // queries twice more, then the pattern without a prefix, then the four
  // again, with the blocks that this last run inflated.
  if (only.empty()) {
    const auto scan = std::find_if(queries.begin(), queries.end(), [](const bench::Query& q) { return q.name == "pattern/no-prefix"; });
    try {
      const std::size_t n = std::min<std::size_t>(4, queries.size());
      for (int twice = 0; twice < 2; ++twice)
        for (std::size_t i = 0; i < n; ++i) runQuery(*s, queries[i].cql);
      if (scan != queries.end()) runQuery(*s, scan->cql);
      std::printf("after pattern/no-prefix:");
      for (std::size_t i = 0; i < n; ++i) {
        const Run again = runQuery(*s, queries[i].cql);
        std::printf(" %s %.2f ms %llu blk;", queries[i].name.c_str(), again.ms,
                    static_cast<unsigned long long>(again.blocks));
      }
      std::printf("\n");
    } catch (NUVRO_NAMESPACE::CNuvroIError* e) {
      verdict.wrong("after pattern/no-prefix",
                    "error " + std::to_string(e->getCode()) + ": " + platform::utf16ToUtf8(e->getMessage()));
      delete e;
    }
  }
  const platform::ResidentBytes now = platform::residentBytes();
  std::printf("peak RSS: %.1f MiB (now %.1f MiB anonymous, %.1f MiB of mapped files)\n",
              static_cast<double>(platform::peakResidentBytes()) / (1024.0 * 1024.0),
              static_cast<double>(now.anonymous) / (1024.0 * 1024.0), static_cast<double>(now.file) / (1024.0 * 1024.0));
  s.reset();
  return verdict.exitCode();
}
