// nuvra_daemon/daemon_logs.h
//
// The daemon's two logs. The access log (nuvra_access_log.txt) is one line
// per event, "<local date and time>: <event>", shared by every connection:
// each line is appended whole under one lock. A session log (-g) belongs to
// one connection: nuvra_session<N>.txt, N counting the connections since
// start-up from the first number whose file does not exist yet, so no
// connection's log ever overwrites another's. Passwords are never written:
// callers mask login requests (session_machine.h) before logging them.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

namespace nuvra_daemon {

class AccessLog {
 public:
  explicit AccessLog(std::string path) : path_(std::move(path)) {}
  // Appends "<date and time>: <line>\n". A file that cannot be opened
  // drops the line. Thread-safe.
  void write(std::string_view line);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::mutex mutex_;  // one line at a time
};

// The local date and time as strftime's "%c" writes it in the C locale.
std::string localTimeText();

// Numbers the session logs of one daemon. Thread-safe.
class SessionLogNumbers {
 public:
  explicit SessionLogNumbers(std::string logPrefix) : prefix_(std::move(logPrefix)) {}
  const std::string& prefix() const { return prefix_; }
  // The next candidate number.
  int take() { return next_.fetch_add(1); }

 private:
  std::string prefix_;
  std::atomic<int> next_{0};
};

// The most bytes of one message or reply that its session log line shows.
inline constexpr std::size_t kSessionLogExcerpt = 2048;

// One connection's session log. Every write opens the file for appending,
// writes and closes it, so the log is whole whenever the daemon stops.
// Used by its connection's thread only.
class SessionLog {
 public:
  // Creates the connection's file with the UTF-8 byte-order mark and
  // "<session_log>\n". False when no file could be created; the session
  // then runs without a log.
  bool start(SessionLogNumbers& numbers);
  bool isOpen() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // A received message or a reply: its bytes, then "\r\n"; past
  // kSessionLogExcerpt bytes the first of them and "[... N bytes in all]".
  void record(std::string_view bytes);
  // "<socket_error>N</socket_error>\r\n".
  void socketError(int error);
  // "</session_log>\n".
  void end();

 private:
  void append(std::string_view bytes);
  std::string path_;
};

}  // namespace nuvra_daemon
