// setup_tool/model/indexer_launch.h
//
// Starting nuvra-indexer on a project: the options that become its flags,
// the location buffer size, the read-only check of the index folder, the
// argument vector and the texts of its exit codes. The launch itself is
// Project::RunIndexer, which waits through the host. Plain functions;
// thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace kettrel {

// The indexer options, stored in the settings section "Indexer".
struct IndexerOptions {
  int indexlog = 0;  // -d: log every index entry
  int ftab = 0;      // -f: frequency table
  int sysmem = 1;    // -m: memory statistics in the log
  int automem = 1;   // compute -l from the free memory
  std::int32_t mem = 0;  // -l when automem is 0; 0 passes none

  bool operator==(const IndexerOptions&) const = default;
};

// One location entry of the indexer's buffer, in bytes.
inline constexpr std::uint64_t kLocationEntryBytes = 28;
// Computed sizes are cut down to a multiple of this.
inline constexpr std::int64_t kBufferStep = 100000;
// Below this many entries the indexer is left to its own default.
inline constexpr std::int64_t kMinimumBuffer = 500000;
// The largest computed size: the largest multiple of the step that a
// 32-bit signed count holds.
inline constexpr std::int32_t kLargestBuffer = 2147400000;

// The text of an exit code: 0 "OK" ... 11 "Index write protected", any
// other value "Unknown code".
std::u16string_view IndexerExitText(std::int64_t code);
// "Indexer terminated with code %d (%s)" for a normal exit; a child killed
// by a signal (a crash) has no exit code and reads "Unknown code" with the
// signal's negative number as its code.
std::u16string IndexerResultText(const platform::ProcessResult& result);

// The -l count: mem unchanged when automem is 0; otherwise half the
// available bytes in location entries, cut down to a multiple of 100,000
// and at most kLargestBuffer. A computed size below 500,000 sets
// lowMemory and gives 0 (no -l). availableBytes is read only for automem.
std::int32_t LocationBufferSize(const IndexerOptions& options,
                                const std::function<std::uint64_t()>& availableBytes,
                                bool& lowMemory);

// The indexer's arguments, program first: the flags of the options, "-l"
// and the count when bufferSize is not 0, then "-p" and the parameter file.
// Each path is one argument, so blanks, quotes and any other character in
// it reach the indexer unchanged.
std::vector<std::string> IndexerArguments(const std::string& indexerPath, const IndexerOptions& options,
                                          std::int32_t bufferSize, const std::string& parameterFile);

// The indexer program: nuvra-indexer beside the running program.
std::string DefaultIndexerPath();
// The SGML converter: "osx" beside the running program when it is there,
// else the first on the search path, else the bare name (the start then
// fails with the system's reason).
std::string FindConverter(const std::filesystem::path& programDirectory,
                          std::string_view searchPath);

// The read-only check of the index folder: every regular file below it
// (subfolders entered; symbolic links neither followed nor changed) that
// its owner may not write is found. At the first one, ask decides: false
// stops the walk, nothing is changed and the result is false; true gives
// this and every further such file the owner's write permission, nothing
// else of its mode or times changed. A missing or empty folder gives true.
// A file whose mode cannot be changed is reported through failed.
bool MakeIndexWritable(const std::filesystem::path& indexDirectory, const std::function<bool()>& ask,
                       const std::function<void(const std::filesystem::path&, const std::string&)>& failed = {});

}  // namespace kettrel
