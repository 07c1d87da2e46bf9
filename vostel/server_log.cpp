// vostel/server_log.cpp
#include "vostel/server_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"
#include "platform/text.h"

namespace vostel {

namespace {

// The prefix and the line end come on top of this cut: 30 + 991 + 2 bytes, so an 8-bit line takes
// at most 1,023 bytes while the year has four digits.
constexpr std::size_t kLineBytes = 991;
constexpr std::size_t kTraceChars = 4095;

// The longest prefix of text of at most limit bytes that does not end
// inside a UTF-8 sequence.
std::string_view cutUtf8(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[n] is the first byte dropped; the early return ensures it exists. While it is a
  // continuation byte, the cut moves back to the lead byte: with limit 991, a three-byte character
  // at 990 to 992 gives n = 990 and is dropped whole.
  std::size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

std::string utf16le(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // write may take part of the data, so the loop goes on from where it stopped. A result of 0
    // counts as a failure, or the loop could spin.
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

ServerLog::~ServerLog() {
  if (fd_ >= 0) ::close(fd_);
}

platform::Status ServerLog::open(const std::filesystem::path& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_ = file;
  // O_TRUNC is left out on purpose: ftruncate empties the file below, once fstat has shown on this
  // same descriptor that it is a regular file of this user. Truncating here would wipe a file
  // before that check.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return platform::errnoStatus(file, "open", errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return platform::Status::invalidArgument(file.string(),
                                             "not a regular file of this user; not logged");
  }
  if (::ftruncate(fd, 0) != 0) {
    // close may overwrite errno, so the value is kept first.
    const int err = errno;
    ::close(fd);
    return platform::errnoStatus(file, "truncate", err);
  }
  fd_ = fd;
  return platform::Status::ok();
}

bool ServerLog::isOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fd_ >= 0;
}

std::string ServerLog::prefix(std::time_t when) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm t{};
  localtime_r(&when, &t);
  // ctime's own layout, never the locale's: "Www Mmm dd hh:mm:ss yyyy".
  return platform::format8("%s %s %2d %02d:%02d:%02d %d [0]: ", kDays[t.tm_wday % 7],
                           kMonths[t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                           t.tm_year + 1900);
}

void ServerLog::write(const void* data, std::size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The server never fails a command because its log cannot be written.
  if (fd_ >= 0) (void)writeAll(fd_, static_cast<const char*>(data), size);
}

void ServerLog::line(std::string_view message) {
  // The line is built whole and passed to write in one call, whose lock keeps the lines of
  // different sessions from mixing. No lock may be held here, since write takes mutex_ itself.
  std::string text = prefix(std::time(nullptr));
  text += cutUtf8(message, kLineBytes);
  text += "\r\n";
  write(text.data(), text.size());
}

void ServerLog::wideLine(std::u16string_view message) {
  std::u16string text = platform::ascii(prefix(std::time(nullptr)));
  text += message;
  text += u"\r\n";
  const std::string bytes = utf16le(text);
  write(bytes.data(), bytes.size());
}

void ServerLog::trace(std::string_view message) { line(cutUtf8(message, kTraceChars)); }

StartupLog::~StartupLog() { close(); }

void StartupLog::create(const std::filesystem::path& file) {
  close();
  if (file.empty()) return;
  fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

void StartupLog::append(std::u16string_view message) {
  if (fd_ < 0) return;
  const std::string bytes = platform::utf16ToUtf8(message);
  (void)writeAll(fd_, bytes.data(), bytes.size());
}

void StartupLog::close() {
  // Resetting fd_ makes a second close harmless, such as the destructor's after an explicit one;
  // the system may have given the old number to another file by then.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace vostel
