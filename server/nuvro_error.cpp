// server/nuvro_error.cpp
#include "server/nuvro_error.h"

namespace server {

// Raises the server's errors as heap objects owned by whoever catches them, and adapts the index
// readers' failure hook to the same throw.
void throwNuvroError(CNuvroIError::code c, std::u16string_view message) {
  throw static_cast<CNuvroIError*>(new CNuvroError(c, message));
}

namespace {
class NuvroReadFailure final : public index::ReadFailure {
 protected:
  void fail(std::u16string_view message) const override {
    throwNuvroError(CNuvroIError::general, message);
  }
};
}  // namespace

const index::ReadFailure& nuvroReadFailure() {
  // Built on first use and kept until the program ends, so readers may hold the reference.
  static const NuvroReadFailure failure;
  return failure;
}

}  // namespace server
