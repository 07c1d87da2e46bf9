// vostel/text8.cpp
#include "vostel/text8.h"

namespace vostel {

// Turns UTF-16 into 8-bit text unit by unit: U+00E9 becomes byte 0xE9, U+1F600 becomes
// "&#55357;&#56832;", one reference per surrogate.
std::string WordText8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c <= 0xFF) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    out += "&#";
    out += std::to_string(static_cast<unsigned>(c));
    out += ';';
  }
  return out;
}

}  // namespace vostel
