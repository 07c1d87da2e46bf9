// nuvra/app/dialogs/dialog_parts.h
//
// The dialog helpers of gui/dialog_parts.h under the shell's names.
#pragma once

#include "gui/dialog_parts.h"

namespace nuvra_app {
using gui::Named;
using gui::OkButtons;
}  // namespace nuvra_app
