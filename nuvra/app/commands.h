// nuvra/app/commands.h
//
// The query client's commands: every command number of the client's menus
// and tool bars is one value of Cmd, and one table (Commands()) gives each
// its menu text (as the resources give it, with its accelerator after a
// tab), tool tip, status prompt and icon. The menus (2 while no corpus is
// open; 104 the corpus window, 3 the query window, 105 the browser, 106 the
// script window) and the seven tool bars are lists of these numbers, so a
// command exists once; the main frame makes one QAction per command from
// the table and binds its handler and update rule by number. Pure tables;
// thread-safe.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace nuvra_app {

enum class Cmd : int {
  kNone = 0,
  // Application commands.
  kNewWordQuery = 32801,
  kNewPhraseQuery = 32785,
  kNewAddkeyQuery = 32786,
  kNewPatternQuery = 32792,
  kNewXmlQuery = 32787,
  kNewCompoundQuery = 32827,
  kNewCqlQuery = 32828,
  kFileOpen = 57601,
  kOpenCorpus = 32978,
  kLogging = 32979,
  kRecentCorpus1 = 40101,
  kRecentCorpus2 = 40102,
  kRecentCorpus3 = 40103,
  kRecentCorpus4 = 40104,
  kAbout = 57664,
  kHelpContents = 57666,
  kOptions = 32796,
  kCloseAll = 32834,
  kNewScript = 32875,
  kRestoreDefaults = 32923,
  kFontConverter = 226,
  kCreatePartition = 32930,
  kOpenPartition = 32872,
  kSavePartition = 32935,
  kPartitionProperties = 32932,
  // The corpus window's text list.
  kBrowseText = 32866,
  kTextSource = 32867,
  kSelectAllTexts = 32868,
  kInvertSelection = 32869,
  kActivatePartition = 32871,
  kActivateClass = 32933,
  kTextColumns = 32941,
  // The class submenu of the Texts menu: its items are 40000 + the class's
  // position, made by the corpus window when the menu opens.
  kClassifySelection = 40000,
  kSystemInfo = 32980,
  kPrintSetup = 57606,
  kExit = 57665,
  // The framework's file and window commands.
  kFileClose = 57602,
  kFileSave = 57603,
  kFileSaveAs = 57604,
  kFilePrint = 57607,
  kNewWindow = 57648,
  kWindowCascade = 57650,
  kWindowTile = 57651,
  kViewStatusBar = 59393,
  kHelpUsing = 57668,
  kContextHelp = 57669,
  kDefaultHelp = 57671,
  // The main frame's commands.
  kToolBars = 32908,
  kFont = 32831,
  kPickCharacter = 32928,
  kQuickQueryKeyboard = 1312,
  kCorpusSettings = 32958,
  kGoToBookmark = 32772,
  kColourStore = 230,
  kAddkeyFilters = 32977,
  kClearClass = 231,
  kClearRegion = 32984,
  kStyleSheetNew = 32946,
  kStyleSheetOpen = 32947,
  kStyleSheetEdit = 32948,
  kStyleSheetClose = 32949,
  // Commands of the query and hit windows (their handlers come with them).
  kList = 32804,
  kQueryText = 32797,
  kAnnotation = 32798,
  kConcordance = 32800,
  kFlyBys = 32982,
  kQueryRun = 32788,
  kSource = 32803,
  kSort = 32779,
  kSelection = 32781,
  kSelected = 32793,
  kNotSelected = 32809,
  kRandom = 32794,
  kOnePerText = 32807,
  kThinning = 32802,
  kAnalysis = 32929,
  kBookmark = 32771,
  kCopy = 57634,
  kCopyQuery = 32970,
  kCopyNote = 32971,
  kFirstHit = 32901,
  kPreviousHit = 32900,
  kNextHit = 32902,
  kLastHit = 32903,
  kRunScript = 32876,
};

struct CommandInfo {
  Cmd id;
  std::string_view text;     // menu text: "&" before the mnemonic, "\t" before the accelerator
  std::string_view tip;      // tool tip (empty: the menu text without "&" and accelerator)
  std::string_view prompt;   // status-bar prompt (empty: none)
  std::string_view icon;     // icon resource name (empty: none)
  std::string_view shortcut; // key sequence in Qt's portable form (empty: none)
};

// Every command, each once.
std::span<const CommandInfo> Commands();
// The command's row; null for a number the table does not hold.
const CommandInfo* FindCommand(Cmd id);

// A menu: its items in order, each a command, a separator, or a popup
// with a title and items of its own (one level of nesting is enough).
struct MenuItem {
  enum class Kind { kCommand, kSeparator, kPopup, kEnd };
  Kind kind;
  Cmd id = Cmd::kNone;              // popups: a number other than kNone marks items the window fills
  std::string_view title;           // popups
  const MenuItem* items = nullptr;  // popups: ended by an item of kind kEnd
};

// The top-level popups of menu resource id (2, 104, 3, 105 or 106), ended
// by an item of kind kEnd; null for another number.
const MenuItem* Menu(int id);

// The tool bars by band (1 Files, 3 Query, 4 Format, 5 Windows,
// 6 Partition, 7 Navigation; band 2 is the quick-query bar): commands in
// order, Cmd::kNone for a separator. Empty for another band.
std::span<const Cmd> ToolBarButtons(int band);

// The menu text without its "&" marks and accelerator.
std::string PlainText(std::string_view text);

}  // namespace nuvra_app
