// gui/h_dialog.cpp
#include "gui/h_dialog.h"

#include <QKeyEvent>
#include <QWhatsThis>

#include "gui/help.h"

namespace gui {

// Ties a dialog to context help by number: F1 asks ShowHelpFor for the page of id_, and the first
// show gives the numbered child widgets their pop-up texts.
CHDialog::CHDialog(int id, QWidget* parent) : QDialog(parent), id_(id) {
  setObjectName(QString::number(id));
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
}

CHDialog::CHDialog(QWidget* parent) : QDialog(parent) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
}

CHDialog::~CHDialog() = default;

bool CHDialog::ShowHelpPage() const { return ShowHelpFor(id_); }

void CHDialog::AttachPopupTexts() {
  // Set even when no source is found, so later shows do not try again.
  popupsAttached_ = true;
  const HelpSource* source = TheHelpSource();
  if (source == nullptr || id_ == 0) return;
  for (QWidget* w : findChildren<QWidget*>()) {
    bool ok = false;
    const int control = w->objectName().toInt(&ok);
    // A control id must fit in 16 bits, or it would run into the dialog's part of the help id:
    // dialog 225 with control 1490 gives 0x80E105D2.
    if (!ok || control <= 0 || control > 0xFFFF) continue;
    const QString text = source->PopupText(ControlHelpId(id_, control));
    if (!text.isEmpty()) w->setWhatsThis(text);
  }
}

void CHDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    if (event->modifiers() & Qt::ShiftModifier)
      QWhatsThis::enterWhatsThisMode();
    else
      ShowHelpPage();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CHDialog::showEvent(QShowEvent* event) {
  if (!popupsAttached_) AttachPopupTexts();
  QDialog::showEvent(event);
}

}  // namespace gui
