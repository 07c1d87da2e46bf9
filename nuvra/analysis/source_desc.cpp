// nuvra/analysis/source_desc.cpp
#include "nuvra/analysis/source_desc.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "gui/dialog_parts.h"
#include "gui/prompts.h"
#include "nuvra/connections/server.h"
#include "nuvra/display/xml_fragment_text.h"
#include "nuvra/res/string_table.h"

namespace analysis {

using gui::Named;

namespace {

QString Q16(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

// Splits the text at tags: an opening tag parts two pieces with a space, a closing tag ends the
// line. Elements a and b side by side, holding X and Y, give X and Y on two lines; an i element
// inside running text stays on its line.
QString DescriptionText(const std::u16string& description) {
  // Each element's character data ends a line, so fields of the entry
  // stand apart instead of running together.
  QString out;
  std::u16string piece;
  auto flush = [&] {
    // simplified() folds line breaks inside the text into spaces, so the newlines in the result
    // come only from closing tags.
    const QString text = Q16(XmlFragmentToText(piece)).simplified();
    piece.clear();
    if (text.isEmpty()) return;
    if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n'))) out += QLatin1Char(' ');
    out += text;
  };
  for (std::size_t i = 0; i < description.size(); ++i) {
    if (description[i] != u'<') {
      piece += description[i];
      continue;
    }
    const std::size_t end = description.find(u'>', i);
    // A bracket that is never closed starts no tag; the rest is kept as text and goes out with the
    // last flush.
    if (end == std::u16string::npos) {
      piece += description.substr(i);
      break;
    }
    const bool closing = i + 1 < description.size() && description[i + 1] == u'/';
    flush();
    // Nested elements closing together give one line end, not several, and none is written before
    // the first text.
    if (closing && !out.isEmpty() && !out.endsWith(QLatin1Char('\n'))) out += QLatin1Char('\n');
    i = end;
  }
  flush();
  while (out.endsWith(QLatin1Char('\n'))) out.chop(1);
  return out;
}

// Makes each line a paragraph and escapes ampersands and opening brackets, so the text is not read
// as markup again. An empty description still gives one empty paragraph, because splitting an
// empty string yields one empty line.
std::u16string DescriptionMarkup(const std::u16string& description) {
  std::u16string out;
  for (const QString& line : DescriptionText(description).split(QLatin1Char('\n'))) {
    out += u"<p>";
    for (const QChar c : line) {
      if (c == u'&') out += u"&amp;";
      else if (c == u'<') out += u"&lt;";
      else out += c.unicode();
    }
    out += u"</p>";
  }
  return out;
}

// --- CMyDraw

CMyDraw::CMyDraw(CSourceDesc& dialog, display::FaceChoice faces, QWidget* parent)
    : QWidget(parent), dialog_(dialog), faces_(std::move(faces)) {
  setObjectName(QStringLiteral("1218"));
  setAutoFillBackground(false);
  setMinimumSize(240, 120);
}

CMyDraw::~CMyDraw() = default;

void CMyDraw::SetText(std::u16string text) {
  text_ = std::move(text);
  // The old layout must go before Range() is called, since Range() measures through Layout(). The
  // position is then cut to the new text's range before the scroll bar reads it.
  layout_.reset();
  position_ = std::min(position_, Range());
  dialog_.UpdateScrollBar();
  update();
}

int CMyDraw::LineHeight() const {
  const QFontMetrics fm(font());
  return fm.height() + fm.leading();
}

// A null painter is passed where the text is only laid out or measured; paintEvent passes a real
// one.
display::DisplaySurface CMyDraw::Surface(QPainter* painter) const {
  display::DisplaySurface s;
  s.painter = painter;
  s.faces = faces_;
  if (s.faces.fontFace.isEmpty()) s.faces.fontFace = font().family();
  return s;
}

// The layout is built at first use and kept until the text or the font changes. It does not depend
// on the width, which is passed in with TextRect() at each drawing, so a resize can keep it.
display::CHitLayout& CMyDraw::Layout() const {
  if (!layout_)
    layout_ = display::LayoutDisplayText(text_, display::kPurposeDraw, Surface(nullptr), LineHeight(), true, true);
  return *layout_;
}

QRect CMyDraw::TextRect() const { return QRect(4, 4, std::max(width() - 8, 1), std::max(height() - 8, 1)); }

// The 8 added are the margins of 4 above and below the text that TextRect() leaves.
int CMyDraw::TextHeight() const {
  return Layout().DrawParagraphs(Surface(nullptr), TextRect(), LineHeight(), 0) + 8;
}

// The scroll range is in pixels: a text 300 high in a pane of 120 can scroll by 180, and one that
// fits gives 0.
int CMyDraw::Range() const { return std::max(TextHeight() - height(), 0); }

void CMyDraw::ScrollTo(int pos) {
  pos = std::clamp(pos, 0, Range());
  // Stopping at an unchanged position avoids needless repaints and ends the exchange between pane
  // and scroll bar.
  if (pos == position_) return;
  position_ = pos;
  dialog_.UpdateScrollBar();
  update();
}

void CMyDraw::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Base));
  // The clip is set before the shift, so it stays on the visible pane while the text moves up by
  // the scroll position.
  p.setClipRect(rect());
  p.translate(0, -position_);
  const display::DisplaySurface surface = Surface(&p);
  Layout().DrawParagraphs(surface, TextRect(), LineHeight(), 0);
}

void CMyDraw::resizeEvent(QResizeEvent*) {
  // A new size can shorten the range, and the old position could then lie beyond the end of the
  // text.
  position_ = std::min(position_, Range());
  dialog_.UpdateScrollBar();
}

void CMyDraw::changeEvent(QEvent* event) {
  // The runs' cells follow the font's line height; the dialog may still
  // be in the making, so the scroll bar follows at the next resize.
  if (event->type() == QEvent::FontChange) {
    layout_.reset();
    update();
  }
  QWidget::changeEvent(event);
}

// --- CSourceDesc (161)

CSourceDesc::CSourceDesc(const QString& textId, std::u16string description, BibStyle style, const QFont& font,
                         QWidget* parent)
    : CHDialog(161, parent), description_(std::move(description)), style_(std::move(style)) {
  setWindowTitle(QStringLiteral("Forrás leírása"));
  auto* layout = new QVBoxLayout(this);
  auto* idRow = new QHBoxLayout;
  idRow->addWidget(new QLabel(QStringLiteral("Szöveg id"), this));
  auto* id = Named(new QLabel(textId, this), 1147);
  id->setTextInteractionFlags(Qt::TextSelectableByMouse);
  idRow->addWidget(id, 1);
  layout->addLayout(idRow);
  auto* paneRow = new QHBoxLayout;
  pane_ = new CMyDraw(*this, style_.faces, this);
  pane_->setFont(font);
  scroll_ = Named(new QScrollBar(Qt::Vertical, this), 1219);
  scroll_->setSingleStep(1);
  scroll_->setPageStep(1);
  paneRow->addWidget(pane_, 1);
  paneRow->addWidget(scroll_);
  layout->addLayout(paneRow, 1);
  auto* buttons = new QHBoxLayout;
  auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), 1);
  ok->setDefault(true);
  auto* browse = Named(new QPushButton(QStringLiteral("Böngészés"), this), 1151);
  auto* edit = Named(new QPushButton(QStringLiteral("Stílus szerkesztése"), this), 1484);
  buttons->addWidget(ok);
  buttons->addWidget(browse);
  buttons->addStretch(1);
  buttons->addWidget(edit);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // Closes like OK; only m_nBrowse tells the caller that browsing was asked for.
  connect(browse, &QPushButton::clicked, this, [this] {
    m_nBrowse = 1;
    accept();
  });
  // The text is rendered again whatever the editor did, since it reports no result here.
  connect(edit, &QPushButton::clicked, this, [this] {
    if (style_.edit) style_.edit();
    Render();
  });
  connect(scroll_, &QScrollBar::valueChanged, this, [this](int v) { pane_->ScrollTo(v); });
  resize(420, 260);
  // Rendering comes last because SetText calls back into UpdateScrollBar, which needs both the
  // pane and the scroll bar.
  Render();
}

void CSourceDesc::Render() {
  pane_->SetText(style_.render ? style_.render(description_) : DescriptionMarkup(description_));
}

void CSourceDesc::UpdateScrollBar() {
  if (scroll_ == nullptr) return;
  // setRange can change the value by itself; unblocked, that signal would scroll the pane before
  // its own position is copied to the bar.
  const QSignalBlocker block(scroll_);
  scroll_->setRange(0, pane_->Range());
  scroll_->setValue(pane_->Position());
}

void CSourceDesc::showEvent(QShowEvent* event) {
  CHDialog::showEvent(event);
  // A width of 0 marks the first showing. The limits are taken then, from the size the dialog
  // really opened with, and later showings leave them alone.
  if (openingWidth_ == 0) {
    openingWidth_ = width();
    // Only wider: the height stays, the width never drops below the first.
    setMinimumSize(openingWidth_, height());
    setMaximumHeight(height());
  }
}

void CSourceDesc::resizeEvent(QResizeEvent* event) {
  CHDialog::resizeEvent(event);
  UpdateScrollBar();
}

// Returns 1 if the user chose to browse, and 0 on any other close or when the text has no
// description, in which case a message replaces the dialog.
int ShowSourceDescription(CServer& server, const std::string& textName, const BibStyle& style, const QFont& font,
                          QWidget* parent, const std::function<int(CSourceDesc&)>& run) {
  const std::u16string description = server.GetBibliography(textName);
  if (description.empty()) {
    gui::Prompts::Current().Message(parent, QString(),
                                    QString::fromUtf8(nuvra_res::LoadResString(nuvra_res::kIdsNoBibliography)),
                                    gui::Prompts::Buttons::kOk, gui::Prompts::Icon::kInformation, 0);
    return 0;
  }
  CSourceDesc dialog(QString::fromStdString(textName), description, style, font, parent);
  // A given run function takes the place of exec(). The dialog lives on the stack, so run must be
  // finished with it when it returns.
  if (run) run(dialog);
  else dialog.exec();
  return dialog.m_nBrowse;
}

}  // namespace analysis
