// server/server_parameters.h
//
// The server's reader of the corpus parameter file and its path builder.
// Unlike the set-up tool's reader it never prompts, keeps every value as
// text and ignores names it does not know. Paths follow the one path rule
// of platform/path.h: a relative value is taken from the parameter file's
// directory, an absolute one ("/" or "\" first) stands as it is, and a
// drive-letter value is reported as unusable by the caller that needs it.
// Not thread-safe; one per server, filled at start-up and then only read.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace server {

class ServerContext;

class CServerParameters {
 public:
  // Parameter indexes, in the file's fixed order.
  enum Index : int {
    kEtcPath = 0,
    kName = 1,
    kTextPath = 2,
    kRootPath = 3,
    kIndexPath = 4,
    kHeaderPath = 5,
    kTempPath = 6,
    kLog = 7,
    kSourcePath = 8,
    kBibPath = 9,
    kValidate = 10,
    kGrammarCache = 11,
  };
  static constexpr int kCount = 12;

  // The parameter name of an index ("etcpath", ...); null outside 0..11.
  static const char16_t* NameOf(int index);

  // Reads the file at fullPath. Reports "Cannot set root %s\n", "Parser
  // error in parameter file at %d,%d: %s\n" or "Parameter file has wrong
  // document element: %s\n" through the context's start-up report and
  // returns false on failure. Values of a second read replace the first.
  bool Read(std::u16string_view fullPath, ServerContext& context);

  // Fills the values from a quick look at the file, without the XML
  // parser: a guess at what Read will give, good enough to start work that
  // depends on it early, never a substitute (its caller compares). False,
  // with nothing guessed, when the file cannot be read or holds what a
  // quick look does not follow: a DTD, a CDATA section, a reference.
  bool Guess(std::u16string_view fullPath);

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
