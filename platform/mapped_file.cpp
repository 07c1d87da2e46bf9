// platform/mapped_file.cpp
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"

namespace platform {

MappedFile::~MappedFile() { close(); }

// The default member initialisers have already run here, so the close() inside the assignment
// finds a null data_ and unmaps nothing.
MappedFile::MappedFile(MappedFile&& other) noexcept { *this = std::move(other); }

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    close();
    data_ = other.data_;
    size_ = other.size_;
    open_ = other.open_;
    path_ = std::move(other.path_);
    // The source must forget the mapping, or its destructor would unmap pages this object now
    // owns.
    other.data_ = nullptr;
    other.size_ = 0;
    other.open_ = false;
  }
  return *this;
}

Status MappedFile::open(const std::filesystem::path& path, Access access) {
  close();
  // Set before anything can fail, so after an error path() still names the file last tried.
  path_ = path;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errnoStatus(path, "open", errno);
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    // The status is built before ::close, which may overwrite errno.
    Status s = errnoStatus(path, "stat", errno);
    ::close(fd);
    return s;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Status::ioError(path.string(), "not a regular file");
  }
  size_ = static_cast<std::size_t>(st.st_size);
  // mmap rejects a zero length, so an empty file skips it: data_ stays null while open_ still
  // becomes true.
  if (size_ > 0) {
    // An injected fault sets errno and then yields MAP_FAILED, taking the same error path as a
    // real refusal.
    void* p = fault::mapFaultFor(path) ? (errno = ENOMEM, MAP_FAILED)
                                       : ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      Status s = errnoStatus(path, "mmap", errno);
      ::close(fd);
      // Keeps bytes() from pairing a null pointer with a nonzero length.
      size_ = 0;
      return s;
    }
    (void)::madvise(p, size_, access == Access::kRandom ? MADV_RANDOM : MADV_SEQUENTIAL);
    data_ = static_cast<const unsigned char*>(p);
  }
  ::close(fd);  // the mapping keeps the file
  open_ = true;
  return Status::ok();
}

void MappedFile::close() {
  if (data_ != nullptr) ::munmap(const_cast<unsigned char*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
  open_ = false;
}

}  // namespace platform
