// vostel/parameters.cpp
#include "vostel/parameters.h"

#include "corpus_model/parameter_file.h"
#include "platform/path.h"
#include "vostel/server_log.h"

namespace vostel {

// Loads the parameter file and answers lookups by parameter index, as the stored text or as a
// path. ReadParameters turns a reader error into a start-up message and leaves the members as they
// were; on success it takes the root directory and fills the rows, absent ones as empty texts.
// IndexFilePath builds on ParameterValue, which builds on Stored, so the file must be read first.
bool LegacyParameters::ReadParameters(std::u16string_view path, StartupLog& log) {
  using Kind = corpus_model::ParameterFileError::Kind;
  corpus_model::ParameterFile file;
  const corpus_model::ParameterFileError e = corpus_model::readParameterFile(path, file);
  switch (e.kind) {
    case Kind::kNone:
      break;
    case Kind::kNoDirectory:
      log.report(u"Cannot set root\n");
      return false;
    case Kind::kMissing:
    case Kind::kNotAFile:
    case Kind::kUnreadable:
      log.report(u"%s\n", e.fileProblem(path));
      return false;
    case Kind::kMalformed:
      log.report(u"Parse error in parameter file: %S", e.detail);
      return false;
    case Kind::kWrongRoot:
      log.report(u"Parameter file has wrong document element: %S\n", e.detail);
      return false;
  }
  root_ = file.directory;
  for (int row = 0; row < corpus_model::kParameterRows; ++row)
    values_[static_cast<std::size_t>(row)] = file.value(row).value_or(u"");
  return true;
}

const std::u16string& LegacyParameters::Stored(int index) const {
  // Static, because the caller gets a reference that must outlive this call.
  static const std::u16string kEmpty;
  if (index == kRootPath) return root_;
  if (index < 0 || index >= corpus_model::kParameterRows) return kEmpty;
  return values_[static_cast<std::size_t>(index)];
}

std::u16string LegacyParameters::ParameterValue(int index) const {
  const std::u16string& value = Stored(index);
  if (index == kRootPath) return root_;
  // These values bypass the root: a temppath of "tmp" stays "tmp", while most other relative
  // values are resolved by parameterPath.
  if (index == kName || index == kTempPath || platform::isDrivePath(value)) return value;
  return corpus_model::parameterPath(root_, value);
}

std::u16string LegacyParameters::IndexFilePath(int index, std::u16string_view fileName) const {
  return platform::joinPath(ParameterValue(index), fileName);
}

}  // namespace vostel
