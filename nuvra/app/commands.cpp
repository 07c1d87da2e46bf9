// nuvra/app/commands.cpp
//
// Menu texts, tool tips and prompts are those of the resources where they
// are known; the framework's own commands (exit, save, print, windows)
// carry the texts of the client's Hungarian resources of the same kind.
#include "nuvra/app/commands.h"

namespace nuvra_app {

namespace {

using K = MenuItem::Kind;

// The fields are positional, in the order the line below the brace gives, so a missing or swapped
// string shifts a text into the wrong column. The key name after a tab belongs to the menu text
// and is independent of the last column: kFileSave carries Ctrl+S in both, kCopy shows Ctrl+C in
// its text only. Texts are not unique (kSource and kTextSource are both "&Forrás", the four recent
// rows are identical), so a command must be identified by its id.
constexpr CommandInfo kCommands[] = {
    // id, menu text, tool tip, prompt, icon, shortcut
    {Cmd::kNewWordQuery, "&Szó", "Szó lekérdezés", "Új szó lekérdezés", "query-word", ""},
    {Cmd::kNewPhraseQuery, "&Frázis", "Frázis lekérdezés", "Új frázis lekérdezés", "query-phrase", ""},
    {Cmd::kNewAddkeyQuery, "&Hozzáadott-kulcs", "Hozzáadott-kulcs lekérdezés", "Új hozzáadott-kulcs lekérdezés",
     "query-addkey", ""},
    {Cmd::kNewPatternQuery, "&Minta", "Minta lekérdezés", "Új minta lekérdezés", "query-pattern", ""},
    {Cmd::kNewXmlQuery, "&XML", "XML lekérdezés", "Új XML elem lekérdezés", "query-xml", ""},
    {Cmd::kNewCompoundQuery, "&Összetett lekérdezés", "Összetett lekérdezés", "Új összetett lekérdezés",
     "query-compound", ""},
    {Cmd::kNewCqlQuery, "&CQL", "CQL lekérdezés", "Új CQL lekérdezés", "query-cql", ""},
    {Cmd::kFileOpen, "&Megnyitás...\tCtrl+O", "Megnyitás", "Korpusz vagy mentett lekérdezés megnyitása",
     "file-open", ""},
    {Cmd::kOpenCorpus, "&Megnyitás...\tCtrl+O", "Megnyitás", "Korpusz megnyitása", "file-open", ""},
    {Cmd::kLogging, "&Logging", "", "", "", ""},
    {Cmd::kRecentCorpus1, "Recent Corpus", "", "", "", ""},
    {Cmd::kRecentCorpus2, "Recent Corpus", "", "", "", ""},
    {Cmd::kRecentCorpus3, "Recent Corpus", "", "", "", ""},
    {Cmd::kRecentCorpus4, "Recent Corpus", "", "", "", ""},
    {Cmd::kAbout, "&NUVRA névjegye...", "", "A program adatai és verziószáma", "", ""},
    {Cmd::kHelpContents, "&Tartalom", "", "A súgó tartalomjegyzéke", "help", ""},
    {Cmd::kOptions, "E&gyéni beállítások...", "", "Egyéni beállítások megadása", "", ""},
    {Cmd::kCloseAll, "Mindent &bezár", "", "Minden lekérdezés ablak bezárása", "", ""},
    {Cmd::kNewScript, "S&zkript", "", "Új szkript", "", ""},
    {Cmd::kRestoreDefaults, "&Helyreállítás ", "", "A párbeszédpanelek, stb. alapbeállításainak visszaállítása",
     "", ""},
    {Cmd::kFontConverter, "Be&tűkészlet konverter...", "", "", "", ""},
    {Cmd::kCreatePartition, "Fe&losztás létrehozása...", "Felosztás létrehozása", "", "partition-new", ""},
    {Cmd::kOpenPartition, "Felosz&tás megnyitása...", "Felosztás megnyitása", "", "partition-open", ""},
    {Cmd::kSavePartition, "Felosztá&s mentése...", "Felosztás mentése", "", "partition-save", ""},
    {Cmd::kPartitionProperties, "Felosztás tulajdonságai...", "", "", "partition-properties", ""},
    {Cmd::kBrowseText, "&Böngészés", "", "A szöveg böngészése", "", ""},
    {Cmd::kTextSource, "&Forrás", "", "A szöveg forrásának leírása", "", ""},
    {Cmd::kSelectAllTexts, "Az &összes kijelölése", "", "", "", ""},
    {Cmd::kInvertSelection, "&A nem kijelöltek", "", "", "", ""},
    {Cmd::kActivatePartition, "Fel&osztás aktiválása...", "", "", "", ""},
    {Cmd::kActivateClass, "Osztály aktiválása", "", "", "", ""},
    {Cmd::kTextColumns, "Oszlo&p megjelenítés...", "", "", "", ""},
    {Cmd::kSystemInfo, "Rendszer...", "", "", "", ""},
    {Cmd::kPrintSetup, "Ny&omtatás beállításai", "", "", "", ""},
    {Cmd::kExit, "&Kilépés", "", "Kilépés a programból", "", ""},
    {Cmd::kFileClose, "&Bezárás", "", "", "", ""},
    {Cmd::kFileSave, "&Mentés\tCtrl+S", "Mentés", "A lekérdezés mentése", "file-save", "Ctrl+S"},
    {Cmd::kFileSaveAs, "Mentés m&ásként...", "", "", "", ""},
    {Cmd::kFilePrint, "&Nyomtatás...\tCtrl+P", "Nyomtatás", "", "file-print", "Ctrl+P"},
    {Cmd::kNewWindow, "&Új ablak", "", "", "", ""},
    {Cmd::kWindowCascade, "&Lépcsőzetes elrendezés", "", "", "", ""},
    {Cmd::kWindowTile, "&Mozaik elrendezés", "", "", "", ""},
    {Cmd::kViewStatusBar, "Á&llapotsor", "", "", "", ""},
    {Cmd::kHelpUsing, "A súgó &használata", "", "", "", ""},
    {Cmd::kContextHelp, "&Mi ez?\tShift+F1", "Mi ez?", "", "whats-this", "Shift+F1"},
    {Cmd::kDefaultHelp, "Súgó\tF1", "", "", "", "F1"},
    {Cmd::kToolBars, "&Eszköztárak", "", "", "", ""},
    {Cmd::kFont, "&Betűtípus...", "", "A korpusz alap betűtípusa", "", ""},
    {Cmd::kPickCharacter, "&Unicode karakter...", "", "", "", ""},
    {Cmd::kQuickQueryKeyboard, "U", "Unicode billentyűzet", "", "", ""},
    {Cmd::kCorpusSettings, "&Korpusz beállításai", "", "", "", ""},
    {Cmd::kGoToBookmark, "&Ugrás...", "", "", "", ""},
    {Cmd::kColourStore, "Színtár", "", "", "", ""},
    {Cmd::kAddkeyFilters, "&Hozzáadott-kulcs szűrők...", "", "", "", ""},
    {Cmd::kClearClass, "Osztály érvénytelenítése", "", "", "class-clear", ""},
    {Cmd::kClearRegion, "Tartomány deaktiválása", "", "", "region-clear", ""},
    {Cmd::kStyleSheetNew, "Új", "Új stíluslap", "", "style-new", ""},
    {Cmd::kStyleSheetOpen, "Megnyitás", "Stíluslap megnyitása", "", "style-open", ""},
    {Cmd::kStyleSheetEdit, "Szerkesztés", "Stíluslap szerkesztése", "", "style-edit", ""},
    {Cmd::kStyleSheetClose, "Bezárás", "Stíluslap bezárása", "", "", ""},
    {Cmd::kList, "&Listázás", "", "", "list", ""},
    {Cmd::kQueryText, "Lekér&dezés szövege", "", "", "pane-query", ""},
    {Cmd::kAnnotation, "&Annotáció", "", "", "pane-note", ""},
    {Cmd::kConcordance, "&Konkordancia", "", "", "concordance", ""},
    {Cmd::kFlyBys, "&Buborékok", "", "", "flybys", ""},
    {Cmd::kQueryRun, "Lekérdezés &szerkesztése", "", "", "query-edit", ""},
    {Cmd::kSource, "&Forrás", "", "", "source", ""},
    {Cmd::kSort, "&Rendezés...", "", "", "sort", ""},
    {Cmd::kSelection, "Ki&választás", "Kiválasztás", "Az összes találat egy részhalmazának létrehozása",
     "selection", ""},
    {Cmd::kSelected, "Ki&jelölt", "", "", "", ""},
    {Cmd::kNotSelected, "Ne&m kijelölt", "", "", "", ""},
    {Cmd::kRandom, "&Véletlen...", "", "", "", ""},
    {Cmd::kOnePerText, "&Szövegenként egy", "", "", "", ""},
    {Cmd::kThinning, "&Kollokáció...", "", "", "collocation", ""},
    {Cmd::kAnalysis, "Elem&zés...", "", "", "analysis", ""},
    {Cmd::kBookmark, "&Könyvjelző...", "", "", "", ""},
    {Cmd::kCopy, "&Másolás\tCtrl+C", "", "", "", ""},
    {Cmd::kCopyQuery, "&Lekérdezés másolása", "", "", "", ""},
    {Cmd::kCopyNote, "&Jegyzet másolása", "", "", "", ""},
    {Cmd::kFirstHit, "Első", "Első", "", "nav-first", ""},
    {Cmd::kPreviousHit, "Előző", "Előző", "", "nav-previous", ""},
    {Cmd::kNextHit, "Következő", "Következő", "", "nav-next", ""},
    {Cmd::kLastHit, "Utolsó", "Utolsó", "", "nav-last", ""},
    {Cmd::kRunScript, "&Futtat", "", "Szkript futtatása", "", ""},
};

// Terminates each menu list. Menus are handed out as bare pointers without a length, so this item
// is the only thing that tells a reader of the list where to stop; a list without it would be read
// past its end.
constexpr MenuItem kEnd{K::kEnd};
// One value copied wherever a separator is needed; it has no id, so a separator cannot be
// addressed as a command.
constexpr MenuItem kSep{K::kSeparator};
// Makes a menu entry from the id alone. The item carries no title, so its text has to come from
// the row of the same id in kCommands; every id wrapped here has such a row, and a new one needs
// its row too.
constexpr MenuItem C(Cmd id) { return {K::kCommand, id}; }
// Makes a submenu entry. The title is given here because the id is kNone and leads to no row. Only
// the pointer to items is kept, so the list must have static storage, end with kEnd and be
// declared earlier in the file.
constexpr MenuItem P(std::string_view title, const MenuItem* items) { return {K::kPopup, Cmd::kNone, title, items}; }

// A building block, not a menu: it has no kEnd, so it must never be passed to P. The File lists of
// menus 2, 104 and 3 copy its four elements one by one, which keeps the slots in the same order in
// all three.
constexpr MenuItem kRecent[] = {C(Cmd::kRecentCorpus1), C(Cmd::kRecentCorpus2), C(Cmd::kRecentCorpus3),
                                C(Cmd::kRecentCorpus4)};

// Menu 2: no corpus open.
constexpr MenuItem kFile2[] = {C(Cmd::kOpenCorpus), kSep,         kRecent[0],        kRecent[1], kRecent[2],
                               kRecent[3],          kSep,         C(Cmd::kPrintSetup), kSep,     C(Cmd::kExit),
                               kEnd};
// Shared by menus 2, 105 and 106; an entry added here appears in all of them. Menus 104 and 3 have
// longer View lists of their own that repeat these two commands at the top.
constexpr MenuItem kView2[] = {C(Cmd::kToolBars), C(Cmd::kViewStatusBar), kEnd};
// Shared by menus 2, 104 and 3, so an edit changes all three. Menus 105 and 106 have no settings
// popup.
constexpr MenuItem kSettings[] = {C(Cmd::kOptions),    C(Cmd::kRestoreDefaults), kSep, C(Cmd::kFontConverter),
                                  C(Cmd::kLogging),    kSep,                     C(Cmd::kSystemInfo), kEnd};
// The one popup list that all five menus share.
constexpr MenuItem kHelp[] = {C(Cmd::kHelpContents), C(Cmd::kContextHelp), kSep, C(Cmd::kAbout), kEnd};
// A menu bar is a list of the same item type as its popups: popup entries followed by kEnd. One
// loop that stops at kEnd and descends into each popup's items can therefore walk the whole tree.
constexpr MenuItem kMenu2[] = {P("&Fájl", kFile2), P("&Nézet", kView2), P("&Beállítások", kSettings),
                               P("&Súgó", kHelp), kEnd};

// Menu 104: the corpus window.
constexpr MenuItem kFile104[] = {C(Cmd::kFileOpen), kSep,       kRecent[0],          kRecent[1], kRecent[2],
                                 kRecent[3],        kSep,       C(Cmd::kPrintSetup), kSep,       C(Cmd::kExit),
                                 kEnd};
constexpr MenuItem kQuery104[] = {C(Cmd::kNewWordQuery),    C(Cmd::kNewPhraseQuery),  C(Cmd::kNewAddkeyQuery),
                                  C(Cmd::kNewPatternQuery), C(Cmd::kNewXmlQuery),     C(Cmd::kNewCompoundQuery),
                                  C(Cmd::kNewCqlQuery),     kSep,                     C(Cmd::kNewScript),
                                  kEnd};
constexpr MenuItem kPartition104[] = {C(Cmd::kCreatePartition), C(Cmd::kOpenPartition), C(Cmd::kSavePartition),
                                      C(Cmd::kPartitionProperties), kSep, C(Cmd::kActivatePartition),
                                      C(Cmd::kActivateClass), C(Cmd::kClearClass), C(Cmd::kClearRegion), kEnd};
// The Texts menu; its sixth item is the class submenu that the corpus
// window fills with the active partition's classes.
constexpr MenuItem kClassify104[] = {kEnd};
// The class submenu is written out by hand because P would give it the id kNone, and it needs
// kClassifySelection to be recognisable. Separators count in its position: browse 0, source 1,
// separator 2, select all 3, invert 4, submenu 5, hence the sixth item. An entry inserted before
// it moves it.
constexpr MenuItem kTexts104[] = {C(Cmd::kBrowseText), C(Cmd::kTextSource), kSep, C(Cmd::kSelectAllTexts),
                                  C(Cmd::kInvertSelection),
                                  {K::kPopup, Cmd::kClassifySelection, "Kijelölés osztályozása", kClassify104}, kSep,
                                  C(Cmd::kTextColumns), kEnd};
constexpr MenuItem kView104[] = {C(Cmd::kToolBars),       C(Cmd::kViewStatusBar),  kSep,
                                 C(Cmd::kFont),           C(Cmd::kCorpusSettings), C(Cmd::kColourStore),
                                 C(Cmd::kAddkeyFilters),  kSep,                    C(Cmd::kStyleSheetNew),
                                 C(Cmd::kStyleSheetOpen), C(Cmd::kStyleSheetEdit), C(Cmd::kStyleSheetClose),
                                 kEnd};
// Shared by menus 104, 3, 105 and 106; menu 2 has no window popup.
constexpr MenuItem kWindow[] = {C(Cmd::kNewWindow), C(Cmd::kWindowCascade), C(Cmd::kWindowTile), kSep,
                                C(Cmd::kCloseAll), kEnd};
// The order of the popups fixes their positions: kTexts104 is at index 3, so the class submenu is
// found at index 3 of the bar and then index 5 of that list.
constexpr MenuItem kMenu104[] = {P("&Fájl", kFile104),        P("&Lekérdezés", kQuery104),
                                 P("Fel&osztás", kPartition104), P("Szö&veg", kTexts104),
                                 P("&Nézet", kView104),
                                 P("&Beállítások", kSettings), P("&Ablak", kWindow),
                                 P("&Súgó", kHelp),            kEnd};

// Menu 3: a query window. Its third popup holds "Ki&választás" third.
constexpr MenuItem kFile3[] = {C(Cmd::kFileOpen), C(Cmd::kFileSave),  C(Cmd::kFileSaveAs), C(Cmd::kFileClose),
                               kSep,              C(Cmd::kList),      C(Cmd::kFilePrint),  C(Cmd::kPrintSetup),
                               kSep,              kRecent[0],         kRecent[1],          kRecent[2],
                               kRecent[3],        kSep,               C(Cmd::kExit),       kEnd};
constexpr MenuItem kEdit3[] = {C(Cmd::kCopy),     C(Cmd::kCopyQuery),    C(Cmd::kCopyNote), kSep,
                               C(Cmd::kBookmark), C(Cmd::kGoToBookmark), kEnd};
// These four choices hang under the popup titled "Ki&választás", while the tool bar has a single
// kSelection button instead. The title is repeated as a literal in kQuery3, so changing the
// wording means editing both that literal and the kSelection row.
constexpr MenuItem kSelection3[] = {C(Cmd::kSelected), C(Cmd::kNotSelected), C(Cmd::kRandom), C(Cmd::kOnePerText),
                                    kEnd};
// The selection popup stands at index 2, after kQueryRun and kSort, and this list is itself at
// index 2 of kMenu3. Some ids differ from what the user reads: kQueryRun is shown as "Lekérdezés
// &szerkesztése" and kThinning as "&Kollokáció...", so check the row in kCommands before moving an
// entry.
constexpr MenuItem kQuery3[] = {C(Cmd::kQueryRun),        C(Cmd::kSort),        P("Ki&választás", kSelection3),
                                C(Cmd::kThinning),        C(Cmd::kAnalysis),    C(Cmd::kSource),
                                kSep,                     C(Cmd::kNewWordQuery), C(Cmd::kNewPhraseQuery),
                                C(Cmd::kNewAddkeyQuery),  C(Cmd::kNewPatternQuery), C(Cmd::kNewXmlQuery),
                                C(Cmd::kNewCompoundQuery), C(Cmd::kNewCqlQuery), kEnd};
constexpr MenuItem kView3[] = {C(Cmd::kToolBars),  C(Cmd::kViewStatusBar), kSep,
                               C(Cmd::kQueryText), C(Cmd::kAnnotation),    C(Cmd::kConcordance),
                               C(Cmd::kFlyBys),    kSep,                   C(Cmd::kFont),
                               C(Cmd::kCorpusSettings), kEnd};
constexpr MenuItem kMenu3[] = {P("&Fájl", kFile3),    P("&Szerkesztés", kEdit3), P("&Lekérdezés", kQuery3),
                               P("&Nézet", kView3),   P("&Beállítások", kSettings), P("&Ablak", kWindow),
                               P("&Súgó", kHelp),     kEnd};

// Menus 105 (browser) and 106 (script).
constexpr MenuItem kFile105[] = {C(Cmd::kOpenCorpus), C(Cmd::kFileClose), kSep, C(Cmd::kFilePrint), kSep,
                                 C(Cmd::kExit), kEnd};
constexpr MenuItem kMenu105[] = {P("&Fájl", kFile105), P("&Nézet", kView2), P("&Ablak", kWindow),
                                 P("&Súgó", kHelp), kEnd};
constexpr MenuItem kScript106[] = {C(Cmd::kRunScript), kEnd};
// Uses kOpenCorpus, as menus 2 and 105 do, where menus 104 and 3 use kFileOpen. Both rows have the
// same menu text and differ in the prompt, so a mix-up is not visible in the menu itself.
constexpr MenuItem kFile106[] = {C(Cmd::kOpenCorpus), C(Cmd::kFileSave), C(Cmd::kFileSaveAs), C(Cmd::kFileClose),
                                 kSep, C(Cmd::kExit), kEnd};
constexpr MenuItem kMenu106[] = {P("&Fájl", kFile106), P("&Nézet", kView2), P("Sz&kript", kScript106),
                                 P("&Ablak", kWindow), P("&Súgó", kHelp), kEnd};

// Tool bars; slots that the Format and Partition bars keep for their boxes
// are not buttons here (the boxes take their place).
constexpr Cmd kFilesBar[] = {Cmd::kFileOpen, Cmd::kFileSave, Cmd::kNone, Cmd::kFilePrint, Cmd::kList};
// Fourteen slots: seven new-query commands, kNone at index 7, then six commands that work on a
// query. Unlike the menus, the bars need no end marker, since they are returned as spans that know
// their length.
constexpr Cmd kQueryBar[] = {Cmd::kNewWordQuery,   Cmd::kNewPhraseQuery, Cmd::kNewAddkeyQuery, Cmd::kNewPatternQuery,
                             Cmd::kNewXmlQuery,    Cmd::kNewCompoundQuery, Cmd::kNewCqlQuery, Cmd::kNone,
                             Cmd::kQueryRun,       Cmd::kSource,         Cmd::kSort,           Cmd::kSelection,
                             Cmd::kThinning,       Cmd::kAnalysis};
constexpr Cmd kFormatBar[] = {Cmd::kConcordance, Cmd::kFlyBys, Cmd::kNone, Cmd::kStyleSheetNew,
                              Cmd::kStyleSheetOpen, Cmd::kStyleSheetEdit};
constexpr Cmd kWindowsBar[] = {Cmd::kQueryText, Cmd::kAnnotation};
constexpr Cmd kPartitionBar[] = {Cmd::kClearClass,    Cmd::kClearRegion,   Cmd::kNone,
                                 Cmd::kCreatePartition, Cmd::kOpenPartition, Cmd::kSavePartition,
                                 Cmd::kPartitionProperties};
// These four commands are in none of the menus above, so this bar is the only place in these
// tables that offers them.
constexpr Cmd kNavigationBar[] = {Cmd::kFirstHit, Cmd::kPreviousHit, Cmd::kNextHit, Cmd::kLastHit};

}  // namespace

// The span views the static table itself, so it stays valid for the whole run and keeps the order
// of the rows.
std::span<const CommandInfo> Commands() { return kCommands; }

// Linear search in which the first match wins: a second row with the same id would never be found
// here, though Commands() would still list it. The pointer refers to the static table and must not
// be freed.
const CommandInfo* FindCommand(Cmd id) {
  for (const CommandInfo& c : kCommands)
    if (c.id == id) return &c;
  // Callers have to expect this result: kNone, which fills the gaps in the tool bars, and
  // kClassifySelection, which titles itself in the Texts menu, have no row.
  return nullptr;
}

// Returns the first item of a static list to be read up to kEnd. The caller does not own it, and a
// number without a case gives nullptr, so test the result before walking it.
const MenuItem* Menu(int id) {
  switch (id) {
    case 2: return kMenu2;
    case 104: return kMenu104;
    case 3: return kMenu3;
    case 105: return kMenu105;
    case 106: return kMenu106;
    default: return nullptr;
  }
}

// The spans include the kNone slots: band 1 gives five entries, of which the third is not a
// command. A caller must handle kNone before looking the id up.
std::span<const Cmd> ToolBarButtons(int band) {
  switch (band) {
    case 1: return kFilesBar;
    case 3: return kQueryBar;
    case 4: return kFormatBar;
    case 5: return kWindowsBar;
    case 6: return kPartitionBar;
    case 7: return kNavigationBar;
    // Numbers without a case, such as 2, give an empty span, so a loop over the result simply does
    // nothing.
    default: return {};
  }
}

// Turns a menu text into a plain label: "&Megnyitás...\tCtrl+O" becomes "Megnyitás" and
// "&Helyreállítás " loses its ampersand and final space. It works byte by byte, which is sound for
// UTF-8 because the bytes of an accented letter never equal a tab, ampersand, space or full stop.
std::string PlainText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Everything from the tab on is the key name, so the loop ends here instead of skipping one
    // character.
    if (text[i] == '\t') break;
    if (text[i] == '&') {
      // A doubled ampersand stands for a literal one: "A&&B" gives "A&B". The extra step of i
      // passes over the second character, which would otherwise be examined again as a marker of
      // its own. A single ampersand is dropped, also at the very end of the text, where the length
      // test prevents a read past it.
      if (i + 1 < text.size() && text[i + 1] == '&') out += '&', ++i;
      continue;
    }
    out += text[i];
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // Runs after the spaces are trimmed, so dots followed by a space are still found at the end. The
  // size test must come first: with fewer than three bytes the subtraction would wrap round and
  // compare would throw. A text of just "..." becomes empty.
  if (out.size() >= 3 && out.compare(out.size() - 3, 3, "...") == 0) out.resize(out.size() - 3);
  return out;
}

}  // namespace nuvra_app
