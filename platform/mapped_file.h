// platform/mapped_file.h
//
// A read-only memory mapping of a whole file, for readers that jump around
// large files (the index's occurrence and thread parts) and for decoding
// small files in place. The bytes stay valid until close() or destruction.
// An empty file maps to an empty span. A file that another process
// truncates while it is mapped is outside this contract (reads of the lost
// pages fault), as it is for every reader of a live index.
// Not thread-safe per object; the bytes may be read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/status.h"

namespace platform {

class MappedFile {
 public:
  // How the reader will walk the file; a hint to the kernel's read-ahead.
  enum class Access { kSequential, kRandom };

  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;

  // Maps the regular file at path. NotFound when it does not exist;
  // NoMemory when the system refuses the mapping; IoError naming the path
  // for every other failure.
  Status open(const std::filesystem::path& path, Access access = Access::kSequential);
  bool isOpen() const { return open_; }
  const std::filesystem::path& path() const { return path_; }
  std::span<const unsigned char> bytes() const { return {data_, size_}; }
  std::uint64_t size() const { return size_; }
  void close();

 private:
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  bool open_ = false;
  std::filesystem::path path_;
};

}  // namespace platform
