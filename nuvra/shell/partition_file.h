// nuvra/shell/partition_file.h
//
// The partition file and its XML copy.
//
// Partition file (".sc"), little-endian, in the archive form of archive.h,
// with no header:
//   string  partition name
//   string  description
//   int32   class count C
//   C times: string class name, int32 colour (0x00BBGGRR)
//   int32   text count N
//   N times, in text-number order: int32 class position; C for a text
//           filed under no class
// Strings are written by ArchiveWriter::WriteTextString: ASCII names narrow,
// others in the wide form, so a name in any script comes back whole.
//
// XML copy (".nvsc"), written through XMLWriter in UTF-8 (every line ends
// CR LF), one element a line: <partition>, <name>, <desc>, <classes> with
// a <class> of <cname> and <rgb> (six upper-case hex digits of the colour
// value, blue first) per class, <texts> with a <tc> per text, and the end
// tags. The client never reads it.
// Pure functions; thread-safe.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "nuvra/shell/partition.h"

namespace shell {

// The bytes of p's partition file.
std::string PartitionFileBytes(const _scd& p);

// What a partition file holds.
struct PartitionFileContents {
  std::string name;
  std::string description;
  std::vector<_part> parts;  // names and colours; each part's texts counted from classes
  std::vector<int> classes;  // one per text; parts.size() for "no class"
};

enum class PartitionFileError {
  kNone,
  kTruncated,     // the bytes end before the file does
  kTextCount,     // the text count differs from the corpus's
  kBadPosition,   // a class position below 0 or above the class count
};

// Reads the bytes of a partition file for a corpus of corpusTexts texts.
PartitionFileError ParsePartitionFile(std::string_view bytes, int corpusTexts, PartitionFileContents& out);

// The XML copy's path: the file name's suffix (from its last ".", when
// it has one) replaced by ".nvsc"; a "." in a folder name is not a suffix.
std::string PartitionXmlPath(const std::string& path);

// Writes p's XML copy; false when the file cannot be written.
bool WritePartitionXml(const _scd& p, const std::filesystem::path& path);

// Whether a file could be made or replaced at path, found without
// touching an existing file: its folder takes a new file and the path is
// no folder.
bool CanReplaceFile(const std::filesystem::path& path);

// The colour of the k-th class of a partition as it is built (0: the
// first class, black).
inline int ClassColour(std::size_t k) { return k == 0 ? 0 : kClassPalette[k % 15]; }

}  // namespace shell
