// nuvra/queries/query_views.h
//
// The two upper panes of a query window. CQueryView shows what the query
// is (its CQL text, word-wrapped) and, below it, how its solution was
// thinned; its scroll extent is the measured text alone. CNoteView lets
// the user write a note about the query: the note goes into the query when
// the pane loses the focus, and the other views of the document hear of it
// (hint 2). Both observe their document's hint signal and make their font
// again from the corpus's base font on hint 3. Used on the user-interface
// thread only.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QPlainTextEdit>
#include <functional>
#include <optional>

namespace queries {

class CClientDoc;

// The corpus's base font, when a corpus document exists.
using BaseFontSource = std::function<std::optional<QFont>()>;

class CQueryView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  CQueryView(CClientDoc& doc, BaseFontSource font, QWidget* parent = nullptr);
  // The description to the clipboard as Unicode text.
  void CopyQuery() const;
  QString Description() const;
  QString ThinningText() const;
  // The measured extent of the description (the scroll sizes).
  QSize TextExtent() const { return extent_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void OnHint(int hint, const QObject* sender);
  void MakeFont();
  void Measure();

  CClientDoc& doc_;
  BaseFontSource fontSource_;
  QFont font_;
  QSize extent_;
};

class CNoteView : public QPlainTextEdit {
  Q_OBJECT
 public:
  CNoteView(CClientDoc& doc, BaseFontSource font, QWidget* parent = nullptr);
  // The note to the clipboard as text.
  void CopyNote() const;
  // Print and print preview go to the query window's hit pane.
  std::function<void()> printNote, previewNote;

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void OnHint(int hint, const QObject* sender);
  void MakeFont();
  void Reload();

  CClientDoc& doc_;
  BaseFontSource fontSource_;
};

}  // namespace queries
