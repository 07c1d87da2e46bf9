// setup_tool/model/project.cpp
#include "setup_tool/model/project.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "corpus_model/lemmatiser.h"
#include "corpus_model/nvcorpus_format.h"
#include "corpus_model/xslt_transform.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "setup_tool/model/kettrel_texts.h"
#include "setup_tool/model/status_check.h"

namespace kettrel {

namespace fs = std::filesystem;
using corpus_model::CTarvParameters;

// Keeps one corpus project together and carries out the tool's commands on it, asking and
// reporting through the host and the user interface. Members are built in declaration order:
// settings_ is loaded through location_, which has by then taken over the argument, and fileList_
// and header_ are given the members built before them. Opening reads parameters, list and header
// in that order, and the indexer run saves the project before the launch. Closing offers to save
// and then depends on the status check.
Project::Project(corpus_model::HostServices& host, KettrelUi& ui, gui::SettingsLocation location)
    : host_(host),
      ui_(ui),
      location_(std::move(location)),
      settings_(LoadSettings(location_)),
      parameters_(host),
      fileList_(parameters_, host),
      header_(parameters_, fileList_, host),
      availableMemory_([] { return platform::memoryStatus().availablePhysical; }),
      hostName_([] { return platform::utf8ToUtf16(platform::hostName()); }) {}

// A directory exists here only if ViewHeader made one. The error code form drops a failed removal
// instead of throwing it out of the destructor.
Project::~Project() {
  if (!headerViewDirectory_.empty()) {
    std::error_code ec;
    fs::remove_all(headerViewDirectory_, ec);
  }
}

void Project::Start() {
  corpus_model::EnsureXsltPlatform();
  host_.log(text::kLoadCategory, text::kToolsVersion);
  // A path set with setIndexerPath before Start is kept; only an empty one is replaced.
  if (indexerPath_.empty()) indexerPath_ = DefaultIndexerPath();
  const char* path = std::getenv("PATH");
  // getenv gives null when PATH is not set, and a null pointer must not be made into a string, so
  // "" stands in.
  fileList_.SetConverterPath(FindConverter(platform::programDirectory(), path != nullptr ? path : ""));
  projectOpen_ = false;
}

// ---------------------------------------------------------------- project

void Project::NewProject() {
  parameters_.Clear();
  fileList_.RemoveAllTexts();
  host_.log(text::kNewCategory, text::kNewCorpus);
  ui_.setTitle(text::kWindowTitle);
  projectOpen_ = true;
}

bool Project::OpenProject(const std::u16string& path) {
  if (!parameters_.Read(path)) return false;
  // fileList_ and header_ were constructed on parameters_, so the parameter file is read before
  // either. Neither of these two loads affects the result: once the parameter file has been read,
  // the project counts as open.
  fileList_.Read();
  LoadHeader();
  ui_.setTitle(std::u16string(text::kWindowTitlePrefix) + parameters_.GetValue(CTarvParameters::kName));
  projectOpen_ = true;
  AddRecentFile(settings_.recentFiles, platform::utf16ToUtf8(path));
  SaveRecentFiles(settings_, location_);
  return true;
}

void Project::LoadHeader() { header_.OpenProjectHeader(); }

void Project::SaveProject() {
  parameters_.Write();
  // Entry 0 is the corpus header, so a count of 1 means no texts; the stored list is then left as
  // it is. With one text the count is 2 and the list is written.
  if (fileList_.GetCount() > 1) fileList_.Write();
  header_.Save();
}

bool Project::IsModified() const {
  return header_.modified || fileList_.IsModified() || parameters_.IsModified();
}

void Project::SaveModified() {
  // The question is put only when something is modified. After No, the modified marks stay set and
  // the caller carries on.
  if (IsModified() && host_.askYesNo(text::kSaveChanges)) SaveProject();
}

// Answering No to saving does not stop the closing; only the status check can, and it is skipped
// when no project is open.
bool Project::CanClose() {
  SaveModified();
  return !projectOpen_ || CheckStatus(true);
}

// --------------------------------------------------------------- commands

bool Project::RuleHolds(Rule rule) const {
  switch (rule) {
    case Rule::kAlways:
      return true;
    case Rule::kHeader:
      return header_.loaded();
    case Rule::kTexts:
      return fileList_.GetCount() > 1;
    case Rule::kTextPath:
      return !parameters_.GetValue(CTarvParameters::kTextPath).empty();
    case Rule::kModified:
      return IsModified();
    case Rule::kIndex: {
      if (parameters_.GetValue(CTarvParameters::kEtcPath).empty()) return false;
      // Opening the file proves that it can be read, which its mere presence would not. The second
      // test is needed because a folder may also open as a stream.
      std::ifstream in(platform::fsPath(parameters_.GetFile(CTarvParameters::kIndexPath, u"nvdblocs")),
                       std::ios::binary);
      std::error_code ec;
      return in.good() &&
             fs::is_regular_file(platform::fsPath(parameters_.GetFile(CTarvParameters::kIndexPath, u"nvdblocs")), ec);
    }
    case Rule::kSources:
      return fileList_.GetSourceCount() > 0;
    case Rule::kIndexOrRemote:
      // With bLocal 0 the rule holds without looking at the disk; any other value makes it the
      // same as kIndex.
      return settings_.server.bLocal == 0 || RuleHolds(Rule::kIndex);
  }
  return false;
}

void Project::RunIndexerCommand() {
  host_.log(text::kIndexerCategory, text::kLaunchingIndexer);
  const std::u16string result = RunIndexer();
  host_.log(text::kIndexerCategory, result);
}

std::u16string Project::RunIndexer() {
  // This comes before the save, so a refusal leaves the project files untouched and starts no
  // process.
  if (!MakeIndexWritable()) return std::u16string(text::kNoIndexingPerformed);
  // The indexer is a separate process that is given the path of the parameter file, so what is
  // only in memory has to be on disk before the launch.
  SaveProject();
  const std::int32_t buffer = GetLocationBufferSize();
  const std::vector<std::string> argv = IndexerArguments(
      indexerPath_, settings_.indexer, buffer, platform::utf16ToUtf8(parameters_.GetParameterFilePath()));
  platform::ProcessResult result;
  // The lambda writes to the local result by reference, and the next line reads it. waitFor must
  // therefore not return before the lambda has finished.
  ui_.waitFor([&] { result = platform::runProcess(argv); });
  // This branch is for a process that never ran, with the system's error number as the reason. The
  // outcome of one that did run is worded by IndexerResultText.
  if (!result.started) {
    host_.showMessage(platform::format(text::kErrorStartingIndexer, result.errorNumber,
                                       std::system_category().message(result.errorNumber)));
    return std::u16string(text::kIndexerAborted);
  }
  return IndexerResultText(result);
}

bool Project::MakeIndexWritable() {
  // The namespace is spelled out because the member of the same name hides the free function. The
  // first lambda asks the user for consent, the second logs a file together with the reason given
  // for it.
  return kettrel::MakeIndexWritable(
      platform::fsPath(parameters_.GetPath(CTarvParameters::kIndexPath)),
      [&] { return host_.askYesNo(text::kMakeIndexWritable); },
      [&](const fs::path& file, const std::string& why) {
        host_.log(text::kIndexerCategory, platform::utf8ToUtf16(file.string() + ": " + why));
      });
}

std::int32_t Project::GetLocationBufferSize() {
  bool low = false;
  const std::int32_t size = LocationBufferSize(settings_.indexer, availableMemory_, low);
  // Low memory only brings a warning; the size is still returned and the indexer run goes on with
  // it.
  if (low) host_.showMessage(text::kLowMemory);
  return size;
}

void Project::EditIndexerOptions() {
  // The dialog works on a copy, so Cancel leaves the options in use and the stored ones unchanged.
  IndexerOptions options = settings_.indexer;
  if (!ui_.editIndexerOptions(options)) return;
  settings_.indexer = options;
  SaveIndexerSettings(settings_, location_);
}

bool Project::CheckStatus(bool silent) {
  // A new CStatus for each check means that no file times are carried over from an earlier one.
  CStatus status(parameters_, fileList_);
  return status.Check(silent, [&](const std::u16string& report) { return ui_.showStatusReport(report); });
}

void Project::EditParameters() {
  if (!parameters_.Edit()) return;
  LoadHeader();
  // Without an open project the title stays as it is, even though the parameters were changed.
  if (projectOpen_)
    ui_.setTitle(std::u16string(text::kWindowTitlePrefix) + parameters_.GetValue(CTarvParameters::kName));
}

void Project::EditFileList() { fileList_.EditList(u""); }

void Project::Preprocess() {
  SourceTransValues values;
  // The list must be filled before the dialog opens, since the dialog takes its choices from
  // values.
  values.styleSheets = StyleSheetsIn(parameters_);
  if (!ui_.editSourceTrans(values)) return;
  RunPreprocess(values, parameters_, fileList_);
}

std::vector<std::u16string> Project::StyleSheetTitles() const {
  std::vector<std::u16string> titles;
  const fs::path usr = platform::fsPath(parameters_.GetFile(CTarvParameters::kRootPath, u"Usr"));
  std::error_code ec;
  for (fs::directory_iterator it(usr, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    // Only regular files ending in exactly ".tvy" count. "report.tvy" gives the title "report",
    // while "bib.tvy" is dropped below.
    if (p.extension() != ".tvy" || !it->is_regular_file(ec)) continue;
    const std::u16string title = platform::utf8ToUtf16(p.stem().string());
    if (title != u"bib") titles.push_back(title);
  }
  // The file system's own order differs between machines; the list reads
  // better sorted.
  std::sort(titles.begin(), titles.end());
  return titles;
}

std::u16string Project::NvcorpusFilePath(bool local) const {
  // The file name is made from the corpus name, so changing that name changes the path. A remote
  // description has its suffix between the name part and the extension; a local one has none.
  const std::u16string component =
      corpus_model::NvcorpusFileComponent(parameters_.GetValue(CTarvParameters::kName));
  return parameters_.GetFile(CTarvParameters::kRootPath,
                             component + (local ? u"" : std::u16string(corpus_model::kNvcorpusRemoteSuffix)) +
                                 std::u16string(corpus_model::kNvcorpusExtension));
}

void Project::WriteNvcorpusFile() {
  NvcorpusDialogValues values;
  values.description.name = parameters_.GetValue(CTarvParameters::kName);
  values.description.local = true;
  values.description.port = corpus_model::kNvcorpusDefaultPort;
  values.description.protocol = u"nuvra";
  values.description.host = hostName_();
  values.styleSheets = StyleSheetTitles();
  if (!ui_.editNvcorpus(values)) return;
  // The path is worked out after the dialog because the user may have switched between local and
  // remote there.
  const std::u16string path = NvcorpusFilePath(values.description.local);
  const platform::Status s = corpus_model::WriteNvcorpus(path, values.description);
  if (!s.isOk()) {
    host_.showMessage(platform::format(text::kCannotWriteNvcorpus, path, s.message()));
    return;
  }
  host_.log(text::kSaveCategory, platform::format(text::kNvcorpusWritten, path));
}

void Project::ViewHeader() {
  // The directory is made once and used again for later views. It is remembered only after it was
  // made, so a failed attempt leaves the member empty and the next view tries again.
  if (headerViewDirectory_.empty()) {
    fs::path dir;
    const platform::Status s = platform::makeTempDirectory(platform::systemTempDirectory(), "kettrel-header-", dir);
    if (!s.isOk()) {
      host_.showMessage(platform::format(text::kCannotWriteHeaderView, s.message()));
      return;
    }
    headerViewDirectory_ = dir.string();
  }
  // The copy takes the file name of entry 0, the header; with no name there it is called
  // "header.xml".
  const std::u16string name = platform::fileNameOf(fileList_.GetPath(0));
  const fs::path file = fs::path(headerViewDirectory_) / platform::fsPath(name.empty() ? u"header.xml" : name);
  const platform::Status s = header_.WriteTo(platform::pathText(file));
  if (!s.isOk()) {
    host_.showMessage(platform::format(text::kCannotWriteHeaderView, s.message()));
    return;
  }
  // Set only after a successful write, so a failed view keeps the path of the previous one.
  headerViewPath_ = file.string();
  ui_.openExternally(platform::pathText(file));
}

void Project::MakeHeader() {
  // With no header loaded there is nothing to replace, and the header is made without asking.
  if (header_.loaded() && !host_.askYesNo(text::kMakeHeaderQuestion)) return;
  header_.OnMakeHeader();
}

void Project::Touch() { header_.modified = true; }

void Project::ParseAll() { fileList_.ParseAll(); }

void Project::RefreshAll() { header_.Regenerate(true, true, true, true); }

void Project::MakeBibliography() {
  if (header_.EditBibliographyRules()) BuildBibliography();
}

BibliographyResult Project::BuildBibliographyWithProgress(BibliographyProgress* sink) {
  // The qualified name reaches the free function; the member BuildBibliography would hide it and
  // itself calls this method.
  return kettrel::BuildBibliography(parameters_, fileList_, header_, host_, sink);
}

bool Project::LoadLemmatiserFromEtc() {
  corpus_model::CRuleLemmatiser& lemmatiser = corpus_model::CRuleLemmatiser::Global();
  const bool loaded = lemmatiser.Load(parameters_.GetPath(corpus_model::CTarvParameters::kEtcPath));
  // The warnings are logged before the result is returned, so they appear even when loading
  // failed.
  for (const std::string& w : lemmatiser.Warnings()) host_.log(u"trans", platform::latin1ToUtf16(w));
  return loaded;
}

std::string Project::GetSysCorpusRoot() const { return kettrel::GetSysCorpusRoot(location_); }

bool Project::SetSysCorpusRoot(const std::string& path) {
  std::string error;
  if (kettrel::SetSysCorpusRoot(path, error, location_)) return true;
  host_.showMessage(text::kCannotCreateSysCorpusRoot);
  return false;
}

}  // namespace kettrel
