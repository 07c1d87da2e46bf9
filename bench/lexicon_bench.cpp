// bench/lexicon_bench.cpp
//
// The solution and lexicon operations of the in-process server on an
// indexed corpus (made with mf_corpus_gen and nuvra-indexer): collocation
// tables (z and MI, five words on each side and by sentence element) of a
// solution of about 10,000 and one of about 1,000,000 hits, random thinning
// to 1000 hits, one hit per text, an analysis over a taxonomy, the
// frequency list's top 100, a frequency list filtered by a text filter of
// every tenth text, and a frequent word restricted to one class of texts.
// Usage:
//   bench_lexicon corpus_parameters.xml [tempdir] [--small N] [--large N] [--element NAME]
//                 [--only TEXT]
// The words are those whose frequency is nearest --small (default 10000)
// and --large (default 1000000). Each operation runs twice: cold (the
// first time in this process; the operating system may hold the files)
// and warm; both times are printed in milliseconds. --only runs the rows
// whose name holds TEXT.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// Only the rows whose name holds this text (--only).
std::string g_only;

// Runs f twice and prints both times with what it found.
void twice(const std::string& name, const std::function<std::string()>& f) {
  if (!g_only.empty() && name.find(g_only) == std::string::npos) return;
  std::string what;
  double t[2];
  for (double& x : t) {
    const auto t0 = Clock::now();
    what = f();
    x = ms(Clock::now() - t0);
  }
  std::printf("%-58s cold %9.1f ms  warm %9.1f ms   %s\n", name.c_str(), t[0], t[1], what.c_str());
  std::fflush(stdout);
}

std::string u8(const char16_t* s) { return s == nullptr ? "(null)" : platform::utf16ToUtf8(s); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: bench_lexicon corpus_parameters.xml [tempdir] [--small N] [--large N] [--element NAME] "
                 "[--only TEXT]\n");
    return 2;
  }
  std::string parameters = argv[1], temp;
  std::int64_t small = 10000, large = 1000000;
  std::u16string element = u"s";
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--small" && i + 1 < argc) small = std::atoll(argv[++i]);
    else if (a == "--large" && i + 1 < argc) large = std::atoll(argv[++i]);
    else if (a == "--element" && i + 1 < argc) element = platform::utf8ToUtf16(argv[++i]);
    else if (a == "--only" && i + 1 < argc) g_only = argv[++i];
    else temp = a;
  }
  fs::path tempDir = temp;
  if (temp.empty()) {
    platform::Status s = platform::makeTempDirectory(platform::systemTempDirectory(), "bench-lexicon-", tempDir);
    if (!s) {
      std::fprintf(stderr, "%s\n", s.message().c_str());
      return 2;
    }
  }
  const std::string tempText = tempDir.string();
  const std::string program = platform::programDirectory().string();
  const api::CNuvroIParameters p{parameters.c_str(), nullptr, nullptr, tempText.c_str(), program.c_str()};
  const auto open0 = Clock::now();
  std::unique_ptr<CNuvroServer> s(CNuvroServer::getServer());
  if (!s->Init(p)) {
    std::fprintf(stderr, "the corpus did not open\n");
    return 2;
  }
  std::printf("corpus %s: %d words, opened in %.0f ms; machine: %u hardware threads\n", parameters.c_str(),
              s->getWordCount(), ms(Clock::now() - open0), platform::workerCount());

  try {
    // The frequency list first: it is also where the words come from.
    twice("frequency list, top 100", [&] {
      std::unique_ptr<api::CNuvroIWordList> l(s->getFrequencyList(0, nullptr, 100, 1, -1, u""));
      std::unique_ptr<api::CNuvroIWord> w(l->getWord(99));
      return platform::format8("%d entries, the 100th %s (%d)", l->getCount(), u8(w->getNorm(0)), w->getFrequency());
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
          twice(platform::format8("collocation %s %s, %s", method == 0 ? "z" : "MI", wname, what), [&] {
            std::unique_ptr<api::CNuvroICollocationTable> t(
                sol.makeCollocationTable(u".*", u"", method, window, 100, -1e300, 1e300, 0));
            return platform::format8("%d collocates kept", t ? t->getCount() : 0);
          });
        }
      }
    }
    api::CNuvroISolution& big = *solutions[1];
    const std::string bigName = platform::format8("%d hits", big.getCount());
    twice("thinRand(1000), " + bigName, [&] {
      std::unique_ptr<api::CNuvroISolution> r(big.thinRand(1000, 17));
      return platform::format8("%d hits", r->getCount());
    });
    twice("thinOnePerText, " + bigName, [&] {
      std::unique_ptr<api::CNuvroISolution> r(big.thinOnePerText());
      return platform::format8("%d hits", r->getCount());
    });
    const api::CNuvroIGrammar::Partition* genre = s->getGrammar()->getRootPartition()->getDivision(0);
    std::unique_ptr<api::CNuvroICorpusTextList> list(s->getCorpusTextList());
    const int n = list->getCount();
    std::vector<int> classes(static_cast<std::size_t>(n));
    for (int t = 0; t < n; ++t) {
      std::unique_ptr<api::CNuvroICorpusText> text(list->getCorpusText(t));
      classes[static_cast<std::size_t>(t)] = text->classify(genre);
    }
    twice("analysis over genre, " + bigName, [&] {
      std::vector<int> hits(static_cast<std::size_t>(genre->getCount())), texts(hits.size());
      big.getAnalysis(n, classes.data(), genre->getCount(), hits.data(), texts.data());
      return platform::format8("class 0: %d hits in %d texts", hits[0], texts[0]);
    });
    std::vector<int> tenth(static_cast<std::size_t>(n));
    for (int t = 0; t < n; ++t) tenth[static_cast<std::size_t>(t)] = t % 10 == 5;
    std::unique_ptr<api::CNuvroICorpusTextFilter> filter(list->getCorpusTextFilter(n, tenth.data()));
    const char16_t* every[] = {u".*"};
    const char16_t* prefix[] = {u"s.*"};
    twice("filtered frequency list, 10% of texts, .*, at least 20000", [&] {
      std::unique_ptr<api::CNuvroIWordList> l(s->getFilteredFrequencyList(1, every, 100, 20000, -1, u"", filter.get(), nullptr));
      return platform::format8("%d entries", l ? l->getCount() : 0);
    });
    twice("filtered frequency list, 10% of texts, s.*, at least 500", [&] {
      std::unique_ptr<api::CNuvroIWordList> l(s->getFilteredFrequencyList(1, prefix, 100, 500, -1, u"", filter.get(), nullptr));
      return platform::format8("%d entries", l ? l->getCount() : 0);
    });
    std::unique_ptr<api::CNuvroICorpusTextFilter> verse(list->getCorpusTextFilter(genre, 1));
    twice("\"" + u8(largeWord.c_str()) + "\" in the texts of genre class 1 (thinned)", [&] {
      std::unique_ptr<api::CNuvroISolution> in(big.thinCorpusTextFilter(verse.get()));
      return platform::format8("%d hits", in ? in->getCount() : 0);
    });
    twice("\"" + u8(largeWord.c_str()) + "\" solved in genre class 1", [&] {
      const std::u16string q = u"<cql><phrase>" + largeWord + u"</phrase></cql>";
      std::unique_ptr<api::CNuvroISolution> in(s->solveInDivision(q.c_str(), genre->getDivision(1)));
      return platform::format8("%d hits", in ? in->getCount() : 0);
    });
  } catch (api::CNuvroIError* e) {
    std::fprintf(stderr, "error %d: %s\n", static_cast<int>(e->getCode()), u8(e->getMessage()).c_str());
    delete e;
    return 1;
  }
  return 0;
}
