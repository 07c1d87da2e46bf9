// vostel/server_log.h
//
// The legacy server's two logs.
//
// ServerLog, syslog.txt: created empty when the corpus is opened, and only
// when logging is on. Each line is a prefix, the message and "\r\n"; the
// prefix is the local date and time as ctime writes them (without its
// newline), a blank, the user name (always empty), "[0]: ". 8-bit lines
// (line) are cut to 991 bytes; UTF-16 lines (wideLine, only the request
// and reply lines) are written whole as UTF-16LE, prefix and line end
// included, so the file mixes 8-bit and UTF-16LE lines. Every line is
// flushed at once. Thread-safe: sessions share one log.
//
// StartupLog: the file that InitServer's host names; each message is
// appended as it is (messages carry their own "\n") and flushed, and the
// host shows the file when start-up fails. Not thread-safe (start-up runs
// on one thread).
#pragma once

#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/format.h"
#include "platform/status.h"

namespace vostel {

class ServerLog {
 public:
  ServerLog() = default;
  ~ServerLog();
  ServerLog(const ServerLog&) = delete;
  ServerLog& operator=(const ServerLog&) = delete;

  // Creates (or empties) the log file. It is never opened through a
  // symbolic link, nor when another user owns it (a file planted in a
  // shared directory). On failure nothing is logged.
  platform::Status open(const std::filesystem::path& file);
  bool isOpen() const;
  const std::filesystem::path& path() const { return path_; }

  // One 8-bit line (UTF-8 text), cut to 991 bytes.
  void line(std::string_view message);
  template <typename... A>
  void log(std::string_view fmt, const A&... args) {
    if (isOpen()) line(platform::format8(fmt, args...));
  }
  // One UTF-16 line.
  void wideLine(std::u16string_view message);
  template <typename... A>
  void logWide(std::u16string_view fmt, const A&... args) {
    if (isOpen()) wideLine(platform::format(fmt, args...));
  }
  // An evaluation trace message: cut to 4,095 characters, then logged as
  // one 8-bit line.
  void trace(std::string_view message);

  // The line prefix for a moment: "Thu Jan  1 00:00:00 1970 [0]: ".
  static std::string prefix(std::time_t when);

 private:
  void write(const void* data, std::size_t size);

  mutable std::mutex mutex_;
  int fd_ = -1;  // guarded by mutex_
  std::filesystem::path path_;
};

class StartupLog {
 public:
  StartupLog() = default;
  ~StartupLog();
  StartupLog(const StartupLog&) = delete;
  StartupLog& operator=(const StartupLog&) = delete;

  // Creates the file (truncating one the host made for it); when it cannot
  // be created, messages are dropped.
  void create(const std::filesystem::path& file);
  // Appends one formatted message and flushes it.
  template <typename... A>
  void report(std::u16string_view fmt, const A&... args) {
    if (fd_ >= 0) append(platform::format(fmt, args...));
  }
  void append(std::u16string_view message);
  // Start-up is over: later messages are dropped.
  void close();

 private:
  int fd_ = -1;
};

}  // namespace vostel
