// platform/status.h
//
// The result of an operation that can fail because of its data or its
// environment: a code from a short list and a message naming the thing
// (path, offset, record). Library code returns it; each program's boundary
// turns it into that program's own error form once.
#pragma once

#include <string>
#include <utility>

namespace platform {

class [[nodiscard]] Status {
 public:
  enum class Code { kOk, kNotFound, kCorruption, kUnsupported, kIoError, kInvalidArgument, kNoMemory };

  Status() = default;
  static Status ok() { return {}; }
  static Status notFound(const std::string& where, const std::string& what) {
    return {Code::kNotFound, join(where, what)};
  }
  static Status corruption(const std::string& where, const std::string& what) {
    return {Code::kCorruption, join(where, what)};
  }
  static Status unsupported(const std::string& where, const std::string& what) {
    return {Code::kUnsupported, join(where, what)};
  }
  static Status ioError(const std::string& where, const std::string& what) {
    return {Code::kIoError, join(where, what)};
  }
  static Status invalidArgument(const std::string& where, const std::string& what) {
    return {Code::kInvalidArgument, join(where, what)};
  }
  // The system refused the memory (or the address space) the operation
  // needed.
  static Status noMemory(const std::string& where, const std::string& what) {
    return {Code::kNoMemory, join(where, what)};
  }

  bool isOk() const { return code_ == Code::kOk; }
  explicit operator bool() const { return isOk(); }
  Code code() const { return code_; }
  // UTF-8; empty when ok.
  const std::string& message() const { return message_; }

 private:
  Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}
  static std::string join(const std::string& where, const std::string& what) {
    return where.empty() ? what : where + ": " + what;
  }

  Code code_ = Code::kOk;
  std::string message_;
};

}  // namespace platform
