// setup_tool/res/wizard_page_texts.h
//
// The new-corpus wizard's page resources as data: each page's caption and
// static texts, and the labels of its controls, as the dialogs give them
// (their spellings kept). Pure tables.
#pragma once

#include <string_view>

namespace kettrel_res::wizard {

// Captions, by page number (index 0 unused).
inline constexpr std::u16string_view kCaptions[17] = {
    u"",          u"Corpus name",       u"System corpus root", u"Corpus root",       u"Texts",
    u"Markup",    u"File structure",    u"File list",          u"Reading files",     u"Language",
    u"Text delineation", u"Unit delineation", u"Word delineation", u"Additional keys", u"Bibliography",
    u"Indexing",  u"Character encoding"};

// 107 Corpus name.
inline constexpr std::u16string_view kNameLabel = u"Corpus name";
// Each text is a view of a string literal, which lives as long as the program, so it can be kept
// or passed on without a copy. The inline keyword gives every source file that includes the header
// the same object.
inline constexpr std::u16string_view kTitleLabel = u"Title statement";
// The compiler joins neighbouring literals with nothing between them, so the space that ends the
// first piece is what keeps "use" and "as" apart. The same holds for the other texts split over
// lines below.
inline constexpr std::u16string_view kNameIntro =
    u"First of all you must give your corpus a unique name. You may also enter a brief description for use "
    u"as a short description of the corpus.";
// The space after the full stop belongs to the text, as it does in several texts below, such as
// kTextsIntro and kKeysText. Code that compares or measures these texts has to count it.
inline constexpr std::u16string_view kNameAdvice =
    u"The corpus name should only contain characters that are allowable in filenames: to be safe, use only "
    u"alphanumeric characters. ";

// 228 System corpus root.
inline constexpr std::u16string_view kSystemRootIntro =
    u"As you have not used this wizard before, you must select a system corpus root directory. This is the "
    u"directori in which, by default, Nuvra corpora will be stored. You may select the root directory.";
// Completes the intro above: that one asks a first-time user to choose the root, this one says
// where to change it later. If the setting moves out of the Options dialog, this text has to
// follow.
inline constexpr std::u16string_view kSystemRootOptions =
    u"If you subsequently want to change this setting use the Options dialog in the Nuvra client.";
inline constexpr std::u16string_view kSystemRootLabel = u"The system corpus root directory is:";
inline constexpr std::u16string_view kSystemRootNew = u"To create a new directory simply type its name.";
inline constexpr std::u16string_view kBrowse = u"Browse";

// 229 Corpus root.
inline constexpr std::u16string_view kCorpusRootIntro =
    u"Kettrel is ready to set up the directory structure for your corpus. You may edit the path below if you "
    u"wish.";
// Points to its button by place, not by caption. kReviewButton can be reworded freely, but the
// button has to stay beneath this text.
inline constexpr std::u16string_view kCorpusRootReview =
    u"There is a standard directory structure for Nuvra corpora. If you wish to review this then press the "
    u"button below.";
inline constexpr std::u16string_view kReviewButton = u"Review directory structure";

// 230 Texts.
inline constexpr std::u16string_view kTextsIntro =
    u"Nuvra needs to know the directory where the texts are stored. They will be copied into the corpus "
    u"diectory but will not be deleted from their existing location. ";
inline constexpr std::u16string_view kTextsLabel = u"Location of texts";
// "This box" is the check box labelled kNoCopy below, so the note makes sense only while the two
// are shown together.
inline constexpr std::u16string_view kTextsNote =
    u"Note: If you check this box, the wizard will not carry out any preliminary analysis of the texts.";
inline constexpr std::u16string_view kNoCopy =
    u"Don't copy any texts, just tell me where they go and I'll move them there.";

// 231 Markup.
inline constexpr std::u16string_view kMarkupIntro =
    u"Nuvra is an XML indexing system. However, it can also index texts in plain text or in SGML by "
    u"converting them to XML.";
inline constexpr std::u16string_view kFormatGroup = u"Text format";
// Tells the user that the copying happens on Next from this page, not on the Texts page where the
// location is given. Moving the copy to another step makes this text untrue.
inline constexpr std::u16string_view kMarkupNote =
    u"When you press Next the wizard will copy texts to the corpus directory. If you subsequently decide to "
    u"change the location you will have to delete the texts using Explorer.";
// The three formats are separate constants rather than a table, so nothing here gives them an
// order or a number. By kMarkupIntro the other two are converted to XML.
inline constexpr std::u16string_view kFormatXml = u"XML";
inline constexpr std::u16string_view kFormatPlain = u"Plain text";
inline constexpr std::u16string_view kFormatSgml = u"SGML";
inline constexpr std::u16string_view kTeiCompliant = u"Corpus is TEI compliant";

// 239 File structure.
inline constexpr std::u16string_view kStructureIntro = u"The wizard has set up the directory structure for your corpus. ";
// Introduces kModel1 and kModel2 below. Their numbers are part of the label texts, so a model
// added or moved has to be renumbered by hand.
inline constexpr std::u16string_view kStructureChoose =
    u"Select from the following the model that is closest to the flie structure of your corpus. You will have "
    u"a chance to edit the file list later.";
inline constexpr std::u16string_view kModel1 = u"Model 1: Each corpus text is stored in a separate file";
inline constexpr std::u16string_view kModel2 = u"Model 2: There is a single driver file";
inline constexpr std::u16string_view kNoRecurse = u"Don't recurse into subdirectories";
inline constexpr std::u16string_view kExtensionFilter =
    u"Ignore files in the texts directory unless they have extension:";
inline constexpr std::u16string_view kFindIt = u"Find it!";

// 232 File list.
inline constexpr std::u16string_view kListIntro = u"The wizard has set up the directory structure for your corpus. ";
// The select button is the one captioned kSelectFiles. kListIntro above has the same words as
// kStructureIntro but is a constant of its own, so rewording one page leaves the other as it was.
inline constexpr std::u16string_view kListReview =
    u"Review the list below and use the select button to edit it if necessary.";
inline constexpr std::u16string_view kFileCount = u"Number of files";
inline constexpr std::u16string_view kSelectFiles = u"Select/deselect files";

// 235 Reading files.
inline constexpr std::u16string_view kReadingIntro =
    u"Kettrel is ready to parse your texts. Press Go to parse them: this may take some time.";
inline constexpr std::u16string_view kCurrentText = u"Current text";
// kReadingIntro tells the user to press Go, so this caption and that sentence have to change
// together.
inline constexpr std::u16string_view kGo = u"Go";
inline constexpr std::u16string_view kViewLog = u"View log";

// 240 Character encoding.
inline constexpr std::u16string_view kEncodingIntro =
    u"The index wizard has examined the files to see if their coding can be determined.";
// The caption of this page is the last in kCaptions, index 16, though its texts stand between
// those of Reading files (8) and Language (9). Take a page's number from that table, not from the
// order of the groups here.
inline constexpr std::u16string_view kSetFont = u"Set Font...";

// 233 Language.
inline constexpr std::u16string_view kLanguageIntro =
    u"Kettrel needs to gather some information about the texts to be stored in the corpus header. ";
// The headings count the steps 1 to 5 inside their texts, from here to kKeysHeading. These are not
// page numbers: Language is step 1 but caption 9. A new step in between means editing each later
// heading.
inline constexpr std::u16string_view kLanguageHeading = u"1. Language";
inline constexpr std::u16string_view kLanguageText =
    u"Please specify which language your texts are in. If your corpus is multilingual select the "
    u"multilingual check box. In this case you must add xml:lang attributes to the texts to show which "
    u"language is in use.";
inline constexpr std::u16string_view kMultilingual = u"Multilingual";

// 234, 236, 237 Delineation.
inline constexpr std::u16string_view kTextHeading = u"2. Text labelling";
inline constexpr std::u16string_view kTextText = u"Specify the element and attribute used to identify a text. ";
// The alternative to naming markup. kLineNumbers does the same for units and kUnicodeRules for
// tokens.
inline constexpr std::u16string_view kFileNames = u"Just use file names";
inline constexpr std::u16string_view kUnitHeading = u"3. Unit labelling";
inline constexpr std::u16string_view kUnitText = u"Specify the element and attribute used to identify a unit. ";
inline constexpr std::u16string_view kLineNumbers = u"Just use line numbers";
inline constexpr std::u16string_view kWordHeading = u"4. Tokenisation";
// Asks for elements alone, where texts and units need an element and an attribute. The attributes
// of the tokenising element come up under Additional keys.
inline constexpr std::u16string_view kWordText = u"Specify the elements used to divide text into tokens. ";
inline constexpr std::u16string_view kUnicodeRules = u"Use Unicode rules to tokenise text";

// 242 Additional keys.
inline constexpr std::u16string_view kKeysHeading = u"5. Additional keys";
inline constexpr std::u16string_view kKeysText =
    u"Attributes defined on the tokenising element may be used to carry information about each token. ";
inline constexpr std::u16string_view kKeysHeadwords =
    u"Kettrel needs to know which such attributes represent 'headwords', that is, words that can be looked up "
    u"in the dictionary. ";
// Runs parallel to kKeyColumnWidths: index 2, "wiz", has width 200, and the three widths add up to
// 400. A new column needs an entry in both arrays. If only the array lengths are raised, the
// missing heading is empty and the missing width is 0, and the compiler accepts it.
inline constexpr std::u16string_view kKeyColumns[3] = {u"attribute", u"type", u"wiz"};
inline constexpr int kKeyColumnWidths[3] = {100, 100, 200};
// Menu 177 (pop-up "AK").
inline constexpr std::u16string_view kMenuHeadword = u"Headword";
inline constexpr std::u16string_view kMenuPosCode = u"Pos code";
inline constexpr std::u16string_view kMenuOmit = u"Omit";

// 241 Bibliography.
inline constexpr std::u16string_view kBibIntro =
    u"If each text contains bibliographic data, it is possible to construct a bibliography file in a form "
    u"that the Nuvra client can understand. Press Next to skip building the bibliography.";
inline constexpr std::u16string_view kBibSelect = u"Select the element that contains the data.";
// Builds the file, while Next, as kBibIntro says, goes on without it.
inline constexpr std::u16string_view kBuildNow = u"Build now";

// 238 Indexing.
inline constexpr std::u16string_view kIndexSaved =
    u"Kettrel has saved your settings in the corpus header. You can now press Cancel and use the tools menu "
    u"to fine tune settings.";
// The text before this one says the settings are already saved and Cancel may be pressed, so the
// header has to be written before the page shows it.
inline constexpr std::u16string_view kIndexHappy =
    u"If you are happy with the settings provided press Index to index your corpus. This may take some time.";
// Named in kIndexHappy as the button to press, so the two have to agree.
inline constexpr std::u16string_view kIndexButton = u"Index";
inline constexpr std::u16string_view kViewInClient = u"View corpus in Nuvra client";

}  // namespace kettrel_res::wizard
