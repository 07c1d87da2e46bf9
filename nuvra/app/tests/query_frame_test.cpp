// Qt Test on the offscreen platform: a query window over a document run
// against the recording server: the two upper panes shown and hidden by
// their commands and their heights, the query text pane's text and
// thinning drawn, the note stored in the query when its pane loses the
// focus, the copy commands, and the window's solutions dropped when it
// goes.
#include <QApplication>
#include <QClipboard>
#include <QSplitter>
#include <QtTest>

#include "nuvra/app/query_frame.h"
#include "nuvra/queries/query_kinds.h"
#include "nuvra/queries/query_views.h"
#include "nuvra/display/tests/support/view_host.h"
#include "nuvra/queries/tests/support/scripted_host.h"

using namespace nuvra_app;
using queries::testing::ScriptedHost;

namespace {

std::unique_ptr<queries::CClientDoc> RanPhrase(ScriptedHost& host, const char16_t* phrase, long hits) {
  host.server.replies.push_back({"OK", hits, 3});
  host.dialogs.phrase.push_back([phrase](queries::PhraseEntry& e) {
    e.phrase = phrase;
    return true;
  });
  auto doc = std::make_unique<queries::CClientDoc>(host);
  doc->SetTitle("Query1");
  if (!doc->OnNewDocument(queries::kKindPhrase)) return nullptr;
  return doc;
}

// The too-many-hits dialog answers with choice and 10 hits.
void ThinTo10(ScriptedHost& host, int choice) {
  host.maxDownloads = 10;
  host.dialogs.thin.push_back([choice](queries::ThinRequest& r) {
    r.choice = choice;
    r.count = 10;
    return true;
  });
}

// Pixels darker than the background: drawn text.
int DarkPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 100) ++n;
  return n;
}

}  // namespace

class QueryFrameTest : public QObject {
  Q_OBJECT

 private slots:
  void panesShowAndHideByTheirCommands() {
    ScriptedHost host;
    display::testing::ViewHost hits(host);
    CClientChildWnd window(RanPhrase(host, u"sea", 5), {}, hits, false, false);
    window.resize(500, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int query = -1, note = -1;
    window.GetPaneHeights(&query, &note);
    QCOMPARE(query, 0);
    QCOMPARE(note, 0);
    QCOMPARE(window.IsChecked(Cmd::kQueryText), 0);
    QVERIFY(window.OnCommand(Cmd::kQueryText));
    window.GetPaneHeights(&query, &note);
    QCOMPARE(query, 40);
    QCOMPARE(note, 0);
    QCOMPARE(window.IsChecked(Cmd::kQueryText), 1);
    QVERIFY(window.OnCommand(Cmd::kAnnotation));
    window.GetPaneHeights(&query, &note);
    QCOMPARE(note, 40);
    QVERIFY(window.OnCommand(Cmd::kQueryText));
    window.GetPaneHeights(&query, &note);
    QCOMPARE(query, 0);
    QCOMPARE(note, 40);
    window.SetPaneHeights(55, 25);
    window.GetPaneHeights(&query, &note);
    QCOMPARE(query, 55);
    QCOMPARE(note, 25);
    const QList<int> sizes = window.Splitter()->sizes();
    QVERIFY(sizes[2] >= 100);
    // Saving and printing come later.
    QCOMPARE(window.IsEnabled(Cmd::kFileSave), 0);
    QCOMPARE(window.IsEnabled(Cmd::kQueryRun), 1);
  }

  void theQueryPaneDrawsTextAndThinning() {
    ScriptedHost host;
    ThinTo10(host, 0);
    display::testing::ViewHost hits(host);
    CClientChildWnd window(RanPhrase(host, u"the", 500), {}, hits, true, true);
    window.resize(500, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    queries::CQueryView* pane = window.QueryPane();
    QCOMPARE(pane->Description(), QStringLiteral("<phrase>the</phrase>"));
    QCOMPARE(pane->ThinningText(), QStringLiteral("Thinned: INIT(10/500) "));
    const QImage picture = pane->viewport()->grab().toImage();
    QVERIFY(DarkPixels(picture) > 20);
    // The thinning line lies below the description's.
    const int lineHeight = QFontMetrics(pane->font()).height();
    const QImage second = picture.copy(0, lineHeight, picture.width(), std::min(lineHeight, picture.height() - lineHeight));
    QVERIFY(DarkPixels(second) > 5);
    QVERIFY(pane->TextExtent().height() <= lineHeight + 2);  // the thinning line is not counted

    QVERIFY(window.OnCommand(Cmd::kCopyQuery));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("<phrase>the</phrase>"));
  }

  void theNoteIsStoredWhenItsPaneLosesTheFocus() {
    ScriptedHost host;
    display::testing::ViewHost hits(host);
    CClientChildWnd window(RanPhrase(host, u"sea", 5), {}, hits, true, true);
    window.resize(500, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    std::vector<int> hints;
    QObject::connect(&window.Doc(), &queries::CClientDoc::hint, &window,
                     [&](int hint, const QObject* sender) {
                       if (sender == window.NotePane()) hints.push_back(hint);
                     });
    window.NotePane()->setFocus();
    QTest::keyClicks(window.NotePane(), QStringLiteral("a & b"));
    QCOMPARE(window.Doc().Query()->GetNote(), std::string());
    window.QueryPane()->setFocus();
    QTRY_COMPARE(window.Doc().Query()->GetNote(), std::string("a & b"));
    QCOMPARE(hints, std::vector<int>{2});
    QVERIFY(window.OnCommand(Cmd::kCopyNote));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("a & b"));
    // Another view's hint 2 reloads the note pane from the query.
    window.Doc().Query()->SetNote("changed");
    window.Doc().UpdateAllViews(2);
    QCOMPARE(window.NotePane()->toPlainText(), QStringLiteral("changed"));
  }

  void closingTheWindowDropsItsSolutions() {
    ScriptedHost host;
    ThinTo10(host, 1);
    {
      display::testing::ViewHost hits(host);
      CClientChildWnd window(RanPhrase(host, u"the", 500), {}, hits, false, false);
      QVERIFY(host.server.Undropped().size() == 2);
    }
    QVERIFY(host.server.Undropped().empty());
  }
};

QTEST_MAIN(QueryFrameTest)
#include "query_frame_test.moc"
