// setup_tool/res/dialog_texts.h
//
// The set-up tool's dialog resources as data: for each editor dialog its
// number, caption, help page and purpose, and for each of its controls the
// label and the one-line context-help text. The dialogs label their
// controls and answer F1 from here, and the help pages are generated from
// the same table, so no text exists twice. Pure tables; thread-safe.
#pragma once

#include <span>
#include <string_view>

namespace kettrel_res {

struct ControlText {
  int id;
  std::u16string_view label;  // "" for a control without one
  std::u16string_view help;   // "" for a control without context help
};

struct DialogText {
  int id;                        // the dialog's resource number
  std::u16string_view className;
  std::u16string_view caption;
  std::u16string_view page;      // its page of the help file
  std::u16string_view purpose;   // the page's opening paragraph
  std::span<const ControlText> controls;
};

// Every dialog with a help page, in the order of the help file's table.
std::span<const DialogText> Dialogs();
// The dialog of that number; null when none.
const DialogText* FindDialog(int id);
// A control's help text: the dialog's own, else the three common buttons'
// (1 OK, 2 Cancel, 9 Help); "" for none.
std::u16string_view ControlHelp(int dialogId, int controlId);
// A control's label; "" for none.
std::u16string_view ControlLabel(int dialogId, int controlId);

// The start page and the main window's dialog number for its help.
inline constexpr int kMainWindowId = 128;
inline constexpr std::u16string_view kStartPageTitle = u"Nuvra Index Toolkit";
inline constexpr std::u16string_view kStartPagePurpose =
    u"Kettrel, the Nuvra Index Toolkit, describes a corpus of XML texts, indexes it with nuvra-indexer and "
    u"checks that it is ready to be queried. Open a project with File / Open... (its corpus_parameters.xml), "
    u"read in the log what was found, run the indexer with Tools / Indexer / Run, check the project with "
    u"View / Status and write the corpus description file for the query client with Tools / NvCorpus "
    u"file.... Every dialog has a Help button that opens its page; F1 over a control explains it.";

}  // namespace kettrel_res
