// corpus_model/host_services.h
//
// What the corpus description model asks of the program it runs in: a log,
// numbered error prompts, questions, interrupt polling, a status line,
// progress, the encoding question and the editing dialogs. The set-up tool
// implements it on Qt; ConsoleHostServices serves the console programs and
// the tests. Every call comes from the one thread that owns the model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "corpus_model/index_specification.h"
#include "platform/status.h"

XERCES_CPP_NAMESPACE_BEGIN
class SAXParseException;
class DOMDocument;
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace platform {
class OutputFile;
}

namespace corpus_model {

// The set-up tool's numbered error prompts, with their string resources.
enum class ErrorPrompt : int {
  kWritingFileList = 0,       // 57346 "Error writing file list"
  kParsingFileList = 1,       // 57347 "Error parsng file list"
  kWritingParameterFile = 2,  // 57348 "Error writing parameter file"
  kNotUnderTextRoot = 3,      // 57349 "File cannot be reached from text root"
  kAlreadyInFileList = 4,     // 57350 "File already in file list"
  kUnrecognisedName = 5,      // 57352 "Unrecognised name in parameter file"
  kParsingParameterFile = 6,  // 57351 "Error parsing parameter file"
};

// The text of a prompt; empty for an index outside 0..6.
std::u16string_view errorPromptText(int index);
// Its string resource number; 0 for an index outside 0..6.
int errorPromptResource(int index);

// What the parameters dialog (dialog 131) shows and returns.
struct ParametersDialogValues {
  std::u16string root, name, textpath, sourcepath, etcpath, indexpath, headerpath, bibpath,
      temppath;
  bool validate = true;
  bool grammarcache = false;
};

// What the file list dialog (dialog 130) is given and returns.
struct FileListDialogValues {
  using Entries = std::vector<std::pair<std::u16string, bool>>;  // (name, enabled), in order
  // The folders the entries are relative to, each ending in "/": the text
  // folder, and the source folder that "Use source directory" lists.
  std::u16string textRoot;
  std::u16string sourceRoot;
  // The corpus header, which Generate never lists.
  std::u16string headerPath;
  // The mask's extension: "*" for every file, empty for the default.
  std::u16string presetExtension;
  bool sourceMode = false;
  // Given: the lists the dialog fills itself from ("Use source directory"
  // picks one of them).
  Entries textList;
  Entries sourceList;
  // Returned after OK: the dialog's entries, in order.
  Entries entries;
};

class CTarvHeader;

// What the header editor's dialogs are given and return. Each dialog edits
// copies where the fields are values, and the header's own records where it
// is given the header; changed reports whether the user changed anything.
struct TagUsageDialogValues {
  CTarvHeader* header = nullptr;  // the dialog edits its element and attribute records
  std::vector<std::u16string> namespaces;
  std::u16string selectedNamespace;  // in and out; empty for "<No namespace>"
  bool changed = false;
};
struct LanguagesDialogValues {
  CTarvHeader* header = nullptr;  // the dialog edits its language records
  std::u16string defaultLanguage;  // in and out
  bool changed = false;
};
struct AddKeyDialogValues {
  std::vector<_eltspec> elements;
  std::vector<_attspec> globalAttributes;
  std::vector<_ls> lemmaSchemes;
  std::vector<std::u16string> wordElements;
  std::vector<_addkey> keys;  // copies in, the edited list out
  bool changed = false;
};
struct LemmaSchemesDialogValues {
  std::vector<_addkey> keys;
  std::vector<_ls> lemmaSchemes;  // copies in, the edited list out
  bool changed = false;
};
struct RegionsDialogValues {
  std::vector<_region> regions;  // copies in, the edited list out
  std::vector<_addkey> keys;
  bool changed = false;
};
struct ReferencesDialogValues {
  std::vector<_lab> references;  // in and out, in order
  std::vector<_eltspec> elements;
  std::vector<_attspec> globalAttributes;
  std::u16string selectedNamespace;
  std::vector<std::u16string> namespaces;
  std::u16string nullLabel;  // in and out
  bool changed = false;
};
// The bibliographic statements of fileDesc; any may be null.
struct BibliographicDialogValues {
  xercesc::DOMDocument* document = nullptr;
  xercesc::DOMElement* titleStmt = nullptr;
  xercesc::DOMElement* publicationStmt = nullptr;
  xercesc::DOMElement* sourceDesc = nullptr;
  xercesc::DOMElement* editionStmt = nullptr;
  bool changed = false;
};
struct BibliographyRulesDialogValues {
  std::u16string rules;  // a copy in, the edited text out
  std::vector<_lab> references;
  bool changed = false;
};

class HostServices {
 public:
  virtual ~HostServices() = default;

  // One line of the log view under a category ("read", "save", "parse", ...).
  virtual void log(std::u16string_view category, std::u16string_view message) = 0;
  // Shows prompt index (0..6) and returns when acknowledged.
  virtual void showErrorPrompt(ErrorPrompt prompt) = 0;
  // A message box with an OK button.
  virtual void showMessage(std::u16string_view text) = 0;
  // A Yes/No question; true for Yes.
  virtual bool askYesNo(std::u16string_view question) = 0;
  // False when the user asked to stop; long loops call it once per item.
  virtual bool pollInterrupt() = 0;
  virtual void setStatusText(std::u16string_view text) = 0;
  // Progress of a long operation; false asks the caller to stop.
  virtual bool reportProgress(std::u16string_view text, std::int64_t position,
                              std::int64_t last, int errors) = 0;
  // The encoding question: an ICU converter name, or empty for Cancel.
  // allTextsSame is shown ticked as given and read back.
  virtual std::string chooseEncoding(bool& allTextsSame) = 0;
  // The parameters dialog; true for OK (values then hold the edits).
  virtual bool editParameters(ParametersDialogValues& values) = 0;
  // The file list dialog; true for OK (values then hold the entries).
  virtual bool editFileList(FileListDialogValues& values) = 0;

  // The modeless progress dialog (one text line and a Cancel button) of a
  // long loop: opened with its caption, given one text per item, asked
  // after each item whether Cancel was pressed, then closed.
  virtual void openProgress(std::u16string_view caption) { (void)caption; }
  virtual void setProgressText(std::u16string_view text) { (void)text; }
  virtual bool progressCancelled() { return false; }
  virtual void closeProgress() {}
  // Adds a project file to the recent-file list.
  virtual void addRecentFile(std::u16string_view path) { (void)path; }

  // The header editor's dialogs; each returns true for OK. Without a user
  // interface they are cancelled.
  virtual bool editTagUsage(TagUsageDialogValues&) { return false; }
  virtual bool editLanguages(LanguagesDialogValues&) { return false; }
  // Edits the header's key-specification records in place.
  virtual bool editWordBreaks(CTarvHeader&) { return false; }
  virtual bool editAddKeys(AddKeyDialogValues&) { return false; }
  virtual bool editLemmaSchemes(LemmaSchemesDialogValues&) { return false; }
  virtual bool editRegions(RegionsDialogValues&) { return false; }
  // Edits the header's taxonomies in place; changed reports a change.
  virtual bool editTaxonomies(CTarvHeader&, bool& changed) {
    changed = false;
    return false;
  }
  virtual bool editReferences(ReferencesDialogValues&) { return false; }
  virtual bool editBibliographicData(BibliographicDialogValues&) { return false; }
  virtual bool editBibliographyRules(BibliographyRulesDialogValues&) { return false; }
  // Edits the header's code-range names in place.
  virtual bool editCodeRanges(CTarvHeader&) { return false; }
  // The locale dialog: a language identifier in, the chosen one out.
  virtual bool chooseLocale(std::u16string& language) {
    (void)language;
    return false;
  }
};

// The line "L %d C %d in %s(%S): %s" that reports a parse error: line,
// column, system identifier, kind ("E" for an error or warning, "F" for a
// fatal error) and the parser's message.
std::u16string FormatParseError(std::u16string_view kind, std::int64_t line, std::int64_t column,
                                std::u16string_view systemId, std::u16string_view message);
std::u16string FormatParseError(std::u16string_view kind, const xercesc::SAXParseException& e);
// Logs that line under category "parse".
void LogParseError(HostServices& host, std::u16string_view kind,
                   const xercesc::SAXParseException& e);
// Writes that line and a line feed to a parse log, as UTF-8.
platform::Status WriteParseErrorLine(std::u16string_view kind,
                                     const xercesc::SAXParseException& e,
                                     platform::OutputFile& parseLog);

// The console form: log lines go to a stream as "category: message";
// prompts and messages are logged; questions take their default answer;
// dialogs are cancelled; interrupts never come.
class ConsoleHostServices : public HostServices {
 public:
  // answerYes: what askYesNo returns. quiet: log nothing.
  explicit ConsoleHostServices(bool answerYes = false, bool quiet = false)
      : answerYes_(answerYes), quiet_(quiet) {}

  void log(std::u16string_view category, std::u16string_view message) override;
  void showErrorPrompt(ErrorPrompt prompt) override;
  void showMessage(std::u16string_view text) override;
  bool askYesNo(std::u16string_view question) override;
  bool pollInterrupt() override { return true; }
  void setStatusText(std::u16string_view) override {}
  bool reportProgress(std::u16string_view, std::int64_t, std::int64_t, int) override { return true; }
  std::string chooseEncoding(bool&) override { return {}; }
  bool editParameters(ParametersDialogValues&) override { return false; }
  bool editFileList(FileListDialogValues&) override { return false; }

 private:
  bool answerYes_;
  bool quiet_;
};

// A recording form for tests: keeps every log line, prompt and message.
class RecordingHostServices : public HostServices {
 public:
  struct LogLine {
    std::u16string category, message;
  };
  std::vector<LogLine> logLines;
  std::vector<ErrorPrompt> prompts;
  std::vector<std::u16string> messages;
  std::vector<std::u16string> questions;
  std::vector<std::u16string> progressTexts;
  std::vector<std::u16string> recentFiles;
  std::u16string progressCaption;
  bool progressOpen = false;
  bool answerYes = false;
  bool interrupted = false;
  std::string encodingAnswer;

  void log(std::u16string_view category, std::u16string_view message) override {
    logLines.push_back({std::u16string(category), std::u16string(message)});
  }
  void showErrorPrompt(ErrorPrompt prompt) override { prompts.push_back(prompt); }
  void showMessage(std::u16string_view text) override { messages.emplace_back(text); }
  bool askYesNo(std::u16string_view q) override {
    questions.emplace_back(q);
    return answerYes;
  }
  bool pollInterrupt() override { return !interrupted; }
  void setStatusText(std::u16string_view) override {}
  bool reportProgress(std::u16string_view, std::int64_t, std::int64_t, int) override { return true; }
  std::string chooseEncoding(bool&) override { return encodingAnswer; }
  bool editParameters(ParametersDialogValues&) override { return false; }
  bool editFileList(FileListDialogValues&) override { return false; }
  void openProgress(std::u16string_view caption) override {
    progressCaption = caption;
    progressOpen = true;
  }
  void setProgressText(std::u16string_view text) override { progressTexts.emplace_back(text); }
  void closeProgress() override { progressOpen = false; }
  void addRecentFile(std::u16string_view path) override { recentFiles.emplace_back(path); }

  // The messages logged under one category, in order.
  std::vector<std::u16string> messagesIn(std::u16string_view category) const {
    std::vector<std::u16string> out;
    for (const LogLine& l : logLines)
      if (l.category == category) out.push_back(l.message);
    return out;
  }
};

}  // namespace corpus_model
