// setup_tool/model/status_check.h
//
// CStatus: whether a corpus project is ready to be queried. It compares
// the existence and last-write times of the texts, the header, the
// bibliography and the index files, and reads the first 8 bytes of the
// word list for its format version; it reads no text. Short-lived: made
// for one check on the project's parameter set and file list, which must
// outlive it. Not thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corpus_model {
class CTarvFileList;
class CTarvParameters;
}  // namespace corpus_model

namespace kettrel {

class CStatus {
 public:
  // Result codes of the three checks; kOk (10) is success.
  enum Code : int {
    kNoIndex = 0,
    kTextEdited = 1,
    kTextMissing = 2,
    kHeaderMissing = 3,
    kNoTexts = 4,
    kOldIndexFormat = 5,
    kNoBibliography = 6,
    kBibliographyOld = 7,
    kIndexOlderThanBibliography = 8,
    kDisabledTexts = 9,
    kOk = 10,
  };
  // The index version and the word list's signature this tool expects.
  static constexpr std::uint32_t kIndexVersion = 26;
  static constexpr std::uint32_t kWordListSignature = 27000;
  static constexpr std::uint32_t kSwappedSignature = 0x78690000;

  // The message of a code, ended by CR LF.
  static std::u16string_view Message(int code);

  // Shows the report and returns true for OK, false for Cancel.
  using ShowReport = std::function<bool(const std::u16string& report)>;

  CStatus(const corpus_model::CTarvParameters& parameters, const corpus_model::CTarvFileList& fileList);
  virtual ~CStatus();

  // The whole check: "%d texts" then the message of every check that did
  // not give kOk. Silent with no problem: true without showing anything.
  // Otherwise the report is shown (with "No problems found" when there is
  // none) and its answer returned.
  bool Check(bool silent, const ShowReport& show);
  // The report Check shows, and whether it found a problem.
  std::u16string Report(bool& problems);

  // In this order: the later two use the times the first collects.
  int CheckTexts();
  int CheckBibliography();
  int CheckIndex();
  // Whether GetFile(indexpath, name) names an existing file.
  bool IndexFileExists(std::u16string_view name) const;

 private:
  using Time = std::filesystem::file_time_type;
  // The file's last-write time when it can be opened for reading.
  static std::optional<Time> OpenableFileTime(const std::u16string& path);

  const corpus_model::CTarvParameters& parameters_;
  const corpus_model::CTarvFileList& fileList_;
  Time newestText_ = Time::min();
  Time headerTime_ = Time::min();
};

}  // namespace kettrel
