// server/nuvro_error.h
//
// The server's thrown error and the one function through which every part
// of the server raises it. Callers of the object API catch a CNuvroIError
// pointer and delete it.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "index_core/boot_report.h"
#include "platform/ahead.h"
#include "server/include/nuvro.h"
#include "server/include/nuvro_owned_error.h"

namespace server {

using NUVRO_NAMESPACE::CNuvroIError;
using NUVRO_NAMESPACE::OwnedError;
using NUVRO_NAMESPACE::rethrowOwned;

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

// Work ahead of a main path in the server (platform/ahead.h): what it
// throws is dropped, a CNuvroIError deleted. Whether it ended normally.
template <typename F>
bool runAhead(F&& work) noexcept {
  return platform::runAhead<CNuvroIError>(std::forward<F>(work));
}

// Cleans up after a failure on a main path that the caller goes on to
// throw (the records written so far kept in their file, as after an
// interrupt): that failure is the one reported, so one of the clean-up is
// dropped here, a CNuvroIError deleted.
template <typename F>
void cleanUpAfterFailure(F&& work) noexcept {
  try {
    std::forward<F>(work)();
  } catch (CNuvroIError* second) {
    const OwnedError dropped(second);
  } catch (...) {
    // The first failure is reported; this one adds nothing to it.
  }
}

// The index readers' failures after start-up (damage, a read outside a
// file) as code 0 "general" with the reader's message.
const index::ReadFailure& nuvroReadFailure();

}  // namespace server
