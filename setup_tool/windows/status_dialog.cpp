// setup_tool/windows/status_dialog.cpp
#include "setup_tool/windows/status_dialog.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kettrel {

// Shows a finished report in a read-only text window. The constructor does all the work: it adapts
// the line ends on a copy of the report, fills the edit and connects OK and Cancel to the standard
// accept and reject.
CStatusDlg::CStatusDlg(const QString& report, QWidget* parent) : QDialog(parent) {
  setObjectName(QString::number(kId));
  setWindowTitle(QStringLiteral("Status"));
  auto* text = new QPlainTextEdit(this);
  text->setObjectName(QStringLiteral("1033"));
  text->setReadOnly(true);
  // The report's lines end in CR LF; the edit shows one break per line.
  QString shown = report;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Set as plain text, so angle brackets or ampersands in a report appear literally and are not
  // taken for markup.
  text->setPlainText(shown);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
  box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(box);
  resize(520, 260);
}

}  // namespace kettrel
