// gui/rich_edit.h
//
// CMyRichEdit: the Unicode text entry of the dialogs that take query text
// (and of the set-up tool's editors), a thin handle on a QPlainTextEdit.
// Text goes in and out as UTF-16; positions and lengths count UTF-16 units,
// a paragraph break counting as one unit and read back as a carriage
// return alone. The handle does not own its widget: the widget goes with
// its parent dialog, and a handle whose widget is gone (or was never made)
// reads empty text and ignores requests.
//
// The set-up tool builds the control with its own variant: the control
// takes the placeholder's id instead of 99, can report every change
// (changed()), and has three more operations (SetTextUtf8, InsertAtCaret,
// AppendText). Used on the user-interface thread only.
#pragma once

#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <string>

class QFont;
class QWidget;

namespace gui {

class CMyRichEdit : public QObject {
  Q_OBJECT

 public:
  enum class Variant { kClient, kSetupTool };

  explicit CMyRichEdit(Variant variant = Variant::kClient);
  ~CMyRichEdit() override;

  // Makes the control as a child of parent (added to the parent's layout
  // when it has one): Arial at 12 pixels, the selection shown without the
  // focus. verticalScrollBar keeps a vertical scroll bar (the CQL dialog);
  // notifyChanges makes the set-up tool variant emit changed(). The
  // client variant is named "99", the set-up tool variant takes id. True
  // when the widget exists.
  bool Create(QWidget* parent, bool verticalScrollBar = false, bool notifyChanges = false, int id = 99);
  // Makes the control in place of placeholder: the same parent, place in
  // the layout and size, and the placeholder's "What's this" text (its
  // context help); the placeholder is deleted. The set-up tool variant
  // takes the placeholder's objectName as its id.
  bool CreateOver(QWidget* placeholder, bool verticalScrollBar = false, bool notifyChanges = false);

  // The font of the text; null for the default font of the widget.
  void SetFont(const QFont* font);

  int GetTextLength() const;
  std::u16string GetText() const;
  // At most size - 1 units of the text and a closing 0 into buffer;
  // nothing when size is 0.
  void GetTextBuffer(char16_t* buffer, int size) const;
  // Replaces the whole text; the undo history goes with it.
  void SetText(const std::u16string& text);
  void GetSelection(int* start, int* end) const;
  // end -1 selects to the end of the text.
  void SetSelection(int start, int end);
  // Replaces the selection by s; the caret ends after it.
  void InsertText(const std::u16string& s);
  // Deletes the selection, or the one unit before the caret. A surrogate
  // pair takes two calls.
  void DeleteBeforeCaret();

  // The set-up tool variant's operations.
  void SetTextUtf8(const std::string& text);
  void InsertAtCaret(const std::u16string& s);
  void AppendText(const std::u16string& s);

  QPlainTextEdit* widget() const { return edit_; }
  Variant variant() const { return variant_; }

 signals:
  // The text changed (set-up tool variant made with notifyChanges).
  void changed();

 private:
  QPlainTextEdit* MakeEdit(QWidget* parent, bool verticalScrollBar, bool notifyChanges, int id);

  Variant variant_;
  QPointer<QPlainTextEdit> edit_;
};

}  // namespace gui
