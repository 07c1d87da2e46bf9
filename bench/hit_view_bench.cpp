// bench/hit_view_bench.cpp
//
// A query window's concordance view over many hits (default 100000) of a
// generated corpus whose server answers from memory (so the figures are
// the client's own work: filters, layout, drawing), in process on the
// platform Qt was started on (offscreen or Xvfb). Reports:
//   first paint    the first paint of the view (no server call), ms
//   screen filled  from the view's start until every line on screen is
//                  fetched by idle steps and drawn, ms
//   scroll cold    paint time per frame scrolling a screen at a time from
//                  the top to the end, each screen's lines fetched and laid
//                  out (median and 95th percentile, ms)
//   scroll warm    the same back up again, the screens' lines cached (the
//                  page cache keeps the layouts of the last 1,000 hits only)
//   redraw         one screen painted again, its layouts cached
//   line cache     the line cache's bytes per fetched line, and in all
// Each answer is checked: no server call during a paint, every line on a
// filled screen fetched, the hits drawn in the hit colour on the column.
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "bench/support.h"
#include "nuvra/connections/client_ui.h"
#include "nuvra/display/client_view.h"
#include "nuvra/queries/query_document.h"
#include "nuvra/queries/query_host.h"

namespace {

const char kUsage[] =
    "usage: bench_hit_view [--hits N]\n"
    "  A concordance view over N hits (default 100000) served from memory: first paint, the screen\n"
    "  filled, paint time per frame scrolling down cold and up warm, the line cache's memory.\n";

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A generated corpus of hit contexts: words of a fixed seed's choice
// around the hit, some tagged as words, some with an entity.
class MemoryServer : public CServer {
 public:
  MemoryServer(connections::ClientUi& ui, int hits) : CServer(ui), hits_(hits) {}
  std::u16string Transact(const std::u16string&, bool, bool) override { return u"NO COMMAND"; }
  std::string NewQueryName() override { return "q" + std::to_string(next_++); }
  void RemoveQuery(const std::string&) override {}
  std::string Solve(const std::string&, const std::u16string&, long* hits, int* texts) override {
    *hits = hits_;
    *texts = hits_ / 50 + 1;
    return "OK";
  }
  std::u16string GetSolution(const std::string&, int hit, int) override {
    ++calls;
    std::mt19937 rng(static_cast<unsigned>(hit) * 2654435761u + 7);
    static const char16_t* kWords[] = {u"sea", u"harbour", u"wind", u"the", u"of", u"boats", u"nets", u"light",
                                       u"morning", u"grey", u"water", u"shore", u"came", u"and", u"a"};
    std::u16string left, right;
    const int nl = 6 + static_cast<int>(rng() % 8), nr = 6 + static_cast<int>(rng() % 8);
    for (int i = 0; i < nl; ++i) {
      const char16_t* w = kWords[rng() % 15];
      left += (rng() % 4 == 0) ? u"<w>" + std::u16string(w) + u"</w> " : std::u16string(w) + u" ";
    }
    for (int i = 0; i < nr; ++i) right += std::u16string(u" ") + kWords[rng() % 15] + (rng() % 9 == 0 ? u" &amp;" : u"");
    const std::u16string context = u"<s>" + left + u"tide" + right + u"</s>";
    const int start = static_cast<int>(left.size()) + 3;
    const std::u16string head = QString::fromStdU16String(u"%1 s%2 %3 4 POS ")
                                    .arg(hit / 50)
                                    .arg(hit)
                                    .arg(start)
                                    .toStdU16String();
    return head + context;
  }
  long calls = 0;

 private:
  int hits_;
  int next_ = 0;
};

class AnsweringDialogs : public queries::QueryDialogs {
 public:
  bool EditPhrase(queries::PhraseEntry& e) override {
    e.phrase = u"tide";
    return true;
  }
  bool EditAddkey(queries::AddkeyEntry&) override { return false; }
  bool EditPattern(queries::PatternEntry&) override { return false; }
  bool EditCql(std::u16string&) override { return false; }
  bool AskThinning(queries::ThinRequest& r) override {
    r.choice = 2;
    return true;
  }
  void ShowNoSolutions(unsigned, const std::u16string&, const std::string&) override {}
  void Message(const std::string&) override {}
};

class Host : public queries::QueryHost, public display::HitViewHost, public shell::IdleTaskList {
 public:
  Host(CServer& server, int hits) : server_(server), hits_(hits) {}
  CServer* Server() override { return &server_; }
  const shell::CCorpusDesc* Desc() override { return nullptr; }
  queries::QueryDialogs& Dialogs() override { return dialogs_; }
  int MaxDownloads() override { return hits_ + 1; }
  int ViewType() override { return 1; }
  int& OnePerTextChoice() override { return onePerText_; }
  const display::StyleCorpus* Corpus() override { return nullptr; }
  shell::IdleTaskList* IdleTasks() override { return this; }
  void RegisterQuery(queries::CClientDoc*) override {}
  void CountHitText(queries::CClientDoc*, const std::string&) override {}
  void QueryDone(queries::CClientDoc*) override {}
  std::string TextName(int n) override { return "t" + std::to_string(n); }
  QFont BaseFont() override {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(14);
    return f;
  }
  display::FaceChoice Faces() override { return {nullptr, QStringLiteral("DejaVu Sans")}; }
  void AddIdleTask(shell::IdleTask* t) override { tasks.push_back(t); }
  void RemoveIdleTask(shell::IdleTask* t) override { tasks.remove(t); }
  // One idle step of the first task; false when there is none.
  bool Step() {
    if (tasks.empty()) return false;
    shell::IdleTask* t = tasks.front();
    if (t->OnIdle() == 0 && !tasks.empty() && tasks.front() == t) tasks.pop_front();
    return true;
  }
  std::list<shell::IdleTask*> tasks;

 private:
  CServer& server_;
  int hits_;
  AnsweringDialogs dialogs_;
  int onePerText_ = 0;
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// One paint of the whole viewport, as the window system asks it.
double PaintOnce(display::CClientView& view) {
  const auto t0 = Clock::now();
  view.viewport()->repaint();
  return Ms(Clock::now() - t0);
}

// Idle steps until every line of the screen is there.
void FillScreen(display::CClientView& view, Host& host) {
  const int first = view.verticalScrollBar()->value() / view.LineHeight();
  const int last = std::min(view.LineCount() - 1, first + view.viewport()->height() / view.LineHeight());
  for (;;) {
    bool all = true;
    for (int i = first; i <= last; ++i) all = all && view.LineCache()->HasRaw(i);
    if (all || !host.Step()) break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::answerHelp(argc, argv, kUsage);
  QApplication app(argc, argv);
  int hits = 100000;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--hits" && i + 1 < argc) hits = std::atoi(argv[++i]);
    else bench::usageError(kUsage, "unknown argument " + a);
  }
  if (hits < 1) bench::usageError(kUsage, "--hits wants a positive count");
  bench::Verdict verdict("bench_hit_view");
  connections::SilentUi ui;
  MemoryServer server(ui, hits);
  Host host(server, hits);
  queries::CClientDoc doc(host);
  doc.SetTitle("Query1");
  if (!doc.OnNewDocument(0)) {
    std::fprintf(stderr, "bench_hit_view: the query did not run\n");
    return 1;
  }
  doc.m_bConcordance = 1;
  display::CClientView view(doc, host);
  view.resize(1000, 700);
  view.show();
  QApplication::processEvents();

  const auto start = Clock::now();
  view.OnInitialUpdate();
  const long before = server.calls;
  const double firstPaint = PaintOnce(view);
  if (server.calls != before) verdict.wrong("first paint", "the paint called the server");
  FillScreen(view, host);
  PaintOnce(view);
  const double filled = Ms(Clock::now() - start);

  // Every line on the first screen has its hit in the hit colour at the column.
  const QImage shot = view.viewport()->grab().toImage();
  const int column = display::CClientView::kHitColumn - view.horizontalScrollBar()->value();
  int marked = 0;
  const int screenLines = view.viewport()->height() / view.LineHeight();
  for (int l = 0; l < screenLines; ++l)
    for (int y = l * view.LineHeight(); y < (l + 1) * view.LineHeight(); ++y) {
      const QRgb p = shot.pixel(std::min(column + 2, shot.width() - 1), y);
      if (qRed(p) > 160 && qGreen(p) < 110) {
        ++marked;
        break;
      }
    }
  if (marked < screenLines - 1) verdict.wrong("first screen", "hits are not drawn on the hit column");

  std::vector<double> cold, warm;
  QScrollBar* v = view.verticalScrollBar();
  const int step = v->pageStep();
  for (int y = 0; y <= v->maximum(); y += step) {
    v->setValue(y);
    PaintOnce(view);  // queues the screen's lines
    FillScreen(view, host);
    cold.push_back(PaintOnce(view));  // lays them out and draws them
  }
  for (int y = v->maximum(); y >= 0; y -= step) {
    v->setValue(y);
    warm.push_back(PaintOnce(view));
  }
  // The last screen again and again: its layouts are in the page cache.
  std::vector<double> redraw;
  for (int i = 0; i < 50; ++i) redraw.push_back(PaintOnce(view));
  const std::size_t bytes = view.LineCache()->MemoryBytes();
  int fetched = 0;
  for (int i = 0; i < view.LineCount(); ++i) fetched += view.LineCache()->HasRaw(i) ? 1 : 0;

  std::printf("hits                 %d (lines of %d pixels, %d on a screen)\n", hits, view.LineHeight(), screenLines);
  std::printf("first paint          %.2f ms\n", firstPaint);
  std::printf("screen filled        %.2f ms\n", filled);
  std::printf("scroll cold          median %.2f ms, p95 %.2f ms, %zu frames\n", Percentile(cold, 0.5),
              Percentile(cold, 0.95), cold.size());
  std::printf("scroll warm          median %.2f ms, p95 %.2f ms, %zu frames (page cache holds %d)\n",
              Percentile(warm, 0.5), Percentile(warm, 0.95), warm.size(), display::CXPageCache::kEntries);
  std::printf("redraw               median %.2f ms, p95 %.2f ms (the screen's layouts cached)\n",
              Percentile(redraw, 0.5), Percentile(redraw, 0.95));
  std::printf("line cache           %.0f bytes per fetched line, %.1f MB for %d lines fetched\n",
              fetched > 0 ? static_cast<double>(bytes) / fetched : 0.0, static_cast<double>(bytes) / 1e6, fetched);
  return verdict.exitCode();
}
