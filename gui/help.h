// gui/help.h
//
// Context help as a program gives it to the dialogs and windows of the
// shared library: the help page of a dialog, menu or message id, and the
// pop-up text of a control. A control's help id is made of its dialog's id
// and its own (ControlHelpId). Each program installs its source once at
// start-up; without one no help is shown. Used on the user-interface
// thread only.
#pragma once

#include <QString>
#include <QtGlobal>

namespace gui {

constexpr quint32 ControlHelpId(int dialogId, int controlId) {
  return 0x80000000u + static_cast<quint32>(dialogId) * 65536u + static_cast<quint32>(controlId);
}

class HelpSource {
 public:
  virtual ~HelpSource() = default;
  // The absolute path of the help page for id; empty when there is no help.
  virtual QString HelpPage(int id) const = 0;
  // The "What's this" text of a control's help id; empty when it has none.
  virtual QString PopupText(quint32 controlHelpId) const = 0;
};

// The program's help source (not owned; null for none).
void SetHelpSource(const HelpSource* source);
const HelpSource* TheHelpSource();

// Shows the help page of id in the help browser; false (nothing shown)
// when there is no page.
bool ShowHelpFor(int id);

}  // namespace gui
