// setup_tool/windows/encoding_dialog.cpp
#include "setup_tool/windows/encoding_dialog.h"

#include <unicode/ucnv.h>

#include <QDialogButtonBox>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace kettrel {

CEncodingDialog::CEncodingDialog(QWidget* parent) : CKTDialog(kId, parent) {
  auto* prompt = new QLabel(Label(1168), this);
  prompt->setWordWrap(true);
  auto* list = new QListWidget(this);
  list->setObjectName(QStringLiteral("1168"));
  const std::int32_t count = ucnv_countAvailable();
  for (std::int32_t i = 0; i < count; ++i) {
    UErrorCode status = U_ZERO_ERROR;
    const char* iana = ucnv_getStandardName(ucnv_getAvailableName(i), "IANA", &status);
    if (U_FAILURE(status) || iana == nullptr) continue;
    auto* item = new QListWidgetItem(QString::fromLatin1(iana), list);
    item->setData(Qt::UserRole, i);
  }
  list->sortItems();
  for (int row = 0; row < list->count(); ++row) {
    if (list->item(row)->text().startsWith(QStringLiteral("ISO_8859-1"), Qt::CaseInsensitive)) {
      list->setCurrentRow(row);
      list->scrollToItem(list->item(row), QAbstractItemView::PositionAtCenter);
      break;
    }
  }
  auto* same = new QCheckBox(Label(1037), this);
  same->setObjectName(QStringLiteral("1037"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt);
  layout->addWidget(list);
  layout->addWidget(same);
  layout->addWidget(MakeButtons());
  resize(380, 420);
}

void CEncodingDialog::SetSameForAll(bool on) { Control<QCheckBox>(1037)->setChecked(on); }

bool CEncodingDialog::SameForAll() const { return Control<QCheckBox>(1037)->isChecked(); }

void CEncodingDialog::accept() {
  const QListWidget* list = Control<QListWidget>(1168);
  const QListWidgetItem* item = list->currentItem();
  if (item == nullptr || !item->isSelected()) return;  // stays open
  chosen_ = ucnv_getAvailableName(item->data(Qt::UserRole).toInt());
  CKTDialog::accept();
}

}  // namespace kettrel
