// setup_tool/model/status_check.cpp
#include "setup_tool/model/status_check.h"

#include <fstream>
#include <system_error>

#include "corpus_model/tarv_file_list.h"
#include "corpus_model/tarv_parameters.h"
#include "platform/format.h"
#include "platform/path.h"
#include "setup_tool/model/kettrel_texts.h"

namespace kettrel {

namespace fs = std::filesystem;
using corpus_model::CTarvParameters;

namespace {

// Judges whether a corpus is ready for use and words the findings for the user. Three checks, of
// the texts, the bibliography and the index, each give one code, which is a position in this
// table. CheckTexts must run first, because it collects the file times that the other two compare
// with. Check builds the report and decides whether it needs to be shown.
constexpr std::array<std::u16string_view, 11> kMessages = {
    u"The index does not exist or is corrupt: run indexer\r\n",
    u"At least one text has been edited since the index was made: run indexer\r\n",
    u"At least one text is missing\r\n",
    u"The corpus header is missing\r\n",
    u"There are no texts in the corpus\r\n",
    u"The index is in an out-of-date format: run indexer\r\n",
    u"The bibliography is missing: run bibliography builder\r\n",
    u"The bibliography is older than one of the texts: run bibliography tool\r\n",
    u"The index is older than the bibliography: run indexer\r\n",
    u"There are disabled files; either correct them or remove them\r\n",
    u"No problems found\r\n",
};

// Puts the lowest byte first whatever the machine's own byte order: 01 02 00 00 gives 1 + 2 * 256
// = 513.
std::uint32_t Le32(const unsigned char* b) {
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

}  // namespace

std::u16string_view CStatus::Message(int code) {
  // A code outside the table gives an empty text instead of reading past its end.
  if (code < 0 || code >= static_cast<int>(kMessages.size())) return {};
  return kMessages[static_cast<std::size_t>(code)];
}

CStatus::CStatus(const CTarvParameters& parameters, const corpus_model::CTarvFileList& fileList)
    : parameters_(parameters), fileList_(fileList) {}

CStatus::~CStatus() = default;

// No value means missing, unreadable or not a regular file; callers cannot tell these apart.
std::optional<CStatus::Time> CStatus::OpenableFileTime(const std::u16string& path) {
  const fs::path p = platform::fsPath(path);
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::error_code ec;
  // A folder opens as a stream here, but is no file.
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  const Time t = fs::last_write_time(p, ec);
  if (ec) return std::nullopt;
  return t;
}

int CStatus::CheckTexts() {
  const int count = fileList_.GetCount();
  // Entry 0 is the header, so a single entry means no texts. The header's own file is then not
  // looked at.
  if (count <= 1) return kNoTexts;
  bool headerMissing = false, textMissing = false, disabled = false;
  for (int i = 0; i < count; ++i) {
    bool enabled = true;
    fileList_.GetEntry(i, enabled);
    // The header counts as enabled whatever its entry says, so its time is always taken.
    if (i == 0) enabled = true;
    if (!enabled) disabled = true;
    const std::optional<Time> t = OpenableFileTime(fileList_.GetPath(i));
    if (!t) {
      (i == 0 ? headerMissing : textMissing) = true;
      continue;
    }
    // A disabled text is still reported when its file is missing, but its time does not make the
    // index or bibliography look old.
    if (!enabled) continue;
    if (i == 0) headerTime_ = *t;
    else if (*t > newestText_) newestText_ = *t;
  }
  // Only one code is returned, so the order ranks the findings: a missing header hides missing
  // texts, and those hide disabled ones.
  if (headerMissing) return kHeaderMissing;
  if (textMissing) return kTextMissing;
  if (disabled) return kDisabledTexts;
  return kOk;
}

int CStatus::CheckBibliography() {
  const std::optional<Time> bib = OpenableFileTime(parameters_.GetPath(CTarvParameters::kBibPath));
  if (!bib) return kNoBibliography;
  // Equal times pass. A text saved at 10:05 makes a bibliography of 10:00 old, one of 10:05 not.
  if (*bib < newestText_) return kBibliographyOld;
  // Without a word list there is nothing to compare; CheckIndex reports its absence.
  if (IndexFileExists(u"nvdbwl")) {
    const std::optional<Time> wl = OpenableFileTime(parameters_.GetFile(CTarvParameters::kIndexPath, u"nvdbwl"));
    if (wl && *bib > *wl) return kIndexOlderThanBibliography;
  }
  return kOk;
}

int CStatus::CheckIndex() {
  for (std::u16string_view name : {u"nvdblocs", u"nvdbdict", u"nvdbwl", u"nvdblemma0"})
    if (!IndexFileExists(name)) return kNoIndex;
  const std::u16string wordList = parameters_.GetFile(CTarvParameters::kIndexPath, u"nvdbwl");
  std::ifstream in(platform::fsPath(wordList), std::ios::binary);
  unsigned char head[8] = {};
  // A word list too short to hold its signature and version is no index.
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return kNoIndex;
  const std::uint32_t signature = Le32(head);
  std::uint32_t version = Le32(head + 4);
  // With the swapped signature the version is read high byte first from its last two bytes: 01 02
  // gives 258.
  if (signature == kSwappedSignature) version = std::uint32_t{head[6]} * 256 + head[7];
  if (version != kIndexVersion) return kOldIndexFormat;
  const std::optional<Time> t = OpenableFileTime(wordList);
  if (!t) return kNoIndex;
  // The header counts here too, unlike in the bibliography check.
  if (*t < newestText_ || *t < headerTime_) return kTextEdited;
  return kOk;
}

bool CStatus::IndexFileExists(std::u16string_view name) const {
  std::error_code ec;
  return fs::is_regular_file(platform::fsPath(parameters_.GetFile(CTarvParameters::kIndexPath, name)), ec);
}

std::u16string CStatus::Report(bool& problems) {
  // The earliest possible time makes a value that was never filled in older than any file, so it
  // raises no finding.
  newestText_ = Time::min();
  headerTime_ = Time::min();
  // The header is not a text: 5 entries are reported as 4.
  std::u16string report = platform::format(text::kTextCount, fileList_.GetCount() - 1);
  std::u16string list;
  // A braced list is evaluated from left to right, which guarantees that CheckTexts runs first.
  for (int code : {CheckTexts(), CheckBibliography(), CheckIndex()})
    if (code != kOk) list += Message(code);
  problems = !list.empty();
  if (!problems) list = Message(kOk);
  return report + list;
}

bool CStatus::Check(bool silent, const ShowReport& show) {
  bool problems = false;
  const std::u16string report = Report(problems);
  // silent holds back only a report without problems. Otherwise the report is shown and the answer
  // given there is the result.
  if (!problems && silent) return true;
  return show(report);
}

}  // namespace kettrel
