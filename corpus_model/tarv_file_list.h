// corpus_model/tarv_file_list.h
//
// CTarvFileList: the file list file_index.xml in a project's etc directory.
// It names the corpus texts, each relative to the text directory and with
// an enabled flag, and the source files from which texts are made, each
// relative to the source directory. Reads and writes the file, fills the
// active list from a directory tree, lets the user edit it, and runs the
// parse-all test over every text.
//
// Entry numbers: entry 0 is the corpus header (name "header", path the
// resolved headerpath); entries 1..n are the list entries in order.
//
// The file, byte by byte: UTF-16LE with the byte-order mark FF FE, no XML
// declaration, each line followed by one U+000A, no indentation:
//   <file_index>
//   <file>NAME</file>                     an enabled text
//   <file disabled="yes">NAME</file>      a disabled text
//   <sourcefile>NAME</sourcefile>         each source, after the texts
//   </file_index>
// with "&" and "<" of a name written as "&amp;" and "&lt;".
//
// Paths come from the CTarvParameters given to the constructor, and
// messages, prompts and dialogs go through the HostServices; both must
// outlive the object. Not thread-safe: one thread owns the object.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <xercesc/sax2/DefaultHandler.hpp>

#include "corpus_model/host_services.h"
#include "platform/xml.h"
#include "corpus_model/tarv_parameters.h"

namespace corpus_model {

// One entry of a list.
struct corpus_file {
  std::u16string name;        // relative to the text or source directory; "\" reads as "/"
  std::u16string sourceName;  // the source entry a converted text came from; never written
  bool enabled = true;        // text entries: takes part in indexing and tests
};

class CTarvFileList {
 public:
  static constexpr std::u16string_view kFileName = u"file_index.xml";
  // Errors logged per text in the parse-all test before "Max errors in
  // this text".
  static constexpr int kMaxLoggedErrors = 5;
  // Entity references one text may expand in the parse-all test, nested
  // ones included: what the indexer allows, so the test passes the texts
  // the indexer can read, and a text of nested entities ends in an error
  // instead of an endless parse.
  static constexpr std::size_t kEntityExpansionLimit = 1000000;

  CTarvFileList(CTarvParameters& parameters, HostServices& host);
  virtual ~CTarvFileList();
  CTarvFileList(const CTarvFileList&) = delete;
  CTarvFileList& operator=(const CTarvFileList&) = delete;

  // Entries of the active list plus one (the header): never below 1.
  int GetCount() const;
  // Source entries plus one.
  int GetSourceCount() const;
  // Empties the text list; the source list keeps its entries.
  void RemoveAllTexts();
  // Sets the flag of text entry i (i >= 1); true when it changed. Entry 0
  // or a missing entry changes nothing and gives false.
  bool SetEnabled(int i, bool enabled);
  // Entry 0: "header", enabled; text entry i: its name and flag; a missing
  // entry: an empty name, enabled.
  std::u16string GetEntry(int i, bool& enabled) const;
  std::u16string GetName(int i) const;
  // Entry 0: "header"; source entry i: its name; missing: empty.
  std::u16string GetSourceName(int i) const;
  // GetSourceName in source mode, GetName otherwise.
  std::u16string GetActiveName(int i) const;
  // Entry 0: the resolved headerpath; text entry i: GetFile(textpath,
  // name); missing: empty.
  std::u16string GetPath(int i) const;
  // Entry 0: the resolved headerpath; source entry i: GetFile(sourcepath,
  // name); missing: empty.
  std::u16string GetSourcePath(int i) const;
  // The source name of text entry i (empty for entry 0 or a missing one).
  std::u16string GetTextSourceName(int i) const;

  // Appends an enabled text unless the text list holds exactly that name;
  // sets modified when it appends.
  void AddText(std::u16string_view name, std::u16string_view sourceName);
  // Replaces the text list by one enabled entry; modified is not changed.
  void SetSingleText(std::u16string_view name);
  // Creates in the text directory each directory level that the relative
  // name names before its last separator; failures are logged under "save".
  void MakeTextSubdirectories(std::u16string_view name);
  // Refills the active list from the files under the text directory (the
  // source directory in source mode) whose names match mask ("*" and "?",
  // letter case ignored as the original platform did; "*.*" matches every
  // name). Each directory's files come before those of its
  // subdirectories, each group in code-point order of the names, so the
  // result never depends on the file system or the locale. Hidden entries
  // (names beginning with "."), the corpus header itself and names that the
  // file list cannot hold (see FindUnwritableXmlChar; logged under
  // "generate") are left out; symbolic links to directories are not
  // followed.
  void Generate(std::u16string_view mask);
  // Runs the file list dialog with a preset extension for its mask ("*"
  // for every file, empty for the dialog's default) over the text and
  // source folders; on OK takes its source mode and entries (into the
  // list that mode makes active, the other list emptied) and sets
  // modified.
  void EditList(std::u16string_view presetExtension);

  // Reads file_index.xml. A missing file leaves both lists empty without a
  // message; an unreadable or ill-formed one shows "Error parsng file list"
  // and leaves them empty. Modified is off after a successful read.
  void Read();
  // Read from the file's bytes instead of the file: the parser's entry
  // point for arbitrary input. False when it did not parse.
  bool ReadFromBytes(std::string_view bytes);
  // Writes the file when modified, through a temporary file renamed over
  // it, so a failed save leaves the old file whole. On failure shows
  // "Error writing file list", logs the cause under "save", keeps modified
  // on and returns false; true when written or not modified. A name that
  // an XML file cannot hold fails the save before anything is written.
  bool Write();
  // The parse-all test: parses the header and every text with the
  // project's validation settings, logs their errors (at most five per
  // text, then "Max errors in this text"), disables each text that had an
  // error or whose parse failed, enables each clean one, and logs the
  // total as "%d errors" under "testparse". Stops early on Esc or Cancel.
  void ParseAll();
  // ------------------------------------------------ source conversion
  // Each batch runs over the source entries in order, writes its results
  // into the text directory (replacing files there), adds them to the text
  // list, shows the current file in the status line, logs its summary and
  // stops after the current file when the host reports Esc.

  // One plain-text file to XML: the encoding from a byte-order mark, else
  // the preset encoding, else the host's encoding question; the text in
  // NFKC under an element named documentTag, one paragraphTag element per
  // line (attribute n from 0) when paragraphTag is not empty; XML 1.1 when
  // asked. False, with the reason logged under "trans", when the encoding
  // question is cancelled or the text cannot be read, decoded or written.
  bool ConvertTextToXml(std::u16string_view documentTag, std::u16string_view paragraphTag,
                        std::u16string_view sourcePath, std::u16string_view outputPath,
                        bool xml11);
  // Every source entry N to the text N with the extension ".xml"; the
  // number converted.
  int ConvertAllTexts(std::u16string_view documentTag, std::u16string_view paragraphTag,
                      bool xml11);
  // ConvertAllTexts with logging (category "trans"), the preset encoding
  // cleared first.
  void AddSimpleMarkup(std::u16string_view documentTag, std::u16string_view paragraphTag,
                       bool xml11);
  // The wizard's entry: ConvertAllTexts with encoding preset.
  int ConvertTextsWithEncoding(std::u16string_view documentTag, std::u16string_view paragraphTag,
                               bool xml11, std::string_view encoding);
  // Every source entry through the style sheet (with headword from the
  // lemmatiser of the etc directory) to the text of the same name.
  void TransformAll(std::u16string_view styleSheetPath);
  // Writes every element named tag of one source document to its own file
  // "text%05d.xml" (counter numbered across sources). False when the
  // source does not parse.
  bool SectionSingleText(std::u16string_view tag, std::u16string_view sourcePath, int& counter);
  void SectionAll(std::u16string_view tag);
  // Runs the SGML converter on one file from an argument vector (never a
  // shell): its options split at blanks (double quotes group), "-d" and the
  // entity directory; standard input the source, standard output the
  // output file, standard error "err.txt" in the source's directory.
  bool RunOsx(std::u16string_view sourcePath, std::u16string_view outputPath,
              std::u16string_view entityDirectory, std::u16string_view options);
  void ConvertSgmlAll(std::u16string_view options);
  // The converter program: "osx" on the search path unless set.
  void SetConverterPath(std::string path) { converterPath_ = std::move(path); }
  const std::string& GetConverterPath() const { return converterPath_; }
  // The argument vector RunOsx starts.
  std::vector<std::string> OsxArguments(std::u16string_view entityDirectory,
                                        std::u16string_view options) const;

  // Lowers (or raises) the entity expansion bound of ParseAll.
  void SetEntityExpansionLimit(std::size_t limit) { entityExpansionLimit_ = limit; }

  bool IsModified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  bool IsSourceMode() const { return sourceMode_; }
  // Which list is active; the lists themselves are kept.
  void SetSourceMode(bool on) { sourceMode_ = on; }
  const std::optional<std::string>& GetPresetEncoding() const { return presetEncoding_; }
  void SetPresetEncoding(std::optional<std::string> encoding) {
    presetEncoding_ = std::move(encoding);
  }
  const std::vector<corpus_file>& GetTextList() const { return textList_; }
  const std::vector<corpus_file>& GetSourceList() const { return sourceList_; }

 private:
  // Shows "Error parsng file list" for every error the parser reports, and
  // logs the parser's line under "parse".
  class DHandle : public xercesc::DefaultHandler {
   public:
    explicit DHandle(HostServices& host) : host_(host) {}
    void error(const xercesc::SAXParseException& e) override;
    void fatalError(const xercesc::SAXParseException& e) override;
    void warning(const xercesc::SAXParseException&) override {}

   private:
    HostServices& host_;
  };

  std::vector<corpus_file>& ActiveList() { return sourceMode_ ? sourceList_ : textList_; }
  const std::vector<corpus_file>& ActiveList() const {
    return sourceMode_ ? sourceList_ : textList_;
  }
  std::u16string FilePath() const;

  // First: Xerces stays started for the object's life, whether or not
  // the program started it.
  platform::XmlPlatform xml_;
  CTarvParameters& parameters_;
  HostServices& host_;
  bool modified_ = false;
  bool sourceMode_ = false;
  std::vector<corpus_file> textList_;
  std::vector<corpus_file> sourceList_;
  DHandle errorHandler_;
  std::optional<std::string> presetEncoding_;
  std::size_t entityExpansionLimit_ = kEntityExpansionLimit;
  std::string converterPath_ = "osx";
  bool batchInterrupted_ = false;
};

// True when name matches a file mask of "*" (any run) and "?" (any one
// character), ASCII letters compared without regard to case; "*.*"
// matches every name, as it did on the original platform.
bool MatchesFileMask(std::u16string_view name, std::u16string_view mask);

// The files under directory whose names match mask, as names relative to
// it with "/" separators: each directory's files (in code-point order of
// their names) before those of its subdirectories, which are walked only
// when subdirectories is true. Hidden entries (names beginning with "."),
// the file at headerPath and names that the file list cannot hold (logged
// under "generate") are left out; symbolic links to directories are not
// followed. An unreadable directory is logged and skipped.
std::vector<std::u16string> FindTextFiles(std::u16string_view directory, std::u16string_view mask,
                                          bool subdirectories, std::u16string_view headerPath,
                                          HostServices& host);

}  // namespace corpus_model
