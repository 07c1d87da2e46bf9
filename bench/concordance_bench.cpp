// bench/concordance_bench.cpp
//
// The cost of concordance lines on an indexed corpus (made with
// mf_corpus_gen and nuvra-indexer): getHit plus getText, one line at a
// time, as a client pages through a solution. Usage:
//   bench_concordance corpus_parameters.xml [tempdir] [--rank N] [--lines N]
//                     [--units N] [--chars N] [--seed N] [--verify N] [--query CQL]
// The server is opened once. The word is the word form key of frequency
// rank N (default 10) among the corpus's words; its solution is made once.
// Then four passes of --lines lines each (default 50): consecutive hits
// from the middle of the solution, cold (the first lines read in this
// process: the structure markers' blocks are not in the server's cache,
// though the operating system may hold the files) and warm (the same hits
// again); random hits over the whole solution, cold and warm. A line is
// getHit then getText(--units, --chars), default one context unit and 250
// characters a side (about 40 words). Each pass prints the mean and the
// slowest line in microseconds, the mean getText alone, and the mean
// fragment length (--lines 0: none); then the time to open the server and
// the solution.
// --query solves the given CQL query instead of the word.
// --verify N parses the fragments of N random hits (of every hit, in order,
// when N is at least their number), with and without a limit and with 0 to
// 3 context units, as a client would (namespaces on), and reports any that
// is not well-formed or that getText refuses.
// Wrong answers make the benchmark exit 1, naming the query: a query or a
// line that fails, a word whose hits are not its frequency in the
// dictionary, a fragment that is not well-formed or that getText refuses.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support.h"
#include "platform/system.h"
#include "platform/text.h"
#include "server/nuvro_server.h"
#include "server/tests/support/xml_check.h"

namespace {

namespace fs = std::filesystem;
using server::CNuvroServer;
using Clock = std::chrono::steady_clock;

const char kUsage[] =
    "usage: bench_concordance corpus_parameters.xml [TEMPDIR] [--rank N] [--lines N] [--units N]\n"
    "                         [--chars N] [--seed N] [--verify N] [--query CQL]\n"
    "Times concordance lines (getHit and getText) of a solution in process:\n"
    "consecutive and random hits, cold and warm; checks the fragments.\n"
    "  TEMPDIR       the server's temporary directory (default: a scratch\n"
    "                directory, removed at the end)\n"
    "  --rank N      the word: the word form key of frequency rank N (default 10)\n"
    "  --query CQL   solve this query instead of the word\n"
    "  --lines N     lines per pass (default 50; 0: no passes)\n"
    "  --units N     context units of getText (default 1)\n"
    "  --chars N     characters of context a side (default 250)\n"
    "  --seed N      seed of the random hits (default 1)\n"
    "  --verify N    parse the fragments of N random hits (of every hit when N\n"
    "                is at least their number) and report those not well-formed\n"
    "  -h, --help    print this text\n"
    "Exit codes: 0 done, 1 a wrong answer (the query is named), 2 bad usage or\n"
    "the corpus did not open.\n";

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Pass {
  double meanLine = 0, slowestLine = 0, meanText = 0, meanLength = 0;
};

Pass run(NUVRO_NAMESPACE::CNuvroISolution& solution, const std::vector<int>& hits, int units, int chars) {
  Pass p;
  for (int i : hits) {
    const auto t0 = Clock::now();
    std::unique_ptr<NUVRO_NAMESPACE::CNuvroIHit> hit(solution.getHit(i));
    const auto t1 = Clock::now();
    const char16_t* text = hit->getText(units, chars);
    const auto t2 = Clock::now();
    const double line = microseconds(t2 - t0);
    p.meanLine += line;
    p.slowestLine = std::max(p.slowestLine, line);
    p.meanText += microseconds(t2 - t1);
    p.meanLength += static_cast<double>(std::u16string_view(text).size());
  }
  const double n = static_cast<double>(std::max<std::size_t>(hits.size(), 1));
  p.meanLine /= n;
  p.meanText /= n;
  p.meanLength /= n;
  return p;
}

void print(const char* name, const Pass& p) {
  std::printf("%-18s line %8.1f us mean %9.1f us slowest   getText %8.1f us   %7.0f units\n", name, p.meanLine,
              p.slowestLine, p.meanText, p.meanLength);
}

}  // namespace

int main(int argc, char** argv) {
  bench::answerHelp(argc, argv, kUsage);
  if (argc < 2 || argv[1][0] == '-') bench::usageError(kUsage);
  std::string parameters = argv[1], temp, cql;
  int rank = 10, lines = 50, units = 1, chars = 250, verify = 0;
  unsigned seed = 1;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    auto number = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
    if (a == "--rank") rank = number();
    else if (a == "--lines") lines = std::max(number(), 0);
    else if (a == "--units") units = number();
    else if (a == "--chars") chars = number();
    else if (a == "--seed") seed = static_cast<unsigned>(number());
    else if (a == "--verify") verify = number();
    else if (a == "--query" && i + 1 < argc) cql = argv[++i];
    else if (a[0] == '-' || !temp.empty()) bench::usageError(kUsage, "unknown argument " + a);
    else temp = a;
  }
  std::unique_ptr<bench::Scratch> scratch;
  fs::path tempDir = temp;
  if (temp.empty()) {
    scratch = std::make_unique<bench::Scratch>("bench-concordance-");
    tempDir = scratch->path();
  }
  bench::Verdict verdict("bench_concordance");
  const std::string tempText = tempDir.string();
  const std::string program = platform::programDirectory().string();
  const NUVRO_NAMESPACE::CNuvroIParameters p{parameters.c_str(), nullptr, nullptr, tempText.c_str(), program.c_str()};
  const auto open0 = Clock::now();
  std::unique_ptr<CNuvroServer> s(CNuvroServer::getServer());
  if (!s->Init(p)) {
    std::fprintf(stderr, "the corpus %s did not open\n", parameters.c_str());
    return 2;
  }
  const auto open1 = Clock::now();

  // The word of the requested frequency rank (word form keys of letters).
  const auto& dict = s->readers().dictionary;
  std::vector<std::pair<std::int64_t, std::int32_t>> keys;  // frequency, key
  for (std::int32_t n = 0; n < dict.Count(); ++n) {
    const auto& e = dict.Entry(n);
    if (e.kind != 0) continue;
    if (keys.empty() || keys.back().second != e.key) keys.emplace_back(0, e.key);
    keys.back().first += e.frequency;
  }
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  if (keys.empty()) return 2;
  const std::size_t r = std::min<std::size_t>(static_cast<std::size_t>(std::max(rank, 0)), keys.size() - 1);
  const std::u16string word = cql.empty() ? std::u16string(s->readers().words.Text(keys[r].second)) : u"";
  const std::u16string query =
      cql.empty() ? u"<cql><phrase>" + word + u"</phrase></cql>" : platform::utf8ToUtf16(cql);
  const std::string name = cql.empty() ? "word \"" + platform::utf16ToUtf8(word) + "\"" : cql;
  const auto solve0 = Clock::now();
  std::unique_ptr<NUVRO_NAMESPACE::CNuvroISolution> solution;
  try {
    solution.reset(s->solve(query.c_str()));
  } catch (NUVRO_NAMESPACE::CNuvroIError* e) {
    verdict.wrong(name, "error " + std::to_string(e->getCode()) + ": " + platform::utf16ToUtf8(e->getMessage()));
    delete e;
    return verdict.exitCode();
  }
  const auto solve1 = Clock::now();
  const int count = solution ? solution->getCount() : 0;
  if (cql.empty()) verdict.expect(name, "hits", count, keys[r].first);
  if (count <= 0) {
    std::printf("no hits\n");
    return verdict.exitCode();
  }
  if (cql.empty())
    std::printf("word \"%s\" (rank %zu), %d hits, %d texts; lines of getText(%d, %d)\n",
                platform::utf16ToUtf8(word).c_str(), r, count, solution->getCorpusTextCount(), units, chars);
  else
    std::printf("query %s, %d hits, %d texts; lines of getText(%d, %d)\n", cql.c_str(), count,
                solution->getCorpusTextCount(), units, chars);

  std::vector<int> consecutive, random;
  for (int i = 0; i < lines; ++i) consecutive.push_back(std::min(count - 1, count / 2 + i));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> any(0, count - 1);
  for (int i = 0; i < lines; ++i) random.push_back(any(rng));
  try {
    if (lines > 0) {
      print("consecutive cold", run(*solution, consecutive, units, chars));
      print("consecutive warm", run(*solution, consecutive, units, chars));
      print("random cold", run(*solution, random, units, chars));
      print("random warm", run(*solution, random, units, chars));
    }
  } catch (NUVRO_NAMESPACE::CNuvroIError* e) {
    verdict.wrong(name, "a line: error " + std::to_string(e->getCode()) + ": " + platform::utf16ToUtf8(e->getMessage()));
    delete e;
  }
  try {
    if (verify > 0) {
      int bad = 0, refused = 0, parsed = 0;
      const bool every = verify >= count;
      for (int k = 0; k < (every ? count : verify); ++k) {
        const int i = every ? k : any(rng);
        std::unique_ptr<NUVRO_NAMESPACE::CNuvroIHit> hit(solution->getHit(i));
        // Every hit at each number of units; random hits at one each.
        for (int u = every ? 0 : k % 4; u <= (every ? 3 : k % 4); ++u) {
          for (int limit : {-1, chars}) {
            ++parsed;
            std::u16string f;
            try {
              f = hit->getText(u, limit);
            } catch (NUVRO_NAMESPACE::CNuvroIError* e) {
              if (++refused <= 3)
                std::printf("hit %d, getText(%d, %d): error %d: %s\n", i, u, limit, static_cast<int>(e->getCode()),
                            platform::utf16ToUtf8(e->getMessage()).c_str());
              delete e;
              continue;
            }
            if (const std::string problem = server::testing::xmlProblem(f); !problem.empty()) {
              if (++bad <= 3)
                std::printf("not well-formed (%s): %s\n", problem.c_str(), platform::utf16ToUtf8(f).c_str());
            }
          }
        }
      }
      std::printf("verified %d fragments: %d not well-formed, %d refused\n", parsed, bad, refused);
      verdict.expect(name, "fragments not well-formed", bad, 0);
      verdict.expect(name, "fragments refused", refused, 0);
    }
  } catch (NUVRO_NAMESPACE::CNuvroIError* e) {
    verdict.wrong(name, "verifying: error " + std::to_string(e->getCode()) + ": " + platform::utf16ToUtf8(e->getMessage()));
    delete e;
  }
  std::printf("open %.0f ms, solve %.0f ms\n", std::chrono::duration<double, std::milli>(open1 - open0).count(),
              std::chrono::duration<double, std::milli>(solve1 - solve0).count());
  solution.reset();
  s.reset();
  return verdict.exitCode();
}
