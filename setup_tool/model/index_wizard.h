// setup_tool/model/index_wizard.h
//
// IndexWizardModel: everything the new-corpus wizard does that is not a
// window. Its pages (setup_tool/windows/index_wizard.h) read their
// controls and call these operations, which work on the project's own
// documents (parameters, file list, header), so after the wizard the corpus
// is the application's open project. It holds the wizard's shared state
// (corpus name, text location, format, TEI flag, the encoding sample, the
// sample's word and sentence counts) and:
//   - surveys the text folder (format and TEI root by the files' extensions
//     and the first file's root element);
//   - copies the texts in, into a fresh folder beside the destination that
//     takes the destination's place only once the copy is complete;
//   - makes the file lists, detects and previews the encoding of plain
//     texts and converts them (SGML through the converter program);
//   - reads every text while the header is built, with the sample text's
//     statistics, and writes the sample to dump.txt in the etc folder;
//   - proposes the text, unit and word elements, the additional keys and
//     the bibliography element from the header's statistics, and writes
//     the header sections they make;
//   - builds the bibliography, saves the corpus files and runs the indexer.
// Messages and questions go through the host services; the project and
// the host must outlive the object. User-interface thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "corpus_model/host_services.h"
#include "corpus_model/tarv_header.h"
#include "setup_tool/model/project.h"
#include "setup_tool/model/wizard_flow.h"

namespace kettrel {

// The Reading files page as it follows the header build.
class ReadingProgress {
 public:
  virtual ~ReadingProgress() = default;
  // Before each text (its name, its index from 0, the number of texts, the
  // texts found with errors so far) and once after the last (empty name,
  // position equal to the number of texts). False stops the reading.
  virtual bool SetProgress(std::u16string_view text, std::int64_t position, std::int64_t maximum,
                           int errors) = 0;
};

// The Bibliography page as it follows the bibliography build.
class BibliographyPage {
 public:
  virtual ~BibliographyPage() = default;
  virtual bool SetProgress(std::u16string_view text, std::int64_t position, std::int64_t maximum) = 0;
};

// True when a text's document type declaration has an internal subset
// (looked for in the first 64 KiB; UTF-8, 8-bit and UTF-16 texts).
bool HasInternalSubset(const std::filesystem::path& file);

// File classes of the survey.
enum FileClass : int { kClassXml = 0, kClassPlain = 1, kClassSgml = 2, kClassSchema = 3 };

// One proposed element of pages 10, 11, 12 and 14.
struct CandidateRow {
  std::u16string name;
  std::int64_t score = 0;
  std::int64_t tie = 0;
  std::u16string description;
};

struct ElementCandidates {
  std::vector<CandidateRow> rows;  // sorted by score, then tie value
  std::u16string defaultElement;   // empty for none
  std::u16string defaultAttribute;
};

// One proposed additional key of page 13.
struct KeyRow {
  std::u16string attribute;
  std::u16string type;  // "headword", "poscode" or "omit"
  std::u16string wiz;   // "lt(match count,occurrences)"
};

class IndexWizardModel : public corpus_model::CTarvHeader::ProgressSink, public BibliographyProgress {
 public:
  // The page ids of the proposals (the dialog numbers of their pages).
  static constexpr int kTextPageId = 234;
  static constexpr int kUnitPageId = 236;
  static constexpr int kWordPageId = 237;
  static constexpr int kBibliographyPageId = 241;
  // Bytes of the first source file read for the encoding page.
  static constexpr std::size_t kSampleBytes = 10000;

  IndexWizardModel(Project& project, corpus_model::HostServices& host);

  // ------------------------------------------------------- shared state
  std::u16string corpusName;
  std::u16string titleStatement;
  int tei = 0;
  std::u16string textLocation;
  int noCopy = 0;
  int textFormat = kFormatXml;
  std::u16string languageId;
  std::int64_t wordCount = 0;
  std::int64_t sentenceCount = 0;
  int extensionFilter = 0;
  std::u16string extension;
  int detectedFormat = kFormatXml;
  std::string sample;  // at most kSampleBytes of the first source file

  Project& project() { return project_; }
  corpus_model::CTarvParameters& parameters() { return project_.parameters(); }
  corpus_model::CTarvFileList& fileList() { return project_.fileList(); }
  corpus_model::CTarvHeader& header() { return project_.header(); }

  // Where "bibtei.tvy" is looked for: beside the program unless set.
  void SetProgramDirectory(std::filesystem::path dir) { programDirectory_ = std::move(dir); }

  // ------------------------------------------------- corpus and folders

  // True when the name can name the corpus's folder and files: one file
  // name component that needs no quoting anywhere (see kUnsafeCorpusName).
  static bool IsSafeCorpusName(std::u16string_view name);
  // The corpus root proposed on page 3: the system root, a separator, the
  // corpus name.
  std::u16string ProposedCorpusRoot() const;
  void SetCorpusRoot(std::u16string_view root);
  void CreateCorpusDirectories();
  bool EditParameters();

  // ------------------------------------------------------------ texts

  static int GetFileType(std::u16string_view extension);
  // Walks the folder and its subfolders (in name order, folders entered as
  // they are met, linked folders never entered, the working directory
  // untouched), counts the files per class and parses the first that is
  // not a DTD or schema. Sets the detected format and may set the TEI
  // flag. False, with the message shown, when the folder does not exist
  // or holds no file.
  bool SurveyTextDirectory(std::u16string_view folder);
  // The survey's counts (per class, and all).
  int SurveyCount(int fileClass) const { return counts_[fileClass]; }
  int SurveyTotal() const { return total_; }

  // Copies the text location into the destination (the source folder for
  // plain text and SGML, else the text folder). False to stay on the page:
  // declined, aborted, failed, or the folders nest. The originals are
  // never changed; the destination's old content goes only once the copy
  // is complete, and an aborted or failed copy leaves it as it was.
  bool CopyTexts();
  // The destination of CopyTexts.
  std::u16string CopyDestination();

  int GenerateSourceList();
  int GenerateFileList(std::u16string_view mask);
  int SetDriverFile(std::u16string_view path);
  int EditFileList(std::u16string_view extension);
  // The driver file of a path chosen with "Find it!": the rest after the
  // text folder, or false when the path does not lie inside it (compared
  // component by component).
  bool DriverFileOf(std::u16string_view chosen, std::u16string& driver);

  // ----------------------------------------------------------- encoding

  // Reads the sample from source entry 1; true with the converter name
  // when it starts with a Unicode signature.
  bool DetectSignature(std::string& converter);
  // The converter proposed on the encoding page: the signature's, else
  // ICU's default, else "ISO-8859-1".
  static std::string DefaultConverter();
  // The sample decoded with a converter: only the complete characters of a
  // sample cut from a longer file; "No converter" or "Conversion error".
  std::u16string ConvertSample(std::string_view converter) const;
  int ConvertTexts(std::string_view converter);
  // The SGML route: every source through the converter program into the
  // text folder, as the Preprocess command does; the number converted.
  int ConvertSgmlTexts();

  // ------------------------------------------------------------ reading

  void ReadTexts(ReadingProgress* page);
  bool ReportProgress(std::u16string_view text, std::int64_t position, std::int64_t maximum,
                      int errors) override;
  // The bibliography build's progress, handed to the Bibliography page.
  void ReportBibliographyProgress(std::u16string_view text, std::int32_t position, std::int32_t total) override;
  // Segments of text under the language's word rules (root rules for an
  // empty id) that are not all ASCII white space.
  std::int64_t CountWords(std::u16string_view text) const;
  std::int64_t CountSentences(std::u16string_view text) const;
  void SetLanguage(std::u16string_view id);

  // -------------------------------------------------------- proposals

  bool IsCandidate(int pageId, const corpus_model::_eltspec& element);
  std::int64_t GetTextCount();
  ElementCandidates GetElementCandidates(int pageId);
  std::vector<std::u16string> GetAttributeChoices(std::u16string_view element);
  void SetReference(int index, std::u16string_view element, std::u16string_view attribute,
                    bool fileOrLine);
  void SetPlainTextUnits();
  void SetWordElements(const std::vector<std::u16string>& elements);
  std::vector<KeyRow> GetKeyCandidates();
  void SetAdditionalKeys(const std::vector<KeyRow>& rows);

  // ------------------------------------------- bibliography and saving

  // Writes the default rules for the chosen element into the header and
  // bib.xsl, builds the bibliography with the page as progress sink and
  // copies the bibliography style sheet into the corpus's Usr folder.
  void BuildBibliography(std::u16string_view element, BibliographyPage* page);
  void CopyBibliographyStyleSheet();
  void SaveAll();
  // The indexer run of page 15: its result text.
  std::u16string RunIndexer();

  // The flow facts of the current state.
  WizardFlowState FlowState(bool systemRootPage, bool unicodeRules) const;

 private:
  struct SurveyState {
    bool parsedOne = false, parsedClean = false;
    std::u16string rootName;
  };
  void SurveyFolder(const std::filesystem::path& dir, SurveyState& state);
  std::int64_t Span(const corpus_model::_eltspec& e) const;
  std::int64_t SampleOccurrences(const corpus_model::_eltspec& e) const;
  const corpus_model::_eltspec* FirstElementNamed(std::u16string_view name) const;

  Project& project_;
  corpus_model::HostServices& host_;
  ReadingProgress* readingPage_ = nullptr;
  BibliographyPage* bibliographyPage_ = nullptr;
  bool sampleIsWholeFile_ = true;
  int counts_[4] = {0, 0, 0, 0};
  int total_ = 0;
  std::filesystem::path programDirectory_;
};

}  // namespace kettrel
