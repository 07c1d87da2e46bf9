// index_core/boot_report.cpp
#include "index_core/boot_report.h"

#include "platform/text.h"

namespace server::index {

IndexReadError::IndexReadError(std::u16string_view message)
    : message_(message), utf8_(platform::utf16ToUtf8(message)) {}

namespace {
class ThrowIndexReadError final : public ReadFailure {
 public:
  [[noreturn]] void raise(std::u16string_view message) const override {
    throw IndexReadError(message);
  }
};
}  // namespace

const ReadFailure& throwIndexReadError() {
  static const ThrowIndexReadError failure;
  return failure;
}

}  // namespace server::index
