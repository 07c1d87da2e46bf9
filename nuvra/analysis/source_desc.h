// nuvra/analysis/source_desc.h
//
// The source description: a text's bibliographic description from the
// server, shown in dialog 161 "Forrás leírása" (CSourceDesc), whose pane
// (CMyDraw) lays the display markup that the bibliography style sheet
// makes of it out in paragraphs (the display's line layout, with the
// list's base font's line height) and scrolls it by pixels with scroll bar
// 1219. "Böngészés" (1151) closes it asking for the
// text to be browsed; "Stílus szerkesztése" (1484) edits the bibliography
// style sheet and shows the description again through it. The dialog
// widens (the pane, the scroll bar and the style button move with it) but
// keeps its height, and cannot be made narrower than it opened.
// Used on the user-interface thread only.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "gui/h_dialog.h"
#include "nuvra/display/hit_layout.h"

class QLabel;
class QScrollBar;
class CServer;

namespace analysis {

// What the source description needs of the main frame: the bibliography
// style sheet as a renderer of the description into display markup in page
// mode (unset: the description shown as it came), its editor, and where
// the faces of runs come from (an empty "fontface": the pane's font).
struct BibStyle {
  std::function<std::u16string(const std::u16string&)> render;
  std::function<void()> edit;
  display::FaceChoice faces;
};

// The display text of a description that no style sheet renders: its
// character data, one line per element that holds text.
QString DescriptionText(const std::u16string& description);
// The same as display markup: a paragraph a line.
std::u16string DescriptionMarkup(const std::u16string& description);

class CSourceDesc;

class CMyDraw : public QWidget {
  Q_OBJECT
 public:
  CMyDraw(CSourceDesc& dialog, display::FaceChoice faces, QWidget* parent);
  ~CMyDraw() override;
  // The display markup shown.
  void SetText(std::u16string text);
  const std::u16string& Text() const { return text_; }
  // The text laid out (made again when the text or the font changes).
  display::CHitLayout& Layout() const;
  // Text height plus external leading of the pane's font: the step
  // between lines and the cell of the laid-out runs.
  int LineHeight() const;
  int Position() const { return position_; }
  // The height of the laid-out text at the current width.
  int TextHeight() const;
  // Scrolls to pos (pixels from the top), limited to the range.
  void ScrollTo(int pos);
  int Range() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  display::DisplaySurface Surface(QPainter* painter) const;
  // Where the text is laid out: inside a 4-pixel margin.
  QRect TextRect() const;

  CSourceDesc& dialog_;
  display::FaceChoice faces_;
  std::u16string text_;
  mutable std::unique_ptr<display::CHitLayout> layout_;
  int position_ = 0;
};

class CSourceDesc : public gui::CHDialog {
  Q_OBJECT
 public:
  CSourceDesc(const QString& textId, std::u16string description, BibStyle style, const QFont& font,
              QWidget* parent = nullptr);
  int m_nBrowse = 0;
  CMyDraw* Pane() const { return pane_; }
  QScrollBar* ScrollBar() const { return scroll_; }
  // The pane's range changed: the scroll bar follows.
  void UpdateScrollBar();
  void Render();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  std::u16string description_;
  BibStyle style_;
  CMyDraw* pane_;
  QScrollBar* scroll_;
  int openingWidth_ = 0;
};

// Asks the server for the text's description: none gives message 35 and
// 0; otherwise the dialog runs (run: exec, replaceable for tests) and the
// result is 1 when the user chose "Böngészés".
int ShowSourceDescription(CServer& server, const std::string& textName, const BibStyle& style, const QFont& font,
                          QWidget* parent, const std::function<int(CSourceDesc&)>& run = {});

}  // namespace analysis
