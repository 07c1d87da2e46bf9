// platform/text.h
//
// Text conversions of the whole system. UTF-16 texts are char16_t /
// std::u16string (ICU's UChar and Xerces' XMLCh are the same type here);
// 8-bit texts inside the system are UTF-8 unless a function says Latin-1.
// The UTF-8 converters, with their policies for ill-formed input, are in
// platform/utf_convert.h, included here. Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "platform/utf_convert.h"

namespace platform {

// Each byte is one character U+0000..U+00FF.
std::u16string latin1ToUtf16(std::string_view latin1);
// Characters above U+00FF become '?'. Used where the original platform
// wrote "each character as one byte".
std::string utf16ToLatin1(std::u16string_view utf16);

// Null-safe views of NUL-terminated UTF-16 texts (Xerces, ICU, the API).
std::u16string_view view(const char16_t* text);

// ASCII-only case-insensitive comparison (keywords, encoding names).
bool equalsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b);
bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b);

// A plain ASCII literal as UTF-16, for building texts from 8-bit constants.
std::u16string ascii(std::string_view text);

}  // namespace platform
