// setup_tool/windows/log_view.cpp
#include "setup_tool/windows/log_view.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTimer>

#include "setup_tool/model/log_lines.h"

namespace kettrel {

namespace {
constexpr int kScrollStep = 10;
constexpr int kTall = 1000000;  // the height a line may wrap into
constexpr int kFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
constexpr int kMargin = 4;  // between the frame and the text, left and right
constexpr int kFrameMs = 16;
}  // namespace

CChildView::CChildView(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("logView"));
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  verticalScrollBar()->setSingleStep(kScrollStep);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  lines_.reserve(1000);
  bottoms_.reserve(1000);
}

int CChildView::Measure(const QString& text, int width) const {
  const QFontMetrics metrics = viewport()->fontMetrics();
  // Most lines fit on one row: their width alone says so, which costs a
  // fraction of laying out the wrapped text.
  if (text.indexOf(u'\n') < 0 && metrics.horizontalAdvance(text) <= width - 2 * kMargin) return metrics.height();
  const QRect r =
      viewport()->fontMetrics().boundingRect(QRect(0, 0, qMax(width - 2 * kMargin, 1), kTall), kFlags, text);
  // An empty line still takes a row, as the drawing call gave it one.
  return qMax(r.height(), viewport()->fontMetrics().height());
}

void CChildView::AddLine(const QString& text) {
  lines_.append(text);
  total_ += Measure(text, viewport()->width());
  bottoms_.append(total_);
  // The scroll to the end and its repaint come at most once a frame: a
  // loop that logs a line per item then pays for a repaint per frame, not
  // per line, and each line still shows within a frame of being logged.
  if (!showPending_) {
    showPending_ = true;
    QTimer::singleShot(kFrameMs, this, &CChildView::ShowEnd);
  }
}

void CChildView::ShowEnd() {
  showPending_ = false;
  UpdateScrollRange();
  const int origin = verticalScrollBar()->value();
  ScrollToEnd();
  // When the view did not move, only the lines below the old end need
  // drawing.
  if (verticalScrollBar()->value() == origin)
    viewport()->update(0, shownTotal_ - origin, viewport()->width(), total_ - shownTotal_);
  shownTotal_ = total_;
}

void CChildView::ClearLog() {
  lines_.clear();
  bottoms_.clear();
  total_ = 0;
  shownTotal_ = 0;
  UpdateScrollRange();
  viewport()->update();
}

void CChildView::OnCopyLog() { QApplication::clipboard()->setText(CopyLogText(lines_)); }

void CChildView::CreateLogFont(const QFont& font) {
  viewport()->setFont(font);
  setFont(font);
  RemeasureAll();
}

void CChildView::RemeasureAll() {
  int b = 0;
  const int width = viewport()->width();
  for (int i = 0; i < lines_.size(); ++i) bottoms_[i] = b += Measure(lines_[i], width);
  total_ = shownTotal_ = b;
  UpdateScrollRange();
  ScrollToEnd();
  viewport()->update();
}

void CChildView::UpdateScrollRange() {
  const int page = qMax(viewport()->height(), 1);
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(page);
  bar->setRange(0, qMax(0, total_ - page));
}

void CChildView::ScrollToEnd() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

void CChildView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.setFont(viewport()->font());
  painter.setPen(palette().color(QPalette::Text));
  const int origin = verticalScrollBar()->value();
  const int width = viewport()->width();
  const QRect clip = event->rect();
  if (width <= 0 || viewport()->height() <= 0) return;
  // Lines above the visible area are skipped by their stored bottoms
  // (which only grow): the walk starts at the first line reaching into the
  // damaged rectangle and stops below it.
  const int first =
      static_cast<int>(std::upper_bound(bottoms_.begin(), bottoms_.end(), origin + clip.top()) - bottoms_.begin());
  int b = first == 0 ? 0 : bottoms_[first - 1];
  for (int i = first; i < lines_.size(); ++i) {
    const int top = b - origin;
    if (top > clip.bottom()) break;
    painter.drawText(QRect(kMargin, top, qMax(width - 2 * kMargin, 1), kTall), kFlags, lines_[i]);
    b = bottoms_[i];
  }
}

void CChildView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Every line wraps anew at the new width.
  RemeasureAll();
}

void CChildView::scrollContentsBy(int, int dy) { viewport()->scroll(0, dy); }

}  // namespace kettrel
