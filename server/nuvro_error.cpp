// server/nuvro_error.cpp
#include "server/nuvro_error.h"

namespace server {

void throwNuvroError(CNuvroIError::code c, std::u16string_view message) {
  throw static_cast<CNuvroIError*>(new CNuvroError(c, message));
}

}  // namespace server
