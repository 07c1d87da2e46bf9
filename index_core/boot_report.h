// index_core/boot_report.h
//
// How the index readers speak to the program that opens an index. Loading
// reports each failure as one start-up message through a BootReport, which
// each server implements over its own channel (the object-API server's
// boot monitor, the legacy server's log). A read after start-up that finds
// a damaged block or a position outside a file fails through a
// ReadFailure, which a server implements to throw its own error form; the
// readers' default throws IndexReadError.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "platform/format.h"

namespace server::index {

class BootReport {
 public:
  virtual ~BootReport() = default;

  // Formats a start-up message (the system's own format strings; see
  // platform/format.h) and hands it to reportBootText.
  template <typename... A>
  void reportBoot(std::u16string_view fmt, const A&... args) {
    reportBootText(platform::format(fmt, args...));
  }
  virtual void reportBootText(std::u16string_view text) = 0;
};

class ReadFailure {
 public:
  virtual ~ReadFailure() = default;
  // Never returns: throws what fail throws, or IndexReadError when fail
  // returns. message names the file and what is wrong with it.
  [[noreturn]] void raise(std::u16string_view message) const;

 protected:
  // Throws the program's own error form; may return to leave it to raise.
  virtual void fail(std::u16string_view message) const = 0;
};

// While one lives, a failure raised on its thread throws IndexReadError,
// whatever the reader's ReadFailure: for work whose errors are dropped
// (a block read ahead, a piece that the caller reads again and fails on
// where it matters), so that no program form of the error, such as a
// pointer its catcher must delete, is thrown where nobody takes it.
class PlainReadErrors {
 public:
  PlainReadErrors();
  ~PlainReadErrors();
  PlainReadErrors(const PlainReadErrors&) = delete;
  PlainReadErrors& operator=(const PlainReadErrors&) = delete;

 private:
  bool was_;
};

// The readers' own error: its message, UTF-16 as built and UTF-8 for what().
class IndexReadError : public std::exception {
 public:
  explicit IndexReadError(std::u16string_view message);
  const char* what() const noexcept override { return utf8_.c_str(); }
  const std::u16string& message() const { return message_; }

 private:
  std::u16string message_;
  std::string utf8_;
};

// Throws IndexReadError.
const ReadFailure& throwIndexReadError();

}  // namespace server::index
