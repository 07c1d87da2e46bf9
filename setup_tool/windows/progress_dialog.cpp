// setup_tool/windows/progress_dialog.cpp
#include "setup_tool/windows/progress_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kettrel {

// Shows a modeless window with one line of text and turns a request to stop into a flag that the
// running loop can poll through Cancelled.
CProgress::CProgress(QWidget* parent) : QDialog(parent), text_(new QLabel(this)) {
  setObjectName(QStringLiteral("187"));
  setWindowTitle(QStringLiteral("Progress"));
  setModal(false);
  text_->setObjectName(QStringLiteral("1236"));
  text_->setMinimumWidth(320);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
  connect(box, &QDialogButtonBox::rejected, this, &CProgress::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(box);
  show();
}

void CProgress::SetText(const QString& text) { text_->setText(text); }

// The base class is not called, so the window stays open, also when its close button is used, and
// the flag is not reset here.
void CProgress::reject() { cancelled_ = true; }

}  // namespace kettrel
