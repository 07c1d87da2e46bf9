// gui/help_browser.cpp
#include "gui/help_browser.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>

namespace gui {

// Keeps a single help window that is made on first use and reused for later pages. ShowPage turns
// a path into a URL and loads it; the source change then updates the title, and the tool bar
// follows the text browser's history signals. Clicked links come through a handler that sorts
// local pages from outside addresses.
HelpBrowser& HelpBrowser::Instance() {
  static HelpBrowser* browser = nullptr;
  if (browser == nullptr) {
    browser = new HelpBrowser;
    // Widgets must go before the application object does. The pointer is reset so that it never
    // refers to the deleted window.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
      delete browser;
      browser = nullptr;
    });
  }
  return *browser;
}

HelpBrowser::HelpBrowser() : browser_(new QTextBrowser(this)), caption_(QStringLiteral("Súgó")) {
  setObjectName(QStringLiteral("helpBrowser"));
  setWindowTitle(QStringLiteral("Súgó"));
  browser_->setOpenExternalLinks(false);
  // Stops the text browser from following links itself, so the handler below alone decides where a
  // click leads.
  browser_->setOpenLinks(false);
  // Pages of the help folder stay here; the web goes to the desktop.
  connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (url.isRelative() || url.isLocalFile())
      browser_->setSource(browser_->source().resolved(url));
    else
      QDesktopServices::openUrl(url);
  });
  connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
    const QString title = browser_->documentTitle();
    setWindowTitle(title.isEmpty() ? caption_ : caption_ + QStringLiteral(" - ") + title);
  });
  QToolBar* bar = addToolBar(QStringLiteral("Súgó"));
  bar->setMovable(false);
  QAction* back = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Vissza"));
  QAction* forward = bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Előre"));
  QAction* home = bar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("Kezdőlap"));
  connect(back, &QAction::triggered, browser_, &QTextBrowser::backward);
  connect(forward, &QAction::triggered, browser_, &QTextBrowser::forward);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
  connect(home, &QAction::triggered, this, [this] {
    if (!home_.isEmpty()) ShowPage(home_);
  });
  // The history signals report later changes, so both buttons start out disabled.
  back->setEnabled(false);
  forward->setEnabled(false);
  back_ = back;
  forward_ = forward;
  homeAction_ = home;
  setCentralWidget(browser_);
  resize(640, 560);
}

void HelpBrowser::SetTexts(const QString& caption, const QString& back, const QString& forward,
                           const QString& home) {
  caption_ = caption;
  back_->setText(back);
  forward_->setText(forward);
  homeAction_->setText(home);
  // The title is rebuilt at once, as sourceChanged would not come until another page is opened.
  const QString title = browser_->documentTitle();
  setWindowTitle(title.isEmpty() ? caption_ : caption_ + QStringLiteral(" - ") + title);
}

void HelpBrowser::ShowPage(const QString& file) {
  const qsizetype hash = file.indexOf(u'#');
  QUrl url = QUrl::fromLocalFile(hash < 0 ? file : file.left(hash));
  // The anchor is split off because fromLocalFile would take # as part of the file name:
  // /h/a.html#top gives the path /h/a.html and the fragment top.
  if (hash >= 0) url.setFragment(file.mid(hash + 1));
  browser_->setSource(url);
  // Asked from a modal dialog, the browser must take input too: it is
  // modal itself until it is closed.
  QWidget* modal = QApplication::activeModalWidget();
  const Qt::WindowModality wanted = modal != nullptr && modal != this ? Qt::ApplicationModal : Qt::NonModal;
  if (windowModality() != wanted) {
    // Qt applies a new modality only when a window is shown, so a visible one is hidden first and
    // shown again below.
    hide();
    setWindowModality(wanted);
  }
  show();
  raise();
  activateWindow();
}

}  // namespace gui
