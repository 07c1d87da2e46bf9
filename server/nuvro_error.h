// server/nuvro_error.h
//
// The server's thrown error and the one function through which every part
// of the server raises it. Callers of the object API catch a CNuvroIError
// pointer and delete it.
#pragma once

#include <string>
#include <string_view>

#include "index_core/boot_report.h"
#include "server/include/nuvro.h"

namespace server {

using NUVRO_NAMESPACE::CNuvroIError;

// Holds a copy of its message and its code.
class CNuvroError final : public CNuvroIError {
 public:
  CNuvroError(code c, std::u16string_view message) : message_(message), code_(c) {}
  const char16_t* getMessage() const override { return message_.c_str(); }
  code getCode() const override { return code_; }

 private:
  std::u16string message_;
  code code_;
};

// Throws a new CNuvroError as a CNuvroIError pointer.
[[noreturn]] void throwNuvroError(CNuvroIError::code c, std::u16string_view message);

// The index readers' failures after start-up (damage, a read outside a
// file) as code 0 "general" with the reader's message.
const index::ReadFailure& nuvroReadFailure();

}  // namespace server
