// indexer/store/index_file_writer.h
//
// One index or temporary file being written. Every open, write, seek and
// close is checked; the first failure throws CDiskWriteErr with the file's
// label and a detail naming the path and the cause, so a full disk ends the
// run (exit 9) instead of leaving a truncated index behind a success.
// Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace indexer {

class IndexFileWriter {
 public:
  // label: the CDiskWriteErr label ("temp", "bite", "acc", or the file name).
  IndexFileWriter() = default;
  ~IndexFileWriter() = default;  // an unclosed file is dropped unreported
  IndexFileWriter(const IndexFileWriter&) = delete;
  IndexFileWriter& operator=(const IndexFileWriter&) = delete;
  IndexFileWriter(IndexFileWriter&&) = default;
  IndexFileWriter& operator=(IndexFileWriter&&) = default;

  void open(const std::filesystem::path& path, std::string label,
            platform::OutputFile::Mode mode = platform::OutputFile::Mode::kTruncate);
  bool isOpen() const { return out_.isOpen(); }
  const std::filesystem::path& path() const { return out_.path(); }

  void write(const void* data, std::size_t size);
  void writeI32(std::int32_t v);
  void writeUtf16le(std::u16string_view text);
  void seek(std::uint64_t offset);
  std::uint64_t tell() const { return out_.tell(); }
  void close();
  // Closes without reporting (after another failure).
  void abandon() { out_.abandon(); }

 private:
  [[noreturn]] void fail(const platform::Status& status, std::int64_t wanted);

  platform::OutputFile out_;
  std::string label_;
};

}  // namespace indexer
