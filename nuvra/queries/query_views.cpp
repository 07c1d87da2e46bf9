// nuvra/queries/query_views.cpp
#include "nuvra/queries/query_views.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QPainter>
#include <QScrollBar>

#include "nuvra/queries/query_document.h"

namespace queries {

namespace {

// Measure and paintEvent share these flags so that both break the text at the same places;
// otherwise the scroll ranges would not fit what is drawn.
constexpr int kTextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
constexpr int kMargin = 4;  // around the text, so that it does not touch the pane's frame

QString Q16(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

CQueryView::CQueryView(CClientDoc& doc, BaseFontSource font, QWidget* parent)
    : QAbstractScrollArea(parent), doc_(doc), fontSource_(std::move(font)) {
  setObjectName(QStringLiteral("queryView"));
  setFocusPolicy(Qt::ClickFocus);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  connect(&doc_, &CClientDoc::hint, this, &CQueryView::OnHint);
  MakeFont();
  Measure();
}

// Read from the document at each call and not cached, so a changed query shows at the next measure
// and paint. Without a query the text is empty.
QString CQueryView::Description() const {
  const CQuery* q = doc_.Query();
  return q != nullptr ? Q16(q->GetDescriptionW()) : QString();
}

QString CQueryView::ThinningText() const { return QString::fromStdString(doc_.GetThinningText()); }

void CQueryView::MakeFont() {
  const std::optional<QFont> f = fontSource_ ? fontSource_() : std::nullopt;
  font_ = f ? *f : font();
}

// The sender is ignored, since this view changes nothing itself. On hint 3 the font is renewed
// first, because Measure wraps with it.
void CQueryView::OnHint(int hint, const QObject*) {
  if (hint == 3) MakeFont();
  Measure();
  viewport()->update();
}

// Wraps the text to the viewport less both margins and sets the scroll ranges to what does not
// fit. In a viewport of 200 by 100, a text of 192 by 300 gives an extent of 200 by 302 and a
// vertical range of 0 to 202. The minimum of 1 keeps the wrap width positive in a very narrow
// pane.
void CQueryView::Measure() {
  const QFontMetrics m(font_);
  const int width = std::max(viewport()->width() - 2 * kMargin, 1);
  extent_ = m.boundingRect(QRect(0, 0, width, 1 << 20), kTextFlags, Description()).size() + QSize(2 * kMargin, 2);
  horizontalScrollBar()->setRange(0, std::max(0, extent_.width() - viewport()->width()));
  verticalScrollBar()->setRange(0, std::max(0, extent_.height() - viewport()->height()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  verticalScrollBar()->setPageStep(viewport()->height());
}

void CQueryView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Measure();
}

// The deltas are not needed: paintEvent takes its offset from the scroll bars' values.
void CQueryView::scrollContentsBy(int, int) { viewport()->update(); }

void CQueryView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setFont(font_);
  p.setPen(palette().color(QPalette::Text));
  QRect r = viewport()->rect().adjusted(kMargin, 2, -kMargin, 0).translated(-horizontalScrollBar()->value(),
                                                                            -verticalScrollBar()->value());
  // drawText clips to its rectangle, and scrolling has moved this one up, so it is made tall
  // enough for the rest of the text.
  r.setHeight(1 << 20);
  QRect drawn;
  p.drawText(r, kTextFlags, Description(), &drawn);
  const QString thinning = ThinningText();
  if (!thinning.isEmpty()) {
    // The thinning text starts right below the description: unscrolled, with 40 pixels drawn, at 2
    // + 40 = 42.
    r.setTop(r.top() + drawn.height());
    p.drawText(r, kTextFlags, thinning);
  }
}

void CQueryView::CopyQuery() const { QApplication::clipboard()->setText(Description()); }

CNoteView::CNoteView(CClientDoc& doc, BaseFontSource font, QWidget* parent)
    : QPlainTextEdit(parent), doc_(doc), fontSource_(std::move(font)) {
  setObjectName(QStringLiteral("noteView"));
  // The edit view without scroll bars.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(&doc_, &CClientDoc::hint, this, &CNoteView::OnHint);
  Reload();
  MakeFont();
}

void CNoteView::MakeFont() {
  const std::optional<QFont> f = fontSource_ ? fontSource_() : std::nullopt;
  if (f) setFont(*f);
}

void CNoteView::Reload() {
  const CQuery* q = doc_.Query();
  setPlainText(q != nullptr ? QString::fromStdString(q->GetNote()) : QString());
}

void CNoteView::OnHint(int hint, const QObject* sender) {
  // The pane's own hint from focusOutEvent needs no reload; setPlainText would reset its cursor
  // and undo history.
  if (sender == this) return;
  if (hint == 3) MakeFont();
  if (hint == 2 || hint == 3) Reload();
}

// Stores the note and marks the document modified only when the text differs, but sends hint 2 in
// either case.
void CNoteView::focusOutEvent(QFocusEvent* event) {
  if (CQuery* q = doc_.Query()) {
    const std::string note = toPlainText().toStdString();
    if (note != q->GetNote()) {
      q->SetNote(note);
      doc_.SetModified(true);
    }
    doc_.UpdateAllViews(2, this);
  }
  QPlainTextEdit::focusOutEvent(event);
}

// Copies the note stored in the query, which receives the pane's text in focusOutEvent.
void CNoteView::CopyNote() const {
  const CQuery* q = doc_.Query();
  QApplication::clipboard()->setText(q != nullptr ? QString::fromStdString(q->GetNote()) : QString());
}

}  // namespace queries
