// nuvra/display/client_view.cpp
#include "nuvra/display/client_view.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>

#include "nuvra/connections/server.h"
#include "nuvra/display/display_markup.h"
#include "nuvra/display/hit_line.h"
#include "nuvra/queries/query.h"
#include "nuvra/queries/query_document.h"
#include "platform/utf_convert.h"

namespace display {

namespace {

// Draws a query document's hits as scrolling concordance lines, one-hit pages or printed sheets.
// Document hints enter through OnUpdate, which rebuilds the filter chain, page cache or line cache
// as the hint asks, then remeasures and repaints. Drawing and printing both go through
// GetHitLayout, which takes a formatted line from the line cache, lays it out and hands it to the
// page cache. A raw line comes in through FetchRawLine, which marks the place where it shows for
// repainting, so a paint that found nothing is followed by another. The setters save the view's
// settings to the document before they send a hint.
QString Q16(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

// Falls back to 96 when there is no primary screen, so the scale between printer and screen still
// has a value to work with.
int ScreenDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? static_cast<int>(screen->logicalDotsPerInchY()) : 96;
}

}  // namespace

void PrintPlan::PageLines(int k, int lineCount, int& first, int& last) const {
  if (k == 0) {
    first = 0;
    last = firstPageLines - 1;
  } else {
    first = (k - 1) * linesPerPage + firstPageLines;
    last = first + linesPerPage - 1;
  }
  last = std::min(last, lineCount - 1);
}

// A height of 1000 with lines of 20 gives 50 - 4 = 46 lines a page. A note 60 high takes 60 / 20 +
// 1 = 4 of them, which leaves 42 on the first page. Of 100 hits 58 remain, and rounding up gives 1
// + (58 + 45) / 46 = 3 pages.
PrintPlan PlanPrint(int rectHeight, int lh, int noteHeight, int lineCount) {
  PrintPlan plan;
  lh = std::max(lh, 1);
  // Heading and footer take two lines each; whatever the page, one hit
  // line fits on it (a page too small for five lines overlaps them).
  plan.linesPerPage = std::max(1, rectHeight / lh - 4);
  // A note longer than the first page's room is clipped to that room.
  const int room = std::max(0, (plan.linesPerPage - 1) * lh);
  plan.noteHeight = std::min(noteHeight, room);
  // The extra line is the gap PrintPage leaves between the note and the first hit; change the two
  // together.
  const int noteLines = noteHeight > 0 ? plan.noteHeight / lh + 1 : 0;
  plan.firstPageLines = std::max(1, plan.linesPerPage - noteLines);
  const int rest = std::max(0, lineCount - plan.firstPageLines);
  // The first page is counted even with no hits, so an empty query still prints its heading, note
  // and page number.
  plan.pages = 1 + (rest + plan.linesPerPage - 1) / plan.linesPerPage;
  return plan;
}

// Both doc and host are held by reference and must outlive the view. The connection has the view
// as its context object, so Qt drops it when the view is destroyed and no hint reaches a dead
// view.
CClientView::CClientView(queries::CClientDoc& doc, HitViewHost& host, QWidget* parent)
    : QAbstractScrollArea(parent), doc_(doc), host_(host) {
  setObjectName(QStringLiteral("hitView"));
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
  horizontalScrollBar()->setSingleStep(10);
  verticalScrollBar()->setSingleStep(10);
  connect(&doc_, &queries::CClientDoc::hint, this, [this](int hint, const QObject* object) { OnUpdate(hint, object); });
}

CClientView::~CClientView() = default;

// The shared pointer made by lock() ends with the statement, so the raw pointer lasts only as long
// as another owner keeps the sheet. A sheet that is gone gives null, the same answer as for a
// display without one.
const CStyleSheet* CClientView::FilterStyleSheet() const {
  // Only the style-sheet display renders through the sheet; the plain one
  // through an empty sheet.
  if (styleKind_ != 3) return nullptr;
  return sheet_.lock().get();
}

const StyleCorpus* CClientView::FilterCorpus() const { return host_.Corpus(); }

// Copies the document's settings first, since the filter chain, the scope bytes and the scroll
// sizes are all worked out from them. A first view, or one whose predecessor has no line cache
// yet, then does a full rebuild through hint 0.
void CClientView::OnInitialUpdate(CClientView* first) {
  initialised_ = true;
  styleKind_ = doc_.m_nStyleKind;
  sheet_ = host_.SheetOf(doc_.m_pStyleSheet);
  scopeNumber_ = doc_.m_nScope;
  adjustment_ = doc_.m_nAdjust;
  alignment_ = doc_.m_nAlign;
  concordance_ = doc_.m_bConcordance;
  textCount_ = doc_.m_nTexts;
  scopeValue_ = doc_.m_nContext;
  prefs_.SetBaseFont(host_.BaseFont());
  UpdateScrollSizes(true);
  if (first == nullptr || first == this || first->LineCache() == nullptr) {
    OnUpdate(0, nullptr);
    return;
  }
  // A further view: the first view's raw lines, formatted by this view's
  // own chain (the first view's formatted lines were made for its own).
  BuildFilterChain();
  lines_ = std::make_unique<CLazyMap>(host_.IdleTasks());
  lines_->SetFetch([this](int i) { return FetchRawLine(i, scopes_.empty() ? 0 : scopes_[static_cast<std::size_t>(i)]); });
  lines_->SetFormat([this](const std::u16string& raw) { return FormatLine(raw); });
  lines_->SetFull([this] { OnAllLinesFetched(); });
  lines_->SetSize(doc_.m_nHits);
  linesSolution_ = doc_.m_strSolution;
  const CLazyMap& theirs = *first->LineCache();
  // Bounded by both sizes, as the other view's cache may hold a different number of lines. Lines
  // the first view has not fetched are left for this view's own fetch callback.
  for (int i = 0; i < theirs.Size() && i < lines_->Size(); ++i)
    if (theirs.HasRaw(i)) lines_->SetRaw(i, theirs.Raw(i));
  // NewPerHitBytes sizes its arrays by lineCount_, so the count has to be set before it.
  lineCount_ = lines_->Size();
  NewPerHitBytes();
  // Passing this as the object keeps the per-hit bytes just made. The solution name and size
  // already match the new cache, so hint 4 only measures, sets the scroll ranges and repaints.
  OnUpdate(4, this);
}

// Drops the selection and gives each hit the view's current scope. Scopes are stored in one byte,
// so the value is clamped first: 300 becomes 255 and -1 becomes 0 instead of wrapping round.
void CClientView::NewPerHitBytes() {
  selection_.assign(static_cast<std::size_t>(lineCount_), 0);
  scopes_.assign(static_cast<std::size_t>(lineCount_), static_cast<std::uint8_t>(std::clamp(scopeValue_, 0, 255)));
}

// A null object addresses all views and also resets the current line, the selection and the
// per-hit scopes. A hint naming this view keeps them, which is why the setters pass this. Hint 2
// is ignored altogether.
void CClientView::OnUpdate(int hint, const QObject* object) {
  if (hint == 2) return;
  // Hint 3 passes whatever its object, so a change made in one view repaints the others too; other
  // hints aimed at a different view stop here.
  if (hint != 3 && object != nullptr && object != this) return;
  switch (hint) {
    case 0:
    case 1:
      BuildFilterChain();
      pages_.Clear();
      RebuildLineCache();
      break;
    case 5:
      BuildFilterChain();
      pages_.Clear();
      break;
    case 3:
      pages_.Clear();
      prefs_.SetBaseFont(host_.BaseFont());
      break;
    case 4:
      // A hit mask applied keeps other hits under another name.
      if (lines_ && (doc_.m_strSolution != linesSolution_ || doc_.m_nHits != lines_->Size())) {
        BuildFilterChain();
        pages_.Clear();
        RebuildLineCache();
      }
      break;
    default: break;
  }
  // Runs after the cases because hint 3 may have replaced the base font, and the scroll ranges
  // below are computed from the line height.
  UpdateLineMetrics();
  if (object == nullptr && hint != 3) currentLine_ = 0;
  lineCount_ = lines_ ? lines_->Size() : 0;
  if (hint == 0 || hint == 4) UpdateScrollSizes(true);
  viewport()->update();
  if (object == nullptr && hint != 3) {
    NewPerHitBytes();
    SaveDisplaySettings(true);
  }
}

// Formatted lines are products of the old chain and are dropped with it, while raw lines stay, so
// a change of style needs no new trip to the server. There may be no cache yet when a view is
// starting up.
void CClientView::BuildFilterChain() {
  chain_.Build(adjustment_, styleKind_, concordance_ != 0, host_.Desc(), this);
  if (lines_) lines_->ClearFormatted();
}

std::u16string CClientView::FetchRawLine(int index, int scope) {
  CServer* server = host_.Server();
  if (server == nullptr) return u"-1 NUL 0 0 0 POS Text not available";
  const std::u16string line = server->GetSolution(doc_.m_strSolution, index, scope);
  if (concordance_ != 0) {
    const auto it = std::find(sortOrder_.begin(), sortOrder_.end(), index);
    InvalidateLine(sortOrder_.empty() ? index : static_cast<int>(it - sortOrder_.begin()));
  } else if (SolutionIndex(currentLine_) == index) {
    viewport()->update();
  }
  host_.CountHitText(&doc_, platform::utf16ToUtf8(line));
  return line;
}

void CClientView::InvalidateLine(int line) {
  const int y = line * lineHeight_ - ScrollPos().y();
  if (y + lineHeight_ < 0 || y > viewport()->height()) return;
  viewport()->update(0, y, viewport()->width(), lineHeight_);
}

// Throws away raw and formatted lines alike and starts a new cache of the document's hit count, or
// of none when it has no query. The query is registered with the host before the new cache exists,
// so registration precedes the counts reported by its fetches.
void CClientView::RebuildLineCache() {
  const int n = doc_.Query() != nullptr ? static_cast<int>(doc_.m_nHits) : 0;
  textCount_ = doc_.m_nTexts;
  // While this is set paintEvent returns at once, since the cache is missing or half set up until
  // the end of the method.
  rebuilding_ = true;
  lines_.reset();
  host_.RegisterQuery(&doc_);
  allFetched_ = false;
  lines_ = std::make_unique<CLazyMap>(host_.IdleTasks());
  // The scope is looked up when a line is fetched, not when the callback is set, so bytes renewed
  // after this call still count. An empty array means scope 0.
  lines_->SetFetch([this](int i) { return FetchRawLine(i, scopes_.empty() ? 0 : scopes_[static_cast<std::size_t>(i)]); });
  lines_->SetFormat([this](const std::u16string& raw) { return FormatLine(raw); });
  lines_->SetFull([this] { OnAllLinesFetched(); });
  lines_->SetSize(n);
  // Remembered so that hint 4 can tell when the document has moved to another solution, even one
  // of the same size.
  linesSolution_ = doc_.m_strSolution;
  // The order lists indexes of the old solution, so the new one starts unsorted.
  sortOrder_.clear();
  rebuilding_ = false;
}

void CClientView::OnAllLinesFetched() {
  host_.QueryDone(&doc_);
  allFetched_ = true;
  emit allLinesFetched();
}

// Does nothing before OnInitialUpdate; otherwise an early focus event would overwrite the
// document's settings with this view's defaults. The sheet goes in as a plain pointer, null if it
// has been closed, which SheetOf turns back into a shared one for the next view.
void CClientView::SaveDisplaySettings(bool dropCollocation) {
  if (!initialised_) return;
  doc_.m_nHits = lines_ ? lines_->Size() : doc_.m_nHits;
  doc_.m_nTexts = textCount_;
  doc_.m_nStyleKind = styleKind_;
  doc_.m_pStyleSheet = sheet_.lock().get();
  doc_.m_nScope = scopeNumber_;
  doc_.m_nContext = scopeValue_;
  doc_.m_nAlign = alignment_;
  doc_.m_bConcordance = concordance_;
  doc_.m_nAdjust = adjustment_;
  (void)dropCollocation;  // the collocation state is kept by the collocation dialog's document
}

void CClientView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  SaveDisplaySettings(false);
}

// Both heights are kept at 1 or more because DrawConcordanceLines divides by the line height.
void CClientView::UpdateLineMetrics() {
  const QFontMetrics metrics(prefs_.StyleFont("Default", false));
  lineHeight_ = std::max(1, metrics.height() + metrics.leading());
  textHeight_ = std::max(1, metrics.height());
}

// Starts with the printer resolution equal to the screen's; PrintPage overwrites it and sets the
// printing flag for paper.
DisplaySurface CClientView::ScreenSurface(QPainter* painter, bool inverse) {
  DisplaySurface surface;
  surface.painter = painter;
  surface.inverse = inverse;
  surface.faces = host_.Faces();
  surface.hitColour = host_.HitColour();
  surface.hitsKeepOwnColours = host_.HitsKeepOwnColours();
  surface.screenDpiY = ScreenDpi();
  surface.printerDpiY = surface.screenDpiY;
  return surface;
}

// Turns a display line into a solution index. Without a sort order, or for a line outside it, the
// number comes back unchanged, so callers still check it against their own arrays.
int CClientView::SolutionIndex(int line) const {
  if (!sortOrder_.empty() && line >= 0 && static_cast<std::size_t>(line) < sortOrder_.size())
    return sortOrder_[static_cast<std::size_t>(line)];
  return line;
}

// Looks in the page cache first, then lays the line out and offers it to the cache. Null means no
// cache, no line yet or no layout, and callers must expect it.
CHitLayout* CClientView::GetHitLayout(const DisplaySurface& surface, int index, int purpose, bool page,
                                      std::unique_ptr<CHitLayout>* printed) {
  if (!lines_) return nullptr;
  if (CHitLayout* cached = pages_.Lookup(index, purpose, page, surface.printing)) return cached;
  // Drawing takes the line only if it is ready; the other purposes use Get, which obtains it
  // before going on.
  const std::u16string formatted = purpose == kDraw ? lines_->GetIfReady(index) : lines_->Get(index);
  if (formatted.empty()) return nullptr;
  const HitLine line = ParseHitLine(formatted);
  std::unique_ptr<CHitLayout> layout =
      LayoutDisplayText(MarkHit(line.text, line.start, line.length), purpose, surface, lineHeight_, IsMarkupDisplay(), page, host_.Corpus());
  if (!layout) return nullptr;
  layout->textNumber = line.TextIndex();
  layout->unit = line.unit;
  CHitLayout* kept = pages_.Insert(index, purpose, page, surface.printing, layout);
  // If Insert leaves the layout with this method, it is handed to the caller through printed.
  // Moving a unique_ptr does not move the object, so kept can still point at it for as long as the
  // caller holds printed.
  if (layout && printed != nullptr) *printed = std::move(layout);
  return kept;
}

// Leaves the outputs untouched when there are no lines, and skips those passed as null. On line
// index 4 of 120 hits from 30 texts the position reads "5:120(30)".
void CClientView::GetHitInfo(int index, std::string* position, std::string* textName, std::u16string* unit,
                             bool withClass) {
  if (lineCount_ == 0 || !lines_) return;
  if (position != nullptr)
    *position = std::to_string(currentLine_ + 1) + ":" + std::to_string(lineCount_) + "(" +
                std::to_string(textCount_) + ")";
  const HitLine line = ParseHitLine(lines_->Get(index));
  if (unit != nullptr) *unit = line.unit;
  if (textName == nullptr) return;
  *textName = host_.TextName(line.TextIndex());
  // The document counts classes from 1, with 0 for none, while ClassName counts from 0.
  if (withClass && doc_.m_nClass > 0)
    *textName += "[" + host_.ClassName(doc_.m_strPartition, doc_.m_nClass - 1) + "]";
}

// Counts changes of text between neighbouring hits, so texts A, A, B, A give 3 runs, not 2 texts.
// It asks Get for each line in turn, which can mean many fetches on a large query.
int CClientView::CountTextRuns() {
  if (!lines_) return 0;
  int runs = 0;
  std::string previous;
  for (int i = 0; i < lines_->Size(); ++i) {
    const std::string word = ParseHitLine(lines_->Get(i)).textNumber;
    if (word != previous) ++runs;
    previous = word;
  }
  return runs;
}

QPoint CClientView::ScrollPos() const { return {horizontalScrollBar()->value(), verticalScrollBar()->value()}; }

// With reset the view returns to its home position: the hit column in the middle for concordance
// lines, the top for a page. Without it the position is kept as far as the new range allows.
void CClientView::UpdateScrollSizes(bool reset) {
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  h->setPageStep(std::max(1, std::min(100, viewport()->width())));
  v->setPageStep(std::max(1, std::min(100, viewport()->height())));
  if (lineCount_ == 0 && !lines_) return;
  const int w = viewport()->width(), hgt = viewport()->height();
  if (concordance_ != 0) {
    // For a viewport 1000 wide the area is 15000 and the range ends at 14000. The home value 8000
    // - 500 = 7500 puts the hit column at x = 500, the middle.
    const int width = 2 * kHitColumn - w;
    // Multiplied in 64 bits, since 200 million lines of 20 pixels would overflow an int; the clamp
    // then brings the result back into a scroll bar's range.
    const long long height = static_cast<long long>(lineHeight_) * lineCount_;
    h->setRange(0, std::max(0, width - w));
    v->setRange(0, static_cast<int>(std::clamp<long long>(height - hgt, 0, INT_MAX / 2)));
    // Scrolling a screen at a time keeps a line of the last screen.
    v->setPageStep(std::max(lineHeight_, hgt - lineHeight_));
    h->setPageStep(std::max(1, w / 2));
    if (reset) {
      h->setValue(kHitColumn - w / 2);
      v->setValue(0);
    }
  } else {
    h->setRange(0, 0);
    v->setRange(0, std::max(0, pageHeight_ - hgt));
    if (reset) {
      h->setValue(0);
      v->setValue(0);
    }
  }
}

// The line is clamped to the hits there are, or to 0 when there are none. Concordance mode
// repaints just the strips that lose and gain the frame; in page mode the whole content changes.
void CClientView::SetCurrentLine(int line) {
  const int old = currentLine_;
  currentLine_ = std::clamp(line, 0, std::max(0, lineCount_ - 1));
  if (concordance_ == 0) {
    viewport()->update();
    return;
  }
  InvalidateLine(old);
  InvalidateLine(currentLine_);
}

// Kind 1 is ignored and leaves the display as it was. Settings are saved before the hint goes out,
// so a view that reads the document meanwhile finds the new ones.
void CClientView::SetStyle(int kind, const std::shared_ptr<CStyleSheet>& sheet) {
  if (kind == 1) return;
  styleKind_ = kind;
  sheet_ = sheet;
  BuildFilterChain();
  SaveDisplaySettings(false);
  doc_.UpdateAllViews(5, this);
}

void CClientView::SetAlignment(int alignment) {
  alignment_ = alignment;
  SaveDisplaySettings(false);
  doc_.UpdateAllViews(3, this);
}

void CClientView::SetScope(int scope) {
  if (scope == scopeNumber_) return;
  scopeNumber_ = scope;
  scopeValue_ = scope;
  // Overwrites the scope of each hit before hint 1 fetches the lines again. That hint names this
  // view, so OnUpdate does not renew the bytes itself.
  std::fill(scopes_.begin(), scopes_.end(), static_cast<std::uint8_t>(std::clamp(scope, 0, 255)));
  SaveDisplaySettings(false);
  doc_.UpdateAllViews(1, this);
}

// Concordance lines and pages have different layouts and scroll ranges, so the page cache is
// emptied here, as hint 4 leaves it alone for an unchanged solution. The same hint resets the
// scroll position for the new mode.
void CClientView::SetConcordanceMode(bool concordance) {
  concordance_ = concordance ? 1 : 0;
  BuildFilterChain();
  pages_.Clear();
  SaveDisplaySettings(false);
  doc_.UpdateAllViews(4, this);
}

void CClientView::resizeEvent(QResizeEvent* event) {
  // The hit column stays where it was against the window's middle.
  // (The viewport has its new size already; the frame and bars took the
  // same room before.)
  // A first size (none before) centres the column.
  const int frame = width() - viewport()->width();
  const int fromMiddle = event->oldSize().width() > 0
                             ? kHitColumn - horizontalScrollBar()->value() - (event->oldSize().width() - frame) / 2
                             : 0;
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollSizes(false);
  // Set after UpdateScrollSizes, because a scroll bar cuts a value to its current range and the
  // range depends on the new width.
  if (concordance_ != 0) horizontalScrollBar()->setValue(kHitColumn - viewport()->width() / 2 - fromMiddle);
}

// Repaints everything instead of shifting pixels; the drawing methods subtract the scroll position
// themselves.
void CClientView::scrollContentsBy(int, int) { viewport()->update(); }

void CClientView::wheelEvent(QWheelEvent* event) {
  if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
    QAbstractScrollArea::wheelEvent(event);
    return;
  }
  QAbstractScrollArea::wheelEvent(event);
  InvalidateLine(currentLine_);
}

void CClientView::paintEvent(QPaintEvent* event) {
  if (rebuilding_) return;
  QPainter painter(viewport());
  if (concordance_ == 0) {
    DrawPage(painter);
  } else {
    DrawConcordanceLines(painter, event->rect());
    const int y = currentLine_ * lineHeight_ - ScrollPos().y();
    if (hasFocus()) {
      QStyleOptionFocusRect option;
      option.initFrom(this);
      option.rect = QRect(0, y, viewport()->width(), lineHeight_);
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    } else {
      painter.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DotLine));
      // One pixel less each way, because a rectangle drawn with a one-pixel pen covers one more
      // pixel than its stated width and height.
      painter.drawRect(QRect(0, y, viewport()->width() - 1, lineHeight_ - 1));
    }
  }
}

void CClientView::DrawConcordanceLines(QPainter& painter, const QRect& paint) {
  if (lineCount_ == 0 || !lines_) return;
  const QPoint scroll = ScrollPos();
  const bool everything = host_.DrawWithoutClipping();
  const int width = viewport()->width();
  // Only the lines the paint rectangle reaches are laid out.
  const int firstLine = everything ? 0 : std::max(0, (paint.top() + scroll.y()) / lineHeight_);
  const int lastLine =
      everything ? lineCount_ - 1 : std::min(lineCount_ - 1, (paint.bottom() + scroll.y()) / lineHeight_);
  const QColor window = palette().color(QPalette::Base);
  for (int d = firstLine; d <= lastLine; ++d) {
    const int i = SolutionIndex(d);
    const bool selected = static_cast<std::size_t>(i) < selection_.size() && selection_[static_cast<std::size_t>(i)];
    const int y = d * lineHeight_ - scroll.y();
    // The strip is filled before the layout is asked for, so a line not fetched yet shows as an
    // empty strip, or a black one if selected, until FetchRawLine repaints it.
    painter.fillRect(QRect(0, y, width, lineHeight_), selected ? QColor(Qt::black) : window);
    const DisplaySurface surface = ScreenSurface(&painter, selected);
    CHitLayout* layout = GetHitLayout(surface, i, kDraw, false);
    if (layout == nullptr) continue;
    painter.save();
    // Only x is shifted by the painter; y already has the scroll taken off.
    painter.translate(-scroll.x(), 0);
    layout->DrawLine(surface, y, kHitColumn, alignment_);
    painter.restore();
  }
}

void CClientView::DrawPage(QPainter& painter) {
  if (lineCount_ == 0 || !lines_) return;
  const DisplaySurface surface = ScreenSurface(&painter, false);
  CHitLayout* layout = GetHitLayout(surface, SolutionIndex(currentLine_), kDraw, true);
  if (layout == nullptr) return;
  const int scrollY = ScrollPos().y();
  // A small margin keeps the text off the window's edges.
  QRect rect = viewport()->rect().adjusted(kPageMargin, kPageMargin, -kPageMargin, 0);
  rect.translate(0, -scrollY);
  const int height = layout->DrawParagraphs(surface, rect, lineHeight_, alignment_);
  // The page's height is known only once it is drawn, so the scroll range is corrected here. The
  // test avoids resetting the range on each paint, and false keeps the reader's place.
  if (height + kPageMargin != pageHeight_) {
    pageHeight_ = height + kPageMargin;
    UpdateScrollSizes(false);
  }
}

// Measures with the printer's metrics, so line and note heights are in the printer's pixels. The
// print scale must be set before the style font is asked for.
PrintPlan CClientView::PlanFor(QPainter& painter, const QRect& pageRect, int printerDpi) {
  prefs_.SetPrintScale(printerDpi, ScreenDpi());
  const QFontMetrics metrics(prefs_.StyleFont("Default", true), painter.device());
  const int lh = std::max(1, metrics.height() + metrics.leading());
  const QString note = doc_.Query() != nullptr ? QString::fromStdString(doc_.Query()->GetNote()) : QString();
  int noteHeight = 0;
  if (!note.isEmpty())
    noteHeight = metrics.boundingRect(QRect(0, 0, pageRect.width(), INT_MAX / 4), Qt::TextWordWrap, note).height();
  return PlanPrint(pageRect.height(), lh, noteHeight, lineCount_);
}

// Expects the plan PlanFor made for the same rectangle and resolution; with another line height
// the planned lines would not match the room. The style selected at the start is restored at the
// end, so the painter comes back as it was given.
void CClientView::PrintPage(QPainter& painter, const QRect& pageRect, int page, int printerDpi,
                            const PrintPlan& plan) {
  prefs_.SetPrintScale(printerDpi, ScreenDpi());
  prefs_.SelectStyle(painter, "Default", true);
  const QFontMetrics metrics(painter.font(), painter.device());
  const int lh = std::max(1, metrics.height() + metrics.leading());
  QRect rect = pageRect;
  const QString heading = doc_.Query() != nullptr ? Q16(doc_.Query()->GetDescriptionW()) : QString();
  painter.drawText(QRect(rect.left(), rect.top(), rect.width(), lh), Qt::AlignHCenter | Qt::AlignVCenter, heading);
  painter.drawText(QRect(rect.left(), rect.bottom() - lh, rect.width(), lh), Qt::AlignHCenter | Qt::AlignVCenter,
                   QStringLiteral("Page %1").arg(page));
  // Two lines at the top and two at the bottom, the four that PlanPrint takes off.
  rect.adjust(0, 2 * lh, 0, -2 * lh);
  const int k = page - 1;
  if (k == 0 && plan.noteHeight > 0 && doc_.Query() != nullptr) {
    const QRect noteRect(rect.left(), rect.top(), rect.width(), plan.noteHeight);
    painter.save();
    painter.setClipRect(noteRect);
    painter.drawText(noteRect, Qt::TextWordWrap, QString::fromStdString(doc_.Query()->GetNote()));
    painter.restore();
    rect.setTop(rect.top() + plan.noteHeight + lh);
  }
  int first = 0, last = -1;
  plan.PageLines(k, lineCount_, first, last);
  // A fifth of the width goes to labels. On a page 1000 wide with lines of 20, the label takes
  // 200, the hits begin at 220 with 780 left, and their hit column is at 390.
  const int labelWidth = std::max(0, rect.width() / 5);
  const int gap = lh;
  const QRect hitsRect(rect.left() + labelWidth + gap, rect.top(), std::max(1, rect.width() - labelWidth - gap),
                       rect.height());
  const int hitColumn = hitsRect.width() / 2;
  DisplaySurface surface = ScreenSurface(&painter, false);
  surface.printing = true;
  surface.printerDpiY = printerDpi;
  int y = rect.top();
  for (int d = first; d <= last; ++d) {
    const int i = SolutionIndex(d);
    // Declared inside the loop so that it owns the line's layout until the line is drawn, then
    // frees it before the next one.
    std::unique_ptr<CHitLayout> printed;
    CHitLayout* layout = GetHitLayout(surface, i, kDraw, false, &printed);
    if (layout == nullptr) {
      // Printing waits for the line: it is read now.
      if (lines_) lines_->Get(i);
      layout = GetHitLayout(surface, i, kDraw, false, &printed);
    }
    if (layout != nullptr) {
      QString label = QString::fromStdString(host_.TextName(layout->textNumber)) + u'(' + Q16(layout->unit) + u')';
      label.truncate(200);
      painter.drawText(QRect(rect.left(), y, labelWidth, lh), Qt::AlignLeft | Qt::AlignVCenter, label);
      painter.save();
      // The clip keeps a long hit out of the label column and off the neighbouring lines.
      painter.setClipRect(QRect(hitsRect.left(), y, hitsRect.width(), lh));
      painter.translate(hitsRect.left(), 0);
      layout->DrawLine(surface, y, hitColumn, alignment_);
      painter.restore();
    }
    y += lh;
  }
  prefs_.RestoreStyle(painter);
}

// A printer that cannot be opened leaves the painter inactive, and nothing is printed. The
// rectangle starts at 0, 0 because the painter's origin is the corner of the printable area, not
// of the sheet.
void CClientView::Print(QPrinter& printer) {
  QPainter painter(&printer);
  if (!painter.isActive()) return;
  const QRect pageRect = printer.pageLayout().paintRectPixels(printer.resolution());
  const QRect rect(0, 0, pageRect.width(), pageRect.height());
  const PrintPlan plan = PlanFor(painter, rect, printer.resolution());
  for (int page = 1; page <= plan.pages; ++page) {
    // The painter opens on a first page, so a new one is asked for only from the second on.
    if (page > 1) printer.newPage();
    PrintPage(painter, rect, page, printer.resolution(), plan);
  }
}

}  // namespace display
