// vostel/text8.h
//
// The 8-bit texts of the legacy protocol: replies and messages are 8-bit
// and widened byte by byte, so a UTF-16 text goes out with its units up to
// 255 as bytes and every other unit as "&#%d;" with its decimal value.
// Pure; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace vostel {

std::string WordText8(std::u16string_view text);

}  // namespace vostel
