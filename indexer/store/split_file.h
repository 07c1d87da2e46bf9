// indexer/store/split_file.h
//
// SplitFile writes one split file (split_file_format.h): part 0 under the
// base name with the header and block directory, further parts base + k
// when a block would take a part to the part limit. Blocks are appended in
// order; Finish writes the header and directory. Every write is checked
// (CDiskWriteErr with the label given to Open); a block that cannot fit a
// part, a 101st part or a block count other than announced end the run
// with CInternalErr. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "indexer/store/index_file_writer.h"
#include "index_core/split_file_format.h"

namespace indexer {

class SplitFile {
 public:
  explicit SplitFile(std::uint64_t partLimit = kPartLimit) : partLimit_(partLimit) {}

  // Creates part 0 at base and removes parts base1 .. base99 left by an
  // earlier index in the same directory.
  void Open(const std::filesystem::path& base, std::string label);
  // Reserves the header and a directory of blocks entries.
  void Begin(std::int64_t blocks);
  void WriteBlock(const unsigned char* bytes, std::size_t length);
  // Writes the header (field 4 = level) and the directory; closes all parts.
  void Finish(std::int32_t level);
  // Drops every part unreported (after a failure elsewhere).
  void Abandon();

  std::int64_t BlocksWritten() const { return static_cast<std::int64_t>(dir_.size()); }
  int Parts() const { return current_ + 1; }

 private:
  std::filesystem::path partPath(int part) const;

  std::uint64_t partLimit_;
  std::filesystem::path base_;
  std::string label_;
  IndexFileWriter part0_;
  IndexFileWriter other_;  // the current part when it is not part 0
  int current_ = 0;
  std::uint64_t offset_ = 0;
  std::int64_t blocks_ = 0;
  std::int32_t longest_ = 0;
  std::vector<BlockDirEntry> dir_;
};

}  // namespace indexer
