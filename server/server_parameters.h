// server/server_parameters.h
//
// The server's parameters: the model of the corpus parameter file that the
// one reader gives (corpus_model/parameter_file.h), and its path builder.
// Unlike the set-up tool it never prompts, keeps every value as text and
// ignores names it does not know. Paths follow the one path rule of
// platform/path.h: a relative value is taken from the parameter file's
// directory, an absolute one ("/" or "\" first) stands as it is, and a
// drive-letter value is reported as unusable by the caller that needs it.
// Not thread-safe; one per server, filled at start-up and then only read.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "corpus_model/parameter_table.h"

namespace server {

class ServerContext;

class CServerParameters {
 public:
  // Parameter indexes: kEtcPath, kName, ... kGrammarCache.
  using enum corpus_model::Parameter;
  static constexpr int kCount = corpus_model::kParameterRows;

  // The parameter name of an index ("etcpath", ...); null outside 0..11.
  static const char16_t* NameOf(int index);

  // Reads the file at fullPath. Reports "Cannot set root %s\n", "Parameter
  // file %s does not exist\n", "Parameter file %s is not a file\n",
  // "Parameter file %s cannot be read: %s\n", "Parser error in parameter
  // file at %d,%d: %s\n" or "Parameter file has wrong document element:
  // %s\n" through the context's start-up report and returns false on
  // failure. Values of a second read replace the first.
  bool Read(std::u16string_view fullPath, ServerContext& context);

  // Fills the values by the reader's fast path, without the XML parser:
  // where it answers, the answer is Read's, so work that depends on it can
  // start before the parser library is up. False, with nothing filled, when
  // the file is one the fast path does not follow (Read then decides).
  bool Guess(std::u16string_view fullPath);

  // Tests only: every later Guess answers as if the file named
  // indexDirectory as its indexpath, and nothing else (nullopt: the file's
  // own answer again). The file can be replaced between the guess and the
  // read; this stands for that. Thread-safe.
  static void SetGuessedIndexForTesting(std::optional<std::u16string> indexDirectory);

  // The stored value of a parameter, or null when the file did not name it
  // (and for rootpath, which the file never sets). The pointer stays valid
  // until the next Read.
  const std::u16string* Value(int index) const;

  // The directory that holds the parameter file, ending in "/".
  const std::u16string& RootDirectory() const { return root_; }

  // The path of fileName inside the directory that parameter index names:
  // the root directory for kRootPath, else the parameter's value resolved
  // from the root directory (a missing value is the root directory itself).
  std::u16string MakePath(int index, std::u16string_view fileName) const;

  // True when parameter index holds a drive-letter path ("C:\x"), which
  // this system cannot open.
  bool IsDrivePath(int index) const;

 private:
  std::array<std::optional<std::u16string>, kCount> values_;
  std::u16string root_;
};

}  // namespace server
