// Qt Test on the offscreen platform: a hit view over a document run
// against the recording server. The first paint asks the server nothing
// and queues the lines on screen; idle steps fetch them and each is drawn
// with its hit in the hit colour on the hit column; hints 5 and 1 keep
// and refetch the raw lines; a second view copies the first one's raw
// lines; pages; the print plan's edge cases; a printout to PDF rendered by
// pdftoppm.
#include <QApplication>
#include <QFocusEvent>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "nuvra/display/client_view.h"
#include "nuvra/queries/query_document.h"
#include "nuvra/display/tests/support/view_host.h"
#include "nuvra/queries/tests/support/scripted_host.h"

using namespace display;
using display::testing::ViewHost;
using queries::testing::ScriptedHost;

namespace {

// Line i of the solution: the hit "tide" after a prefix whose length
// varies, so hits stand at different places of their contexts.
std::u16string HitLine(int i) {
  std::u16string prefix;
  for (int k = 0; k < i % 5; ++k) prefix += u"wave ";
  const std::u16string context = prefix + u"the tide came in";
  const int start = static_cast<int>(prefix.size()) + 4;
  return QString::fromStdU16String(u"%1 s%2 %3 4 POS ").arg(i % 3).arg(i).arg(start).toStdU16String() + context;
}

std::unique_ptr<queries::CClientDoc> Ran(ScriptedHost& host, long hits) {
  host.maxDownloads = 100000;
  host.server.replies.push_back({"OK", hits, 3});
  host.dialogs.phrase.push_back([](queries::PhraseEntry& e) {
    e.phrase = u"tide";
    return true;
  });
  host.server.hitLine = [](const std::string&, int hit, int) { return HitLine(hit); };
  auto doc = std::make_unique<queries::CClientDoc>(host);
  doc->SetTitle("Query1");
  if (!doc->OnNewDocument(queries::kKindPhrase)) return nullptr;
  doc->m_bConcordance = 1;
  return doc;
}

int Fetches(const ScriptedHost& host) { return static_cast<int>(host.server.Calls("GETSOL").size()); }

bool Reddish(QRgb p) { return qRed(p) > 160 && qGreen(p) < 110 && qBlue(p) < 110; }

// The leftmost red pixel of each line band; -1 for a band without one.
std::vector<int> HitStarts(const QImage& image, int lineHeight, int lines) {
  std::vector<int> starts;
  for (int l = 0; l < lines; ++l) {
    int first = -1;
    for (int y = l * lineHeight; y < (l + 1) * lineHeight && y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (Reddish(image.pixel(x, y)) && (first < 0 || x < first)) first = x;
    starts.push_back(first);
  }
  return starts;
}

}  // namespace

class ClientViewTest : public QObject {
  Q_OBJECT

 private slots:
  void paintingAsksNothingAndIdleFetchesTheScreen() {
    ScriptedHost q;
    auto doc = Ran(q, 200);
    QVERIFY(doc);
    ViewHost host(q);
    CClientView view(*doc, host);
    view.resize(500, 200);
    view.OnInitialUpdate();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(host.registered, 1);
    const QImage blank = view.viewport()->grab().toImage();
    QCOMPARE(Fetches(q), 0);  // painting never waits for the server
    const int visible = view.viewport()->height() / view.LineHeight() + 1;
    const std::vector<int> queue = view.LineCache()->Queue();
    QCOMPARE(static_cast<int>(queue.size()), visible);
    QCOMPARE(queue.front(), visible - 1);  // the most recent request first

    host.tasks.Run(visible);
    QCOMPARE(Fetches(q), visible);
    QCOMPARE(static_cast<int>(host.counted.size()), visible);
    // The head of the queue came first, and each line is counted as fetched.
    const std::string head = std::to_string((visible - 1) % 3) + " s" + std::to_string(visible - 1) + " ";
    QCOMPARE(host.counted.front().substr(0, head.size()), head);
    const QImage shot = view.viewport()->grab().toImage();
    // Every line on screen has its hit in the hit colour on the hit
    // column (the hit column is centred by the scroll reset).
    const int column = CClientView::kHitColumn - view.horizontalScrollBar()->value();
    const std::vector<int> starts = HitStarts(shot, view.LineHeight(), view.viewport()->height() / view.LineHeight());
    for (std::size_t l = 0; l < starts.size(); ++l) {
      QVERIFY2(starts[l] >= column - 1 && starts[l] <= column + 3,
               qPrintable(QStringLiteral("line %1: hit at %2, column %3").arg(l).arg(starts[l]).arg(column)));
    }
    QVERIFY(HitStarts(blank, view.LineHeight(), 1)[0] < 0);

    host.tasks.Run();
    QCOMPARE(Fetches(q), 200);
    QCOMPARE(host.done, 1);
    QVERIFY(view.AllLinesFetched());
  }

  void hintsKeepOrFetchTheRawLines() {
    ScriptedHost q;
    auto doc = Ran(q, 6);
    ViewHost host(q);
    CClientView view(*doc, host);
    view.resize(400, 200);
    view.OnInitialUpdate();
    host.tasks.Run();
    QCOMPARE(Fetches(q), 6);
    const std::u16string before = view.LineCache()->Get(2);
    QVERIFY(before.find(u"HDR") != std::u16string::npos);

    view.SetStyle(2, nullptr);  // XML: hint 5
    QCOMPARE(Fetches(q), 6);
    QVERIFY(view.LineCache()->HasRaw(2));
    const std::u16string xml = view.LineCache()->Get(2);
    QVERIFY2(xml != before, "formatted anew by the new chain");
    QCOMPARE(view.Chain().Filters().size(), std::size_t{1});

    view.SetScope(3);  // hint 1: every line again, with the new scope
    QVERIFY(!view.LineCache()->HasRaw(2));
    host.tasks.Run();
    QCOMPARE(Fetches(q), 12);
    QCOMPARE(q.server.Calls("GETSOL").back(), std::string("GETSOL ") + doc->m_strSolution + " 5 3");
    view.SetScope(3);
    QCOMPARE(view.LineCache()->HasRaw(2), true);  // the same scope sends nothing

    // A second view copies the raw lines and formats them itself.
    CClientView second(*doc, host);
    second.OnInitialUpdate(&view);
    QCOMPARE(Fetches(q), 12);
    QVERIFY(second.LineCache()->HasRaw(5));
    QCOMPARE(second.LineCache()->Raw(5), view.LineCache()->Raw(5));

    // The document takes the settings of the view that was activated last.
    second.SetAlignment(1);
    QCOMPARE(doc->m_nAlign, 1);
    QFocusEvent focus(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(&view, &focus);
    QCOMPARE(doc->m_nAlign, 0);
    QApplication::sendEvent(&second, &focus);
    QCOMPARE(doc->m_nAlign, 1);
  }

  void aZeroLengthHitAndPages() {
    ScriptedHost q;
    auto doc = Ran(q, 2);
    q.server.hitLine = [](const std::string&, int hit, int) {
      return hit == 0 ? std::u16string(u"0 s0 4 0 POS the tide") : std::u16string(u"1 s1 99 9 POS out of range");
    };
    ViewHost host(q);
    CClientView view(*doc, host);
    view.resize(400, 120);
    view.OnInitialUpdate();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    host.tasks.Run();
    view.viewport()->repaint();
    const QImage shot = view.viewport()->grab().toImage();
    const std::vector<int> starts = HitStarts(shot, view.LineHeight(), 2);
    const int column = CClientView::kHitColumn - view.horizontalScrollBar()->value();
    QVERIFY2(starts[0] >= column - 1 && starts[0] <= column + 3, "a zero-length hit is drawn as '|' on the column");
    QVERIFY2(starts[1] >= column - 1, "a hit past its context is clamped: nothing before the column is red");

    view.SetConcordanceMode(false);
    view.viewport()->repaint();
    QVERIFY(view.PageHeight() > 0);
  }

  void printPlans() {
    struct Case {
      const char* why;
      int rect, lh, note, lines;
      int perPage, first, pages;
    };
    const Case cases[] = {
        {"room for 20 lines, no note", 240, 10, 0, 50, 20, 20, 3},
        {"a note of two lines", 240, 10, 20, 50, 20, 17, 3},
        {"fewer than five lines of room: still one a page", 30, 10, 0, 3, 1, 1, 3},
        {"a note longer than the first page is clipped", 240, 10, 5000, 50, 20, 1, 4},
        {"no hits: one page", 240, 10, 0, 0, 20, 20, 1},
    };
    for (const Case& c : cases) {
      const PrintPlan p = PlanPrint(c.rect, c.lh, c.note, c.lines);
      QVERIFY2(p.linesPerPage == c.perPage, c.why);
      QVERIFY2(p.firstPageLines == c.first, c.why);
      QVERIFY2(p.pages == c.pages, c.why);
      QVERIFY2(p.noteHeight <= std::max(0, (p.linesPerPage - 1) * c.lh), c.why);
      int first = 0, last = 0;
      p.PageLines(p.pages - 1, c.lines, first, last);
      QVERIFY2(c.lines == 0 || last == c.lines - 1, c.why);
      QVERIFY2(first >= 0, c.why);
    }
  }

  void aPrintoutRenderedByPdftoppm() {
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty()) QSKIP("pdftoppm (poppler-utils) is not installed");
    ScriptedHost q;
    auto doc = Ran(q, 30);
    ViewHost host(q);
    CClientView view(*doc, host);
    view.resize(400, 200);
    view.OnInitialUpdate();
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(150);
    printer.setOutputFileName(dir.filePath(QStringLiteral("hits.pdf")));
    view.Print(printer);
    QCOMPARE(Fetches(q), 30);  // printing reads the lines it prints
    QProcess render;
    render.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"),
                            dir.filePath(QStringLiteral("hits.pdf")), dir.filePath(QStringLiteral("page"))});
    QVERIFY(render.waitForFinished(60000));
    QCOMPARE(render.exitCode(), 0);
    const QStringList pages = QDir(dir.path()).entryList({QStringLiteral("page*.png")});
    QVERIFY(!pages.isEmpty());
    const QImage first(dir.filePath(pages.front()));
    int red = 0, dark = 0;
    for (int y = 0; y < first.height(); ++y)
      for (int x = 0; x < first.width(); ++x) {
        if (Reddish(first.pixel(x, y))) ++red;
        if (qGray(first.pixel(x, y)) < 100) ++dark;
      }
    QVERIFY2(red > 20, "the hits are printed in the hit colour");
    QVERIFY2(dark > 50, "labels, heading and page number are printed");
  }
};

QTEST_MAIN(ClientViewTest)
#include "client_view_test.moc"
