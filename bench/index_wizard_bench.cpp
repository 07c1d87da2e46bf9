// bench/index_wizard_bench.cpp
//
// The new-corpus wizard's Reading files and Indexing pages over a
// generated corpus, the real wizard window shown (run it under Xvfb:
// bench/index_wizard_bench.sh, which generates the corpus). Measures, in
// seconds unless said otherwise:
//   - header build: the header made from the texts alone (the scan and the
//     sections), with the reading page as its progress sink;
//   - reading page: the whole "Go" (the header build, dump.txt, the word
//     and sentence counts of the sample);
//   - the wizard's own work in it (milliseconds): the progress relay to the
//     page, the counts of the sample and writing dump.txt, each timed on its
//     own (the difference of two whole runs is noise on a busy machine);
//   - the longest gap between two progress reports, which is the longest
//     the window went without its events being served;
//   - proposals: the candidates of the four element pages and the keys;
//   - Esc: posted while the texts are read, the time until the reading
//     stopped and how many texts it had read;
//   - indexing: the indexer run from the Indexing page, waited for with
//     the window painted (input refused), and how often the window was
//     painted meanwhile.
// Usage: bench_index_wizard TEXT_FOLDER [ESC_AFTER_MS] (default 300).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include <QApplication>
#include <QKeyEvent>
#include <QStyleFactory>
#include <QTimer>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/system.h"
#include "setup_tool/windows/index_wizard.h"
#include "setup_tool/windows/kettrel_app.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Relays to the reading page, timing itself and the gaps between reports.
class TimedReading : public kettrel::ReadingProgress {
 public:
  explicit TimedReading(kettrel::ReadingProgress* page) : page_(page) {}
  bool SetProgress(std::u16string_view t, std::int64_t position, std::int64_t maximum, int errors) override {
    const auto now = Clock::now();
    if (reports_ > 0) longestGap_ = std::max(longestGap_, now - last_);
    ++reports_;
    if (!t.empty()) lastPosition_ = position;  // the last text begun
    const bool go = page_->SetProgress(t, position, maximum, errors);
    inSink_ += Clock::now() - now;
    last_ = Clock::now();
    return go;
  }
  long reports_ = 0;
  std::int64_t lastPosition_ = 0;
  Clock::duration longestGap_{}, inSink_{};

 private:
  kettrel::ReadingProgress* page_;
  Clock::time_point last_;
};

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
  long paints = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::string_view(argv[1]) == "-h" || std::string_view(argv[1]) == "--help")) {
    std::printf("usage: bench_index_wizard TEXT_FOLDER [ESC_AFTER_MS]\n");
    return 0;
  }
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_index_wizard TEXT_FOLDER [ESC_AFTER_MS]\n");
    return 2;
  }
  const std::filesystem::path texts = argv[1];
  const int escAfter = argc > 2 ? std::atoi(argv[2]) : 300;
  std::filesystem::path dir;
  if (!platform::makeTempDirectory(platform::systemTempDirectory(), "kettrel-wizard-bench-", dir).isOk()) return 1;
  bool ok = true;
  {
    kettrel::CKettrelApp kettrel(gui::SettingsLocation::InDirectory(dir / "settings"));
    if (!kettrel.InitInstance()) {
      std::fprintf(stderr, "bench_index_wizard: Kettrel did not start\n");
      return 1;
    }
    kettrel.project().SetSysCorpusRoot((dir / "corpora").string());
    kettrel::CIndexWizard wizard(kettrel.project(), kettrel, kettrel, kettrel.DisplayFont());
    wizard.show();
    for (int i = 0; i < 20; ++i) kettrel.PollInterrupt();
    kettrel::IndexWizardModel& m = wizard.Model();
    m.corpusName = u"bench";
    m.SetCorpusRoot(platform::pathText(dir / "corpora" / "bench"));
    m.CreateCorpusDirectories();
    m.textLocation = platform::pathText(texts);
    m.textFormat = kettrel::kFormatXml;
    auto t0 = Clock::now();
    if (!m.SurveyTextDirectory(m.textLocation) || !m.CopyTexts()) {
      std::fprintf(stderr, "bench_index_wizard: the texts of %s could not be surveyed and copied\n", argv[1]);
      return 1;
    }
    const int count = m.GenerateFileList(u"*.xml") - 1;
    const double prepare = Seconds(Clock::now() - t0);
    auto* page = dynamic_cast<kettrel::ReadingProgress*>(wizard.Page(kettrel::kPageReading));
    if (page == nullptr) {
      std::fprintf(stderr, "bench_index_wizard: no reading page\n");
      return 1;
    }

    TimedReading headerOnly(page);
    struct Relay : corpus_model::CTarvHeader::ProgressSink {
      kettrel::ReadingProgress* to;
      bool ReportProgress(std::u16string_view t, std::int64_t p, std::int64_t mx, int e) override {
        return to->SetProgress(t, p, mx, e);
      }
    } relay;
    relay.to = &headerOnly;
    t0 = Clock::now();
    m.header().MakeHeaderWithProgress(&relay, u"bench");
    const double header = Seconds(Clock::now() - t0);

    TimedReading reading(page);
    t0 = Clock::now();
    m.ReadTexts(&reading);
    const double whole = Seconds(Clock::now() - t0);
    t0 = Clock::now();
    m.CountWords(m.header().textSample);
    m.CountSentences(m.header().textSample);
    const double counts = Seconds(Clock::now() - t0);
    // dump.txt as the reading writes it.
    std::string dump;
    for (char16_t c : m.header().textSample) {
      dump.push_back(static_cast<char>(c & 0xFF));
      dump.push_back(static_cast<char>(c >> 8));
    }
    t0 = Clock::now();
    {
      platform::OutputFile out;
      if (out.open(dir / "dump.txt").isOk() && out.write(dump).isOk()) (void)out.close();
    }
    const double dumpWrite = Seconds(Clock::now() - t0);

    t0 = Clock::now();
    for (int id : {kettrel::IndexWizardModel::kTextPageId, kettrel::IndexWizardModel::kUnitPageId,
                   kettrel::IndexWizardModel::kWordPageId, kettrel::IndexWizardModel::kBibliographyPageId})
      m.GetElementCandidates(id);
    m.SetWordElements({u"w"});
    m.GetKeyCandidates();
    const double proposals = Seconds(Clock::now() - t0);

    // Esc while reading: the timer fires inside the scan's poll, as a key
    // press would be seen there.
    TimedReading stopped(page);
    Clock::time_point posted;
    QTimer::singleShot(escAfter, &wizard, [&] {
      posted = Clock::now();
      QCoreApplication::postEvent(&wizard, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    wizard.SetBusy(true);  // as the page's Go: Esc stops the step, not the wizard
    m.ReadTexts(&stopped);
    wizard.SetBusy(false);
    const double escLatency = posted == Clock::time_point() ? -1 : Seconds(Clock::now() - posted);

    m.SetReference(0, u"", u"", true);
    m.SaveAll();
    PaintCounter painted;
    wizard.installEventFilter(&painted);
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, &wizard, [&] { wizard.update(); });
    repaint.start(50);
    t0 = Clock::now();
    const std::u16string result = m.RunIndexer();
    const double indexing = Seconds(Clock::now() - t0);
    repaint.stop();

    std::printf("texts %d\n", count);
    std::printf("survey, copy and file list %.2f s\n", prepare);
    std::printf("header build alone %.2f s\n", header);
    std::printf("reading page (Go) %.2f s\n", whole);
    std::printf("the wizard's own work in it: %.1f ms (progress relay %.1f ms for %ld reports, counts of the "
                "sample %.1f ms, dump.txt %.1f ms for %zu bytes)\n",
                (Seconds(reading.inSink_) + counts + dumpWrite) * 1000, Seconds(reading.inSink_) * 1000,
                reading.reports_, counts * 1000, dumpWrite * 1000, dump.size());
    std::printf("longest gap between two progress reports (events served) %.1f ms\n",
                Seconds(reading.longestGap_) * 1000);
    std::printf("proposals (four pages and the keys) %.1f ms\n", proposals * 1000);
    std::printf("Esc after %d ms: stopped %.1f ms after the key, after text %lld of %d\n", escAfter,
                escLatency * 1000, static_cast<long long>(stopped.lastPosition_) + 1, count);
    std::printf("indexing %.2f s (%s); window painted %ld times meanwhile\n", indexing,
                QString::fromStdU16String(result).toUtf8().constData(), painted.paints);
    if (result != u"Indexer terminated with code 0 (OK)" || count < 1) {
      std::fprintf(stderr, "bench_index_wizard: the corpus did not index\n");
      ok = false;
    }
  }
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
