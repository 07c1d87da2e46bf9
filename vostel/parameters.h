// vostel/parameters.h
//
// The legacy server's parameters: the model of the corpus parameter file
// that the one reader gives (corpus_model/parameter_file.h). It keeps the
// twelve values of the shared parameter table (corpus_model/
// parameter_table.h) as UTF-16 texts, ignores other names and rootpath
// (the root is always the parameter file's own directory), and resolves
// paths by the shared path rule, with name and temppath used as they stand.
// Its start-up messages are its own. Not thread-safe while reading; read-only
// afterwards.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "corpus_model/parameter_table.h"

namespace vostel {

class StartupLog;

class LegacyParameters {
 public:
  // Parameter indexes: kEtcPath, kName, ... kGrammarCache.
  using enum corpus_model::Parameter;

  // Reads the file at path (absolute). On failure one of these start-up
  // messages is written and false returned: "Cannot set root\n", "Parameter
  // file %s does not exist\n", "Parameter file %s is not a file\n",
  // "Parameter file %s cannot be read: %s\n", "Parse error in parameter
  // file: %S", "Parameter file has wrong document element: %S\n".
  bool ReadParameters(std::u16string_view path, StartupLog& log);

  // The stored value (empty when absent); the root directory for rootpath.
  const std::u16string& Stored(int index) const;
  // The value as a path: name and temppath as they stand, a drive-letter
  // value as it stands (it cannot be opened here), anything else by the
  // path rule from the root directory.
  std::u16string ParameterValue(int index) const;
  // ParameterValue, "/" unless it is empty or ends with a separator, then
  // the file name.
  std::u16string IndexFilePath(int index, std::u16string_view fileName) const;

  // The directory of the parameter file, ending in "/".
  const std::u16string& Root() const { return root_; }
  // True when `log` is exactly "on".
  bool LogOn() const { return Stored(kLog) == u"on"; }
  const std::u16string& Name() const { return Stored(kName); }

 private:
  std::array<std::u16string, corpus_model::kParameterRows> values_;
  std::u16string root_;
};

}  // namespace vostel
