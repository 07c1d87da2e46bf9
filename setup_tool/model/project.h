// setup_tool/model/project.h
//
// The set-up tool's model of the open corpus project: the parameter set,
// the file list and the corpus header, the stored settings, and every
// operation of the application object that is not a window: opening,
// saving and the close sequence, the indexer launch, the status check,
// the corpus description file, the header view, and the enabling rules of
// the commands. Windows and dialogs are reached through the host services
// and the KettrelUi given to the constructor, which must outlive the object.
// Not thread-safe: the user-interface thread owns it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "corpus_model/tarv_file_list.h"
#include "corpus_model/tarv_header.h"
#include "corpus_model/tarv_parameters.h"
#include "gui/settings_location.h"
#include "setup_tool/model/bibliography.h"
#include "setup_tool/model/indexer_launch.h"
#include "setup_tool/model/kettrel_host.h"
#include "setup_tool/model/kettrel_settings.h"

namespace kettrel {

// The enabling rules of the commands.
enum class Rule {
  kAlways,
  kHeader,        // H: the header is loaded
  kTexts,         // T: the file list holds at least one text
  kTextPath,      // P: the parameter textpath is not empty
  kModified,      // M: the header, the file list or the parameters are modified
  kIndex,         // I: etcpath is set and the index's nvdblocs can be read
  kSources,       // the file list holds at least one source (its count is above 0)
  kIndexOrRemote, // I with the internal test server, else always
};

class Project {
 public:
  Project(corpus_model::HostServices& host, KettrelUi& ui,
          gui::SettingsLocation location = gui::SettingsLocation::Default());
  virtual ~Project();
  Project(const Project&) = delete;
  Project& operator=(const Project&) = delete;

  // Start-up after the main window shows: the XSLT processor made ready,
  // the version logged, the programs located.
  void Start();

  // ------------------------------------------------------------ project
  // New: parameters cleared, texts removed, "New corpus" logged, the plain
  // title, the project-open flag set. No save prompt.
  void NewProject();
  // Open: the parameter file, the file list, the header; the title; the
  // recent list. False (nothing else changed) when the file does not read.
  bool OpenProject(const std::u16string& path);
  void LoadHeader();
  void SaveProject();
  // Asks "Save changes?" when anything is modified; Yes saves.
  void SaveModified();
  bool IsModified() const;
  // The close sequence: SaveModified, then, with a project open, the
  // silent status check. False keeps the program running.
  bool CanClose();

  // ----------------------------------------------------------- commands
  bool RuleHolds(Rule rule) const;
  // Tools / Indexer / Run: "Launching indexer", the launch, its outcome.
  void RunIndexerCommand();
  // The launch; the text the caller logs.
  std::u16string RunIndexer();
  bool MakeIndexWritable();
  std::int32_t GetLocationBufferSize();
  // The indexer options dialog; after OK the options are stored.
  void EditIndexerOptions();
  bool CheckStatus(bool silent);
  // Tools / "Parameter file...": the parameters dialog; after OK the
  // header is loaded again (its path may have changed) and the title shows
  // the name.
  void EditParameters();
  // Tools / "File list...": the file list dialog over the texts.
  void EditFileList();
  // Tools / "Preprocess...": the source transformation dialog, then the
  // batch of its mode.
  void Preprocess();
  // Tools / "NvCorpus file...": the dialog, then the file in the root.
  void WriteNvcorpusFile();
  // The path WriteNvcorpusFile writes for a local or remote description.
  std::u16string NvcorpusFilePath(bool local) const;
  // View / Header: the header written to a private temporary file, then
  // opened with the desktop's viewer. The file is removed with the project.
  void ViewHeader();
  // Tools / Make header: asks first when a header is loaded.
  void MakeHeader();
  void Touch();
  void ParseAll();
  void RefreshAll();
  // Tools / "Make bibliography...": the rules dialog; after OK, bib.xsl
  // is rewritten and the bibliography built.
  void MakeBibliography();
  // The bibliography build; sink null reports to the log and the status
  // line (the menu command), the new-corpus wizard passes its own.
  BibliographyResult BuildBibliographyWithProgress(BibliographyProgress* sink);
  BibliographyResult BuildBibliography() { return BuildBibliographyWithProgress(nullptr); }
  // The rule lemmatiser's tables loaded from etcpath; what the files hold
  // beyond the tables' bounds is logged under "trans". False when a rule
  // file cannot be read.
  bool LoadLemmatiserFromEtc();

  // The system corpus root (shared with the query client).
  std::string GetSysCorpusRoot() const;
  bool SetSysCorpusRoot(const std::string& path);

  // ------------------------------------------------------------- access
  corpus_model::CTarvParameters& parameters() { return parameters_; }
  corpus_model::CTarvFileList& fileList() { return fileList_; }
  corpus_model::CTarvHeader& header() { return header_; }
  KettrelSettings& settings() { return settings_; }
  const gui::SettingsLocation& location() const { return location_; }
  bool projectOpen() const { return projectOpen_; }
  const std::string& indexerPath() const { return indexerPath_; }
  void setIndexerPath(std::string path) { indexerPath_ = std::move(path); }
  // The kernel's available-memory figure, replaceable for tests.
  void setAvailableMemory(std::function<std::uint64_t()> f) { availableMemory_ = std::move(f); }
  // The computer's own name, replaceable for tests.
  void setHostName(std::function<std::u16string()> f) { hostName_ = std::move(f); }
  // The last header view file; empty before the first view.
  const std::string& headerViewPath() const { return headerViewPath_; }

 private:
  // The titles of the style sheets in the corpus root's Usr folder but "bib".
  std::vector<std::u16string> StyleSheetTitles() const;

  corpus_model::HostServices& host_;
  KettrelUi& ui_;
  gui::SettingsLocation location_;
  KettrelSettings settings_;
  corpus_model::CTarvParameters parameters_;
  corpus_model::CTarvFileList fileList_;
  corpus_model::CTarvHeader header_;
  bool projectOpen_ = false;
  std::string indexerPath_;
  std::function<std::uint64_t()> availableMemory_;
  std::function<std::u16string()> hostName_;
  std::string headerViewDirectory_;  // private, made at the first view
  std::string headerViewPath_;
};

}  // namespace kettrel
