// corpus_model/parameter_file.h
//
// The one reader of the corpus parameter file (corpus_parameters.xml). Every
// program takes its model from here: the set-up tool's CTarvParameters, the
// indexer's CCorpus, the object-API server's CServerParameters (and through
// it nuvra_query, nuvra_test, the daemon and PHP) and the legacy library's
// LegacyParameters, so the program that builds an index and the programs
// that serve it read one file alike. The rule:
//   - the root element is corpus_parameters (no namespace);
//   - every element named parameter, at any depth, in document order; one
//     without a name attribute is passed over;
//   - its value is the text of its first child when that child is text
//     (references expanded, line ends as XML reads them); an element that is
//     empty, or whose first child is anything else (a comment, a CDATA
//     section, an element), gives no value, and what follows the first text
//     inside the element is not part of the value;
//   - names compare exactly; a name that repeats: the later value wins;
//   - rootpath, whatever the file says, is the file's own directory.
// A document type declaration is an error, so nothing can declare an entity
// and nothing is fetched. Each user keeps its own messages and decides about
// names the table lacks and about rootpath (entries keeps them all).
//
// readParameterFile is the full reader (Xerces-C: the caller holds a
// platform::XmlPlatform). scanParameterFile is the open's fast path: no XML
// parser, a strict subset of XML; it gives exactly the model the full reader
// gives, or declines. Both are thread-safe (they share nothing).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corpus_model/parameter_table.h"

namespace corpus_model {

struct ParameterEntry {
  std::u16string name;
  std::u16string value;
  bool operator==(const ParameterEntry&) const = default;
};

struct ParameterFile {
  // The directory that holds the file, ending in "/" ("\" read as "/").
  std::u16string directory;
  // Every parameter element that has a name and a value, in document order:
  // names the table lacks and rootpath included.
  std::vector<ParameterEntry> entries;
  // The value of each row of the table: its last entry; none when the file
  // gives none, and never for rootpath (the directory is the root).
  std::array<std::optional<std::u16string>, kParameterRows> values;

  const std::optional<std::u16string>& value(int row) const { return values[static_cast<std::size_t>(row)]; }
  bool operator==(const ParameterFile&) const = default;
};

struct ParameterFileError {
  enum class Kind : int {
    kNone,
    kNoDirectory,  // the path has no separator, so there is no root directory
    kMissing,      // no file of that name
    kNotAFile,     // a folder or another thing that is not a regular file
    kUnreadable,   // the system would not give its bytes (detail says why)
    kMalformed,    // not well-formed, or refused (detail: the parser's first message)
    kWrongRoot,    // the root element is not corpus_parameters (detail: its name)
  };
  ParameterFileError() = default;
  ParameterFileError(Kind k, std::u16string d = {}, int l = 0, int c = 0)
      : kind(k), detail(std::move(d)), line(l), column(c) {}

  Kind kind = Kind::kNone;
  std::u16string detail;
  int line = 0;  // kMalformed: where the parser stopped; 0 when it gave no place
  int column = 0;

  explicit operator bool() const { return kind != Kind::kNone; }

  // What every program says of a file it could not open as one, naming it:
  // "Parameter file PATH does not exist", "... is not a file" or "... cannot
  // be read: DETAIL" (no line end); empty for the other kinds.
  std::u16string fileProblem(std::u16string_view path) const;
};

// Reads the file at path into out; out is changed only on success (kNone).
ParameterFileError readParameterFile(std::u16string_view path, ParameterFile& out);
// The same for the file's bytes: the raw entry point for arbitrary input.
// path names the file (its directory, and the base of relative identifiers).
ParameterFileError readParameterBytes(std::string_view bytes, std::u16string_view path, ParameterFile& out);

// The fast path: true, with out filled as readParameterBytes fills it, when
// the file is one it follows; false, with out untouched, for anything else
// (a declaration naming another encoding, a processing instruction, a CDATA
// section, an element other than the two, an entity it does not know, a
// file that is not well-formed, a file over 64 KiB ...).
bool scanParameterFile(std::u16string_view path, ParameterFile& out);
bool scanParameterBytes(std::string_view bytes, std::u16string_view path, ParameterFile& out);

}  // namespace corpus_model
