// platform/utf_convert.h
//
// The converters between UTF-8 and UTF-16 that the daemon's legacy mode (the
// wire's UTF-8, the legacy library's UTF-16) and the PHP binding (PHP's
// UTF-8 strings, the object API's UTF-16) share. They need no ICU, so the
// library nuvra_utf has no dependencies. Malformed input never stops a
// conversion and never reads past the end: each malformed sequence becomes
// U+FFFD.
// Characters above U+FFFF travel as 4-byte UTF-8 sequences and as
// surrogate pairs in UTF-16. Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-8 to UTF-16. Overlong forms, bytes that cannot start or continue a
// sequence, a sequence cut short (at the end or by a byte that is no
// continuation) and values above U+10FFFF give U+FFFD per malformed piece.
// Surrogates encoded on their own as 3-byte sequences (written by older
// converters that encoded UTF-16 unit by unit) are read leniently: a high
// one followed by a low one is that pair; an unpaired one is U+FFFD.
std::u16string Utf8ToWide(std::string_view utf8);

// UTF-16 to UTF-8: a surrogate pair becomes one 4-byte sequence; an
// unpaired surrogate becomes U+FFFD.
std::string WideToUtf8(std::u16string_view wide);

}  // namespace platform
