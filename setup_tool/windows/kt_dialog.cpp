// setup_tool/windows/kt_dialog.cpp
#include "setup_tool/windows/kt_dialog.h"

#include <QCursor>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QWhatsThis>

#include "setup_tool/res/dialog_texts.h"

namespace kettrel {

namespace {
QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

CKTDialog::CKTDialog(int dialogId, QWidget* parent) : gui::CHDialog(dialogId, parent) {
  if (const kettrel_res::DialogText* d = kettrel_res::FindDialog(dialogId)) setWindowTitle(Q(d->caption));
}

QString CKTDialog::GetHelpText(int controlId) const { return Q(kettrel_res::ControlHelp(DialogId(), controlId)); }

QString CKTDialog::Label(int controlId) const { return Q(kettrel_res::ControlLabel(DialogId(), controlId)); }

QDialogButtonBox* CKTDialog::MakeButtons() {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
  box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
  box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
  box->button(QDialogButtonBox::Help)->setObjectName(QStringLiteral("9"));
  // Alt+H presses it, as the resource's "&Help" did.
  box->button(QDialogButtonBox::Help)->setText(QStringLiteral("&Help"));
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(box, &QDialogButtonBox::helpRequested, this, [this] { ShowHelpPage(); });
  return box;
}

bool CKTDialog::ShowContextHelp() {
  const QWidget* focus = focusWidget();
  // A control inside a compound widget (a spin box's line edit) answers
  // for the control that holds it.
  while (focus != nullptr && focus != this) {
    bool ok = false;
    const int id = focus->objectName().toInt(&ok);
    if (ok) {
      const QString text = GetHelpText(id);
      if (text.isEmpty()) return false;
      QWhatsThis::showText(QCursor::pos(), text, this);
      return true;
    }
    focus = focus->parentWidget();
  }
  return false;
}

void CKTDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    ShowContextHelp();
    event->accept();
    return;
  }
  gui::CHDialog::keyPressEvent(event);
}

void CKTDialog::showEvent(QShowEvent* event) {
  // Shift+F1 and the caption's help button show the same texts.
  for (QWidget* w : findChildren<QWidget*>()) {
    bool ok = false;
    const int id = w->objectName().toInt(&ok);
    if (!ok) continue;
    const QString text = GetHelpText(id);
    if (!text.isEmpty()) w->setWhatsThis(text);
  }
  gui::CHDialog::showEvent(event);
}

}  // namespace kettrel
