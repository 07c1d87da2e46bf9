// bench/text_list_bench.cpp
//
// The corpus window's text list on a corpus of many texts, without a
// display: a corpus of N texts (default 100000) whose server answers from
// memory (so the figures are the client's own work), opened as a corpus
// session. Reports:
//   first show   the list made and the rows of one screen (40) fetched, ms
//   download     every other row fetched (DownloadAllRows), rows per second
//   sort         by a numeric header column and by a text column, ms
//   write, read  the partition file and its XML copy written, and read
//                back, ms, with the file's size
//   memory       resident memory added per row once every row is fetched
// Each answer is checked: the rows fetched, the sort's order, the classes
// read back.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/support.h"
#include "nuvra/analysis/text_list_model.h"
#include "nuvra/connections/client_context.h"
#include "nuvra/connections/client_ui.h"
#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/corpus_session.h"
#include "nuvra/shell/persistent_data.h"
#include "nuvra/shell/server_choice.h"
#include "platform/file.h"
#include "platform/format.h"

namespace {

const char kUsage[] =
    "usage: bench_text_list [--texts N]\n"
    "  The corpus text list on N texts (default 100000) served from memory: first show,\n"
    "  rows fetched per second, sorts, the partition file written and read, memory per row.\n";

// A server of n texts: text i is "t<i>", in class i % 3 + 1 of the
// taxonomy "genre", its year 1900 + (i * 7919) % 120.
class MemoryServer : public CServer {
 public:
  MemoryServer(connections::ClientUi& ui, int n) : CServer(ui), n_(n) {}
  std::u16string Transact(const std::u16string&, bool, bool) override { return u"OK"; }
  bool Connect(CServerEntry* entry, bool logging) override {
    m_strCorpusName = "Bench";
    if (entry != nullptr) m_strUserDir = entry->userDir;
    return CServer::Connect(entry, logging);
  }
  CStringList GetHeaderLines(const std::string&) override {
    CStringList lines = {"tax genre Kind", "taxcode a A", "taxcode b B", "taxcode c C", "elt text / b",
                         "col Year 60 text year 0 N", "col Place 100 text place 0"};
    for (int i = 0; i < n_; ++i) lines.push_back(platform::format8("text t%d %d %d", i, 100 + i % 50, i % 3 + 1));
    return lines;
  }
  void GetCorpusStats(int* texts, double*, double*, long*, long* words) override {
    *texts = n_;
    *words = static_cast<long>(n_) * 125;
  }
  std::string GetTextId(int text) override { return platform::format8("t%d", text); }
  std::u16string GetTextValue(const std::string& text, const std::string&, const std::string& attribute,
                              const std::string&) override {
    const int i = std::atoi(text.c_str() + 1);
    if (attribute == "year") return connections::Widen(std::to_string(1900 + (i * 7919) % 120));
    return connections::Widen(platform::format8("Place %d", (i * 31) % 997));
  }
  int GetClassWordCount(const std::string&, int) override { return 0; }
  void EnumSubcorpus(const std::string&, std::span<int> out) override {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int>(i % 3) + 1;
  }
  void SetSubcorpus(const std::string&, int) override {}
  void DefineSubcorpus(const std::string&, const std::string&) override {}
  void NameSubcorpusClasses(const std::string&, const CStringList&) override {}
  void AddSubcorpusTexts(const std::string&, std::span<const int>) override {}

 private:
  int n_;
};

long RssKib() {
  std::ifstream in("/proc/self/status");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "VmRSS:") {
      in >> value;
      return value;
    }
    in.ignore(1 << 12, '\n');
  }
  return 0;
}

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

}  // namespace

int main(int argc, char** argv) {
  bench::answerHelp(argc, argv, kUsage);
  int n = 100000;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--texts" && i + 1 < argc) n = std::atoi(argv[++i]);
    else bench::usageError(kUsage, "unknown argument " + a);
  }
  if (n < 100) bench::usageError(kUsage, "--texts takes 100 or more");
  QCoreApplication app(argc, argv);
  bench::Scratch scratch("text-list-bench-");
  bench::Verdict verdict("bench_text_list");
  connections::SilentUi ui;
  shell::CorpusWindows windows;
  const shell::SettingsLocation location = shell::SettingsLocation::InDirectory(scratch / "settings");
  shell::CPersistentData persist(location);
  CServerList servers(scratch.path());
  shell::ServerChoice choice;
  choice.local = [n](const CServerEntry&, connections::ClientUi& u) -> std::unique_ptr<CServer> {
    return std::make_unique<MemoryServer>(u, n);
  };
  choice.remote = choice.local;
  const auto file = scratch / "bench.nvcorpus";
  if (!platform::replaceFileContents(file, "<?xml version=\"1.0\"?>\n<nvcorpus name=\"Bench\"><protocol>tarv</protocol>"
                                           "</nvcorpus>"))
    return 2;
  {
    shell::CorpusSession session({ui, windows, persist, servers, choice, location, false});
    if (!session.Open(file.string())) {
      std::fprintf(stderr, "bench_text_list: the corpus does not open\n");
      return 2;
    }
    const long rssBefore = RssKib();
    auto t0 = Clock::now();
    analysis::TextListModel model(session, ui);
    for (int r = 0; r < 40; ++r) model.data(model.index(r, 0), Qt::DisplayRole);
    model.FetchQueuedRows();
    const double firstShow = Ms(t0);
    verdict.expect("first show", "rows fetched", model.RowsFetched(), 40);

    t0 = Clock::now();
    model.DownloadAllRows();
    const double download = Ms(t0);
    verdict.expect("download", "rows fetched", model.RowsFetched(), n);
    const long rssAfter = RssKib();

    t0 = Clock::now();
    model.Sort(2);
    const double sortNumeric = Ms(t0);
    bool ordered = true;
    for (int r = 1; r < n; ++r) ordered = ordered && model.CellText(r - 1, 2).toInt() <= model.CellText(r, 2).toInt();
    verdict.expect("sort by year", "in order", ordered, true);
    t0 = Clock::now();
    model.Sort(3);
    const double sortText = Ms(t0);
    verdict.expect("sort by place", "first", model.CellText(0, 3).startsWith(QStringLiteral("Place 0")), true);

    shell::_scd* genre = session.FindPartition("genre");
    genre->filePath = (scratch / "genre.sc").string();
    t0 = Clock::now();
    const bool written = model.WritePartition(*genre);
    const double write = Ms(t0);
    verdict.expect("write", "written", written, true);
    std::uint64_t size = 0;
    (void)platform::fileSize(genre->filePath, size);
    t0 = Clock::now();
    shell::_scd* read = session.LoadPartition(genre->filePath);
    const double readMs = Ms(t0);
    verdict.expect("read", "classes", read != nullptr && read->classes == genre->classes, true);

    std::printf("texts %d\n", n);
    std::printf("first show (40 rows) %.2f ms\n", firstShow);
    std::printf("download %.0f rows/s (%.1f ms)\n", (n - 40) / (download / 1000.0), download);
    std::printf("sort by a numeric header column %.1f ms\n", sortNumeric);
    std::printf("sort by a text header column %.1f ms\n", sortText);
    std::printf("partition file written (with its XML copy) %.1f ms, %llu bytes\n", write,
                static_cast<unsigned long long>(size));
    std::printf("partition file read %.1f ms\n", readMs);
    std::printf("memory per row %.0f bytes\n", (rssAfter - rssBefore) * 1024.0 / n);
  }
  connections::TheClient() = {};
  shell::TheShell() = {};
  return verdict.exitCode();
}
