// server/server_parameters.cpp
#include "server/server_parameters.h"

#include <mutex>

#include "corpus_model/parameter_file.h"
#include "platform/path.h"
#include "server/server_context.h"

namespace server {

namespace {

// One mutex and one value for the whole process, since the setter is static and reaches the Guess
// of every instance.
std::mutex guessForTestingMutex;
std::optional<std::u16string> guessForTesting;  // guarded by guessForTestingMutex

// Replaces the root and the whole value array together, so a parameter named by an earlier file
// but not by this one becomes empty again.
void take(const corpus_model::ParameterFile& file, std::u16string& root,
          std::array<std::optional<std::u16string>, CServerParameters::kCount>& values) {
  root = file.directory;
  values = file.values;
}

}  // namespace

const char16_t* CServerParameters::NameOf(int index) {
  // The table's names are literals: each view ends in a terminating null.
  return index >= 0 && index < kCount ? corpus_model::parameterName(index).data() : nullptr;
}

// Only the kNone case stores anything: after a failure root_ and values_ still hold what they held
// before the call.
bool CServerParameters::Read(std::u16string_view fullPath, ServerContext& context) {
  using Kind = corpus_model::ParameterFileError::Kind;
  corpus_model::ParameterFile file;
  const corpus_model::ParameterFileError e = corpus_model::readParameterFile(fullPath, file);
  switch (e.kind) {
    case Kind::kNone:
      take(file, root_, values_);
      return true;
    case Kind::kNoDirectory:
      context.reportBoot(u"Cannot set root %s\n", fullPath);
      break;
    case Kind::kMissing:
    case Kind::kNotAFile:
    // All three kinds take their wording from fileProblem, which gets the path because the error
    // record is filled apart from it.
    case Kind::kUnreadable:
      context.reportBoot(u"%s\n", e.fileProblem(fullPath));
      break;
    case Kind::kMalformed:
      context.reportBoot(u"Parser error in parameter file at %d,%d: %s\n", e.line, e.column, e.detail);
      break;
    case Kind::kWrongRoot:
      context.reportBoot(u"Parameter file has wrong document element: %s\n", e.detail);
      break;
  }
  return false;
}

void CServerParameters::SetGuessedIndexForTesting(std::optional<std::u16string> indexDirectory) {
  std::lock_guard<std::mutex> lock(guessForTestingMutex);
  guessForTesting = std::move(indexDirectory);
}

bool CServerParameters::Guess(std::u16string_view fullPath) {
  corpus_model::ParameterFile file;
  {
    // Held until the forced value has been copied, as the setter may replace the string from
    // another thread.
    std::lock_guard<std::mutex> lock(guessForTestingMutex);
    if (guessForTesting) {
      file.directory = platform::directoryOf(fullPath);
      file.values[kIndexPath] = *guessForTesting;
      take(file, root_, values_);
      return !file.directory.empty();
    }
  }
  // The scan fills a local record, so a refusal leaves the members untouched for Read to fill.
  if (!corpus_model::scanParameterFile(fullPath, file)) return false;
  take(file, root_, values_);
  return true;
}

// The range test comes first and guards the array access; an index out of range and a parameter
// the file left out both give null.
const std::u16string* CServerParameters::Value(int index) const {
  if (index < 0 || index >= kCount || !values_[index]) return nullptr;
  return &*values_[index];
}

// kRootPath is tested before the lookup because the file has no value for it. With root "/data/",
// a value "idx" leads to the directory idx under /data, "/idx" stands as it is, and a missing
// value leaves "/data/". A drive-letter value is not refused here; the caller asks IsDrivePath.
std::u16string CServerParameters::MakePath(int index, std::u16string_view fileName) const {
  if (index == kRootPath) return platform::joinPath(root_, fileName);
  const std::u16string* value = Value(index);
  std::u16string dir = value != nullptr ? corpus_model::parameterPath(root_, *value) : root_;
  return platform::joinPath(dir, fileName);
}

bool CServerParameters::IsDrivePath(int index) const {
  const std::u16string* value = Value(index);
  return value != nullptr && platform::isDrivePath(*value);
}

}  // namespace server
