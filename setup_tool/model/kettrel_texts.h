// setup_tool/model/kettrel_texts.h
//
// The set-up tool's string table: every text it shows or logs, as the
// resources give them (English; the spellings are the program's own and
// kept). Formats follow the platform's printf forms with "%s" for text.
// Texts of the corpus description model (its prompts and log lines) live
// with it; the command texts live in the command table.
#pragma once

#include <string_view>

namespace kettrel::text {

// String resources 128 and 57344 (frame title and application name), 57345.
inline constexpr std::u16string_view kAppName = u"NUVRA Index Toolkit";
inline constexpr std::u16string_view kReady = u"Ready";

// Start-up, projects and the close sequence.
inline constexpr std::u16string_view kLoadCategory = u"load";
inline constexpr std::u16string_view kToolsVersion = u"Nuvra Indexer Tools v 1.0";
inline constexpr std::u16string_view kWindowTitle = u"Nuvra Indexer Tools";
inline constexpr std::u16string_view kWindowTitlePrefix = u"Nuvra Indexer Tools - ";
inline constexpr std::u16string_view kNewCategory = u"new";
inline constexpr std::u16string_view kNewCorpus = u"New corpus";
inline constexpr std::u16string_view kSaveChanges = u"Save changes?";
inline constexpr std::u16string_view kMakeHeaderQuestion =
    u"This will delete the header and make a new one. Any manual edits to the header will be lost. "
    u"Proceed?";
inline constexpr std::u16string_view kCannotCreateSysCorpusRoot = u"Cannot create system corpus root";
inline constexpr std::u16string_view kHeaderCategory = u"header";
inline constexpr std::u16string_view kInterruptCategory = u"interrupt";
inline constexpr std::u16string_view kViewCategory = u"view";
inline constexpr std::u16string_view kCannotWriteHeaderView = u"Cannot write the header for viewing: %s";

// About box (dialog 100).
inline constexpr std::u16string_view kAboutCaption = u"About Nuvra-tools";
inline constexpr std::u16string_view kAboutVersion = u"Nuvra-tools version %d.%d.%d.%d built %s";
inline constexpr std::u16string_view kAboutLine = u"Corpus set-up tool of the Nuvra corpus system";

// Indexer launch.
inline constexpr std::u16string_view kIndexerCategory = u"indexer";
inline constexpr std::u16string_view kLaunchingIndexer = u"Launching indexer";
inline constexpr std::u16string_view kNoIndexingPerformed = u"No indexing performed";
inline constexpr std::u16string_view kIndexerAborted = u"Indexer aborted";
inline constexpr std::u16string_view kErrorStartingIndexer = u"Error %d (%s) starting index process";
inline constexpr std::u16string_view kIndexerTerminated = u"Indexer terminated with code %d (%s)";
inline constexpr std::u16string_view kUnknownCode = u"Unknown code";
inline constexpr std::u16string_view kMakeIndexWritable =
    u"Some index files are marked readonly. Make writeable?";
inline constexpr std::u16string_view kLowMemory =
    u"Free memory is very low. Attempting to run the indexer with minumum buffer sizes; indexing may "
    u"be slow.";
inline constexpr std::u16string_view kIndexerRunning = u"Indexing: please wait";

// Status check (dialog 144 "Status").
inline constexpr std::u16string_view kStatusCaption = u"Status";
inline constexpr std::u16string_view kTextCount = u"%d texts\r\n";

// Corpus description files.
inline constexpr std::u16string_view kSaveCategory = u"save";
inline constexpr std::u16string_view kCannotWriteNvcorpus = u"Cannot write %s: %s";
inline constexpr std::u16string_view kNvcorpusWritten = u"Corpus description written to %s";

// The help file and its start page.
inline constexpr std::u16string_view kHelpFile = u"nuvra-tools.chm";
inline constexpr std::u16string_view kStartPage = u"start.htm";

// The bibliography build and the lemmatiser test.
inline constexpr std::u16string_view kBibCategory = u"bib";
inline constexpr std::u16string_view kLaunchedBibliography = u"Launched bibliography build";
inline constexpr std::u16string_view kErrorProcessing = u"Error processing %s: %S";
inline constexpr std::u16string_view kErrorsInBuild = u"%d errors in build";
inline constexpr std::u16string_view kBuiltBibliography = u"Built bibliography";
inline constexpr std::u16string_view kCannotWriteBibliography = u"Cannot write the bibliography %s: %S";
inline constexpr std::u16string_view kCannotFindLemmata = u"Cannot find lemmata files";

}  // namespace kettrel::text
