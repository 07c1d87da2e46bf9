// bench/legacy_bench.cpp
//
// The legacy library's word look-ups and query evaluation beside the
// object-API server, in one process over one indexed corpus. Usage:
//   bench_legacy corpus_parameters.xml [tempdir] [--runs N] [--only TEXT]
// Both servers are opened once. The legacy side runs command lines
// through a session, as XServer does: LOOKUP of the most frequent and of
// a rare word, FTAB of the top 100 entries, and SOLVE of the most
// frequent word, of a phrase of two frequent words and of the most
// frequent word in one class of a classification (after SCSET). The
// object-API side solves the same queries (solveInDivision for the class).
// The object-API side makes the word and frequency lists of the same
// words. SOLVE runs the session's own query evaluator; a session that has
// none installed is served by a small evaluator of this benchmark's, which
// takes the phrase queries of the query lists (bench/query_list.h) apart
// into words and hands the legacy word streams, one or a seq of them, to
// the library's evaluator.
// --only runs the lines whose label holds TEXT. Each line: what ran, hits (the reply for the legacy side), cold
// milliseconds (the first run in this process) and warm (the best of the
// later runs).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "bench/query_list.h"
#include "platform/system.h"
#include "platform/text.h"
#include "server/nuvro_server.h"
#include "server/nuvro_solution.h"
#include "vostel/evaluator.h"
#include "vostel/server.h"
#include "vostel/session.h"
#include "vostel/word_services.h"

namespace {

namespace fs = std::filesystem;

// SOLVE of "<cql><phrase>w ...</phrase></cql>": the words of the phrase in
// a seq (one word: its own stream).
class PhraseEvaluator : public vostel::QueryEvaluator {
 public:
  std::int64_t Evaluate(vostel::Session& s, std::u16string_view query, const fs::path& file,
                        std::string& message) override {
    const std::size_t open = query.find(u'>', query.find(u"<phrase"));
    const std::size_t close = query.find(u"</phrase>");
    if (open == std::u16string_view::npos || close == std::u16string_view::npos) {
      message = "the benchmark's evaluator takes phrases only";
      return -1;
    }
    const bool exact = query.find(u"case=\"yes\"") != std::u16string_view::npos;
    s.pool().FreeAllStreams();
    std::vector<vostel::StreamNode*> words;
    for (const std::u16string& w : s.words().SplitWords(query.substr(open + 1, close - open - 1))) {
      vostel::StreamNode* n = s.words().MakeWordStream(w, exact);
      if (n == nullptr) return s.pool().exhausted() ? -4 : 0;
      words.push_back(n);
    }
    if (words.empty()) return 0;
    vostel::StreamNode* root = words.front();
    if (words.size() > 1) {
      root = s.pool().NewStream();
      if (root == nullptr) return -4;
      root->kind = vostel::kStreamSeq;
      for (vostel::StreamNode* w : words) root->children[static_cast<std::size_t>(root->childCount++)] = w;
    }
    std::int64_t texts = 0;
    return s.walker().WriteSolution(*root, file, texts);
  }
};

struct Timing {
  std::string result;
  double cold = 0;
  double warm = 1e300;
};

Timing timeRuns(int runs, const std::function<std::string()>& run) {
  Timing t;
  for (int i = 0; i < runs; ++i) {
    const double t0 = platform::steadySeconds();
    std::string r = run();
    const double ms = (platform::steadySeconds() - t0) * 1000;
    if (i == 0) {
      t.cold = ms;
      t.result = r;
    } else {
      t.warm = std::min(t.warm, ms);
    }
  }
  if (runs < 2) t.warm = t.cold;
  return t;
}

std::string only;

void print(const std::string& what, const Timing& t) {
  std::printf("%-44s %-24s %10.1f %10.1f\n", what.c_str(), t.result.substr(0, 24).c_str(), t.cold, t.warm);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_legacy corpus_parameters.xml [tempdir] [--runs N]\n");
    return 1;
  }
  const std::string parameters = argv[1];
  std::string temp = argc > 2 && argv[2][0] != '-' ? argv[2] : fs::temp_directory_path().string();
  int runs = 4;
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::string(argv[i]) == "--only") only = argv[i + 1];
  }

  // The object-API server.
  const std::string program = platform::programDirectory().string();
  fs::path apiTemp = fs::path(temp) / ("bench-legacy-api-" + std::to_string(platform::processId()));
  fs::create_directories(apiTemp);
  const std::string apiTempText = apiTemp.string();
  const NUVRO_NAMESPACE::CNuvroIParameters p{parameters.c_str(), nullptr, nullptr, apiTempText.c_str(),
                                             program.c_str()};
  std::unique_ptr<server::CNuvroServer> api(server::CNuvroServer::getServer());
  double t0 = platform::steadySeconds();
  if (!api->Init(p)) {
    std::fprintf(stderr, "the object-API server did not open %s\n", parameters.c_str());
    return 2;
  }
  std::printf("object-API server opened in %.0f ms\n", (platform::steadySeconds() - t0) * 1000);

  // The legacy library.
  vostel::StartArguments a;
  a.parameterFile = parameters;
  a.tempDir = temp;
  a.startupLog = (fs::path(temp) / ("bench-legacy-boot-" + std::to_string(platform::processId()) + ".txt")).string();
  t0 = platform::steadySeconds();
  std::unique_ptr<vostel::Server> legacy = vostel::Server::Start(a);
  if (legacy == nullptr) {
    std::fprintf(stderr, "the legacy library did not open %s (see %s)\n", parameters.c_str(), a.startupLog.c_str());
    return 2;
  }
  std::error_code ec;
  fs::remove(a.startupLog, ec);
  std::printf("legacy library opened in %.0f ms\n", (platform::steadySeconds() - t0) * 1000);
  std::unique_ptr<vostel::Session> session = legacy->NewSession();
  PhraseEvaluator phrases;
  if (session->evaluator() == nullptr) {
    session->SetEvaluator(&phrases);
    std::printf("SOLVE by the benchmark's phrase evaluator\n");
  }
  auto send = [&](const std::u16string& line) { return platform::utf16ToUtf8(session->Request(line)); };

  bench::QueryPicker picker(*api);
  std::vector<bench::Query> queries = picker.LatencyQueries();
  const std::vector<bench::Query> first = picker.FirstUseQueries();
  queries.insert(queries.end(), first.begin(), first.end());
  auto query = [&](const std::string& name) {
    for (const bench::Query& q : queries)
      if (q.name == name) return q.cql;
    return std::u16string();
  };
  auto wordOf = [](const std::u16string& cql) {
    const std::size_t open = cql.find(u'>', cql.find(u"<phrase")) + 1;
    return cql.substr(open, cql.find(u"</phrase>") - open);
  };
  const std::u16string top = query("word/most-frequent");
  const std::u16string rare = query("word/rare");
  const std::u16string phrase = query("first/phrase-2-frequent");
  std::printf("%s; phrase \"%s\"\n", picker.Describe().c_str(), platform::utf16ToUtf8(wordOf(phrase)).c_str());

  // The classification and class of the subcorpus run.
  const auto* root = api->getGrammar()->getRootPartition();
  const auto* taxonomy = root != nullptr && root->getCount() > 0 ? root->getDivision(0) : nullptr;
  const auto* division = taxonomy != nullptr && taxonomy->getCount() > 0 ? taxonomy->getDivision(0) : nullptr;
  const std::u16string classification = taxonomy != nullptr ? std::u16string(taxonomy->getName()) : u"";

  auto apiRun = [&](const std::u16string& q, const NUVRO_NAMESPACE::CNuvroIGrammar::Partition* in) {
    return [&, q, in] {
      NUVRO_NAMESPACE::CNuvroISolution* sol = api->solveInDivision(q.c_str(), in);
      long long hits = 0;
      if (sol != nullptr) {
        hits = sol->getCount();
        delete sol;
      }
      return std::to_string(hits);
    };
  };

  std::printf("%-44s %-24s %10s %10s\n", "run", "hits / reply", "cold ms", "warm ms");
  auto line = [&](const std::string& what, const std::function<std::string()>& run) {
    if (what.find(only) != std::string::npos) print(what, timeRuns(runs, run));
  };
  // The object-API side of the look-ups: the word list of the word, and
  // the frequency list of every word.
  auto apiWords = [&](const std::u16string& pattern, int top) {
    return [&, pattern, top] {
      const char16_t* patterns[] = {pattern.c_str()};
      NUVRO_NAMESPACE::CNuvroIWordList* list =
          top > 0 ? api->getFrequencyList(1, patterns, top, 0, std::numeric_limits<int>::max(), nullptr)
                  : api->getWordList(1, patterns, nullptr);
      const int n = list != nullptr ? list->getCount() : 0;
      delete list;
      return std::to_string(n);
    };
  };
  line("legacy LOOKUP most frequent", [&] { return send(u"LOOKUP " + wordOf(top)); });
  line("object-API word list of the most frequent", apiWords(wordOf(top), 0));
  line("legacy LOOKUP rare", [&] { return send(u"LOOKUP " + wordOf(rare)); });
  line("object-API word list of the rare", apiWords(wordOf(rare), 0));
  line("legacy FTAB top 100", [&] { return send(u"FTAB 100 -1 -1 .*"); });
  line("object-API frequency list top 100", apiWords(u".*", 100));
  line("legacy SOLVE most frequent", [&] { return send(u"SOLVE q1 " + top); });
  line("object-API solve most frequent", apiRun(top, nullptr));
  line("legacy SOLVE 2-word phrase", [&] { return send(u"SOLVE q2 " + phrase); });
  line("object-API solve 2-word phrase", apiRun(phrase, nullptr));
  line("legacy SOLVE rare", [&] { return send(u"SOLVE q3 " + rare); });
  line("object-API solve rare", apiRun(rare, nullptr));
  if (division != nullptr) {
    const std::string set = send(u"SCSET " + classification + u" 2");
    if (set != "OK") std::printf("SCSET: %s\n", set.c_str());
    line("legacy SOLVE most frequent, class 2 of " + platform::utf16ToUtf8(classification),
         [&] { return send(u"SOLVE q4 " + top); });
    line("object-API solve most frequent in division 0", apiRun(top, division));
    (void)send(u"SCSET all 0");
  }
  session->Request(u"LOGOUT");
  session.reset();
  fs::remove_all(apiTemp, ec);
  return 0;
}
