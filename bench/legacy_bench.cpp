// bench/legacy_bench.cpp
//
// The legacy library's word look-ups and query evaluation beside the
// object-API server, in one process over one indexed corpus (usage below).
// Both servers are opened once. The legacy side runs command lines
// through a session, as XServer does: LOOKUP of the most frequent and of
// a rare word, FTAB of the top 100 entries, and SOLVE of the most
// frequent word, of a phrase of two frequent words, of the rare word and
// of the most frequent word in one class of a classification (after
// SCSET). The object-API side makes the word and frequency lists of the
// same words and solves the same queries (solveInDivision for the class).
// Each line: what ran, hits (the reply for the legacy side), cold
// milliseconds (the first run in this process) and warm (the best of the
// later runs).
// The two sides must agree: a LOOKUP's first entry (DMATCH 0) has the
// word list's word and frequency, FTAB's rows (FENTRY) the frequency
// list's frequencies, SOLVE's "OK hits texts" the solution's hits and
// texts, and every run of a line the first run's answer. A difference, or
// a reply that is not "OK", is a wrong answer: it is named, and the
// benchmark exits 1.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/query_list.h"
#include "bench/support.h"
#include "platform/system.h"
#include "platform/text.h"
#include "server/nuvro_server.h"
#include "vostel/server.h"
#include "vostel/session.h"

namespace {

namespace fs = std::filesystem;
namespace api = NUVRO_NAMESPACE;

const char kUsage[] =
    "usage: bench_legacy corpus_parameters.xml [TEMPDIR] [--runs N] [--only TEXT]\n"
    "Times the legacy library's LOOKUP, FTAB and SOLVE beside the object-API\n"
    "server's word lists, frequency list and solve on the same corpus, and checks\n"
    "that both sides answer alike.\n"
    "  TEMPDIR       where both servers keep their temporary files (default: a\n"
    "                scratch directory, removed at the end)\n"
    "  --runs N      runs of each line (default 4: cold, then the best warm)\n"
    "  --only TEXT   only the lines whose label contains TEXT\n"
    "  -h, --help    print this text\n"
    "Exit codes: 0 done, 1 a wrong answer (the line is named), 2 bad usage or a\n"
    "server did not open the corpus.\n";

struct Timing {
  std::string result;
  double cold = 0;
  double warm = 1e300;
  bool steady = true;  // every run gave the first run's answer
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
      t.steady = t.steady && r == t.result;
    }
  }
  if (runs < 2) t.warm = t.cold;
  return t;
}

std::vector<std::string> fields(const std::string& reply) {
  std::istringstream in(reply);
  std::vector<std::string> out;
  for (std::string f; in >> f;) out.push_back(f);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  bench::answerHelp(argc, argv, kUsage);
  if (argc < 2 || argv[1][0] == '-') bench::usageError(kUsage);
  const std::string parameters = argv[1];
  std::string temp, only;
  int runs = 4;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a[0] == '-' || !temp.empty() || i != 2) bench::usageError(kUsage, "unknown argument " + a);
    else temp = a;
  }
  std::unique_ptr<bench::Scratch> scratch;
  if (temp.empty()) {
    scratch = std::make_unique<bench::Scratch>("bench-legacy-");
    temp = scratch->string();
  }
  bench::Verdict verdict("bench_legacy");

  // The object-API server.
  const std::string program = platform::programDirectory().string();
  const fs::path apiTemp = fs::path(temp) / ("bench-legacy-api-" + std::to_string(platform::processId()));
  fs::create_directories(apiTemp);
  const std::string apiTempText = apiTemp.string();
  const api::CNuvroIParameters p{parameters.c_str(), nullptr, nullptr, apiTempText.c_str(), program.c_str()};
  std::unique_ptr<server::CNuvroServer> objectApi(server::CNuvroServer::getServer());
  double t0 = platform::steadySeconds();
  if (!objectApi->Init(p)) {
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
  auto send = [&](const std::u16string& line) { return platform::utf16ToUtf8(session->Request(line)); };

  bench::QueryPicker picker(*objectApi);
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
  const auto* root = objectApi->getGrammar()->getRootPartition();
  const auto* taxonomy = root != nullptr && root->getCount() > 0 ? root->getDivision(0) : nullptr;
  const auto* division = taxonomy != nullptr && taxonomy->getCount() > 0 ? taxonomy->getDivision(0) : nullptr;
  const std::u16string classification = taxonomy != nullptr ? std::u16string(taxonomy->getName()) : u"";

  // "hits texts" of the object API's solution.
  auto apiRun = [&](const std::u16string& q, const api::CNuvroIGrammar::Partition* in) {
    return [&, q, in] {
      std::unique_ptr<api::CNuvroISolution> sol(objectApi->solveInDivision(q.c_str(), in));
      return sol == nullptr ? std::string("0 0")
                            : std::to_string(sol->getCount()) + " " + std::to_string(sol->getCorpusTextCount());
    };
  };
  // The object-API side of the look-ups: the word list of the word, and
  // the frequency list of every word; the count, then each word's
  // frequency (and the first word's text).
  auto apiWords = [&](const std::u16string& pattern, int top) {
    return [&, pattern, top] {
      const char16_t* patterns[] = {pattern.c_str()};
      std::unique_ptr<api::CNuvroIWordList> list(
          top > 0 ? objectApi->getFrequencyList(1, patterns, top, 0, std::numeric_limits<int>::max(), nullptr)
                  : objectApi->getWordList(1, patterns, nullptr));
      const int n = list != nullptr ? list->getCount() : 0;
      std::string out = std::to_string(n);
      for (int i = 0; i < n; ++i) {
        std::unique_ptr<api::CNuvroIWord> w(list->getWord(i));
        if (i == 0 && top == 0) out += " " + platform::utf16ToUtf8(w->getNorm(0));
        out += " " + std::to_string(w->getFrequency());
      }
      return out;
    };
  };

  std::printf("%-44s %-24s %10s %10s\n", "run", "hits / reply", "cold ms", "warm ms");
  // Runs and prints a line; its first answer, or nothing when the line is
  // not run (--only) or its runs disagree.
  auto line = [&](const std::string& what, const std::function<std::string()>& run) -> std::optional<std::string> {
    if (what.find(only) == std::string::npos) return std::nullopt;
    try {
      const Timing t = timeRuns(runs, run);
      std::printf("%-44s %-24s %10.1f %10.1f\n", what.c_str(), t.result.substr(0, 24).c_str(), t.cold, t.warm);
      std::fflush(stdout);
      if (!t.steady) verdict.wrong(what, "a later run answered otherwise than the first (\"" + t.result + "\")");
      return t.result;
    } catch (api::CNuvroIError* e) {
      verdict.wrong(what, "error " + std::to_string(e->getCode()) + ": " + platform::utf16ToUtf8(e->getMessage()));
      delete e;
      return std::nullopt;
    }
  };
  // A LOOKUP of a word: its first entry must be the word list's word.
  auto lookup = [&](const std::string& label, const std::u16string& word) {
    const auto reply = line("legacy LOOKUP " + label, [&] { return send(u"LOOKUP " + word); });
    const auto list = line("object-API word list of the " + label, apiWords(word, 0));
    if (!reply || !list) return;
    const std::vector<std::string> l = fields(*list);
    if (reply->rfind("OK ", 0) != 0) {
      verdict.wrong("legacy LOOKUP " + label, "answered \"" + *reply + "\"");
      return;
    }
    const std::vector<std::string> d = fields(send(u"DMATCH 0"));
    const std::string want = l.size() >= 3 ? l[1] + " " + l[2] : "(no word)";
    const std::string got = d.size() >= 4 && d[0] == "OK" ? d[3] + " " + d[1] : "(DMATCH failed)";
    if (got != want) verdict.wrong("legacy LOOKUP " + label, "first entry " + got + ", the word list " + want);
  };
  auto solve = [&](const std::string& label, const std::u16string& name, const std::u16string& q,
                   const api::CNuvroIGrammar::Partition* in, const std::string& apiLabel) {
    const auto reply = line("legacy SOLVE " + label, [&] { return send(u"SOLVE " + name + u" " + q); });
    const auto hits = line(apiLabel, apiRun(q, in));
    if (reply && hits && *reply != "OK " + *hits)
      verdict.wrong("legacy SOLVE " + label, "answered \"" + *reply + "\", the object API \"OK " + *hits + "\"");
  };

  lookup("most frequent", wordOf(top));
  lookup("rare", wordOf(rare));
  {
    const auto reply = line("legacy FTAB top 100", [&] { return send(u"FTAB 100 -1 -1 .*"); });
    const auto list = line("object-API frequency list top 100", apiWords(u".*", 100));
    if (reply && list) {
      const std::vector<std::string> f = fields(*list);
      std::string rows = reply->rfind("OK ", 0) == 0 ? reply->substr(3) : "(" + *reply + ")";
      const int n = reply->rfind("OK ", 0) == 0 ? std::atoi(rows.c_str()) : 0;
      for (int i = 0; i < n; ++i) {
        const std::vector<std::string> e = fields(send(u"FENTRY " + platform::utf8ToUtf16(std::to_string(i))));
        rows += " " + (e.size() >= 2 && e[0] == "OK" ? e[1] : "?");
      }
      std::string want;
      for (const std::string& x : f) want += (want.empty() ? "" : " ") + x;
      if (rows != want)
        verdict.wrong("legacy FTAB top 100", "count and frequencies " + rows + ", the frequency list " + want);
    }
  }
  solve("most frequent", u"q1", top, nullptr, "object-API solve most frequent");
  solve("2-word phrase", u"q2", phrase, nullptr, "object-API solve 2-word phrase");
  solve("rare", u"q3", rare, nullptr, "object-API solve rare");
  if (division != nullptr) {
    // A taxonomy class's stored value is its division's index + 1, and the
    // legacy class of a value v is v + 1.
    const std::string set = send(u"SCSET " + classification + u" 2");
    if (set != "OK") verdict.wrong("SCSET " + platform::utf16ToUtf8(classification) + " 2", "answered \"" + set + "\"");
    solve("most frequent, class 2 of " + platform::utf16ToUtf8(classification), u"q4", top, division,
          "object-API solve most frequent in division 0");
    (void)send(u"SCSET all 0");
  }
  session->Request(u"LOGOUT");
  session.reset();
  legacy.reset();
  objectApi.reset();
  fs::remove_all(apiTemp, ec);
  return verdict.exitCode();
}
