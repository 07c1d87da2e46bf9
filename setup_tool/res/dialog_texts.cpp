// setup_tool/res/dialog_texts.cpp
#include "setup_tool/res/dialog_texts.h"

namespace kettrel_res {

namespace {

// The fallback for each dialog. FindControl reaches it only after the dialog's own table, so a
// dialog can give one of these buttons a different text by listing 1, 2 or 9 itself; none of the
// tables below does so.
constexpr ControlText kCommon[] = {
    {1, u"OK", u"Click to conform settings and close dialog"},
    {2, u"Cancel", u"Click to cancel changes and close dialog"},
    {9, u"Help", u"Click to see help on this dialog"},
};

// Control numbers are unique only within one dialog: 1075 is the memory dump box here but the
// Advanced button in kParameters, and 1033 is a size here but a name in kNvCorpus. A text must
// therefore be looked up with both the dialog and the control number.
constexpr ControlText kIndexOpts[] = {
    {1073, u"Log all index entries", u"Log all index entries to log.txt. This makes the indexer very slow."},
    {1072, u"Create freqency table", u"Make a text frequency table of headwords."},
    {1075, u"System memory dumps", u"Dump memory statistics in the indexer log."},
    {1076, u"Calculate location buffer size automatically (recommended)",
     u"Enable detection of free memory by kettrel."},
    {1033, u"Location buffer size", u"Enter the amount of memory available for indexer use."},
};

// The last entry has a label but an empty help text. Listing it still matters, because
// ControlLabel finds the label, while ControlHelp returns the empty text of this entry.
constexpr ControlText kNvCorpus[] = {
    {1033, u"Name", u"This is the name of the corpus to be displayed in the client."},
    {1194, u"Local server", u"Check for a local corpus, that is, one on the same computer as the client."},
    {1027, u"DNS", u"The DNS address where the server is located."},
    {1171, u"Port", u"The port where the server is located."},
    {1167, u"Default stylesheet", u"Choose a stylesheet to be used by default."},
    {1238, u"Protocol", u"Choose tarv for the old protocol or nuvra for the new."},
    {1037, u"Suppress text list", u""},
};

// The first label is a whole prompt rather than a short caption, so code that lays out labels from
// this table must allow for long text.
constexpr ControlText kEncoding[] = {
    {1168, u"The encoding of this text cannot be determined. Please select the encoding from the list below.",
     u"This is the list of available converters."},
    {1037, u"All texts use the same encoding", u"Leave checked unless different texts use different encodings."},
};

// The rules field has no label, only help. ControlLabel returns an empty text for 1046, the same
// result as for a number that is not listed.
constexpr ControlText kBibRules[] = {
    {1046, u"", u"Edit the XSLT rules. Press Help for more information."},
    {1109, u"Reset", u"Press to reset to default."},
};

// None of these controls has context help. Because the entries exist, the search stops at them and
// ControlHelp returns an empty text, while ControlLabel still names each one.
constexpr ControlText kLanLem[] = {
    {1211, u"Word", u""},
    {1212, u"Tag", u""},
    {1213, u"Headword", u""},
    {8, u"Test", u""},
};

// The eight Browse buttons share one label, so their help text is the only thing here that tells
// them apart; keep each number matched to its own path. The low numbers 8 and 10 are ordinary
// fields of this dialog and do not clash with the common buttons 1, 2 and 9.
constexpr ControlText kParameters[] = {
    {1017, u"Name", u"This is the corpus name that identifies it in the client. "},
    {1005, u"Root", u"This is the corpus root. Once this is entered you may press Default for the rest."},
    {1007, u"Texts", u"The text root must directly or indirectly contain all texts except the corpus header."},
    {1009, u"Etc", u"The etc directory is used for various indexer generated oddments."},
    {1011, u"Index", u"The index directory is where the binary index files are stored."},
    {8, u"Header", u"This is the corpus header file."},
    {10, u"Biblio", u""},
    {1498, u"Temp", u"This should normally be left blank to allow Windows to select the temporary directory."},
    {1010, u"Source", u"The source directory is used for texts that need preprocessing."},
    {1008, u"Defaults", u"Use the root setting to set all other values to suitable defults."},
    {1013, u"Browse", u"Browse for the root path."},
    {1014, u"Browse", u"Browse for the text path."},
    {1015, u"Browse", u"Browse for the etc path."},
    {1016, u"Browse", u"Browse for the index path."},
    {1018, u"Browse", u"Browse for the header file: it need not exist."},
    {1021, u"Browse", u"Browse for the bibliography."},
    {1019, u"Browse", u"Browse for the temporary path."},
    {1020, u"Browse", u"Browse for the source path."},
    {1075, u"Advanced...", u"Set advanced parser parameters"},
};

// Number 1194 is reused in three tables: XML validation here, the local server box in kNvCorpus
// and the source directory box in kFileList. Changing one of them leaves the others untouched.
constexpr ControlText kParamsAdvanced[] = {
    {1194, u"XML validation", u"Perform validation against DTD or schema."},
    {1195, u"Grammar cache", u"Check to use grammar (i.e. DTD or schemata) caching"},
};

// Entry order has no effect on a lookup by number, but anything that walks the controls of a
// dialog sees them in this order. Keep each number single within the table, since a second entry
// with the same number would never be found.
constexpr ControlText kFileList[] = {
    {6, u"Up", u"Move the selected text up."},
    {7, u"Down", u"Move the selected text down."},
    {1000, u"Mask", u""},
    {1001, u"Search subdirectories", u"Check to search subdirectories when Generate is pressed."},
    {1002, u"", u"This is the list of texts in the corpus, excluding the corpus header."},
    {1005, u"Text root",
     u"This is the text root, set in the parameter file. All texts except the corpus header must be below this "
     u"directory."},
    {1009, u"Generate", u"Clear list then add all texts under the root with the specified extension to it."},
    {1018, u"Add", u"Browse for a file to ad to the list of texts."},
    {1019, u"Delete", u"Delete the texts currently selected."},
    {1020, u"Select", u"Retain only those texts that are currently selected."},
    {1194, u"Use source directory", u"Check to generate using the source rather than the text directory."},
    {1499, u"Sort", u"Sort the texts by name."},
};

// Entries 1176 to 1179 are the four kinds of conversion, and the remaining ones are settings for
// them. The style sheet field shares number 1167 with the default stylesheet of kNvCorpus, but the
// two have separate texts.
constexpr ControlText kSourceTrans[] = {
    {1033, u"Document tag", u"Enter the tag to be used to surround each document."},
    {1034, u"Paragraph tag", u"Enter the tag to be used to surround each paragraph."},
    {1027, u"OSX options", u"Enter extra options to be passed to osx."},
    {1167, u"Style sheet",
     u"Select a transformation file; files must be in the etc directory and have extension xsl."},
    {1176, u"Add simple XML markup", u"Select to turn plain text into XML."},
    {1177, u"Apply XSL transformation", u"Select to apply an XSL transformation to existing XML."},
    {1178, u"Section single text corpus", u"Divide a text with multiple documents into a file for each document."},
    {1179, u"SGML->XML", u"Convert from SGML to XML."},
    {1214, u"Output XML version 1.1", u"Output version 1.1 XML."},
};

// Each controls member is a span that refers to one of the arrays above without copying it, so
// those arrays must keep static storage and be declared before this table. Empty braces give an
// empty span: for such a dialog only the three common buttons have texts. A new control table
// takes effect only once a row here names it. Dialog numbers must stay unique, because the search
// returns the first match.
constexpr DialogText kDialogs[] = {
    {152, u"CAddKey", u"Additional keys", u"addkeysd.htm",
     u"Lists the additional keys of the corpus: values (attribute values or element content) that are indexed "
     u"beside every word, so that queries can ask for them.",
     {}},
    {151, u"CAddKeys", u"Additional key", u"addkeyd.htm",
     u"Edits one additional key: its name, its description, the elements it applies to and where its value "
     u"comes from.",
     {}},
    {142, u"CAttTagDlg", u"Attribute", u"atttagd.htm",
     u"Edits one attribute of an element: its gloss, how it is indexed and its code book.", {}},
    {226, u"CBibRules", u"Biliography Rules", u"makebibd.htm",
     u"Edits the bibliography rules: the XSLT templates that pick the bibliographic element of every text to "
     u"build the corpus bibliography.",
     kBibRules},
    {164, u"CCodeBook", u"Code book", u"codebookd.htm",
     u"Edits the code book of an attribute: each value the attribute takes and its gloss.", {}},
    {161, u"CCodeRanges", u"Code ranges", u"coderangesd.htm",
     u"Chooses the Unicode blocks that the query client offers for typing in this corpus.", {}},
    {160, u"CCollRules", u"Collation rules", u"collrd.htm",
     u"Edits the collation rules of a language, which order its word lists.", {}},
    {175, u"CEncodingDialog", u"Encoding", u"encodingd.htm",
     u"Asked when a plain-text source file is converted to XML and its encoding cannot be detected: choose the "
     u"encoding of the text from the converters the system knows.",
     kEncoding},
    {130, u"CFileList", u"File list", u"filesd.htm",
     u"Edits the list of corpus texts: generate it from the text folder, add, remove, enable and order the "
     u"texts.",
     kFileList},
    {143, u"CGlobalAttDlg", u"Global attribute", u"gattd.htm",
     u"Edits an attribute that may appear on any element.", {}},
    {147, u"CIndexOpts", u"Indexer options", u"indexoptsdd.htm",
     u"Chooses the options the indexer is started with: extra logs, the frequency table and the size of its "
     u"location buffer. The settings are kept for the next run.",
     kIndexOpts},
    {158, u"CLanguagesDlg", u"Languages", u"languagesd.htm",
     u"Lists the languages of the corpus with their locales and word-break rules, and the default language.",
     {}},
    {174, u"CLanLem", u"Dresk lemmata", u"lanlemd.htm",
     u"Tries the rule lemmatiser of the corpus's etc folder: type a word and its tag and press Test to see "
     u"the headword and, after \"/\", the tag's class text.",
     kLanLem},
    {193, u"CLemmaSchemes", u"Lemma scheme", u"lemmaschemed.htm",
     u"Edits one lemma scheme: its name and the additional keys it is made of.", {}},
    {156, u"CLocaleDlg", u"Locale", u"localed.htm", u"Chooses the locale of a language.", {}},
    {194, u"CLS", u"Lemma schemes", u"lemmaschemesd.htm", u"Lists the lemma schemes of the corpus.", {}},
    {176, u"CNvCorpus", u"NvCorpus file", u"nvcorpus.htm",
     u"Writes the corpus description file (.nvcorpus) that a user of the query client opens to reach this "
     u"corpus: its name, whether it is served on the same computer or by a server on the network, the protocol "
     u"and the default style sheet. A local description is written as NAME.nvcorpus, a remote one as "
     u"NAME-remote.nvcorpus, in the corpus root.",
     kNvCorpus},
    {131, u"CParameters", u"Parameters", u"paramd.htm",
     u"Edits the corpus parameters: its name and the folders and files of the project.", kParameters},
    {178, u"CParamsAdvanced", u"Advanced parameters", u"paramsadvd.htm",
     u"Switches XML validation and the grammar cache of the indexer.", kParamsAdvanced},
    {163, u"CReference", u"Reference", u"referenced.htm", u"Edits one reference generator.", {}},
    {162, u"CReferences", u"References", u"referencesd.htm",
     u"Lists the reference generators that label the texts, units and scopes of hits.", {}},
    {196, u"CRegion", u"Region", u"regiond.htm", u"Edits one region: its name and its values.", {}},
    {195, u"CRegions", u"Regions", u"regionsd.htm", u"Lists the regions of the corpus.", {}},
    {189, u"CRemoteCorpus", u"Remote corpus", u"remote.htm",
     u"Finds the corpus servers on a host and records one as a remote corpus.", {}},
    {188, u"CSelectRefresh", u"Selective refresh", u"selrefd.htm",
     u"Chooses the sections of the header to rebuild from the texts.", {}},
    {171, u"CSourceTrans", u"Source transformation", u"preprocessd.htm",
     u"Converts the source files to XML texts: simple markup, an XSL transformation, sectioning, or SGML to "
     u"XML.",
     kSourceTrans},
    {139, u"CTagDlg", u"Element", u"tagd.htm", u"Edits one element: its gloss and how it is indexed.", {}},
    {132, u"CTagUsage", u"Tag usage", u"tagusaged.htm",
     u"Lists the elements of the corpus texts with their usage and chooses which are indexed.", {}},
    {133, u"CTaxonomies", u"Taxonomies", u"taxonomiesd.htm", u"Lists the taxonomies that classify the texts.", {}},
    {135, u"CTaxonomy", u"Taxonomy", u"taxonomyd.htm", u"Edits the class tree of one taxonomy.", {}},
    {138, u"CViewWord", u"Index viewer", u"viewindexd.htm",
     u"Shows the index word by word, with its entries, locations and contexts.", {}},
    {227, u"CWBRules", u"Word break rules", u"wbrd.htm",
     u"Edits the word-break rules of a language and shows how a test text is broken with them.", {}},
    {154, u"CWordBreak", u"Special tags", u"wbd.htm",
     u"Chooses the word-break and other special tags of the corpus.", {}},
};

}  // namespace

// The span covers the static table itself, so it stays valid for the whole run and callers need
// not copy it. Its order is the order of the rows above, which is not by number.
std::span<const DialogText> Dialogs() { return kDialogs; }

// The pointer refers into the static table: the caller must not free it and may keep it. A linear
// scan is enough for a table of this size and needs no sorted order.
const DialogText* FindDialog(int id) {
  for (const DialogText& d : kDialogs)
    if (d.id == id) return &d;
  // Reached for numbers without a row, such as the main window's 128 or the wizard's page dialogs
  // like 107, so callers have to test for null.
  return nullptr;
}

namespace {
// The one search behind both ControlHelp and ControlLabel, so a label and its help text always
// come from the same entry.
const ControlText* FindControl(int dialogId, int controlId) {
  // An unknown dialog is not an error: the block is skipped and the common buttons are still
  // tried. For example, dialog 128 with control 9 yields the Help entry, while dialog 128 with
  // control 1033 yields null.
  if (const DialogText* d = FindDialog(dialogId))
    for (const ControlText& c : d->controls)
      if (c.id == controlId) return &c;
  // Searched last so that a dialog's own entry takes precedence over a common one with the same
  // number.
  for (const ControlText& c : kCommon)
    if (c.id == controlId) return &c;
  return nullptr;
}
}  // namespace

std::u16string_view ControlHelp(int dialogId, int controlId) {
  const ControlText* c = FindControl(dialogId, controlId);
  // An empty result means either that no entry exists or that its help text is blank, and the
  // caller cannot rely on telling them apart. For an absent control the view is
  // default-constructed, so its data pointer is null; check for emptiness before handing the
  // pointer to a function that expects a terminated string.
  return c == nullptr ? std::u16string_view() : c->help;
}

// Follows the same path as ControlHelp, including the fallback: ControlLabel(130, 6) gives "Up"
// from the file list's own table, and ControlLabel(130, 2) gives "Cancel" from the common one.
std::u16string_view ControlLabel(int dialogId, int controlId) {
  const ControlText* c = FindControl(dialogId, controlId);
  // The returned view points at a string literal when the control is found, so it can be stored
  // without copying the characters.
  return c == nullptr ? std::u16string_view() : c->label;
}

}  // namespace kettrel_res
