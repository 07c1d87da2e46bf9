// gui/dialog_parts.h
//
// Small helpers the programs' dialogs share: a control named by its id,
// and the OK / "Mégse" button row.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QString>

namespace gui {

template <typename W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

// OK (id 1) and, with cancel, "Mégse" (id 2), wired to the dialog.
inline QDialogButtonBox* OkButtons(QDialog* dialog, bool cancel) {
  auto* box = new QDialogButtonBox(dialog);
  QPushButton* ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  if (cancel) {
    QPushButton* c = box->addButton(QStringLiteral("Mégse"), QDialogButtonBox::RejectRole);
    c->setObjectName(QStringLiteral("2"));
  }
  QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return box;
}

}  // namespace gui
