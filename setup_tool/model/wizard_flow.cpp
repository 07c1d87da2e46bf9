// setup_tool/model/wizard_flow.cpp
#include "setup_tool/model/wizard_flow.h"

namespace kettrel {

namespace {

// Indexed by page number, so the order must follow WizardPage and slot 0 only pads the table. For
// example, page 6 gives dialog 239 and page 16 gives 240. The numbers do not rise with the page,
// so neither can be computed from the other.
constexpr int kDialogs[kWizardPageCount + 1] = {0,   107, 228, 229, 230, 231, 239, 232, 235,
                                                233, 234, 236, 237, 242, 241, 238, 240};

}  // namespace

// The range test comes before the table is read, so page 0, a negative page or 17 gives 0 instead
// of reading outside the array.
int WizardPageDialog(int page) { return page >= 1 && page <= kWizardPageCount ? kDialogs[page] : 0; }

int WizardPageOfDialog(int dialog) {
  for (int p = 1; p <= kWizardPageCount; ++p)
    if (kDialogs[p] == dialog) return p;
  return kPageNone;
}

// The format decides the route after Markup: XML goes 5, 6, 7, 8, 9, 10; SGML skips page 6; plain
// text goes 5, 7, 16, 8, 9, 15 and never sees the delineation pages.
int WizardNext(int page, const WizardFlowState& s) {
  switch (page) {
    case kPageCorpusName: return s.systemRootSet ? kPageCorpusRoot : kPageSystemRoot;
    case kPageSystemRoot: return kPageCorpusRoot;
    case kPageCorpusRoot: return kPageTexts;
    case kPageTexts: return kPageMarkup;
    case kPageMarkup: return s.format == kFormatXml ? kPageFileStructure : kPageFileList;
    case kPageFileStructure: return kPageFileList;
    case kPageFileList: return s.format == kFormatPlain ? kPageEncoding : kPageReading;
    case kPageEncoding: return kPageReading;
    case kPageReading: return kPageLanguage;
    case kPageLanguage: return s.format == kFormatPlain ? kPageIndexing : kPageTextDelineation;
    case kPageTextDelineation: return kPageUnitDelineation;
    case kPageUnitDelineation: return kPageWordDelineation;
    case kPageWordDelineation: return s.unicodeRules ? kPageBibliography : kPageAdditionalKeys;
    case kPageAdditionalKeys: return kPageBibliography;
    case kPageBibliography: return kPageIndexing;
    default: return kPageNone;
  }
}

int WizardBack(int page, const WizardFlowState& s) {
  switch (page) {
    case kPageSystemRoot: return kPageCorpusName;
    // Back asks whether page 2 was added, not whether the root is set now: the setting can be
    // filled in while the wizard runs, and testing it here would hide a page the user came
    // through.
    case kPageCorpusRoot: return s.systemRootPage ? kPageSystemRoot : kPageCorpusName;
    case kPageTexts: return kPageCorpusRoot;
    case kPageMarkup: return kPageTexts;
    case kPageFileStructure: return kPageMarkup;
    case kPageFileList: return s.format == kFormatXml ? kPageFileStructure : kPageMarkup;
    case kPageEncoding: return kPageFileList;
    case kPageReading: return kPageFileList;
    case kPageLanguage: return kPageReading;
    case kPageTextDelineation: return kPageLanguage;
    case kPageUnitDelineation: return kPageTextDelineation;
    case kPageWordDelineation: return kPageUnitDelineation;
    case kPageAdditionalKeys: return kPageWordDelineation;
    case kPageBibliography: return s.hasWordElements ? kPageAdditionalKeys : kPageWordDelineation;
    // Mirrors the jump Next makes from Language on the plain-text route, so Back does not land on
    // a Bibliography page that route never showed.
    case kPageIndexing: return s.format == kFormatPlain ? kPageLanguage : kPageBibliography;
    default: return kPageNone;
  }
}

}  // namespace kettrel
