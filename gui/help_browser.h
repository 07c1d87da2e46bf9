// gui/help_browser.h
//
// The help browser: one window of the program that shows the HTML help
// pages from the program's data folder, with back, forward and the start
// page. Links to other pages stay in the browser; other links open in the
// desktop's browser. Used on the user-interface thread only.
#pragma once

#include <QMainWindow>
#include <QString>

class QAction;

class QTextBrowser;

namespace gui {

class HelpBrowser : public QMainWindow {
  Q_OBJECT

 public:
  // The program's one browser, made on first use (owned by the library,
  // deleted at the application's exit).
  static HelpBrowser& Instance();

  // Shows the page file (an absolute path, optionally ending in "#anchor")
  // and brings the window up.
  void ShowPage(const QString& file);
  // The start page for the home button.
  void SetHomePage(const QString& file) { home_ = file; }
  // The program's own words for the window title (followed by " - " and
  // the page's title) and the three buttons; the client's are the default.
  void SetTexts(const QString& caption, const QString& back, const QString& forward, const QString& home);

  QTextBrowser* browser() const { return browser_; }

 private:
  HelpBrowser();
  QTextBrowser* browser_;
  QString home_;
  QString caption_;
  QAction* back_;
  QAction* forward_;
  QAction* homeAction_;
};

}  // namespace gui
