// platform/file.h
//
// Files and directories. Every write, seek, flush and close is checked and
// reported as a Status naming the path; nothing here ever reports success
// for data that did not reach the file. Not thread-safe per object; distinct
// objects may be used from distinct threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace platform {

// errno (as left by a failed call) as a Status naming path and operation.
Status errnoStatus(const std::filesystem::path& path, std::string_view operation, int err);

Status readWholeFile(const std::filesystem::path& path, std::string& out);
bool fileExists(const std::filesystem::path& path);
bool directoryExists(const std::filesystem::path& path);
// Creates every missing level; existing directories are fine.
Status makeDirectories(const std::filesystem::path& path);
Status removeFile(const std::filesystem::path& path);
// Size of a regular file, or a Status.
Status fileSize(const std::filesystem::path& path, std::uint64_t& size);

// A buffered binary output file.
class OutputFile {
 public:
  enum class Mode {
    kTruncate,   // create or replace
    kExclusive,  // create, fail when it exists; never follows a symlink; mode 0600
    kAppend,
    kReadWrite,  // open existing or create, without truncating
  };

  OutputFile() = default;
  ~OutputFile();  // closes without reporting; call close() to learn the outcome
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;

  Status open(const std::filesystem::path& path, Mode mode = Mode::kTruncate);
  bool isOpen() const { return fd_ >= 0; }
  const std::filesystem::path& path() const { return path_; }

  Status write(const void* data, std::size_t size);
  Status write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
  Status writeU16le(std::uint16_t v);
  Status writeU32le(std::uint32_t v);
  Status writeI32le(std::int32_t v) { return writeU32le(static_cast<std::uint32_t>(v)); }
  // UTF-16 code units, little-endian.
  Status writeUtf16le(std::u16string_view text);

  // Advice that size more bytes will be written: the file system sets room
  // aside for them at once (which makes a large write cheaper), the file's
  // length unchanged. Nothing when it cannot; writes report as ever.
  void reserve(std::uint64_t size);
  // Position where the next write lands.
  std::uint64_t tell() const { return position_ + buffer_.size(); }
  Status seek(std::uint64_t offset);
  Status flush();
  // Flushes, fsyncs when asked, closes. After a failed write the first
  // error is returned again here.
  Status close(bool sync = false);
  // Drops the file descriptor without flushing (after a failure).
  void abandon();

 private:
  Status fail(std::string_view op, int err);
  // Writes size bytes at the end of what is written, unbuffered.
  Status writeAt(const unsigned char* data, std::size_t size);
  Status flushBuffer();

  int fd_ = -1;
  std::filesystem::path path_;
  std::vector<unsigned char> buffer_;
  std::uint64_t position_ = 0;  // file offset of buffer_[0]
  Status firstError_;
};

// Writes a file by writing a temporary file beside it and renaming it over
// the original on commit(), so a failed save leaves the old file whole.
// Without commit() the temporary file is removed.
class ReplaceFile {
 public:
  ReplaceFile() = default;
  ~ReplaceFile();
  ReplaceFile(const ReplaceFile&) = delete;
  ReplaceFile& operator=(const ReplaceFile&) = delete;

  // permissions: those of the new file (0644, a saved document; 0600 for
  // files that only their owner may read).
  Status open(const std::filesystem::path& target, unsigned permissions = 0644);
  OutputFile& file() { return out_; }
  Status write(const void* data, std::size_t size) { return out_.write(data, size); }
  Status write(std::string_view bytes) { return out_.write(bytes); }
  // sync false skips the flush to disk (the rename still replaces the
  // target whole): for files that can be made again, such as a batch's
  // converted texts, whose fsync would cost more than the conversion.
  Status commit(bool sync = true);
  void discard();

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  OutputFile out_;
  bool open_ = false;
};

// Writes bytes to path through ReplaceFile.
Status replaceFileContents(const std::filesystem::path& path, std::string_view bytes,
                           unsigned permissions = 0644);

// A binary input file with positioned reads.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;

  Status open(const std::filesystem::path& path);
  bool isOpen() const { return fd_ >= 0; }
  const std::filesystem::path& path() const { return path_; }
  std::uint64_t size() const { return size_; }
  // Reads exactly size bytes at offset; a short read is Corruption.
  Status readAt(std::uint64_t offset, void* out, std::size_t size) const;
  // True while the path still names the open file as it was opened: not
  // removed, replaced, resized or written since (one stat of the path).
  bool unchangedAtPath() const;
  void close();

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t device_ = 0, inode_ = 0;
  std::int64_t modified_ = 0;  // nanoseconds
  std::filesystem::path path_;
};

// Test hook for the write-failure paths (root ignores permission bits, so
// a failing disk has to be simulated). When set, every OutputFile write or
// flush to a path for which the predicate returns true fails with ENOSPC.
namespace fault {
using WritePredicate = std::function<bool(const std::filesystem::path& path)>;
void setWriteFault(WritePredicate predicate);
void clearWriteFault();
// RAII form for tests.
class ScopedWriteFault {
 public:
  explicit ScopedWriteFault(WritePredicate predicate) { setWriteFault(std::move(predicate)); }
  ~ScopedWriteFault() { clearWriteFault(); }
};
// The same for memory that the system refuses: when set, MappedFile::open
// of a path for which the predicate returns true fails as mmap does with
// ENOMEM.
void setMapFault(WritePredicate predicate);
void clearMapFault();
bool mapFaultFor(const std::filesystem::path& path);
class ScopedMapFault {
 public:
  explicit ScopedMapFault(WritePredicate predicate) { setMapFault(std::move(predicate)); }
  ~ScopedMapFault() { clearMapFault(); }
};
}  // namespace fault

}  // namespace platform
