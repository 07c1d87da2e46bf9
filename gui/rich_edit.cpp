// gui/rich_edit.cpp
#include "gui/rich_edit.h"

#include <algorithm>

#include <QFont>
#include <QLayout>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace gui {

namespace {

// Wraps a plain text widget behind calls that use UTF-16 strings and integer positions. Incoming
// text has its line ends reduced to one line feed, and GetText returns each as one carriage
// return. A line end thus counts as one unit in the text, the length and the caret positions
// alike, which lets InsertText and DeleteBeforeCaret use selection positions as string indexes.
// Create or CreateOver must come first; until then the setters do nothing and the getters return
// empty or zero.
QString ToQString(const std::u16string& s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

std::u16string ToU16(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size()));
}

// The widget keeps paragraphs apart by its own separator; callers see a
// carriage return alone, as the text was always read back, and may give
// CR, LF or CR LF.
QString FromCallerText(const std::u16string& s) {
  QString t = ToQString(s);
  // The pair must go first: replacing CR alone would turn one CR LF into two line ends.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QChar(u'\r'), QChar(u'\n'));
  return t;
}

}  // namespace

CMyRichEdit::CMyRichEdit(Variant variant) : variant_(variant) {}

CMyRichEdit::~CMyRichEdit() = default;

QPlainTextEdit* CMyRichEdit::MakeEdit(QWidget* parent, bool verticalScrollBar, bool notifyChanges, int id) {
  auto* edit = new QPlainTextEdit(parent);
  // The client variant has the fixed name 99 and ignores id; it also never gets the changed signal
  // connected below, whatever notifyChanges says.
  edit->setObjectName(QString::number(variant_ == Variant::kClient ? 99 : id));
  edit->setVerticalScrollBarPolicy(verticalScrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
  edit->setTabChangesFocus(true);
  // 12 pixels whatever the screen's resolution.
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(12);
  edit->setFont(font);
  edit_ = edit;
  if (variant_ == Variant::kSetupTool && notifyChanges)
    connect(edit, &QPlainTextEdit::textChanged, this, &CMyRichEdit::changed);
  return edit;
}

bool CMyRichEdit::Create(QWidget* parent, bool verticalScrollBar, bool notifyChanges, int id) {
  QPlainTextEdit* edit = MakeEdit(parent, verticalScrollBar, notifyChanges, id);
  if (parent != nullptr && parent->layout() != nullptr) parent->layout()->addWidget(edit);
  return true;
}

// Puts the editor where the placeholder stood, taking over its help text, geometry and size rules,
// and its number if the object name is one (else 0). On success the placeholder is deleted, so
// callers must drop their pointers to it.
bool CMyRichEdit::CreateOver(QWidget* placeholder, bool verticalScrollBar, bool notifyChanges) {
  if (placeholder == nullptr) return false;
  QWidget* parent = placeholder->parentWidget();
  bool ok = false;
  const int id = placeholder->objectName().toInt(&ok);
  QPlainTextEdit* edit = MakeEdit(parent, verticalScrollBar, notifyChanges, ok ? id : 0);
  edit->setWhatsThis(placeholder->whatsThis());
  edit->setGeometry(placeholder->geometry());
  edit->setMinimumSize(placeholder->minimumSize());
  edit->setSizePolicy(placeholder->sizePolicy());
  if (parent != nullptr && parent->layout() != nullptr)
    delete parent->layout()->replaceWidget(placeholder, edit, Qt::FindChildrenRecursively);
  delete placeholder;
  return true;
}

void CMyRichEdit::SetFont(const QFont* font) {
  if (!edit_) return;
  edit_->setFont(font != nullptr ? *font : QFont());
  edit_->update();
}

int CMyRichEdit::GetTextLength() const {
  if (!edit_) return 0;
  // Every block but the last ends in one separator unit.
  return static_cast<int>(edit_->document()->characterCount()) - 1;
}

std::u16string CMyRichEdit::GetText() const {
  if (!edit_) return {};
  QString t = edit_->toPlainText();
  t.replace(QChar(u'\n'), QChar(u'\r'));
  return ToU16(t);
}

void CMyRichEdit::GetTextBuffer(char16_t* buffer, int size) const {
  if (buffer == nullptr || size <= 0) return;
  const std::u16string t = GetText();
  // One unit is kept for the terminator: hello in a buffer of 4 becomes hel plus the zero.
  const std::size_t n = std::min(t.size(), static_cast<std::size_t>(size - 1));
  t.copy(buffer, n);
  buffer[n] = 0;
}

void CMyRichEdit::SetText(const std::u16string& text) {
  if (!edit_) return;
  edit_->setPlainText(FromCallerText(text));
}

void CMyRichEdit::GetSelection(int* start, int* end) const {
  int s = 0, e = 0;
  if (edit_) {
    const QTextCursor c = edit_->textCursor();
    s = c.selectionStart();
    e = c.selectionEnd();
  }
  // Either pointer may be null when the caller wants just one end. Start is never above end,
  // whichever way the user selected.
  if (start != nullptr) *start = s;
  if (end != nullptr) *end = e;
}

void CMyRichEdit::SetSelection(int start, int end) {
  if (!edit_) return;
  const int length = GetTextLength();
  // A negative or too large end means the end of the text, so 0 and -1 select everything; in a
  // text of 5, 2 and -1 select from 2 to 5.
  if (end < 0 || end > length) end = length;
  start = std::clamp(start, 0, length);
  QTextCursor c(edit_->document());
  c.setPosition(start);
  c.setPosition(end, QTextCursor::KeepAnchor);
  edit_->setTextCursor(c);
}

// Replaces the selection by rebuilding the whole text, which also resets the widget's undo
// history. With abcd, 1 to 3 selected and X CR LF Y inserted, the text is a, X, line end, Y, d and
// the caret is at 1 + 3 = 4.
void CMyRichEdit::InsertText(const std::u16string& s) {
  if (!edit_) return;
  const std::u16string t = GetText();
  int start = 0, end = 0;
  GetSelection(&start, &end);
  std::u16string next = t.substr(0, static_cast<std::size_t>(start)) + s;
  if (end >= 0) next += t.substr(std::min(static_cast<std::size_t>(end), t.size()));
  SetText(next);
  // A CR LF in s became one separator.
  const int caret = start + static_cast<int>(FromCallerText(s).size());
  SetSelection(caret, caret);
}

void CMyRichEdit::DeleteBeforeCaret() {
  if (!edit_) return;
  int start = 0, end = 0;
  GetSelection(&start, &end);
  // Without a selection the unit before the caret is taken: abc with the caret at 2 becomes ac
  // with the caret at 1. At position 0 nothing is removed.
  if (start == end && start > 0) --start;
  std::u16string t = GetText();
  t.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  SetText(t);
  SetSelection(start, start);
}

void CMyRichEdit::SetTextUtf8(const std::string& text) {
  if (!edit_) return;
  QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QChar(u'\r'), QChar(u'\n'));
  edit_->setPlainText(t);
}

void CMyRichEdit::InsertAtCaret(const std::u16string& s) {
  if (!edit_) return;
  // Editing through the cursor replaces any selection and, unlike InsertText, keeps the undo
  // history.
  edit_->textCursor().insertText(FromCallerText(s));
}

void CMyRichEdit::AppendText(const std::u16string& s) {
  if (!edit_) return;
  // A separate cursor leaves selected text from being overwritten. The caret then moves to the
  // end, which drops the selection; no line end is added before s.
  QTextCursor c(edit_->document());
  c.movePosition(QTextCursor::End);
  c.insertText(FromCallerText(s));
  edit_->setTextCursor(c);
}

}  // namespace gui
