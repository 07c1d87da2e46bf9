// setup_tool/model/wizard_texts.h
//
// The new-corpus wizard's messages, results and fixed names: what its
// model shows, logs and writes and what its pages show as results. Texts
// are the program's own spellings, kept as they stand; "%s" is text and
// "%d" a number (platform::format).
#pragma once

#include <string_view>

namespace kettrel::text {

// The survey of the text folder.
inline constexpr std::u16string_view kTextsDirectoryMissing = u"Texts directory does not exist";
inline constexpr std::u16string_view kNoFilesInTextDirectory = u"There are no files in the text directory";

// Copying the texts.
inline constexpr std::u16string_view kCopyTextsYourself = u"Copy texts to %s and press OK when done";
inline constexpr std::u16string_view kOverwriteDestination =
    u"Files in %s will be overwritten or deleted. Proceed?";
inline constexpr std::u16string_view kCopyingTitle = u"Copying...";
inline constexpr std::u16string_view kCopyCategory = u"copy";
inline constexpr std::u16string_view kCannotCopyNested =
    u"The texts cannot be copied from %s to %s: one folder holds the other";
inline constexpr std::u16string_view kCopyFailed = u"Copying the texts to %s failed: %s";
inline constexpr std::u16string_view kCopyAborted = u"Copying aborted: %s is as it was";
inline constexpr std::u16string_view kCopied = u"%d files copied to %s";

// The corpus name.
inline constexpr std::u16string_view kUnsafeCorpusName =
    u"The corpus name \"%s\" names the corpus's folder and files: it cannot hold \"/\", \"\\\", "
    u"\":\", \"*\", \"?\", quotes, \"<\", \">\", \"|\" or control characters, begin or end with a "
    u"blank, be made only of dots or be longer than 200 bytes.";

// The file lists and the encoding page.
inline constexpr std::u16string_view kNoFilesInCorpus = u"No files in corpus";
inline constexpr std::u16string_view kDriverOutsideTexts = u"Driver file must be in text directory";
inline constexpr std::u16string_view kNoConverter = u"No converter";
inline constexpr std::u16string_view kConversionError = u"Conversion error";
inline constexpr std::u16string_view kSignatureFound =
    u"The files contain a valid Unicode signature and the coding can safely be taken as %s";
inline constexpr std::u16string_view kEncodingUnknown =
    u"The encoding could not be deduced. Please select using the list below.";
inline constexpr std::u16string_view kFallbackConverter = u"ISO-8859-1";

// Reading the texts.
inline constexpr std::u16string_view kTextsWithErrors =
    u"%d of %d texts contain XML errors. The indexer can only index well-formed XML. Either correct the "
    u"texts with errors now and press Go again or press Back and remove erroneous texts from the file "
    u"list.";
inline constexpr std::u16string_view kAllWellFormed =
    u"All texts are well-formed. Press Next to start building the corpus header";
inline constexpr std::u16string_view kDumpFile = u"dump.txt";
inline constexpr std::u16string_view kParseLogFile = u"parselog.txt";
inline constexpr std::u16string_view kWizardCategory = u"wizard";
inline constexpr std::u16string_view kCannotWriteDump = u"Cannot write %s: %s";

// The SGML route's log category (its converter options are the Preprocess
// command's defaults).
inline constexpr std::u16string_view kOsxCategory = u"osx";

// Element and key proposals.
inline constexpr std::u16string_view kAutoNumber = u"Auto-number";
inline constexpr std::u16string_view kHeadword = u"headword";
inline constexpr std::u16string_view kPosCode = u"poscode";
inline constexpr std::u16string_view kOmit = u"omit";
inline constexpr std::u16string_view kUnknownValue = u"???";
inline constexpr std::u16string_view kTextDescription = u"span=%d span(%s)=%d";
inline constexpr std::u16string_view kUnitDescription = u"ns=%d n(%s)=%d";
inline constexpr std::u16string_view kWordDescription = u"nw=%d n(%s)=%d";
inline constexpr std::u16string_view kTeiMark = u";TEI";
inline constexpr std::u16string_view kKeyMatch = u"lt(%d,%d)";

// The bibliography.
inline constexpr std::u16string_view kBibStyleSheet = u"bibtei.tvy";
inline constexpr std::u16string_view kUserFolder = u"Usr";
inline constexpr std::u16string_view kCorpusBibStyleSheet = u"bib.tvy";

}  // namespace kettrel::text
