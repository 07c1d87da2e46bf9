// setup_tool/windows/main.cpp
//
// Kettrel, the corpus set-up tool.
#include <QApplication>
#include <QStyleFactory>

#include "setup_tool/model/kettrel_texts.h"
#include "setup_tool/windows/kettrel_app.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setOrganizationName(QStringLiteral("Marrowfen"));
  QApplication::setApplicationName(QString::fromUtf16(kettrel::text::kAppName.data(),
                                                      static_cast<qsizetype>(kettrel::text::kAppName.size())));
  kettrel::CKettrelApp kettrel;
  if (!kettrel.InitInstance()) return 1;
  return app.exec();
}
