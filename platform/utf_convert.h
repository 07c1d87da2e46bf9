// platform/utf_convert.h
//
// The one module of conversions between UTF-8 and UTF-16 in this system.
// It needs no ICU, so the library nuvra_utf that holds it has no
// dependencies and the PHP module can carry it alone. Every function reads
// only inside its input and never stops at a malformed sequence. Characters
// above U+FFFF are 4-byte UTF-8 sequences and surrogate pairs in UTF-16.
//
// UTF-8 to UTF-16 comes in two policies, named for what they do with a
// surrogate written on its own as a 3-byte sequence (ED A0..BF xx), which
// is not UTF-8 but what converters that encoded UTF-16 one unit at a time
// wrote (CESU-8):
//   - utf8ToUtf16 is strict: every ill-formed sequence, such a surrogate
//     included, becomes one U+FFFD per maximal ill-formed subpart
//     (Unicode's recommended practice, and what ICU and Xerces-C do). The
//     default: XML, XML-RPC, paths, files and messages.
//   - utf8ToUtf16AcceptingEncodedSurrogates is lenient about exactly that:
//     a high surrogate's 3-byte form followed by a low one's is read as
//     that pair; an unpaired one is one U+FFFD; all else as strict. For
//     peers that may have written the old form: the legacy wire and PHP.
// decodeUtf8At reads one sequence strictly and refuses instead of
// replacing, for readers that must decline ill-formed input.
//
// UTF-16 to UTF-8 has one policy: a surrogate pair is one 4-byte sequence
// and an unpaired surrogate, which UTF-8 cannot hold, becomes U+FFFD.
// Thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

std::u16string utf8ToUtf16(std::string_view utf8);
std::u16string utf8ToUtf16AcceptingEncodedSurrogates(std::string_view utf8);

std::string utf16ToUtf8(std::u16string_view utf16);

// The well-formed UTF-8 sequence that starts at text[i]: its code point and
// its length in bytes. False (nothing set) when none starts there: a stray
// continuation byte, an overlong form, a surrogate, a value above
// U+10FFFF, or a sequence cut by the end of the text.
bool decodeUtf8At(std::string_view text, std::size_t i, char32_t& c, std::size_t& length);

}  // namespace platform
