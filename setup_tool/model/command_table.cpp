// setup_tool/model/command_table.cpp
#include "setup_tool/model/command_table.h"

namespace kettrel {

namespace {

using R = Rule;

// The single source that Commands() and FindCommand() read. A row's values follow the field order
// of Command, so the optional booleans at the end are checkable and then separatorBefore: a row
// that only wants a separator must spell out "false, true", as Exit does, while a lone "true", as
// in Timestamp log, makes it checkable. Row order is menu order, so moving a row moves its item,
// and a separator flag travels with its row. Rows of one submenu repeat the same path, ampersands
// included, as the two under "&Tools/&Refresh" do. The recent-project rows have no text of their
// own here.
constexpr Command kCommands[] = {
    {Cmd::kFileNew, u"&File", u"&New", u"", u"Create a new corpus project", R::kAlways},
    {Cmd::kFileOpen, u"&File", u"Open...", u"", u"Open a corpus parameter file", R::kAlways},
    {Cmd::kFileSave, u"&File", u"Save", u"", u"Save files", R::kModified},
    {Cmd::kIndexWizard, u"&File", u"Index &wizard", u"", u"Make a new corpus step by step", R::kAlways, false,
     true},
    {Cmd::kNewRemoteCorpus, u"&File", u"New remote corpus...", u"", u"Describe a corpus served on the network",
     R::kAlways},
    {Cmd::kRecent1, u"&File", u"", u"", u"Open this corpus project", R::kAlways, false, true},
    {Cmd::kRecent2, u"&File", u"", u"", u"Open this corpus project", R::kAlways},
    {Cmd::kRecent3, u"&File", u"", u"", u"Open this corpus project", R::kAlways},
    {Cmd::kRecent4, u"&File", u"", u"", u"Open this corpus project", R::kAlways},
    {Cmd::kExit, u"&File", u"E&xit", u"", u"Quit the application", R::kAlways, false, true},
    {Cmd::kCopyLog, u"&Edit", u"&Copy log", u"Ctrl+C", u"Copy the log to the clipboard", R::kAlways},
    {Cmd::kClearLog, u"&View", u"&Clear log", u"", u"Empty the log", R::kAlways},
    {Cmd::kTimestampLog, u"&View", u"Timestam&p log", u"", u"Start each new log line with the time", R::kAlways,
     true},
    {Cmd::kStatus, u"&View", u"&Status", u"", u"See project status window", R::kAlways},
    {Cmd::kFont, u"&View", u"&Font", u"", u"Choose the display font", R::kAlways},
    {Cmd::kFontMapper, u"&View", u"Font &mapper...", u"", u"Choose the font of each script", R::kAlways},
    {Cmd::kViewHeader, u"&View", u"&Header", u"", u"View the corpus header", R::kHeader},
    {Cmd::kViewToolbar, u"&View", u"&Toolbar", u"", u"Show or hide the toolbar", R::kAlways, true, true},
    {Cmd::kViewStatusBar, u"&View", u"&Status Bar", u"", u"Show or hide the status bar", R::kAlways, true},
    {Cmd::kParameterFile, u"&Tools", u"&Parameter file...", u"", u"Edit the corpus parameters", R::kAlways},
    {Cmd::kNvcorpusFile, u"&Tools", u"NvCorpus file...", u"", u"Write the corpus description file for the client",
     R::kTextPath},
    {Cmd::kFileList, u"&Tools", u"&File list...", u"", u"Edit the list of corpus texts", R::kTextPath},
    {Cmd::kParseAll, u"&Tools", u"Parse &all", u"", u"Test-parse every text", R::kTexts, false, true},
    {Cmd::kMakeHeader, u"&Tools", u"&Make header", u"", u"Make a new corpus header from the texts", R::kTexts},
    {Cmd::kSelectiveRefresh, u"&Tools/&Refresh", u"Selective refresh...", u"",
     u"Rebuild chosen sections of the header from the texts", R::kHeader},
    {Cmd::kRefreshAll, u"&Tools/&Refresh", u"Refresh all", u"", u"Rebuild the header's sections from the texts",
     R::kHeader},
    {Cmd::kTouch, u"&Tools", u"&Touch", u"", u"Mark the header changed so that Save writes it", R::kHeader},
    {Cmd::kPreprocess, u"&Tools", u"Preproces&s...", u"", u"Convert the source files to XML texts", R::kSources,
     false, true},
    {Cmd::kMakeBibliography, u"&Tools", u"Make bibliograph&y...", u"", u"Build the bibliography from the texts",
     R::kHeader},
    {Cmd::kTagUsage, u"&Tools", u"Tag &usage...", u"", u"Edit the elements and attributes that are indexed",
     R::kHeader, false, true},
    {Cmd::kLanguages, u"&Tools", u"&Languages...", u"", u"Edit the languages of the corpus", R::kHeader},
    {Cmd::kSpecialTags, u"&Tools", u"Sp&ecial tags...", u"", u"Choose word-break and other special tags",
     R::kHeader},
    {Cmd::kAdditionalKeys, u"&Tools", u"Additional &keys...", u"", u"Edit the additional keys", R::kHeader},
    {Cmd::kLemmaSchemes, u"&Tools", u"Lemma schemes...", u"", u"Edit the lemma schemes", R::kAlways},
    {Cmd::kRegions, u"&Tools", u"Regions...", u"", u"Edit the regions", R::kHeader},
    {Cmd::kTaxonomies, u"&Tools", u"Ta&xonomies...", u"", u"Edit the taxonomies", R::kHeader},
    {Cmd::kReferences, u"&Tools", u"Re&ferences...", u"", u"Edit the reference generators", R::kHeader},
    {Cmd::kBibliographic, u"&Tools", u"Biblio&graphic...", u"", u"Show the header's bibliographic data",
     R::kHeader},
    {Cmd::kCodeRanges, u"&Tools", u"&Code ranges...", u"", u"Choose the Unicode code ranges", R::kHeader},
    {Cmd::kRunIndexer, u"&Tools/&Indexer", u"&Run", u"", u"Run indexer", R::kTexts, false, true},
    {Cmd::kIndexerOptions, u"&Tools/&Indexer", u"&Options...", u"", u"Choose the indexer options", R::kAlways},
    {Cmd::kTestIndex, u"T&est", u"Test &index", u"", u"Inspect the index files", R::kIndex},
    {Cmd::kTestServer, u"T&est/Test &server", u"QDC...", u"", u"Query the corpus through a test server",
     R::kIndexOrRemote},
    {Cmd::kConfigureServer, u"T&est/Test &server", u"Configure server...", u"", u"Choose the test server",
     R::kAlways},
    {Cmd::kTestBibliography, u"T&est", u"Test &bibliography", u"", u"Inspect the bibliography", R::kIndex},
    {Cmd::kDreskLemmata, u"T&est/Test &add-ins", u"&Dresk lemmata", u"", u"Try the rule lemmatiser", R::kAlways},
    {Cmd::kHelpContents, u"&Help", u"&Contents", u"", u"Show the help contents", R::kAlways},
    {Cmd::kAbout, u"&Help", u"&About kettrel...", u"", u"Show the program's version", R::kAlways},
    {Cmd::kPrint, u"", u"&Print", u"", u"Print", R::kAlways},
};

// The buttons from left to right. kNone is a gap and not a command, and it has no row in
// kCommands, so code that walks this list must test for it before using what FindCommand returns.
// The other ids each have a row there, which supplies their text and prompt; Print's row has an
// empty menu path because this bar is its only place.
constexpr Cmd kToolBar[] = {Cmd::kFileNew, Cmd::kFileOpen, Cmd::kFileSave, Cmd::kPrint, Cmd::kNone, Cmd::kAbout};

}  // namespace

// The span views the constexpr table without copying it, so it and the string views inside stay
// valid for the whole run of the program.
std::span<const Command> Commands() { return kCommands; }

// Takes any value of the enumeration's int range, including a number cast from a menu event, and
// answers null for one without a row; kNone is such a value. The pointer leads into the static
// table, so callers may keep it and must not free it.
const Command* FindCommand(Cmd id) {
  // A linear scan in menu order is enough for a table this small and spares it from being sorted
  // by id. The first match wins, so a second row with the same id would never be found here,
  // though it would still appear in Commands(); keep ids unique.
  for (const Command& c : kCommands)
    if (c.id == id) return &c;
  return nullptr;
}

// Gives ids rather than Command entries, so that the separator can stand in the same sequence;
// look each one up with FindCommand to get its text, prompt and rule.
std::span<const Cmd> ToolBar() { return kToolBar; }

}  // namespace kettrel
