// nuvra/display/client_view.h
//
// CClientView: a query window's view of its document's hits, as
// concordance lines (one line a hit, every hit's start, or with alignment
// 1 its end, on the hit column x = 8000 of a scroll area 2 × 8000 pixels
// less the window wide) or as pages (one hit at a time in paragraphs). It
// never holds the solution: each hit's line is asked of the current
// server, kept raw and formatted (its filter chain) in the line cache
// CLazyMap, laid out once per purpose (CHitLayout) and kept in the page
// cache.
//
// A paint never waits for the server: lines not there yet are queued,
// most recent first, and fetched one an idle step; a fetched line
// repaints its own strip. Only lines inside the paint rectangle are laid
// out. The document's hint signal (sender: the view meant, or none for
// every view) drives the caches:
//   0, 1  filter chain and page cache anew, a new line cache (fetch again)
//   5     filter chain and page cache anew (raw lines kept, formatted anew)
//   3     the page cache anew (alignment or fonts changed), from any view
//   4     no cache work (mode, sort, selection); a solution of another
//         size (a hit mask applied) is read anew
// Fetched lines are reported to the corpus's per-text counts; the query is
// reported complete once every line is there.
//
// A second view of a document copies the first view's raw lines and
// formats them with its own chain. Printing lays out each page's lines
// with their text labels under the query's description and above the
// page number. User-interface thread only.
#pragma once

#include <QAbstractScrollArea>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nuvra/display/colpref.h"
#include "nuvra/display/hit_layout.h"
#include "nuvra/display/lazy_map.h"
#include "nuvra/display/page_cache.h"
#include "nuvra/display/solution_filter.h"

class CServer;
class QPrinter;

namespace queries {
class CClientDoc;
}
namespace shell {
class CCorpusDesc;
}

namespace display {

// What a hit view reaches of the application.
class HitViewHost {
 public:
  virtual ~HitViewHost() = default;
  virtual CServer* Server() = 0;
  virtual const shell::CCorpusDesc* Desc() = 0;
  // The corpus facts of the renderer and the markup; may be null.
  virtual const StyleCorpus* Corpus() = 0;
  // The application's idle tasks; may be null (no idle fetching).
  virtual shell::IdleTaskList* IdleTasks() = 0;
  // The corpus document's register of queries and per-text hit counts.
  virtual void RegisterQuery(queries::CClientDoc* doc) = 0;
  virtual void CountHitText(queries::CClientDoc* doc, const std::string& line) = 0;
  virtual void QueryDone(queries::CClientDoc* doc) = 0;
  // The name of text n; "" for a number outside the corpus.
  virtual std::string TextName(int n) = 0;
  // "[class]" naming: the name of a class (0-based) of a partition.
  virtual std::string ClassName(const std::string& partition, int index) {
    (void)partition, (void)index;
    return {};
  }
  // The corpus's base font (the "Default" style's).
  virtual QFont BaseFont() = 0;
  // Faces per script, the hit colour and whether hits keep their own.
  virtual FaceChoice Faces() = 0;
  virtual std::uint32_t HitColour() { return 0x0000FF; }
  virtual bool HitsKeepOwnColours() { return false; }
  // The debug setting that draws every line whatever the paint rectangle.
  virtual bool DrawWithoutClipping() { return false; }
  // The sheet a document's display settings point to (shared by the
  // application's list; null for none or a closed one).
  virtual std::shared_ptr<CStyleSheet> SheetOf(const void* documentSheet) {
    (void)documentSheet;
    return nullptr;
  }
};

// The pages of a printout: lines per page, on the first page, and the
// first and last line of each page. At least one line a page; a note
// longer than the first page is clipped to it.
struct PrintPlan {
  int linesPerPage = 1;
  int firstPageLines = 1;
  int noteHeight = 0;  // of the first page, clipped
  int pages = 1;
  // Lines [first, last] of page k (0-based); first > last for none.
  void PageLines(int k, int lineCount, int& first, int& last) const;
};
// rectHeight: the page's drawing height within its margins; lh: the line
// height; noteHeight: the note's measured height (0 for none).
PrintPlan PlanPrint(int rectHeight, int lh, int noteHeight, int lineCount);

class CClientView : public QAbstractScrollArea, public FilterOwner {
  Q_OBJECT

 public:
  static constexpr int kHitColumn = 8000;
  static constexpr int kPageMargin = 4;
  enum Purpose : int { kDraw = 0, kPointer = 1, kKeys = 2 };

  CClientView(queries::CClientDoc& doc, HitViewHost& host, QWidget* parent = nullptr);
  ~CClientView() override;

  // The view's start: its settings from the document, then its lines
  // (first: the document's first view, for a further one).
  void OnInitialUpdate(CClientView* first = nullptr);
  void OnUpdate(int hint, const QObject* object);

  // --- FilterOwner
  const CStyleSheet* FilterStyleSheet() const override;
  const StyleCorpus* FilterCorpus() const override;

  // --- lines
  std::u16string FetchRawLine(int index, int scope);
  std::u16string FormatLine(const std::u16string& raw) const { return chain_.FormatLine(raw); }
  void BuildFilterChain();
  void RebuildLineCache();
  void OnAllLinesFetched();
  void SaveDisplaySettings(bool dropCollocation);
  void UpdateLineMetrics();
  // The hit's layout for purpose (kDraw never waits for the server); null
  // when its line is not there. A layout for a printing surface is not
  // cached: it is left in printed.
  CHitLayout* GetHitLayout(const DisplaySurface& surface, int index, int purpose, bool page,
                           std::unique_ptr<CHitLayout>* printed = nullptr);
  bool IsMarkupDisplay() const { return styleKind_ != 2; }
  // "line:count(texts)", the text's name (with "[class]" when asked) and
  // the hit's unit.
  void GetHitInfo(int index, std::string* position, std::string* textName, std::u16string* unit, bool withClass);
  int CountTextRuns();
  void UpdateScrollSizes(bool reset);
  // The solution index a display line shows.
  int SolutionIndex(int line) const;

  // --- display setters (the Format bar's boxes)
  int GetStyle() const { return styleKind_; }
  std::shared_ptr<CStyleSheet> GetStyleSheet() const { return sheet_.lock(); }
  void SetStyle(int kind, const std::shared_ptr<CStyleSheet>& sheet);
  int GetAlignment() const { return alignment_; }
  void SetAlignment(int alignment);
  int GetScope() const { return scopeNumber_; }
  void SetScope(int scope);
  bool IsConcordanceMode() const { return concordance_ != 0; }
  void SetConcordanceMode(bool concordance);

  // --- printing: every page of the hits onto the printer.
  void Print(QPrinter& printer);
  // One page (1-based) into rect of painter, as Print does.
  void PrintPage(QPainter& painter, const QRect& pageRect, int page, int printerDpi, const PrintPlan& plan);
  PrintPlan PlanFor(QPainter& painter, const QRect& pageRect, int printerDpi);

  // --- state, for the window and tests
  queries::CClientDoc& Doc() const { return doc_; }
  CLazyMap* LineCache() const { return lines_.get(); }
  CXPageCache& PageCache() { return pages_; }
  CColpref& Prefs() { return prefs_; }
  const FilterChain& Chain() const { return chain_; }
  int LineCount() const { return lineCount_; }
  int LineHeight() const { return lineHeight_; }
  int CurrentLine() const { return currentLine_; }
  void SetCurrentLine(int line);
  int PageHeight() const { return pageHeight_; }
  bool AllLinesFetched() const { return allFetched_; }
  std::vector<std::uint8_t>& SelectionBytes() { return selection_; }
  // The surface of the screen (its painter set by the caller).
  DisplaySurface ScreenSurface(QPainter* painter, bool inverse);

 signals:
  // The query is complete (every line fetched): the frame's title is set.
  void allLinesFetched();

 protected:
  void paintEvent(QPaintEvent* event) override;
  // A view that becomes the active one writes its settings back into the
  // document, so the document follows whichever of its views is in use.
  void focusInEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void DrawConcordanceLines(QPainter& painter, const QRect& paint);
  void DrawPage(QPainter& painter);
  QPoint ScrollPos() const;
  void InvalidateLine(int line);
  void NewPerHitBytes();

  queries::CClientDoc& doc_;
  HitViewHost& host_;
  int adjustment_ = 0;
  int currentLine_ = 0;
  int lineCount_ = 0;
  int pageHeight_ = 0;
  int concordance_ = 1;
  int alignment_ = 0;
  int scopeNumber_ = 0;
  int scopeValue_ = 0;
  int styleKind_ = 0;
  std::weak_ptr<CStyleSheet> sheet_;
  int textCount_ = 0;
  CXPageCache pages_;
  int lineHeight_ = 16;
  int textHeight_ = 16;
  std::unique_ptr<CLazyMap> lines_;
  std::string linesSolution_;  // the solution the line cache reads
  bool rebuilding_ = false;
  CColpref prefs_;
  std::vector<std::uint8_t> selection_;
  std::vector<std::uint8_t> scopes_;
  std::vector<int> sortOrder_;  // empty: solution order
  bool initialised_ = false;
  FilterChain chain_;
  bool allFetched_ = false;
};

}  // namespace display
