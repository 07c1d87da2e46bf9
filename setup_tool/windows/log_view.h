// setup_tool/windows/log_view.h
//
// CChildView: the set-up tool's log, the main window's only client. One
// entry per logged line; each line is measured once, when it is added or
// when the width changes, and keeps the vertical offset of its bottom, so
// adding a line costs one measurement and a repaint skips every line above
// the visible area. Lines wrap at the window's width. There is no limit on
// their number. User-interface thread only.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QStringList>
#include <QVector>

namespace kettrel {

class CChildView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit CChildView(QWidget* parent = nullptr);

  // Appends a line and measures it; the view scrolls to the end and shows
  // it within a frame (16 ms) of the event loop.
  void AddLine(const QString& text);
  // Empties the log.
  void ClearLog();
  // Every line followed by CR LF on the clipboard; an empty log places the
  // empty text.
  void OnCopyLog();
  // The view's font from the display font.
  void CreateLogFont(const QFont& font);

  const QStringList& Lines() const { return lines_; }
  // The bottom of line i, from the top of the first line, in pixels.
  int LineBottom(int i) const { return bottoms_.value(i); }
  int TotalHeight() const { return total_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  int Measure(const QString& text, int width) const;
  void RemeasureAll();
  void ShowEnd();
  void UpdateScrollRange();
  void ScrollToEnd();

  QStringList lines_;
  QVector<int> bottoms_;
  int total_ = 0;
  int shownTotal_ = 0;  // the total height when the view last showed its end
  bool showPending_ = false;
};

}  // namespace kettrel
