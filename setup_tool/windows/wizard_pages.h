// setup_tool/windows/wizard_pages.h
//
// The sixteen pages of the new-corpus wizard, made by their page number.
// User-interface thread only.
#pragma once

namespace kettrel {

class CIndexWizard;
class CWizPage;

// A new page of that number (1..16) for the sheet; the sheet owns it.
CWizPage* MakeWizardPage(CIndexWizard& sheet, int page);

}  // namespace kettrel
