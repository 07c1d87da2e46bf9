// setup_tool/model/wizard_flow.h
//
// The new-corpus wizard's pages and the table of where Next and Back lead
// from each, as plain functions of the few facts that branch the flow.
// Whether a page lets the user go at all (its checks and the work it does
// on Next) is the page's business; this table only names the destination.
// Pure functions; thread-safe.
#pragma once

namespace kettrel {

// The pages by their number in the wizard's order (page 16 stands last but
// is reached only from the File list page on the plain-text route).
enum WizardPage : int {
  kPageNone = 0,
  kPageCorpusName = 1,
  kPageSystemRoot = 2,
  kPageCorpusRoot = 3,
  kPageTexts = 4,
  kPageMarkup = 5,
  kPageFileStructure = 6,
  kPageFileList = 7,
  kPageReading = 8,
  kPageLanguage = 9,
  kPageTextDelineation = 10,
  kPageUnitDelineation = 11,
  kPageWordDelineation = 12,
  kPageAdditionalKeys = 13,
  kPageBibliography = 14,
  kPageIndexing = 15,
  kPageEncoding = 16,
};
inline constexpr int kWizardPageCount = 16;

// The dialog number of each page (index = page number; 0 unused).
int WizardPageDialog(int page);
// The page of a dialog number; kPageNone for any other number.
int WizardPageOfDialog(int dialog);

// Text formats, as the Markup page numbers its buttons.
enum TextFormat : int { kFormatXml = 0, kFormatPlain = 1, kFormatSgml = 2 };

// What the flow depends on.
struct WizardFlowState {
  bool systemRootSet = false;    // the system corpus root setting is not empty now
  bool systemRootPage = false;   // page 2 was added to the wizard
  int format = kFormatXml;       // the text format confirmed on the Markup page
  bool unicodeRules = false;     // "Use Unicode rules to tokenise text" on page 12
  bool hasWordElements = false;  // the header has word elements
};

// Where Next leads from page; kPageNone on the last page.
int WizardNext(int page, const WizardFlowState& state);
// Where Back leads from page; kPageNone on the first page.
int WizardBack(int page, const WizardFlowState& state);

}  // namespace kettrel
