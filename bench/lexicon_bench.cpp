// bench/lexicon_bench.cpp
//
// The solution and lexicon operations of the in-process server on an
// indexed corpus (made with mf_corpus_gen and nuvra-indexer): collocation
// tables (z and MI, five words on each side and by sentence element) of a
// solution of about 10,000 and one of about 1,000,000 hits, random thinning
// to 1000 hits, one hit per text, an analysis over a taxonomy, the
// frequency list's top 100, a frequency list filtered by a text filter of
// every tenth text, and a frequent word restricted to one class of texts.
// Usage below.
// The words are those whose frequency is nearest --small (default 10000)
// and --large (default 1000000). Each operation runs twice: cold (the
// first time in this process; the operating system may hold the files)
// and warm; both times are printed in milliseconds. --only runs the rows
// whose name holds TEXT.
// The answers are checked against each other: a random thinning keeps
// min(1000, hits), one hit per text keeps one per text of the solution,
// the analysis's classes hold no more than the solution, the word thinned
// to a class's texts has the hits it has solved in that class, every
// list and table keeps within its bounds, and both runs of a row answer
// alike. A wrong answer is named, and the benchmark exits 1.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/support.h"
#include "platform/format.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/workers.h"
#include "server/nuvro_server.h"

namespace {

namespace fs = std::filesystem;
namespace api = NUVRO_NAMESPACE;
using server::CNuvroServer;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

const char kUsage[] =
    "usage: bench_lexicon corpus_parameters.xml [TEMPDIR] [--small N] [--large N] [--element NAME]\n"
    "                     [--only TEXT]\n"
    "Times collocation tables, thinning, an analysis, frequency lists plain and\n"
    "filtered and a word in one class of texts, in process, and checks them\n"
    "against each other.\n"
    "  TEMPDIR         the server's temporary directory (default: a scratch\n"
    "                  directory, removed at the end)\n"
    "  --small N       the small solution: the word nearest N hits (default 10000)\n"
    "  --large N       the large one: the word nearest N hits (default 1000000)\n"
    "  --element NAME  the element of the collocation window by element (default s)\n"
    "  --only TEXT     only the rows whose name contains TEXT\n"
    "  -h, --help      print this text\n"
    "Exit codes: 0 done, 1 a wrong answer (the row is named), 2 bad usage or the\n"
    "corpus did not open.\n";

// Only the rows whose name holds this text (--only).
std::string g_only;
bench::Verdict g_verdict("bench_lexicon");
// The row that runs (for the message of an error that ends the run).
std::string g_row;

// Runs f twice and prints both times with what it found; the two runs
// must find the same. False when the row was not run.
bool twice(const std::string& name, const std::function<std::string()>& f) {
  if (!g_only.empty() && name.find(g_only) == std::string::npos) return false;
  g_row = name;
  std::string what[2];
  double t[2];
  for (int i = 0; i < 2; ++i) {
    const auto t0 = Clock::now();
    what[i] = f();
    t[i] = ms(Clock::now() - t0);
  }
  std::printf("%-58s cold %9.1f ms  warm %9.1f ms   %s\n", name.c_str(), t[0], t[1], what[1].c_str());
  std::fflush(stdout);
  if (what[0] != what[1]) g_verdict.wrong(name, "the cold run found " + what[0] + ", the warm " + what[1]);
  return true;
}

std::string u8(const char16_t* s) { return s == nullptr ? "(null)" : platform::utf16ToUtf8(s); }

}  // namespace

int main(int argc, char** argv) {
  bench::answerHelp(argc, argv, kUsage);
  if (argc < 2 || argv[1][0] == '-') bench::usageError(kUsage);
  std::string parameters = argv[1], temp;
  std::int64_t small = 10000, large = 1000000;
  std::u16string element = u"s";
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--small" && i + 1 < argc) small = std::atoll(argv[++i]);
    else if (a == "--large" && i + 1 < argc) large = std::atoll(argv[++i]);
    else if (a == "--element" && i + 1 < argc) element = platform::utf8ToUtf16(argv[++i]);
    else if (a == "--only" && i + 1 < argc) g_only = argv[++i];
    else if (a[0] == '-' || !temp.empty()) bench::usageError(kUsage, "unknown argument " + a);
    else temp = a;
  }
  std::unique_ptr<bench::Scratch> scratch;
  fs::path tempDir = temp;
  if (temp.empty()) {
    scratch = std::make_unique<bench::Scratch>("bench-lexicon-");
    tempDir = scratch->path();
  }
  const std::string tempText = tempDir.string();
  const std::string program = platform::programDirectory().string();
  const api::CNuvroIParameters p{parameters.c_str(), nullptr, nullptr, tempText.c_str(), program.c_str()};
  const auto open0 = Clock::now();
  std::unique_ptr<CNuvroServer> s(CNuvroServer::getServer());
  if (!s->Init(p)) {
    std::fprintf(stderr, "the corpus %s did not open\n", parameters.c_str());
    return 2;
  }
  std::printf("corpus %s: %d words, opened in %.0f ms; machine: %u hardware threads\n", parameters.c_str(),
              s->getWordCount(), ms(Clock::now() - open0), platform::workerCount());

  try {
    // The frequency list first: it is also where the words come from.
    twice("frequency list, top 100", [&] {
      std::unique_ptr<api::CNuvroIWordList> l(s->getFrequencyList(0, nullptr, 100, 1, -1, u""));
      const int count = l ? l->getCount() : 0;
      if (count < 1 || count > 100) {
        g_verdict.wrong("frequency list, top 100", platform::format8("%d entries", count));
        return platform::format8("%d entries", count);
      }
      std::unique_ptr<api::CNuvroIWord> w(l->getWord(count - 1));
      return platform::format8("%d entries, the last %s (%d)", count, u8(w->getNorm(0)), w->getFrequency());
    });
    auto wordNear = [&](std::int64_t frequency) {
      std::unique_ptr<api::CNuvroIWordList> l(s->getFrequencyList(0, nullptr, 0, 1, -1, u""));
      std::u16string best;
      std::int64_t distance = INT64_MAX;
      for (int i = 0; i < l->getCount(); ++i) {
        std::unique_ptr<api::CNuvroIWord> w(l->getWord(i));
        const std::int64_t d = std::llabs(w->getFrequency() - frequency);
        if (d < distance) {
          distance = d;
          best = w->getNorm(0);
        }
        if (w->getFrequency() < frequency) break;
      }
      return best;
    };
    g_row = "the words and their solutions";
    const std::u16string smallWord = wordNear(small), largeWord = wordNear(large);
    auto solve = [&](const std::u16string& word) {
      const std::u16string q = u"<cql><phrase>" + word + u"</phrase></cql>";
      return std::unique_ptr<api::CNuvroISolution>(s->solve(q.c_str()));
    };
    std::unique_ptr<api::CNuvroISolution> solutions[2] = {solve(smallWord), solve(largeWord)};
    const std::u16string words[2] = {smallWord, largeWord};
    for (int k = 0; k < 2; ++k) {
      api::CNuvroISolution& sol = *solutions[k];
      const std::string what = platform::format8("\"%s\", %d hits", u8(words[k].c_str()), sol.getCount());
      const api::CNuvroICollocationTable::_cwin five{false, 5, 5, nullptr, nullptr};
      const api::CNuvroICollocationTable::_cwin byElement{true, 0, 0, element.c_str(), u""};
      for (const auto& [wname, window] : {std::pair{"5/5", five}, std::pair{"by element", byElement}}) {
        for (auto method : {api::CNuvroICollocationTable::CM_Z, api::CNuvroICollocationTable::CM_MI}) {
          const std::string row = platform::format8("collocation %s %s, %s", method == 0 ? "z" : "MI", wname, what);
          int kept = -1;
          if (twice(row, [&] {
                std::unique_ptr<api::CNuvroICollocationTable> t(
                    sol.makeCollocationTable(u".*", u"", method, window, 100, -1e300, 1e300, 0));
                kept = t ? t->getCount() : -1;
                return platform::format8("%d collocates kept", kept);
              }) &&
              (kept < 1 || kept > 100))
            g_verdict.wrong(row, platform::format8("%d collocates kept, not 1 to 100", kept));
        }
      }
    }
    api::CNuvroISolution& big = *solutions[1];
    const std::string bigName = platform::format8("%d hits", big.getCount());
    int kept = 0;
    if (twice("thinRand(1000), " + bigName, [&] {
          std::unique_ptr<api::CNuvroISolution> r(big.thinRand(1000, 17));
          kept = r->getCount();
          return platform::format8("%d hits", kept);
        }))
      g_verdict.expect("thinRand(1000), " + bigName, "hits", kept, std::min(1000, big.getCount()));
    if (twice("thinOnePerText, " + bigName, [&] {
          std::unique_ptr<api::CNuvroISolution> r(big.thinOnePerText());
          kept = r->getCount();
          return platform::format8("%d hits", kept);
        }))
      g_verdict.expect("thinOnePerText, " + bigName, "hits", kept, big.getCorpusTextCount());
    const api::CNuvroIGrammar::Partition* genre = s->getGrammar()->getRootPartition()->getDivision(0);
    std::unique_ptr<api::CNuvroICorpusTextList> list(s->getCorpusTextList());
    const int n = list->getCount();
    std::vector<int> classes(static_cast<std::size_t>(n));
    for (int t = 0; t < n; ++t) {
      std::unique_ptr<api::CNuvroICorpusText> text(list->getCorpusText(t));
      classes[static_cast<std::size_t>(t)] = text->classify(genre);
    }
    std::vector<int> hits(static_cast<std::size_t>(genre->getCount())), texts(hits.size());
    if (twice("analysis over genre, " + bigName, [&] {
          big.getAnalysis(n, classes.data(), genre->getCount(), hits.data(), texts.data());
          return platform::format8("class 0: %d hits in %d texts", hits[0], texts[0]);
        })) {
      long long allHits = 0, allTexts = 0;
      bool sound = true;
      for (std::size_t c = 0; c < hits.size(); ++c) {
        allHits += hits[c];
        allTexts += texts[c];
        sound = sound && hits[c] >= texts[c] && texts[c] >= 0 && (texts[c] > 0) == (hits[c] > 0);
      }
      if (!sound || allHits > big.getCount() || allTexts > big.getCorpusTextCount())
        g_verdict.wrong("analysis over genre, " + bigName,
                        platform::format8("the classes hold %lld hits in %lld texts, the solution %d in %d", allHits,
                                          allTexts, big.getCount(), big.getCorpusTextCount()));
    }
    std::vector<int> tenth(static_cast<std::size_t>(n));
    for (int t = 0; t < n; ++t) tenth[static_cast<std::size_t>(t)] = t % 10 == 5;
    std::unique_ptr<api::CNuvroICorpusTextFilter> filter(list->getCorpusTextFilter(n, tenth.data()));
    const char16_t* every[] = {u".*"};
    const char16_t* prefix[] = {u"s.*"};
    // Each entry of a filtered list counts at least the threshold within
    // the filter, at most its frequency in the corpus.
    auto filtered = [&](const char* row, const char16_t* const* pattern, int least) {
      std::string why;
      if (twice(row, [&] {
            std::unique_ptr<api::CNuvroIWordList> l(
                s->getFilteredFrequencyList(1, pattern, 100, least, -1, u"", filter.get(), nullptr));
            const int count = l ? l->getCount() : 0;
            why.clear();
            for (int i = 0; i < count && why.empty(); ++i) {
              std::unique_ptr<api::CNuvroIWord> w(l->getWord(i));
              const int within = w->getFilteredFrequency(filter.get(), nullptr);
              if (within < least || within > w->getFrequency())
                why = platform::format8("%s counts %d in the filter, %d in all", u8(w->getNorm(0)), within,
                                        w->getFrequency());
            }
            return platform::format8("%d entries", count);
          }) &&
          !why.empty())
        g_verdict.wrong(row, why);
    };
    filtered("filtered frequency list, 10% of texts, .*, at least 20000", every, 20000);
    filtered("filtered frequency list, 10% of texts, s.*, at least 500", prefix, 500);
    std::unique_ptr<api::CNuvroICorpusTextFilter> verse(list->getCorpusTextFilter(genre, 1));
    int thinned = -1, solved = -1;
    const bool thinRow = twice("\"" + u8(largeWord.c_str()) + "\" in the texts of genre class 1 (thinned)", [&] {
      std::unique_ptr<api::CNuvroISolution> in(big.thinCorpusTextFilter(verse.get()));
      thinned = in ? in->getCount() : 0;
      return platform::format8("%d hits", thinned);
    });
    const std::string solvedRow = "\"" + u8(largeWord.c_str()) + "\" solved in genre class 1";
    if (twice(solvedRow, [&] {
          const std::u16string q = u"<cql><phrase>" + largeWord + u"</phrase></cql>";
          std::unique_ptr<api::CNuvroISolution> in(s->solveInDivision(q.c_str(), genre->getDivision(1)));
          solved = in ? in->getCount() : 0;
          return platform::format8("%d hits", solved);
        }) &&
        thinRow)
      g_verdict.expect(solvedRow, "hits (thinned to the class's texts before)", solved, thinned);
  } catch (api::CNuvroIError* e) {
    g_verdict.wrong(g_row,
                    platform::format8("error %d: %s", static_cast<int>(e->getCode()), u8(e->getMessage())));
    delete e;
  }
  s.reset();
  return g_verdict.exitCode();
}
