// index_core/boot_report.cpp
#include "index_core/boot_report.h"

#include "platform/text.h"

namespace server::index {

IndexReadError::IndexReadError(std::u16string_view message)
    : message_(message), utf8_(platform::utf16ToUtf8(message)) {}

namespace {
// Per thread, so a helper that drops its errors leaves the form thrown on other threads unchanged.
thread_local bool plainErrors = false;
}  // namespace

// Keeping the earlier value lets scopes nest: when an inner one ends, the flag stays true until
// the outermost restores false.
PlainReadErrors::PlainReadErrors() : was_(plainErrors) { plainErrors = true; }
PlainReadErrors::~PlainReadErrors() { plainErrors = was_; }

void ReadFailure::raise(std::u16string_view message) const {
  if (!plainErrors) fail(message);
  throw IndexReadError(message);
}

namespace {
class ThrowIndexReadError final : public ReadFailure {
 protected:
  // Returning makes raise go on to its own throw.
  void fail(std::u16string_view) const override {}
};
}  // namespace

const ReadFailure& throwIndexReadError() {
  static const ThrowIndexReadError failure;
  return failure;
}

}  // namespace server::index
