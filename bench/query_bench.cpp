// bench/query_bench.cpp
//
// Query latency of the in-process server on an indexed corpus (made with
// mf_corpus_gen and nuvra-indexer). Usage:
//   bench_query corpus_parameters.xml [tempdir] [--only TEXT] [--keep DIR]
//               [--runs N]
// --only runs the queries whose name contains TEXT; --keep copies each
// query's last solution file to DIR/<name>.sol (slashes become '-'), so that
// two builds can be compared byte for byte; --runs N runs each query N times
// (default 2: cold, then warm; the warm figure is the best of the later runs).
// The server is opened once (the occurrence block cache sized from the
// machine's memory, as by default). Each query runs twice: "cold" is its
// first run in this process (the blocks it needs are not in the cache yet,
// though the operating system may hold the files), "warm" the second.
// A run is solve plus getCount on the solution; its solution file is
// removed afterwards. Words come from the index itself: the most frequent
// word form key, one of median frequency, a rare one (frequency 2 or less),
// the lemma of the scheme "lemma" with the most forms, and phrases that
// occur in the first text.
// Each line: query name, hits, cold and warm milliseconds, occurrence
// blocks inflated in the cold and in the warm run; then the first four
// queries, run twice more, run again after the pattern without a prefix
// (what the block cache kept through that scan); at the end the peak RSS (MiB). The first
// line gives the time to open the server.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system.h"
#include "platform/text.h"
#include "server/cql/entry_lookup.h"
#include "index_core/index_readers.h"
#include "server/nuvro_server.h"
#include "server/nuvro_solution.h"

namespace {

namespace fs = std::filesystem;
using server::CNuvroServer;

struct Query {
  std::string name;
  std::u16string cql;
};

std::u16string phraseQuery(const std::vector<std::u16string>& words) {
  std::u16string p;
  for (const auto& w : words) p += (p.empty() ? u"" : u" ") + w;
  return u"<cql><phrase>" + p + u"</phrase></cql>";
}

class Bench {
 public:
  explicit Bench(CNuvroServer& s) : s_(s), ix_(s.readers()) {}

  // Kind-0 dictionary entries' keys with their total frequency, by key.
  void collectWords() {
    const auto& dict = ix_.dictionary;
    for (std::int32_t n = 0; n < dict.Count(); ++n) {
      const auto& e = dict.Entry(n);
      if (e.kind != 0) continue;
      if (keys_.empty() || keys_.back().first != e.key) keys_.emplace_back(e.key, 0);
      keys_.back().second += e.frequency;
    }
    std::sort(keys_.begin(), keys_.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    rank_.assign(static_cast<std::size_t>(ix_.words.WordCount()), keys_.size());
    for (std::size_t r = 0; r < keys_.size(); ++r) rank_[static_cast<std::size_t>(keys_[r].first)] = r;
  }
  std::size_t keyCount() const { return keys_.size(); }
  std::u16string key(std::size_t rank) const { return std::u16string(ix_.words.Text(keys_.at(rank).first)); }
  std::int64_t frequencyOfRank(std::size_t rank) const { return keys_.at(rank).second; }
  std::size_t rareRank() const {
    for (std::size_t r = keys_.size(); r-- > 0;)
      if (keys_[r].second >= 1 && keys_[r].second <= 2 && isLetters(ix_.words.Text(keys_[r].first))) return r;
    return keys_.size() - 1;
  }
  std::size_t rankOf(std::int32_t keyId) const {
    return keyId >= 0 && static_cast<std::size_t>(keyId) < rank_.size() ? rank_[static_cast<std::size_t>(keyId)]
                                                                         : keys_.size();
  }
  static bool isLetters(std::u16string_view s) {
    if (s.empty()) return false;
    for (char16_t c : s)
      if (!((c >= u'a' && c <= u'z') || c > 0x7f)) return false;
    return true;
  }

  // The keys of the words at and after position p, n of them.
  std::vector<std::int32_t> wordsFrom(std::int64_t p, std::size_t n) {
    std::vector<std::int32_t> out;
    for (; out.size() < n && p < ix_.threads.Count(); ++p) {
      const auto& e = ix_.dictionary.Entry(ix_.threads.EntryOfLocation(p));
      if (e.kind == 0) out.push_back(e.key);
      else if (e.kind == 1 || e.kind == 2) out.clear();  // stay inside one element
    }
    return out;
  }
  // A run of n words that all rank within the top `top` keys.
  std::vector<std::u16string> frequentRun(std::size_t n, std::size_t top) {
    const std::int64_t end = std::min<std::int64_t>(ix_.threads.Count(), 5'000'000);
    std::vector<std::int32_t> run;
    for (std::int64_t p = 0; p < end; ++p) {
      const auto& e = ix_.dictionary.Entry(ix_.threads.EntryOfLocation(p));
      if (e.kind != 0) continue;
      if (rankOf(e.key) < top && isLetters(ix_.words.Text(e.key))) run.push_back(e.key);
      else run.clear();
      if (run.size() == n) break;
    }
    std::vector<std::u16string> out;
    for (std::int32_t k : run) out.emplace_back(ix_.words.Text(k));
    return out;
  }
  // A frequent word followed by a rare one, as they stand in the corpus.
  std::vector<std::u16string> frequentThenRare() {
    const std::int64_t end = std::min<std::int64_t>(ix_.threads.Count(), 20'000'000);
    std::int32_t previous = -1;
    for (std::int64_t p = 0; p < end; ++p) {
      const auto& e = ix_.dictionary.Entry(ix_.threads.EntryOfLocation(p));
      if (e.kind != 0) continue;
      if (previous >= 0 && rankOf(previous) < 20 && frequency(e.key) <= 3 && isLetters(ix_.words.Text(e.key)))
        return {std::u16string(ix_.words.Text(previous)), std::u16string(ix_.words.Text(e.key))};
      previous = e.key;
    }
    return {key(0), key(rareRank())};
  }
  std::int64_t frequency(std::int32_t keyId) const {
    const std::size_t r = rankOf(keyId);
    return r < keys_.size() ? keys_[r].second : 0;
  }
  // The lemma of the first scheme with the most forms, with its columns.
  std::vector<std::u16string> richLemma() {
    const int t = ix_.words.SchemeIndex(u"lemma");
    const auto* table = ix_.LemmaTable(t);
    if (table == nullptr) return {};
    std::int32_t best = -1;
    std::size_t forms = 0;
    for (std::int32_t i = 0; i < table->Count(); ++i) {
      std::size_t entries = 0;
      for (const auto& f : table->Lemma(i).forms) entries += static_cast<std::size_t>(f.entryCount);
      if (entries > forms) {
        forms = entries;
        best = i;
      }
    }
    std::vector<std::u16string> out;
    if (best >= 0)
      for (std::int32_t c : table->Lemma(best).columns) out.emplace_back(ix_.words.Text(c));
    return out;
  }

  struct Run {
    long long hits = 0;
    double ms = 0;
    std::uint64_t blocks = 0;
  };
  Run run(const std::u16string& q, const fs::path& keep = {}) {
    Run r;
    const std::uint64_t before = ix_.occurrences.Cache().Inflations();
    const double t0 = platform::steadySeconds();
    NUVRO_NAMESPACE::CNuvroISolution* sol = s_.solve(q.c_str());
    if (sol != nullptr) r.hits = sol->getCount();
    r.ms = (platform::steadySeconds() - t0) * 1000;
    r.blocks = ix_.occurrences.Cache().Inflations() - before;
    if (sol != nullptr) {
      const int number = static_cast<server::CNuvroSolution*>(sol)->File().number();
      delete sol;
      std::error_code ec;
      if (!keep.empty()) fs::copy_file(s_.tempStore().FileName(number), keep, fs::copy_options::overwrite_existing, ec);
      fs::remove(s_.tempStore().FileName(number), ec);
    }
    return r;
  }

 private:
  CNuvroServer& s_;
  server::index::IndexReaders& ix_;
  std::vector<std::pair<std::int32_t, std::int64_t>> keys_;
  std::vector<std::size_t> rank_;  // per string id: its rank in keys_, keys_.size() for none
};

class Quiet : public NUVRO_NAMESPACE::CNuvroIBootMonitor {
 public:
  void report(const char16_t* m) override { std::fprintf(stderr, "%s", platform::utf16ToUtf8(m).c_str()); }
};

}  // namespace

int main(int argc, char** argv) {
  fs::path temp, keep;
  std::string only;
  int runs = 2;
  const char* params = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
    else if (a == "--runs" && i + 1 < argc) runs = std::max(2, std::atoi(argv[++i]));
    else if (params == nullptr) params = argv[i];
    else temp = argv[i];
  }
  if (params == nullptr) {
    std::fprintf(stderr, "usage: bench_query corpus_parameters.xml [tempdir] [--only TEXT] [--keep DIR] [--runs N]\n");
    return 2;
  }
  if (temp.empty() && !platform::makeTempDirectory(platform::systemTempDirectory(), "bench-query-", temp)) {
    std::fprintf(stderr, "no temporary directory\n");
    return 2;
  }
  Quiet monitor;
  const std::string program = platform::programDirectory().string();
  const std::string tempText = temp.string();
  const NUVRO_NAMESPACE::CNuvroIParameters p{params, &monitor, nullptr, tempText.c_str(), program.c_str()};
  const double t0 = platform::steadySeconds();
  std::unique_ptr<CNuvroServer> s(CNuvroServer::getServer());
  if (!s->Init(p)) return 1;
  const double openMs = (platform::steadySeconds() - t0) * 1000;

  Bench b(*s);
  b.collectWords();
  const std::u16string top = b.key(0);
  // The middle of the keys ranked by frequency.
  const std::size_t medianRank = b.keyCount() / 2;
  const std::u16string rare = b.key(b.rareRank());
  const std::vector<std::u16string> two = b.frequentRun(2, 30);
  const std::vector<std::u16string> five = b.frequentRun(5, 60);
  const std::vector<std::u16string> fr = b.frequentThenRare();
  const std::vector<std::u16string> lemma = b.richLemma();
  const std::u16string second = b.key(1), third = b.key(2);

  std::vector<Query> queries = {
      {"word/most-frequent", phraseQuery({top})},
      {"word/median", phraseQuery({b.key(medianRank)})},
      {"word/rare", phraseQuery({rare})},
      {"phrase/2-frequent", phraseQuery(two)},
      {"phrase/5-frequent", phraseQuery(five)},
      {"phrase/frequent+rare", phraseQuery(fr)},
      {"and/word+lemma", u"<cql><and><phrase>" + second + u"</phrase><lemma>" + second + u"</lemma></and></cql>"},
      {"or/2-frequent", u"<cql><or><phrase>" + second + u"</phrase><phrase>" + third + u"</phrase></or></cql>"},
      {"prod/2-frequent", u"<cql><prod><phrase>" + second + u"</phrase><phrase>" + third + u"</phrase></prod></cql>"},
      {"bprod/rare+frequent", u"<cql><bprod><phrase>" + rare + u"</phrase><phrase>" + top + u"</phrase></bprod></cql>"},
      {"pattern/prefix", u"<cql><pattern>" + top.substr(0, 2) + u".*</pattern></cql>"},
      {"pattern/no-prefix", u"<cql><pattern>.*ing</pattern></cql>"},
      {"element/1-attribute", u"<cql><element name=\"div\"><attribute name=\"type\">chapter</attribute></element></cql>"},
      {"element/2-attributes", u"<cql><element name=\"div\"><attribute name=\"type\">chapter</attribute>"
                               u"<attribute name=\"n\">1</attribute></element></cql>"},
      {"scope/inside", u"<cql><scope><phrase>" + second + u"</phrase><element name=\"q\"/></scope></cql>"},
      {"scope/outside", u"<cql><scope><phrase>" + second + u"</phrase><element name=\"q\" end=\"yes\"/></scope></cql>"},
      {"scope/span", u"<cql><scope><prod><phrase>" + second + u"</phrase><phrase>" + third +
                         u"</phrase></prod><span size=\"4\"/></scope></cql>"},
  };
  if (lemma.size() >= 2)
    queries.insert(queries.begin() + 3, {"lemma/many-forms", u"<cql><lemmas ls=\"lemma\"><word>" + lemma[0] +
                                                                 u"</word><word>" + lemma[1] + u"</word></lemmas></cql>"});

  std::printf("server open: %.1f ms; %lld positions; words: top \"%s\" (%lld), median \"%s\" (%lld), rare \"%s\"\n",
              openMs, static_cast<long long>(s->readers().dictionary.TotalOccurrences()),
              platform::utf16ToUtf8(top).c_str(), static_cast<long long>(b.frequencyOfRank(0)),
              platform::utf16ToUtf8(b.key(medianRank)).c_str(), static_cast<long long>(b.frequencyOfRank(medianRank)),
              platform::utf16ToUtf8(rare).c_str());
  std::printf("%-24s %10s %10s %10s %8s %8s\n", "query", "hits", "cold ms", "warm ms", "blk cold", "blk warm");
  if (!keep.empty()) fs::create_directories(keep);
  for (const Query& q : queries) {
    if (!only.empty() && q.name.find(only) == std::string::npos) continue;
    fs::path keepAs;
    if (!keep.empty()) {
      std::string file = q.name;
      std::replace(file.begin(), file.end(), '/', '-');
      keepAs = keep / (file + ".sol");
    }
    try {
      const Bench::Run cold = b.run(q.cql);
      Bench::Run warm = b.run(q.cql, keepAs);
      for (int k = 2; k < runs; ++k) {
        const Bench::Run again = b.run(q.cql);
        if (again.ms < warm.ms) warm = again;
      }
      std::printf("%-24s %10lld %10.2f %10.2f %8llu %8llu\n", q.name.c_str(), cold.hits, cold.ms, warm.ms,
                  static_cast<unsigned long long>(cold.blocks), static_cast<unsigned long long>(warm.blocks));
    } catch (NUVRO_NAMESPACE::CNuvroIError* e) {
      std::printf("%-24s error %d: %s\n", q.name.c_str(), e->getCode(), platform::utf16ToUtf8(e->getMessage()).c_str());
      delete e;
    }
    std::fflush(stdout);
  }
  // What the block cache keeps through a long scan: the first four
  // queries twice more, then the pattern without a prefix, then the four
  // again, with the blocks that this last run inflated.
  if (only.empty()) {
    const auto scan = std::find_if(queries.begin(), queries.end(), [](const Query& q) { return q.name == "pattern/no-prefix"; });
    try {
      const std::size_t n = std::min<std::size_t>(4, queries.size());
      for (int twice = 0; twice < 2; ++twice)
        for (std::size_t i = 0; i < n; ++i) b.run(queries[i].cql);
      if (scan != queries.end()) b.run(scan->cql);
      std::printf("after pattern/no-prefix:");
      for (std::size_t i = 0; i < n; ++i) {
        const Bench::Run again = b.run(queries[i].cql);
        std::printf(" %s %.2f ms %llu blk;", queries[i].name.c_str(), again.ms,
                    static_cast<unsigned long long>(again.blocks));
      }
      std::printf("\n");
    } catch (NUVRO_NAMESPACE::CNuvroIError* e) {
      std::printf("error %d\n", e->getCode());
      delete e;
    }
  }
  const platform::ResidentBytes now = platform::residentBytes();
  std::printf("peak RSS: %.1f MiB (now %.1f MiB anonymous, %.1f MiB of mapped files)\n",
              static_cast<double>(platform::peakResidentBytes()) / (1024.0 * 1024.0),
              static_cast<double>(now.anonymous) / (1024.0 * 1024.0), static_cast<double>(now.file) / (1024.0 * 1024.0));
  return 0;
}
