// setup_tool/model/command_table.h
//
// The set-up tool's commands: every command number of menu 128 is one
// value of Cmd, and one table (Commands()) gives each its menu place and
// text, shortcut, status prompt and enabling rule; the menus are built
// from the table, so a command exists once. Pure tables; thread-safe.
#pragma once

#include <span>
#include <string_view>

#include "setup_tool/model/project.h"

namespace kettrel {

enum class Cmd : int {
  kNone = 0,
  kFileNew = 57600,
  kFileOpen = 57601,
  kFileSave = 57603,
  kIndexWizard = 32812,
  kNewRemoteCorpus = 32826,
  kRecent1 = 57616,
  kRecent2 = 57617,
  kRecent3 = 57618,
  kRecent4 = 57619,
  kExit = 57665,
  kCopyLog = 57634,
  kClearLog = 32775,
  kTimestampLog = 32800,
  kStatus = 32793,
  kFont = 32795,
  kFontMapper = 226,
  kViewHeader = 32802,
  kViewToolbar = 59392,
  kViewStatusBar = 59393,
  kParameterFile = 32771,
  kNvcorpusFile = 32813,
  kFileList = 32772,
  kParseAll = 32776,
  kMakeHeader = 32780,
  kSelectiveRefresh = 32824,
  kRefreshAll = 32825,
  kTouch = 167,
  kPreprocess = 32799,
  kMakeBibliography = 168,
  kTagUsage = 32779,
  kLanguages = 159,
  kSpecialTags = 155,
  kAdditionalKeys = 153,
  kLemmaSchemes = 32827,
  kRegions = 32828,
  kTaxonomies = 32781,
  kReferences = 32791,
  kBibliographic = 32792,
  kCodeRanges = 32794,
  kRunIndexer = 32790,
  kIndexerOptions = 32798,
  kTestIndex = 32788,
  kTestServer = 32821,
  kConfigureServer = 32822,
  kTestBibliography = 166,
  kDreskLemmata = 32811,
  kHelpContents = 32809,
  kAbout = 57664,
  kPrint = 57607,  // on the tool bar only; has no handler
};

struct Command {
  Cmd id;
  // The popup path of its menu item, each level separated by "/"
  // ("File", "Tools/Refresh"); empty for a tool-bar-only command.
  std::u16string_view menu;
  std::u16string_view text;      // menu text with its "&" mnemonic
  std::u16string_view shortcut;  // in Qt's portable form, "" for none
  std::u16string_view prompt;    // the status-bar prompt and tool tip
  Rule rule;
  bool checkable = false;
  bool separatorBefore = false;  // a separator above it in its menu
};

// Every command of menu 128 and the tool bar, in menu order.
std::span<const Command> Commands();
// The entry of a command; null for one the table does not hold.
const Command* FindCommand(Cmd id);
// The tool bar: New, Open, Save, Print, a separator (kNone), About.
std::span<const Cmd> ToolBar();
// The second shortcut of Copy log (Ctrl+Insert).
inline constexpr std::u16string_view kCopyLogAlternateShortcut = u"Ctrl+Ins";

}  // namespace kettrel
