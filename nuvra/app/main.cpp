// nuvra/app/main.cpp
//
// The query client nuvra: one optional argument, a corpus description
// file to open. An exception that escapes the event loop ends the program
// with exit code 255.
#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <cstdio>
#include <exception>

#include "nuvra/app/client_app.h"

namespace {

class NuvraApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "nuvra: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "nuvra: unexpected exception\n");
    }
    QCoreApplication::exit(255);
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  NuvraApplication qtApp(argc, argv);
  // No display name: the window system would add it to every title.
  QApplication::setApplicationName(QStringLiteral("Nuvra"));
  QApplication::setOrganizationName(QStringLiteral("Marrowfen"));
  QApplication::setPalette(QApplication::style()->standardPalette());
  try {
    nuvra_app::CClientApp app;
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (!app.InitInstance(args)) return 0;
    const int code = QApplication::exec();
    app.ExitInstance();
    return code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nuvra: %s\n", e.what());
    return 255;
  }
}
