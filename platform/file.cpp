// platform/file.cpp
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>

namespace platform {

namespace {
constexpr std::size_t kBufferSize = 1 << 16;

std::mutex g_faultMutex;
fault::WritePredicate g_fault;
std::atomic<bool> g_faultSet{false};
fault::WritePredicate g_mapFault;
std::atomic<bool> g_mapFaultSet{false};

bool faultFor(const std::filesystem::path& path) {
  if (!g_faultSet.load(std::memory_order_relaxed)) return false;
  std::lock_guard<std::mutex> lock(g_faultMutex);
  return g_fault && g_fault(path);
}
}  // namespace

namespace fault {
void setWriteFault(WritePredicate predicate) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  g_fault = std::move(predicate);
  g_faultSet = static_cast<bool>(g_fault);
}
void clearWriteFault() { setWriteFault(nullptr); }
void setMapFault(WritePredicate predicate) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  g_mapFault = std::move(predicate);
  g_mapFaultSet = static_cast<bool>(g_mapFault);
}
void clearMapFault() { setMapFault(nullptr); }
bool mapFaultFor(const std::filesystem::path& path) {
  if (!g_mapFaultSet.load(std::memory_order_relaxed)) return false;
  std::lock_guard<std::mutex> lock(g_faultMutex);
  return g_mapFault && g_mapFault(path);
}
}  // namespace fault

Status errnoStatus(const std::filesystem::path& path, std::string_view operation, int err) {
  std::string what = std::string(operation) + " failed: " + std::strerror(err);
  if (err == ENOENT) return Status::notFound(path.string(), what);
  if (err == ENOMEM) return Status::noMemory(path.string(), what);
  return Status::ioError(path.string(), what);
}

Status readWholeFile(const std::filesystem::path& path, std::string& out) {
  InputFile in;
  Status s = in.open(path);
  if (!s) return s;
  out.resize(static_cast<std::size_t>(in.size()));
  if (in.size() == 0) return Status::ok();
  return in.readAt(0, out.data(), out.size());
}

bool fileExists(const std::filesystem::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool directoryExists(const std::filesystem::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status makeDirectories(const std::filesystem::path& path) {
  std::error_code ec;
  if (path.empty()) return Status::ok();
  std::filesystem::create_directories(path, ec);
  if (ec && !directoryExists(path)) return errnoStatus(path, "mkdir", ec.value());
  return Status::ok();
}

Status removeFile(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errnoStatus(path, "unlink", errno);
  return Status::ok();
}

Status fileSize(const std::filesystem::path& path, std::uint64_t& size) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return errnoStatus(path, "stat", errno);
  size = static_cast<std::uint64_t>(st.st_size);
  return Status::ok();
}

// ---------------------------------------------------------------- OutputFile

OutputFile::~OutputFile() {
  if (fd_ >= 0) (void)close();
}

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) (void)close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    buffer_ = std::move(other.buffer_);
    position_ = other.position_;
    firstError_ = std::move(other.firstError_);
    other.fd_ = -1;
    other.buffer_.clear();
    other.position_ = 0;
  }
  return *this;
}

Status OutputFile::open(const std::filesystem::path& path, Mode mode) {
  if (fd_ >= 0) (void)close();
  path_ = path;
  firstError_ = Status::ok();
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  position_ = 0;
  int flags = O_WRONLY | O_CLOEXEC;
  mode_t perms = 0644;
  switch (mode) {
    case Mode::kTruncate: flags |= O_CREAT | O_TRUNC; break;
    case Mode::kExclusive:
      flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
      perms = 0600;
      break;
    case Mode::kAppend: flags |= O_CREAT | O_APPEND; break;
    case Mode::kReadWrite: flags = O_RDWR | O_CREAT | O_CLOEXEC; break;
  }
  fd_ = ::open(path.c_str(), flags, perms);
  if (fd_ < 0) return errnoStatus(path, "open for writing", errno);
  if (mode == Mode::kAppend) {
    off_t end = ::lseek(fd_, 0, SEEK_END);
    position_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
  }
  return Status::ok();
}

Status OutputFile::fail(std::string_view op, int err) {
  Status s = errnoStatus(path_, op, err);
  if (firstError_.isOk()) firstError_ = s;
  return s;
}

void OutputFile::reserve(std::uint64_t size) {
  if (fd_ < 0 || size == 0) return;
  (void)::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(tell()), static_cast<off_t>(size));
}

Status OutputFile::writeAt(const unsigned char* data, std::size_t size) {
  if (fd_ < 0) return fail("write", EBADF);
  if (faultFor(path_)) return fail("write", ENOSPC);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(position_ + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write", errno);
    }
    if (n == 0) return fail("write", ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  position_ += size;
  return Status::ok();
}

Status OutputFile::flushBuffer() {
  if (!firstError_.isOk()) return firstError_;
  if (buffer_.empty()) return Status::ok();
  Status s = writeAt(buffer_.data(), buffer_.size());
  if (s) buffer_.clear();
  return s;
}

Status OutputFile::write(const void* data, std::size_t size) {
  if (!firstError_.isOk()) return firstError_;
  const auto* p = static_cast<const unsigned char*>(data);
  if (size >= kBufferSize) {
    // Large writes go to the file from where they lie.
    Status s = flushBuffer();
    if (!s) return s;
    return writeAt(p, size);
  }
  if (buffer_.size() + size > kBufferSize) {
    Status s = flushBuffer();
    if (!s) return s;
  }
  buffer_.insert(buffer_.end(), p, p + size);
  return Status::ok();
}

Status OutputFile::writeU16le(std::uint16_t v) {
  unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  return write(b, 2);
}

Status OutputFile::writeU32le(std::uint32_t v) {
  unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  return write(b, 4);
}

Status OutputFile::writeUtf16le(std::u16string_view text) {
  std::string bytes;
  bytes.resize(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return write(bytes);
}

Status OutputFile::seek(std::uint64_t offset) {
  Status s = flushBuffer();
  if (!s) return s;
  position_ = offset;
  return Status::ok();
}

Status OutputFile::flush() { return flushBuffer(); }

Status OutputFile::close(bool sync) {
  if (fd_ < 0) return firstError_;
  Status s = flushBuffer();
  if (s && sync && ::fsync(fd_) != 0) s = fail("fsync", errno);
  if (::close(fd_) != 0 && s) s = fail("close", errno);
  fd_ = -1;
  buffer_.clear();
  if (!firstError_.isOk()) return firstError_;
  return s;
}

void OutputFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
}

// ---------------------------------------------------------------- ReplaceFile

ReplaceFile::~ReplaceFile() { discard(); }

Status ReplaceFile::open(const std::filesystem::path& target, unsigned permissions) {
  discard();
  target_ = target;
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix = ".tmp-" + std::to_string(::getpid()) + "-" +
                         std::to_string(counter++) + "-" + std::to_string(rd() % 100000);
    temp_ = target;
    temp_ += suffix;
    Status s = out_.open(temp_, OutputFile::Mode::kExclusive);
    if (s) {
      // The temporary file is created 0600; a saved document usually gets
      // the wider permissions it asks for.
      if (permissions != 0600) ::chmod(temp_.c_str(), static_cast<mode_t>(permissions));
      open_ = true;
      return Status::ok();
    }
    if (s.code() != Status::Code::kIoError || !fileExists(temp_)) return s;
  }
  return Status::ioError(target.string(), "cannot create a temporary file beside it");
}

Status ReplaceFile::commit(bool sync) {
  if (!open_) return Status::ioError(target_.string(), "not open");
  Status s = out_.close(sync);
  if (!s) {
    discard();
    return s;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    Status r = errnoStatus(target_, "rename", errno);
    discard();
    return r;
  }
  open_ = false;
  return Status::ok();
}

void ReplaceFile::discard() {
  if (!open_) return;
  out_.abandon();
  ::unlink(temp_.c_str());
  open_ = false;
}

Status replaceFileContents(const std::filesystem::path& path, std::string_view bytes,
                           unsigned permissions) {
  ReplaceFile f;
  Status s = f.open(path, permissions);
  if (!s) return s;
  s = f.write(bytes);
  if (!s) return s;
  return f.commit();
}

// ---------------------------------------------------------------- InputFile

InputFile::~InputFile() { close(); }

InputFile::InputFile(InputFile&& other) noexcept { *this = std::move(other); }

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    size_ = other.size_;
    device_ = other.device_;
    inode_ = other.inode_;
    modified_ = other.modified_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
    other.size_ = 0;
  }
  return *this;
}

Status InputFile::open(const std::filesystem::path& path) {
  close();
  path_ = path;
  // Without O_NONBLOCK opening a FIFO waits for a writer, for ever; it is
  // refused below like every file that is not a regular one.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) return errnoStatus(path, "open", errno);
  struct stat st{};
  if (::fstat(fd_, &st) != 0) {
    Status s = errnoStatus(path, "stat", errno);
    close();
    return s;
  }
  if (!S_ISREG(st.st_mode)) {
    close();
    return Status::ioError(path.string(), "not a regular file");
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
  device_ = static_cast<std::uint64_t>(st.st_dev);
  inode_ = static_cast<std::uint64_t>(st.st_ino);
  modified_ = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return Status::ok();
}

bool InputFile::unchangedAtPath() const {
  if (fd_ < 0) return false;
  struct stat st{};
  if (::stat(path_.c_str(), &st) != 0) return false;
  return static_cast<std::uint64_t>(st.st_dev) == device_ && static_cast<std::uint64_t>(st.st_ino) == inode_ &&
         static_cast<std::uint64_t>(st.st_size) == size_ &&
         static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec == modified_;
}

Status InputFile::readAt(std::uint64_t offset, void* out, std::size_t size) const {
  if (fd_ < 0) return Status::ioError(path_.string(), "read on a closed file");
  auto* p = static_cast<unsigned char*>(out);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd_, p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errnoStatus(path_, "read", errno);
    }
    if (n == 0)
      return Status::corruption(path_.string(), "short read at offset " +
                                                    std::to_string(offset + done) + " (wanted " +
                                                    std::to_string(size - done) + " more bytes)");
    done += static_cast<std::size_t>(n);
  }
  return Status::ok();
}

void InputFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

}  // namespace platform
