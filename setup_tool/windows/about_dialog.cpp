// setup_tool/windows/about_dialog.cpp
#include "setup_tool/windows/about_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/format.h"
#include "setup_tool/model/kettrel_texts.h"

namespace kettrel {

QString CAboutDlg::VersionLine() {
  // __DATE__ is the day this source was compiled, so a build that does not recompile it keeps the
  // earlier date. The four numbers fill the version in the order given.
  return QString::fromStdU16String(platform::format(text::kAboutVersion, 1, 22, 12, 24, __DATE__));
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QString::number(kId));
  setWindowTitle(QString::fromUtf16(text::kAboutCaption.data(), text::kAboutCaption.size()));
  // Changes a copy of the dialog's palette and sets it back; the labels inherit it, so they show
  // on white too.
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);
  auto* picture = new QLabel(this);
  picture->setPixmap(QIcon(QStringLiteral(":/kettrel/kettrel.svg")).pixmap(64, 64));
  auto* version = new QLabel(VersionLine(), this);
  version->setObjectName(QStringLiteral("versionLine"));
  auto* line = new QLabel(QString::fromUtf16(text::kAboutLine.data(), text::kAboutLine.size()), this);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  // Named by its dialog number, as controls are elsewhere, so it can be found with findChild.
  box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* texts = new QVBoxLayout;
  texts->addWidget(version);
  texts->addWidget(line);
  auto* row = new QHBoxLayout;
  row->addWidget(picture);
  // The stretch of 1 gives spare width to the texts, and the picture keeps its size.
  row->addLayout(texts, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(box);
}

}  // namespace kettrel
